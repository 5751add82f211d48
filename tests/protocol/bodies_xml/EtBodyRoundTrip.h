/*
 * Lets one set of GoogleTest cases run over many classes that it handles only as BaseDomain.
 * ET_BODY_ROW turns a class into a row of ids and function pointers, and ET_BODY_ROUND_TRIP_TESTS
 * defines the cases over a fixture derived from EtBodyRoundTrip. An object goes from create,
 * filled or not, into an element and back into a second object, and walk::equal compares the two
 * along the class description. The golden lines add what a round trip cannot show: a change made
 * alike in writing and reading. Registration in SetUp has to come before any name or mapping is
 * looked up.
 */
#pragma once

// The round-trip tests every command body shares, written once against a
// table of body classes: a test program defines its table and instantiates
// EtBodyRoundTrip over it. Each body is written through the registry's
// element bridge and read back, with default values, changed values in every
// field and a list object of two bodies; its mapping refuses what is not its
// own class.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/DomainEngine.h"
#include "model/registry/DomainFactory.h"
#include "registration/AllDomains.h"
#include "tests/support/DirectText.h"
#include "tests/support/DomainWalk.h"
#include "tests/support/GoldenXml.h"

namespace etbodytest {

// Stands in for a template parameter. The cases are compiled once per fixture and reach the class
// through these pointers, so the functions of a row must all belong to the same class; the casts
// behind them are not checked.
struct BodyRow {
    // Finds the mapping in the registry, and is compared both with the id of a created object and
    // with the element id of a created list.
    int typeId;
    // Used for the name of the test, as the start of the golden line's key and as the element name
    // expected for each item of a list. Renaming a class therefore changes all three.
    const char* className;
    // Gives the description that walk::fill and walk::equal follow from field to field. It also
    // holds the functions that add, count and reach list items without knowing the item class.
    const dom::ClassDesc& (*desc)();
    // Returns a new object with default values, which the caller has to delete; the cases put it
    // in a unique_ptr at once.
    BaseDomain* (*create)();
    // Makes a new object from one of the row's class, which the caller owns. It keeps the full
    // class, where copying a BaseDomain by value would cut it down to the base.
    BaseDomain* (*copy)(const BaseDomain&);
    // Assigns target from source with the operator of the class itself, so both must be of the
    // row's class.
    void (*assign)(BaseDomain&, const BaseDomain&);
    // Returns a new list that the caller owns. The list case counts on its being empty, since it
    // adds two items and expects to read back exactly two.
    DomainContainer* (*createList)();
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of BodyRow. Without
// it a failing case would print the row as raw bytes, mostly addresses that differ between runs.
inline void PrintTo(const BodyRow& row, std::ostream* os)
{
    *os << row.className;
}

// Meant as the name generator of an instantiation, so a case is listed under its class and not
// under its index. GoogleTest wants such names unique and made of letters, digits and underscores,
// so a class may stand in a table only once.
inline std::string rowName(const ::testing::TestParamInfo<BodyRow>& info)
{
    return info.param.className;
}

// One instance per class turns the copy constructor into a plain function with a common signature,
// which is what a table row can hold.
template <class C>
BaseDomain* copyOf(const BaseDomain& source)
{
    return new C(static_cast<const C&>(source));
}

// The casts on both sides pick the assignment of C; through BaseDomain references only the base
// part would be assigned.
template <class C>
void assignTo(BaseDomain& target, const BaseDomain& source)
{
    static_cast<C&>(target) = static_cast<const C&>(source);
}

// One table entry of body class C; used as X in a body-list macro.
#define ET_BODY_ROW(C)         \
    {C::TYPE_ID,               \
     #C,                       \
     &C::domainDesc,           \
     &C::domainCreate,         \
     &etbodytest::copyOf<C>,   \
     &etbodytest::assignTo<C>, \
     &C::domainCreateList},

// Holds the steps the shared cases have in common. The helpers are static and take what they need
// as arguments, so a test file can call them from further cases of its own. The class is not
// instantiated directly: each file derives a fixture and passes that to the macro, which keeps
// suite names apart within one program.
class EtBodyRoundTrip : public ::testing::TestWithParam<BodyRow> {
protected:
    // Some mappings print what they read and write; their lines are checked
    // elsewhere and kept out of this output.
    void SetUp() override
    {
        // Names and mappings come from the registry, so the lookups below would find nothing
        // without this.
        ASSERT_TRUE(registerAllDomains());
        ::testing::internal::CaptureStdout();
    }
    // Ends the capture and drops the text. GoogleTest allows one capture of standard output at a
    // time, so each test has to end its own before the next one starts.
    void TearDown() override { ::testing::internal::GetCapturedStdout(); }

    // Asks the registry for the element name instead of using the class name, because the two can
    // differ. It works for lists as well as for single bodies.
    static std::string registeredName(const BaseDomain& object)
    {
        std::string name;
        // Expected and not asserted, because a fatal assertion returns without a value and so fits
        // only void functions. After a failure the name may be empty and the caller carries on.
        EXPECT_TRUE(DomainFactory::domainNameOf(object, name));
        return name;
    }

    // Writes object through the bridge, prints the element, parses the text
    // and reads it into target through the bridge. Returns the printed text.
    static std::string writeThenRead(const BaseDomain& object, BaseDomain& target)
    {
        const std::string name = registeredName(object);
        SafePointer<DomainXmlNode> node;
        // The name decides the root element and the object supplies its contents; the node is made
        // by the call and handed out through the last argument.
        EXPECT_TRUE(createDomainXml(name, &object, node));
        std::string text;
        printDomainXmlNode(node, text);
        SafePointer<DomainXmlNode> parsed;
        // The element is parsed again from its printed text and not passed on directly. That
        // brings printing and text parsing into the round trip, so a character that needs escaping
        // has to survive both.
        EXPECT_TRUE(loadDomainXmlNode(text, parsed)) << text;
        std::string readName;
        // The target has to be of the same class as the object, since it is filled in place and
        // not created from the name.
        EXPECT_TRUE(parseDomainXml(parsed, readName, &target)) << text;
        // The name read back must be the one written, or the element would be taken for another
        // body later on.
        EXPECT_EQ(name, readName);
        return text;
    }

    // The row's mapping refuses an object of Other (of OtherIfSame where the
    // row is Other itself) and, unless the row is ListItem, a list of one
    // ListItem, both ways, leaving the element and the list as they were.
    template <class Other, class OtherIfSame, class ListItem>
    static void expectMappingRefusesOthers(const BodyRow& row)
    {
        // The mapping is made directly from the type id, not through the bridge, so the refusal
        // tested is the mapping's own and no earlier check by name can hide it.
        std::unique_ptr<IDomainXml> mapping(DomainXmlFactory::createDomainXmlByType(row.typeId));
        ASSERT_NE(nullptr, mapping);
        // The object must not be of the row's class, or the mapping would rightly accept it. For a
        // row of class Other the second type steps in, so the two template arguments have to be
        // different classes. The cast gives both branches of the conditional a common pointer
        // type.
        std::unique_ptr<BaseDomain> other(
            row.typeId == Other::TYPE_ID ? static_cast<BaseDomain*>(new OtherIfSame()) : new Other());
        // A bare element with a name only, so that anything a refused call writes into it shows up
        // in the print at the end.
        SafePointer<DomainXmlNode> node(new DomainXmlNode("X"));
        EXPECT_FALSE(mapping->createDomainXmlNode(*other, node));
        EXPECT_FALSE(mapping->parseDomainXmlNode(node, *other));
        DomainVectorContainer<ListItem> items;
        // One item is enough to tell a list left alone from one that was emptied or added to.
        items.elements.resize(1);
        // Lists share one type id whatever they hold, so a mapping has to look at the element type
        // to refuse this one. For a row of class ListItem the list is its own kind and would be
        // accepted.
        if (row.typeId != ListItem::TYPE_ID) {
            EXPECT_FALSE(mapping->createDomainXmlNode(items, node));
            EXPECT_FALSE(mapping->parseDomainXmlNode(node, items));
            // A reader that cleared or extended the list before checking its class would fail
            // here, even though it answered false.
            EXPECT_EQ(1u, items.elements.size());
        }
        std::string text;
        printDomainXmlNode(node, text);
        // Looks at the node after all the refused calls together: no attribute, no child and the
        // same name. A mapping that wrote first and checked afterwards would leave a trace.
        EXPECT_EQ("<X />\n", text);
    }
};

}  // namespace etbodytest

// The shared cases, instantiated by each test file over its own fixture
// (a subclass of EtBodyRoundTrip), so that several files can live in one
// test program.
#define ET_BODY_ROUND_TRIP_TESTS(Fixture)                                                                    \
    TEST_P(Fixture, DefaultObjectCarriesItsIdAndReadsBackEqual)                                              \
    {                                                                                                        \
        const BodyRow& row = GetParam();                                                                     \
        std::unique_ptr<BaseDomain> object(row.create());                                                    \
        std::unique_ptr<BaseDomain> back(row.create());                                                      \
        EXPECT_EQ(row.typeId, object->getTypeId());                                                          \
        const std::string text = writeThenRead(*object, *back);                                              \
        std::string where;                                                                                   \
        EXPECT_TRUE(walk::equal(row.desc(), *object, *back, &where)) << where << "\n" << text;               \
    }                                                                                                        \
                                                                                                             \
    TEST_P(Fixture, ChangedValuesInEveryFieldReadBackEqual)                                                  \
    {                                                                                                        \
        const BodyRow& row = GetParam();                                                                     \
        std::unique_ptr<BaseDomain> object(row.create());                                                    \
        walk::fill(row.desc(), *object, 3);                                                                  \
        std::unique_ptr<BaseDomain> back(row.create());                                                      \
        const std::string text = writeThenRead(*object, *back);                                              \
        std::string where;                                                                                   \
        EXPECT_TRUE(walk::equal(row.desc(), *object, *back, &where)) << where << "\n" << text;               \
    }                                                                                                        \
                                                                                                             \
    TEST_P(Fixture, ListOfTwoIsWrittenUnderClassNamedItemsAndReadBack)                                       \
    {                                                                                                        \
        const BodyRow& row = GetParam();                                                                     \
        const dom::ClassDesc& desc = row.desc();                                                             \
        std::unique_ptr<DomainContainer> list(row.createList());                                             \
        EXPECT_EQ(DOMAIN_LIST_TYPE_ID, list->getTypeId());                                                   \
        EXPECT_EQ(row.typeId, list->getElementTypeId());                                                     \
        void* items = desc.listElements(*list);                                                              \
        walk::fill(desc, desc.vecEmplace(items), 1);                                                         \
        walk::fill(desc, desc.vecEmplace(items), 2);                                                         \
                                                                                                             \
        const std::string name = registeredName(*list);                                                      \
        SafePointer<DomainXmlNode> node;                                                                     \
        ASSERT_TRUE(createDomainXml(name, list.get(), node));                                                \
        std::vector<SafePointer<DomainXmlNode> > children;                                                   \
        ASSERT_TRUE(node->getChildNodes(children));                                                          \
        ASSERT_EQ(2u, children.size());                                                                      \
        for (const SafePointer<DomainXmlNode>& child : children) {                                           \
            std::string childName;                                                                           \
            child->getName(childName);                                                                       \
            EXPECT_EQ(row.className, childName);                                                             \
        }                                                                                                    \
                                                                                                             \
        std::unique_ptr<DomainContainer> back(row.createList());                                             \
        std::string readName;                                                                                \
        ASSERT_TRUE(parseDomainXml(node, readName, back.get()));                                             \
        const void* backItems = desc.listElements(*back);                                                    \
        ASSERT_EQ(2u, desc.vecSize(backItems));                                                              \
        std::string where;                                                                                   \
        for (std::size_t k = 0; k < 2; ++k) {                                                                \
            EXPECT_TRUE(walk::equal(desc, desc.vecAt(items, k), desc.vecAt(backItems, k), &where)) << where; \
        }                                                                                                    \
    }                                                                                                        \
                                                                                                             \
    /* The written forms of a default body and of one filled from seed 3 match */                            \
    /* their golden lines (this folder's RoundTrip.golden). */                                               \
    TEST_P(Fixture, DefaultAndFilledFormsMatchTheirGoldenLines)                                              \
    {                                                                                                        \
        const BodyRow& row = GetParam();                                                                     \
        std::unique_ptr<BaseDomain> object(row.create());                                                    \
        const std::string name = registeredName(*object);                                                    \
        SafePointer<DomainXmlNode> node;                                                                     \
        ASSERT_TRUE(createDomainXml(name, object.get(), node));                                              \
        std::string text;                                                                                    \
        printDomainXmlNode(node, text);                                                                      \
        golden::expectLine(std::string(row.className) + " default", text);                                   \
        walk::fill(row.desc(), *object, 3);                                                                  \
        ASSERT_TRUE(createDomainXml(name, object.get(), node));                                              \
        text.clear();                                                                                        \
        printDomainXmlNode(node, text);                                                                      \
        golden::expectLine(std::string(row.className) + " filled 3", text);                                  \
        directtext::expectDirectTextMatchesTree(row.desc(), name, row.create, row.createList, 3);            \
    }                                                                                                        \
                                                                                                             \
    TEST_P(Fixture, EmptyNodeAnswersFalse)                                                                   \
    {                                                                                                        \
        const BodyRow& row = GetParam();                                                                     \
        std::unique_ptr<IDomainXml> mapping(DomainXmlFactory::createDomainXmlByType(row.typeId));            \
        ASSERT_NE(nullptr, mapping);                                                                         \
        std::unique_ptr<BaseDomain> object(row.create());                                                    \
        std::unique_ptr<DomainContainer> list(row.createList());                                             \
        SafePointer<DomainXmlNode> empty;                                                                    \
        EXPECT_FALSE(mapping->createDomainXmlNode(*object, empty));                                          \
        EXPECT_FALSE(mapping->parseDomainXmlNode(empty, *object));                                           \
        EXPECT_FALSE(mapping->createDomainXmlNode(*list, empty));                                            \
        EXPECT_FALSE(mapping->parseDomainXmlNode(empty, *list));                                             \
    }
