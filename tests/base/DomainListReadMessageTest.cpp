// The engine word .listReadMessage(name): a nested list whose failed read
// prints only "parseDomainXmlNode obj<name> failed\n", never the line of a
// missing container nor a write line.

#include <gtest/gtest.h>

#include <string>

#include "base/ConsoleSink.h"
#include "base/DomainEngine.h"
#include "base/DomainImpl.h"
#include "tests/support/DomainTestUtil.h"

// With .strict() a missing Must makes the item's own read fail, which in turn fails the list that
// holds it.
#define FxPickyItem_FIELDS(F) F(Int, Must, "Must", .strict())
DOMAIN_FIXTURE_TYPE_ID(FxPickyItem, 9611)
class FxPickyItem : public BaseDomain {
    DOMAIN_MEMBERS(FxPickyItem, BaseDomain)
};
DOMAIN_XML_CLASS(FxPickyItem)

#define FxReadLine_FIELDS(F)                                                      \
    F(List<FxPickyItem>, Picky, "Picky", .listReadMessage("PickyList"))           \
    F(List<FxPickyItem>, Both, "BothList", .listMessages().listReadMessage("Bx")) \
    F(List<FxPickyItem>, Plain, "PlainList")
DOMAIN_FIXTURE_TYPE_ID(FxReadLine, 9612)
class FxReadLine : public BaseDomain {
    DOMAIN_MEMBERS(FxReadLine, BaseDomain)
};
DOMAIN_XML_CLASS(FxReadLine)

// clang-format off
#define FX_READ_LINE_CLASSES(X) X(FxPickyItem) X(FxReadLine)
// clang-format on
FX_READ_LINE_CLASSES(DOMAIN_CLASS_IMPL)

namespace {

// The first case stops at B, which lacks Must: A is kept, C is never added, so one item remains.
// In the fourth, an element called PickyList is not taken for the container, because the given
// name serves the message only. Empty containers read successfully and print nothing, and a
// missing PlainList is silent.
TEST(DomainListReadMessage, OnlyAFailedListReadPrintsItsLineUnderTheGivenName)
{
    const std::string picky = "<Picky><A Must=\"1\"/><B/><C Must=\"3\"/></Picky>";
    const std::string both = "<BothList><A/></BothList>";
    const std::string plain = "<PlainList/>";
    const std::string itemLine = "FxPickyItemXml::parseDomainXmlNode get Must failed \n";
    struct Case {
        std::string children;
        std::string console;
        std::size_t pickyItems;
    } const cases[] = {
        {picky + both + plain,
         itemLine + "parseDomainXmlNode objPickyList failed\n" + itemLine +
             "parseDomainXmlNode objBx failed\n",
         1},
        {"<Picky><A Must=\"1\"/></Picky>" + plain,
         "getConfigNode NODE_BOTH_LIST failed\nparseDomainXmlNode objBx failed\n", 1},
        {"<Picky/><BothList/>" + plain, "", 0},
        {"<PickyList><A Must=\"2\"/></PickyList><BothList><A Must=\"1\"/></BothList>",
         "parseDomainXmlNode objPickyList failed\n", 0},
        {"<Picky><A Must=\"2\"/><B Must=\"5\"/></Picky><BothList><A Must=\"1\"/></BothList>", "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.children);
        domaintest::Node node = domaintest::parse("<R>" + c.children + "</R>");
        FxReadLine object;
        // Four items beforehand show that reading replaces the old content: the expected sizes are
        // 1, 1, 0, 0 and 2, even where the container is missing.
        object.setPicky(std::vector<FxPickyItem>(4));
        ScopedConsoleCapture console;
        // A failed list read does not fail the object around it, so the result is true in each
        // case.
        EXPECT_TRUE(FxReadLineXml().parseDomainXmlNode(node, object));
        EXPECT_EQ(c.console, console.take());
        EXPECT_EQ(c.pickyItems, object.getPicky().size());
    }
}

// The container is written as Picky, not under the message name. Items are written under their
// class name, although reading accepts other element names such as A and B.
TEST(DomainListReadMessage, WritingPrintsNothingAndKeepsTheContainerName)
{
    FxReadLine object;
    object.setPicky(std::vector<FxPickyItem>(1));
    domaintest::Node node = domaintest::make("R");
    ScopedConsoleCapture console;
    EXPECT_TRUE(FxReadLineXml().createDomainXmlNode(object, node));
    EXPECT_EQ("", console.take());
    // Empty lists still produce their container element, and the default item writes Must as 0.
    EXPECT_EQ(
        "<R>\n\t<Picky>\n\t\t<FxPickyItem Must=\"0\" />\n\t</Picky>\n\t<BothList />\n\t<PlainList />\n</R>\n",
        domaintest::print(node));
}

}  // namespace
