// Two engine words: an int member whose setter computes (.filter), and a
// class whose list items carry a name of their own (.listItem).

#include "base/DomainEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ConsoleSink.h"
#include "base/DomainImpl.h"
#include "tests/support/DomainTestUtil.h"

namespace {

// Limits a percentage to 0 through 100: 150 gives 100 and -3 gives 0. A result put in again comes
// out unchanged, so a stored value can be written and read back without drifting.
int fxPercentRule(int v)
{
    return v < 0 ? 0 : (v > 100 ? 100 : v);
}

// Keeps odd numbers and turns even ones into 7. The test is against 0 because in C++ -5 % 2 is -1;
// comparing with 1 would send negative odd numbers to 7. Since 0 becomes 7, a zero that went
// through the rule can be told from a plain one.
int fxOddOrSeven(int v)
{
    return v % 2 != 0 ? v : 7;
}

}  // namespace

// The filters are passed by address, so they have to be declared above the class. Plain has none
// and shows what the same input gives without a rule.
#define FxRuled_FIELDS(F)                                              \
    F(Int, Percent, "Percent", .filter(&fxPercentRule))                \
    F(Int, Odd, "Odd", .filter(&fxOddOrSeven).msg(dom::Msg::Property)) \
    F(Int, Plain, "Plain")
DOMAIN_FIXTURE_TYPE_ID(FxRuled, 9401)
class FxRuled : public BaseDomain {
    DOMAIN_MEMBERS(FxRuled, BaseDomain)
};
DOMAIN_XML_CLASS(FxRuled)

#define FxRenamedItem_FIELDS(F) F(Int, V, "V")
DOMAIN_FIXTURE_TYPE_ID(FxRenamedItem, 9402)
class FxRenamedItem : public BaseDomain {
    // Items of this class are called Other inside lists; the element name of a single object is
    // not affected.
    DOMAIN_MEMBERS(FxRenamedItem, BaseDomain, .listItem("Other"))
};
DOMAIN_XML_CLASS(FxRenamedItem)

#define FxRenamedHolder_FIELDS(F) \
    F(List<FxRenamedItem>, Items, "Items") F(List<FxRenamedItem>, Loose, "Loose", .unwrapped())
DOMAIN_FIXTURE_TYPE_ID(FxRenamedHolder, 9403)
class FxRenamedHolder : public BaseDomain {
    DOMAIN_MEMBERS(FxRenamedHolder, BaseDomain)
};
DOMAIN_XML_CLASS(FxRenamedHolder)

DOMAIN_CLASS_IMPL(FxRuled)
DOMAIN_CLASS_IMPL(FxRenamedItem)
DOMAIN_CLASS_IMPL(FxRenamedHolder)

namespace {

using domaintest::Node;
using domaintest::parse;
using domaintest::print;

// Text that is no number reads as 0 and then goes through the rule, so Odd ends as 7 and Percent
// as 0. A missing attribute ends the same way; Odd alone prints a line, being the one field with a
// message kind.
TEST(DomainEngineFilter, EveryValueStoredPassesTheRule)
{
    struct Case {
        const char* text;
        int percent;
        int odd;
        int plain;
        const char* console;
    };
    const Case cases[] = {
        {"<A Percent=\"150\" Odd=\"3\" Plain=\"150\"/>", 100, 3, 150, ""},
        {"<A Percent=\"-3\" Odd=\"4\" Plain=\"-3\"/>", 0, 7, -3, ""},
        {"<A Percent=\"42\" Odd=\"-5\" Plain=\"42\"/>", 42, -5, 42, ""},
        {"<A Percent=\"abc\" Odd=\"x\" Plain=\"x\"/>", 0, 7, 0, ""},
        // A missing attribute stores the rule's value of 0, after its message.
        {"<A/>", 0, 7, 0, "getProperty get Odd failed \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FxRuled object;
        // 9 satisfies both rules, so the setters store it as it is, and a 9 found after the read
        // would mean that the field had been skipped.
        object.setPercent(9);
        object.setOdd(9);
        Node node = parse(c.text);
        ScopedConsoleCapture console;
        EXPECT_TRUE(FxRuledXml().parseDomainXmlNode(node, object));
        EXPECT_EQ(c.console, console.take());
        EXPECT_EQ(c.percent, object.getPercent());
        EXPECT_EQ(c.odd, object.getOdd());
        EXPECT_EQ(c.plain, object.getPlain());
    }
}

TEST(DomainEngineFilter, SettersApplyTheRuleAndCopiesKeepIt)
{
    const struct {
        int given;
        int percent;
        int odd;
    } cases[] = {{150, 100, 7}, {-3, 0, -3}, {0, 0, 7}, {100, 100, 7}, {55, 55, 55}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        FxRuled object;
        object.setPercent(c.given);
        object.setOdd(c.given);
        object.setPlain(c.given);
        EXPECT_EQ(c.percent, object.getPercent());
        EXPECT_EQ(c.odd, object.getOdd());
        EXPECT_EQ(c.given, object.getPlain());
        // Copying and assigning carry the values the rule produced: for 150 the copy holds Percent
        // 100 and the assigned object Odd 7.
        FxRuled copy(object);
        FxRuled assigned;
        assigned = object;
        EXPECT_EQ(c.percent, copy.getPercent());
        EXPECT_EQ(c.odd, assigned.getOdd());
        Node node = domaintest::make("A");
        ASSERT_TRUE(FxRuledXml().createDomainXmlNode(object, node));
        EXPECT_EQ("<A Percent=\"" + std::to_string(c.percent) + "\" Odd=\"" + std::to_string(c.odd) +
                      "\" Plain=\"" + std::to_string(c.given) + "\" />\n",
                  print(node));
    }
}

TEST(DomainEngineListItem, ListWritesNameTheItemsAndReadsTakeAnyName)
{
    std::vector<FxRenamedItem> items(2);
    items[0].setV(1);
    items[1].setV(2);
    Node list = domaintest::make("FxRenamedItemList");
    ASSERT_TRUE(FxRenamedItemXml().createDomainXmlNode(items, list));
    DomainVectorContainer<FxRenamedItem> container;
    container.elements = items;
    Node entry = domaintest::make("L");
    // Seen as a plain BaseDomain, the container has to be recognised as a list at run time. Its
    // items then go straight into L, with no element for the list itself.
    ASSERT_TRUE(FxRenamedItemXml().createDomainXmlNode(static_cast<const BaseDomain&>(container), entry));
    FxRenamedHolder holder;
    holder.setItems(items);
    holder.setLoose(items);
    Node held = domaintest::make("H");
    ASSERT_TRUE(FxRenamedHolderXml().createDomainXmlNode(holder, held));
    const struct {
        const char* what;
        std::string actual;
        const char* expected;
    } cases[] = {
        {"list write", print(list),
         "<FxRenamedItemList>\n\t<Other V=\"1\" />\n\t<Other V=\"2\" />\n</FxRenamedItemList>\n"},
        {"entry write of a list object", print(entry),
         "<L>\n\t<Other V=\"1\" />\n\t<Other V=\"2\" />\n</L>\n"},
        {"nested lists", print(held),
         "<H>\n\t<Items>\n\t\t<Other V=\"1\" />\n\t\t<Other V=\"2\" />\n\t</Items>\n\t<Other V=\"1\" />\n"
         "\t<Other V=\"2\" />\n</H>\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, c.actual) << c.what;

    // Read back: a list takes every child whatever its name; an unwrapped
    // list finds its items by their own name.
    std::vector<FxRenamedItem> back;
    Node again = parse(print(list));
    ASSERT_TRUE(FxRenamedItemXml().parseDomainXmlNode(again, back));
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(2, back[1].getV());
    FxRenamedHolder read;
    Node heldAgain = parse(print(held));
    ASSERT_TRUE(FxRenamedHolderXml().parseDomainXmlNode(heldAgain, read));
    // Loose has no container, so its items are picked by the name Other among the children of H.
    // The Items element beside them has another name and adds nothing, which leaves two.
    EXPECT_EQ(2u, read.getItems().size());
    ASSERT_EQ(2u, read.getLoose().size());
    EXPECT_EQ(1, read.getLoose()[0].getV());
    // A single object keeps the class name as its element name.
    EXPECT_STREQ("FxRenamedItem", FxRenamedItem::domainDesc().elementName);
}

}  // namespace
