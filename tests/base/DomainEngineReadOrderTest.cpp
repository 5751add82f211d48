// Engine words of the read order: a base part read after a named field of
// the class (.baseReadAfter) while the write keeps it first, and a child of
// .inChild() fields that the read cannot do without (.childRequired).

#include "base/DomainEngine.h"

#include <gtest/gtest.h>

#include <string>

#include "base/ConsoleSink.h"
#include "base/DomainImpl.h"
#include "tests/support/DomainTestUtil.h"

#define FxLatePart_FIELDS(F) F(Int, Kind, "Kind", .strict())
DOMAIN_FIXTURE_TYPE_ID(FxLatePart, 9611)
class FxLatePart : public BaseDomain {
    DOMAIN_MEMBERS(FxLatePart, BaseDomain)
};
DOMAIN_XML_CLASS(FxLatePart)

#define FxLateRule_FIELDS(F)            \
    F(Int, First, "First", .strict())   \
    F(Int, Second, "Second", .strict()) \
    F(Int, Third, "Third", .strict())
DOMAIN_FIXTURE_TYPE_ID(FxLateRule, 9612)
class FxLateRule : public FxLatePart {
    DOMAIN_MEMBERS(FxLateRule, FxLatePart, .baseChild("Part").baseChildRequired().baseReadAfter("Second"))
};
DOMAIN_XML_CLASS(FxLateRule)

// The same base read first, in its own child that may be missing.
#define FxEarlyRule_FIELDS(F) F(Int, First, "First", .strict())
DOMAIN_FIXTURE_TYPE_ID(FxEarlyRule, 9613)
class FxEarlyRule : public FxLatePart {
    DOMAIN_MEMBERS(FxEarlyRule, FxLatePart, .baseChild("Part").baseReadAfter("First"))
};
DOMAIN_XML_CLASS(FxEarlyRule)

#define FxPlace_FIELDS(F)                            \
    F(Float, X, "x", .inChild("At").childRequired()) \
    F(Float, Y, "y", .inChild("At").childRequired()) \
    F(Int, Tag, "Tag", .strict())                    \
    F(Int, Near, "n", .inChild("Near").childMissing("no %s in %s\n").childRequired())
DOMAIN_FIXTURE_TYPE_ID(FxPlace, 9614)
class FxPlace : public BaseDomain {
    DOMAIN_MEMBERS(FxPlace, BaseDomain)
};
DOMAIN_XML_CLASS(FxPlace)

DOMAIN_CLASS_IMPL(FxLatePart)
DOMAIN_CLASS_IMPL(FxLateRule)
DOMAIN_CLASS_IMPL(FxEarlyRule)
DOMAIN_CLASS_IMPL(FxPlace)

namespace {

using domaintest::Node;
using domaintest::parse;
using domaintest::print;

template <class T>
std::string writeOf(const T& object)
{
    Node node = domaintest::make("R");
    EXPECT_TRUE(dom::writeOne(T::domainDesc(), object, node));
    return print(node);
}

template <class T>
bool readInto(const std::string& text, T& object, std::string& lines)
{
    ScopedConsoleCapture console;
    Node node = parse(text);
    const bool answer = dom::readOne(T::domainDesc(), node, object);
    lines = console.take();
    return answer;
}

TEST(DomainEngineBaseReadAfter, TheBaseChildIsWrittenFirstAndReadAfterItsField)
{
    FxLateRule rule;
    rule.setKind(4);
    rule.setFirst(1);
    rule.setSecond(2);
    rule.setThird(3);
    EXPECT_EQ("<R First=\"1\" Second=\"2\" Third=\"3\">\n\t<Part Kind=\"4\" />\n</R>\n", writeOf(rule));

    struct Case {
        const char* element;
        bool answer;
        const char* lines;
        int kind, first, second, third;  // after the read of an object holding 9, 9, 9, 9
    } const cases[] = {
        {"<R First=\"1\" Second=\"2\" Third=\"3\"><Part Kind=\"4\" /></R>", true, "", 4, 1, 2, 3},
        // A field before the base part fails first: the base part is not read.
        {"<R Second=\"2\" Third=\"3\"><Part Kind=\"4\" /></R>", false,
         "FxLateRuleXml::parseDomainXmlNode get First failed \n", 9, 9, 9, 9},
        {"<R First=\"1\" Third=\"3\"><Part Kind=\"4\" /></R>", false,
         "FxLateRuleXml::parseDomainXmlNode get Second failed \n", 9, 1, 9, 9},
        // The required base child is looked for right after "Second".
        {"<R First=\"1\" Second=\"2\" Third=\"3\" />", false, "", 9, 1, 2, 9},
        // The base part's own answer is not looked at; the fields after it go on.
        {"<R First=\"1\" Second=\"2\" Third=\"3\"><Part /></R>", true,
         "FxLatePartXml::parseDomainXmlNode get Kind failed \n", 9, 1, 2, 3},
        {"<R First=\"1\" Second=\"2\"><Part Kind=\"4\" /></R>", false,
         "FxLateRuleXml::parseDomainXmlNode get Third failed \n", 4, 1, 2, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        FxLateRule read;
        read.setKind(9);
        read.setFirst(9);
        read.setSecond(9);
        read.setThird(9);
        std::string lines;
        EXPECT_EQ(c.answer, readInto(c.element, read, lines));
        EXPECT_EQ(c.lines, lines);
        EXPECT_EQ(c.kind, read.getKind());
        EXPECT_EQ(c.first, read.getFirst());
        EXPECT_EQ(c.second, read.getSecond());
        EXPECT_EQ(c.third, read.getThird());
    }

    // Without .baseChildRequired() a missing base child is passed over.
    FxEarlyRule early;
    early.setKind(7);
    std::string lines;
    EXPECT_TRUE(readInto("<R First=\"5\" />", early, lines));
    EXPECT_EQ(7, early.getKind());
    EXPECT_EQ(5, early.getFirst());
}

TEST(DomainEngineChildRequired, AMissingRequiredChildFailsTheReadAtItsFirstField)
{
    FxPlace place;
    place.setX(1.5f);
    place.setNear(3);
    EXPECT_EQ("<R Tag=\"0\">\n\t<At x=\"1.500000\" y=\"0.000000\" />\n\t<Near n=\"3\" />\n</R>\n",
              writeOf(place));

    struct Case {
        const char* element;
        bool answer;
        const char* lines;
        float x, y;
        int tag, near;  // after the read of an object holding 9, 9, 9, 9
    } const cases[] = {
        {"<R Tag=\"1\"><At x=\"2\" y=\"3\" /><Near n=\"4\" /></R>", true, "", 2, 3, 1, 4},
        {"<R Tag=\"1\"><Near n=\"4\" /></R>", false, "", 9, 9, 9, 9},
        // A present child without an attribute gives 0, silently.
        {"<R Tag=\"1\"><At y=\"3\" /><Near n=\"4\" /></R>", true, "", 0, 3, 1, 4},
        {"<R Tag=\"1\"><At x=\"2\" y=\"3\" /></R>", false, "no Near in R\n", 2, 3, 1, 9},
        {"<R><At x=\"2\" y=\"3\" /><Near n=\"4\" /></R>", false,
         "FxPlaceXml::parseDomainXmlNode get Tag failed \n", 2, 3, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        FxPlace read;
        read.setX(9);
        read.setY(9);
        read.setTag(9);
        read.setNear(9);
        std::string lines;
        EXPECT_EQ(c.answer, readInto(c.element, read, lines));
        EXPECT_EQ(c.lines, lines);
        EXPECT_EQ(c.x, read.getX());
        EXPECT_EQ(c.y, read.getY());
        EXPECT_EQ(c.tag, read.getTag());
        EXPECT_EQ(c.near, read.getNear());
    }
}

}  // namespace
