/*
 * Checks the scan that judges from the raw text whether an XML document stays within a number of
 * elements and a nesting depth. Each table row pairs a text with the expected answer, and the scan
 * gets a pointer and a length. Broken or cut text is not refused for being broken, only for
 * passing a limit.
 */
#include "protocol/XmlTextLimits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each text against a limit of 3 elements and depth 2.
TEST(XmlTextLimits, CountsElementsAndDepthLikeTheParserWould)
{
    const struct Case {
        const char* name;
        std::string text;
        bool within;
    } cases[] = {
        {"empty", "", true},
        {"three flat", "<r><a/><b/></r>", true},
        {"four flat", "<r><a/><b/><c/></r>", false},
        {"depth two", "<r><a></a><b/></r>", true},
        {"depth three", "<r><a><b/></a></r>", false},
        {"empty element closes at once", "<r><a/><a/></r>", true},
        {"declaration and comments do not count", "<?xml version=\"1.0\"?><!-- <x><y><z> --><r><a/><b/></r>",
         true},
        {"CDATA does not count", "<r><![CDATA[<x><y><z>]]><a/></r>", true},
        {"doctype does not count", "<!DOCTYPE r><r><a/></r>", true},
        {"quoted values may hold brackets", "<r v=\"<x>\"><a w='>'/><b/></r>", true},
        {"a tag hidden in a value is not missed", "<r v=\"x\"><a><b c=\"/>\"><d/></b></a></r>", false},
        {"quote not after '=' is no value", "<r \"x><a><b><c>", false},
        {"unterminated value ends the scan", "<r v=\"<a><b><c><d>", true},
        {"end tags close", "<r><a></a><b></b></r>", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xmlTextWithinLimits(c.text.data(), c.text.size(), 3, 2), c.within) << c.name;
}

// Around the number of '<' at which the whole scan is needed (limits 3 and 2).
TEST(XmlTextLimits, TextWithFewMarkupStartsIsJudgedAsByTheWholeScan)
{
    // The number of '<' alone does not decide. The quoted value with four of them belongs to a
    // single element and passes, while r, a and b nested in each other are only three elements but
    // reach depth three and fail.
    const struct Case {
        const char* text;
        bool within;
    } cases[] = {
        {"<r><a/>", true},           {"<r></r>", true},
        {"<r><a><b/>", false},       {"<a/><b/><c/>", true},
        {"<a/><b/><c/><d/>", false}, {"<r v=\"<<<<\"/>", true},
        {"x < y < z", true},         {"<<<", true},  // cut off inside a tag
        {"<a><b><c>", false},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        EXPECT_EQ(xmlTextWithinLimits(text.data(), text.size(), 3, 2), c.within) << c.text;
    }
}

TEST(XmlTextLimits, StopsAtTheGivenLength)
{
    const std::string text = "<r><a/><b/><c/></r>";
    // Eleven characters end after the b element, which makes three elements; fifteen take in c,
    // the fourth.
    EXPECT_TRUE(xmlTextWithinLimits(text.data(), 11, 3, 2));
    EXPECT_FALSE(xmlTextWithinLimits(text.data(), 15, 3, 2));
    // With no text there is nothing to count, so even limits of zero hold, whatever length is
    // given.
    EXPECT_TRUE(xmlTextWithinLimits(nullptr, 5, 0, 0));
}

}  // namespace
