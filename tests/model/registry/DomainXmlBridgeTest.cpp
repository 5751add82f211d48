#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/QKRuntimeError.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/RegistryFixtures.h"

namespace {

// This program registers stand-in classes into an empty registry: the model's
// own classes must not fill it on the first look-up.
[[maybe_unused]] const bool kEmptyRegistry = (DomainFactory::setSelfFilling(false), true);

using Lines = std::vector<std::string>;
using HostNetworkFixture = FixtureDomain<410>;
using HostNetworkListFixture = DomainVectorContainer<HostNetworkFixture>;

// A mapping that always fails, after writing one attribute.
class FailingXml : public IDomainXml {
public:
    bool createDomainXmlNode(const BaseDomain&, SafePointer<DomainXmlNode>& node) override
    {
        // The attribute written before the failure lets a test tell a partly filled element from
        // an untouched one.
        node->setIntAttribute("Partly", 1);
        return false;
    }
    bool parseDomainXmlNode(SafePointer<DomainXmlNode>&, BaseDomain&) override { return false; }
};
// A plain function, because a class row holds pointers to functions that create the object, the
// list and the mapping.
IDomainXml* newFailingXml()
{
    return new FailingXml();
}

class DomainXmlBridge : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const DomainClassInfo classes[] = {
            fixtureClass<410>("HostNetwork"),
            {411, "RecordPolicy", &newFixture<411>, &newFixtureList<411>, &newFailingXml},
        };
        // Runs once for the suite, so the tests share these registrations and must not depend on
        // adding others.
        ASSERT_TRUE(DomainFactory::registerClasses(classes));
    }
    // Checking after each test ties a mapping that was not deleted to the test that left it
    // behind.
    void TearDown() override { EXPECT_EQ(liveMappings(), 0); }

    static std::string print(const SafePointer<DomainXmlNode>& node)
    {
        std::string text;
        printDomainXmlNode(node, text);
        return text;
    }
    static SafePointer<DomainXmlNode> load(const std::string& text)
    {
        SafePointer<DomainXmlNode> node;
        // An EXPECT and not an ASSERT, since a fatal assertion returns without a value and so
        // cannot stand in a function that returns one.
        EXPECT_TRUE(loadDomainXmlNode(text, node));
        return node;
    }
    LogCapture log;
};

// The first argument only names the element. The mapping comes from the object's type, so
// "AnyName" gives the same content as the class name.
TEST_F(DomainXmlBridge, CreateDomainXmlNamesTheElementAsToldAndWritesTheObject)
{
    HostNetworkFixture object;
    object.value = 7;
    SafePointer<DomainXmlNode> node;
    ASSERT_TRUE(createDomainXml("HostNetwork", &object, node));
    EXPECT_EQ(print(node), "<HostNetwork Value=\"7\" />\n");
    ASSERT_TRUE(createDomainXml("AnyName", &object, node));
    EXPECT_EQ(print(node), "<AnyName Value=\"7\" />\n");
}

TEST_F(DomainXmlBridge, ListsGoThroughTheMappingOfTheirElementClass)
{
    HostNetworkListFixture list;
    list.elements.resize(2);
    list.elements[0].value = 1;
    list.elements[1].value = 2;
    SafePointer<DomainXmlNode> node;
    ASSERT_TRUE(createDomainXml("HostNetworkList", &list, node));
    EXPECT_EQ(print(node),
              "<HostNetworkList>\n\t<Item Value=\"1\" />\n\t<Item Value=\"2\" />\n</HostNetworkList>\n");

    HostNetworkListFixture read;
    std::string name;
    // Children are read in order whatever their tags, so A, B and C become elements 0 to 2,
    // although writing calls each of them Item.
    SafePointer<DomainXmlNode> source =
        load("<Whatever><A Value=\"5\"/><B Value=\"6\"/><C Value=\"7\"/></Whatever>");
    ASSERT_TRUE(parseDomainXml(source, name, &read));
    EXPECT_EQ(name, "Whatever");
    ASSERT_EQ(read.elements.size(), 3u);
    EXPECT_EQ(read.elements[2].value, 7);
}

TEST_F(DomainXmlBridge, ParseDomainXmlReadsByTheObjectsTypeWhateverTheElementName)
{
    SafePointer<DomainXmlNode> node = load("<NotHostNetwork Value=\"42\"/>");
    HostNetworkFixture object;
    std::string name = "before";
    ASSERT_TRUE(parseDomainXml(node, name, &object));
    EXPECT_EQ(name, "NotHostNetwork");
    EXPECT_EQ(object.value, 42);
    EXPECT_EQ(log.take(), Lines{});
}

// The handle is pointed at a new node, while the old node is neither reused nor changed. The
// shared count shows it: 2 while both handles hold the old node, then 1 for each.
TEST_F(DomainXmlBridge, CreateDomainXmlReplacesTheNodeTheOutputHeld)
{
    SafePointer<DomainXmlNode> old(new DomainXmlNode("Old"));
    SafePointer<DomainXmlNode> output = old;
    ASSERT_EQ(old.record()->count(), 2);
    HostNetworkFixture object;
    ASSERT_TRUE(createDomainXml("HostNetwork", &object, output));
    EXPECT_EQ(old.record()->count(), 1);
    EXPECT_NE(output.get(), old.get());
    EXPECT_EQ(output.record()->count(), 1);
    EXPECT_EQ(print(old), "<Old />\n");
}

// Here the mapping exists but returns false, so the new element is already in the output and the
// name is already set. A caller must go by the result and not by whether the output holds
// something.
TEST_F(DomainXmlBridge, AFailingMappingLeavesThePartlyWrittenElementInTheOutput)
{
    FixtureDomain<411> object;
    SafePointer<DomainXmlNode> node;
    EXPECT_FALSE(createDomainXml("RecordPolicy", &object, node));
    ASSERT_FALSE(node.isNull());
    EXPECT_EQ(print(node), "<RecordPolicy Partly=\"1\" />\n");

    SafePointer<DomainXmlNode> source = load("<RecordPolicy Value=\"3\"/>");
    std::string name;
    EXPECT_FALSE(parseDomainXml(source, name, &object));
    EXPECT_EQ(name, "RecordPolicy");
}

TEST_F(DomainXmlBridge, ObjectsWithoutMappingFailWithOneLogLineAndTouchNothing)
{
    FixtureDomain<416> outsideTable;  // a class whose id is no row
    FixtureDomain<409> withoutClass;  // a row whose class is not registered
    // A list is judged by its element class, so the log names 1801, the id of the elements.
    DomainVectorContainer<FixtureDomain<1801>> listOutsideTable;
    const struct {
        const BaseDomain* object;
        int id;
    } cases[] = {{&outsideTable, 416}, {&withoutClass, 409}, {&listOutsideTable, 1801}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const Lines expected = {"3:DomainXmlFactory not have DomainXml(" + std::to_string(c.id) + ")!! \n"};
        SafePointer<DomainXmlNode> node(new DomainXmlNode("Kept"));
        DomainXmlNode* before = node.get();
        EXPECT_FALSE(createDomainXml("Name", c.object, node));
        // Compares the pointer and not the text, so replacing the node with an equal one would
        // fail too.
        EXPECT_EQ(node.get(), before);
        EXPECT_EQ(log.take(), expected);

        std::string name = "unchanged";
        // One table of const pointers serves both calls, but parsing needs a writable object. The
        // cast is valid because the objects themselves are not const.
        EXPECT_FALSE(parseDomainXml(node, name, const_cast<BaseDomain*>(c.object)));
        EXPECT_EQ(name, "unchanged");
        EXPECT_EQ(log.take(), expected);
    }
}

// A null object has no type id to report, so unlike a missing mapping it fails without a log line.
TEST_F(DomainXmlBridge, NullObjectsFailWithoutLogLine)
{
    SafePointer<DomainXmlNode> node(new DomainXmlNode("Kept"));
    DomainXmlNode* before = node.get();
    std::string name = "unchanged";
    EXPECT_FALSE(createDomainXml("Name", nullptr, node));
    EXPECT_FALSE(parseDomainXml(node, name, nullptr));
    EXPECT_EQ(node.get(), before);
    EXPECT_EQ(name, "unchanged");
    EXPECT_EQ(log.take(), Lines{});
}

TEST_F(DomainXmlBridge, AnEmptyNodeHandleThrowsAndTheMappingIsStillDeleted)
{
    SafePointer<DomainXmlNode> empty;
    HostNetworkFixture object;
    std::string name;
    EXPECT_THROW(parseDomainXml(empty, name, &object), QKRuntimeError);
    // Checked right after the throw, to show that unwinding alone released the mapping.
    EXPECT_EQ(liveMappings(), 0);
}

}  // namespace
