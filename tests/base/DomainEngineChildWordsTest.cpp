// Engine words of records whose values sit in child elements and of rules
// whose common part has a child of its own: scalars held as attributes of a
// child (.inChild, with the texts of its two messages), an int read from a
// float text (.fromFloat), a base part in a required child
// (.baseChildRequired) and a list read whose container may be absent but
// must read whole when present (ListRead::RequiredWhenPresent).

#include "base/DomainEngine.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <climits>
#include <string>
#include <vector>

#include "base/ConsoleSink.h"
#include "base/DomainImpl.h"
#include "tests/support/DomainTestUtil.h"

// Fields naming the same child share one element, so this writes one A and one B. A message text
// with two %s gets the child's name and then the owner's; one with a single %s gets the owner's
// name. Unit and size have no texts and stay silent when absent.
#define FxChildItems_FIELDS(F)                                                                        \
    F(Int, Id, "Id")                                                                                  \
    F(Bool, AEnable, "enable", .inChild("A").childMissing("no %s in %s\n").attrMissing("A: %s/%s\n")) \
    F(Int, AMin, "min", .inChild("A").childMissing("no %s in %s\n").attrMissing("min of %s in %s\n")) \
    F(CharArr<6>, AUnit, "unit", .inChild("A").onlyNonEmpty())                                        \
    F(Int, BCount, "count", .inChild("B").childMissing("no B in %s\n").attrMissing("count in %s\n"))  \
    F(Float, BSize, "size", .inChild("B"))                                                            \
    F(Int, Trunc, "Trunc", .fromFloat().keep())
DOMAIN_FIXTURE_TYPE_ID(FxChildItems, 9601)
class FxChildItems : public BaseDomain {
    DOMAIN_MEMBERS(FxChildItems, BaseDomain)
};
DOMAIN_XML_CLASS(FxChildItems)

namespace {

// Declared ahead of its body because FxRulePart takes its address, while the body needs the
// finished class to call getKind.
bool fxRefuseNegativeKind(const BaseDomain& object, TiXmlElement&);

}  // namespace

// Kind stands before Must, so a part without Must has already stored its Kind when the strict
// field ends the read. Msg::None keeps that failure off the console.
#define FxRulePart_FIELDS(F) \
    F(Int, Kind, "Kind")     \
    F(Int, Must, "Must", .strict().msg(dom::Msg::None))
DOMAIN_FIXTURE_TYPE_ID(FxRulePart, 9602)
class FxRulePart : public BaseDomain {
    DOMAIN_MEMBERS(FxRulePart, BaseDomain, .writeHook(&fxRefuseNegativeKind))
};
DOMAIN_XML_CLASS(FxRulePart)

#define FxRuleLeaf_FIELDS(F) F(Int, V, "V", .strict().msg(dom::Msg::None))
DOMAIN_FIXTURE_TYPE_ID(FxRuleLeaf, 9603)
class FxRuleLeaf : public BaseDomain {
    DOMAIN_MEMBERS(FxRuleLeaf, BaseDomain)
};
DOMAIN_XML_CLASS(FxRuleLeaf)

#define FxRule_FIELDS(F) \
    F(Int, Own, "Own")   \
    F(List<FxRuleLeaf>, Leaves, "Leaves", .listRead(dom::ListRead::RequiredWhenPresent))
DOMAIN_FIXTURE_TYPE_ID(FxRule, 9604)
class FxRule : public FxRulePart {
    // The FxRulePart fields live in a child named Part, which is handled before Own and Leaves in
    // both directions. A missing Part therefore leaves those two untouched.
    DOMAIN_MEMBERS(FxRule, FxRulePart, .baseChild("Part").baseChildRequired())
};
DOMAIN_XML_CLASS(FxRule)

DOMAIN_CLASS_IMPL(FxChildItems)
DOMAIN_CLASS_IMPL(FxRulePart)
DOMAIN_CLASS_IMPL(FxRuleLeaf)
DOMAIN_CLASS_IMPL(FxRule)

namespace {

using domaintest::Node;
using domaintest::parse;
using domaintest::print;

// Answers false for a negative Kind, which makes the engine refuse the write; 0 and above pass.
// The cast is unchecked, so the hook fits only FxRulePart and classes derived from it.
bool fxRefuseNegativeKind(const BaseDomain& object, TiXmlElement&)
{
    return static_cast<const FxRulePart&>(object).getKind() >= 0;
}

// Attributes are printed before child elements, so Trunc appears ahead of A and B although it is
// the last field. An empty unit leaves no attribute, whereas zero numbers and a false flag are
// written.
TEST(DomainEngineInChild, ConsecutiveFieldsShareTheirChildAndEmptyUnitsStayOut)
{
    FxChildItems items;
    Node node = domaintest::make("R");
    ASSERT_TRUE(dom::writeOne(FxChildItems::domainDesc(), items, node));
    EXPECT_EQ(print(node),
              "<R Id=\"0\" Trunc=\"0\">\n\t<A enable=\"false\" min=\"0\" />\n\t<B count=\"0\" "
              "size=\"0.000000\" />\n</R>\n");
    items.setAEnable(true);
    items.setAMin(-4);
    EXPECT_TRUE(items.setAUnit("cm/s"));
    EXPECT_FALSE(items.setAUnit("toolong"));  // 7 characters in 6 bytes
    items.setTrunc(12);
    node = domaintest::make("R");
    ASSERT_TRUE(dom::writeOne(FxChildItems::domainDesc(), items, node));
    EXPECT_EQ(print(node),
              "<R Id=\"0\" Trunc=\"12\">\n\t<A enable=\"true\" min=\"-4\" unit=\"cm/s\" />\n\t<B count=\"0\" "
              "size=\"0.000000\" />\n</R>\n");
}

// A missing child prints one line, not one per field, and its numbers and flag become 0 or false.
// A child that is there but lacks an attribute prints that attribute's own text instead, so an A
// with just a unit gives the lines for enable and min.
TEST(DomainEngineInChild, MissingChildrenAndAttributesGiveZeroAfterTheirLines)
{
    struct Case {
        const char* text;
        bool enable;
        int min;
        const char* unit;
        int count;
        const char* console;
    };
    // TRUE reads as true but yes as false. A missing unit empties the member, as in row two,
    // unlike a unit that is too long.
    const Case cases[] = {
        {"<R Id=\"1\"><A enable=\"TRUE\" min=\"5\" unit=\"m\"/><B count=\"2\" size=\"1\"/></R>", true, 5, "m",
         2, ""},
        // Found by name in any order, the first of two counts; others ignored.
        {"<R><X/><B count=\"3\"/><A enable=\"yes\" min=\"1\"/><A min=\"9\"/></R>", false, 1, "", 3, ""},
        {"<R/>", false, 0, "", 0, "no A in R\nno B in R\n"},
        {"<R><A unit=\"x\"/><B size=\"2\"/></R>", false, 0, "x", 0, "A: A/R\nmin of A in R\ncount in R\n"},
        // A unit the member cannot hold leaves the one it had.
        {"<R><A enable=\"true\" min=\"1\" unit=\"toolong\"/><B count=\"1\"/></R>", true, 1, "old", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FxChildItems items;
        // The 77s tell a value stored by the read from one left alone: a missing B turns its count
        // from 77 into 0.
        items.setAMin(77);
        items.setBCount(77);
        ASSERT_TRUE(items.setAUnit("old"));
        Node node = parse(c.text);
        ScopedConsoleCapture console;
        EXPECT_TRUE(dom::readOne(FxChildItems::domainDesc(), node, items));
        EXPECT_EQ(items.getAEnable(), c.enable);
        EXPECT_EQ(items.getAMin(), c.min);
        EXPECT_STREQ(items.getAUnit(), c.unit);
        EXPECT_EQ(items.getBCount(), c.count);
        EXPECT_EQ(console.take(), c.console);
    }
}

// The owner's name itself holds %s and %d. If a finished line were used as a format again, these
// would be replaced or would ask for arguments that are not there.
TEST(DomainEngineInChild, NamesGoIntoTheLinesAsTheyAreNeverAsAFormat)
{
    TiXmlElement owner("Own%s%d");
    FxChildItems items;
    ScopedConsoleCapture console;
    EXPECT_TRUE(dom::readObject(FxChildItems::domainDesc(), owner, items));
    EXPECT_EQ(console.take(), "no A in Own%s%d\nno B in Own%s%d\n");
}

// Cutting toward zero turns -1.5 into -1, where rounding down would give -2. Converting a float
// outside the int range is undefined in C++, so 1e20 has to be limited to INT_MAX first and nan
// needs a value of its own, 0. Text that is no number, even empty text, gives 0; a missing
// attribute keeps 55 because of .keep().
TEST(DomainEngineFromFloat, FloatTextIsCutTowardZeroAndSaturated)
{
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"<R Trunc=\"2.9\"/>", 2},        {"<R Trunc=\"-1.5\"/>", -1},      {"<R Trunc=\"7\"/>", 7},
        {"<R Trunc=\"nan\"/>", 0},        {"<R Trunc=\"-nan\"/>", 0},       {"<R Trunc=\"inf\"/>", INT_MAX},
        {"<R Trunc=\"-inf\"/>", INT_MIN}, {"<R Trunc=\"1e20\"/>", INT_MAX}, {"<R Trunc=\"-1e20\"/>", INT_MIN},
        {"<R Trunc=\"north\"/>", 0},      {"<R Trunc=\"\"/>", 0},           {"<R/>", 55},  // kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FxChildItems items;
        items.setTrunc(55);
        Node node = parse(c.text);
        ScopedConsoleCapture console;
        EXPECT_TRUE(dom::readOne(FxChildItems::domainDesc(), node, items));
        EXPECT_EQ(items.getTrunc(), c.value);
    }
}

std::vector<int> leafValues(const FxRule& rule)
{
    std::vector<int> values;
    for (const FxRuleLeaf& leaf : rule.getLeaves())
        values.push_back(leaf.getV());
    return values;
}

// In row two Must is missing, so the part's read ends after Kind, yet Own and the leaves are still
// read and the answer is true. In row four the second L has no V: the list read fails as a whole,
// so the good first item is dropped too and the old leaf 4 remains.
TEST(DomainEngineBaseChildRequired, MissingPartFailsFirstAndThePartsAnswerIsNotLookedAt)
{
    struct Case {
        const char* text;
        bool answer;
        int kind;
        int own;
        std::vector<int> leaves;
    };
    const Case cases[] = {
        // No part: nothing is read, not even what follows.
        {"<R Own=\"5\"><Leaves><L V=\"1\"/></Leaves></R>", false, 9, 9, {4}},
        // A part that stops early keeps what it read; the rule goes on.
        {"<R Own=\"5\"><Part Kind=\"3\"/><Leaves><L V=\"1\"/></Leaves></R>", true, 3, 5, {1}},
        // Container absent: the leaves stay.
        {"<R Own=\"5\"><Part Kind=\"3\" Must=\"1\"/></R>", true, 3, 5, {4}},
        // Present but not read whole: false, the leaves stay.
        {"<R Own=\"5\"><Part Kind=\"3\" Must=\"1\"/><Leaves><L V=\"1\"/><L/></Leaves></R>", false, 3, 5, {4}},
        {"<R Own=\"5\"><Part Kind=\"3\" Must=\"1\"/><Leaves/></R>", true, 3, 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FxRule rule;
        rule.setKind(9);
        rule.setOwn(9);
        FxRuleLeaf leaf;
        leaf.setV(4);
        rule.setLeaves({leaf});
        Node node = parse(c.text);
        ScopedConsoleCapture console;
        EXPECT_EQ(dom::readOne(FxRule::domainDesc(), node, rule), c.answer);
        EXPECT_EQ(rule.getKind(), c.kind);
        EXPECT_EQ(rule.getOwn(), c.own);
        EXPECT_EQ(leafValues(rule), c.leaves);
        EXPECT_EQ(console.take(), "");
    }
}

// The hook refuses Kind -1, so no Part is attached and the write ends there: Own and Leaves, which
// come after the base part, are missing too. With Kind 1 even an empty list writes its container.
TEST(DomainEngineBaseChildRequired, APartThatCannotBeWrittenIsLeftOutAndFailsTheWrite)
{
    FxRule rule;
    rule.setKind(1);
    Node node = domaintest::make("R");
    ASSERT_TRUE(dom::writeOne(FxRule::domainDesc(), rule, node));
    EXPECT_EQ(print(node), "<R Own=\"0\">\n\t<Part Kind=\"1\" Must=\"0\" />\n\t<Leaves />\n</R>\n");
    rule.setKind(-1);
    node = domaintest::make("R");
    EXPECT_FALSE(dom::writeOne(FxRule::domainDesc(), rule, node));
    EXPECT_EQ(print(node), "<R />\n");
}

}  // namespace
