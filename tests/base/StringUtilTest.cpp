/*
 * Checks conversions between text and numbers, truth values, pieces and UTF-8 through tables of
 * inputs and expected results. The output variables start with a recognisable value, which shows
 * whether a call replaces, extends or leaves alone what was there.
 */
#include "base/StringUtil.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(StringUtil, StringToIntReadsTheLeadingNumber)
{
    // Text without a leading number still succeeds and gives 0, and a number too large for an int
    // stops at INT_MAX.
    struct Case {
        const char* text;
        int expected;
    } cases[] = {{"12abc", 12},
                 {"abc", 0},
                 {"", 0},
                 {"-42", -42},
                 {"  7", 7},
                 {"2147483647", INT_MAX},
                 {"-2147483648", INT_MIN},
                 {"99999999999", INT_MAX}};
    for (const Case& c : cases) {
        // Starts at -1 so that an expected 0 has to be written by the call.
        int out = -1;
        EXPECT_TRUE(stringToInt(c.text, out)) << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

TEST(StringUtil, IntToStringFormatsDecimal)
{
    struct Case {
        int value;
        const char* expected;
    } cases[] = {{0, "0"}, {-5, "-5"}, {1234, "1234"}, {INT_MIN, "-2147483648"}};
    for (const Case& c : cases) {
        std::string out = "old";
        EXPECT_TRUE(intToString(c.value, out));
        EXPECT_EQ(out, c.expected);
    }
}

TEST(StringUtil, StringToBoolAcceptsOnlyTrueAndFalseInAnyCase)
{
    struct Case {
        const char* text;
        bool accepted;
        bool value;
    } cases[] = {{"true", true, true},   {"TRUE", true, true},    {"False", true, false},
                 {"false", true, false}, {"1", false, false},     {"yes", false, false},
                 {"", false, false},     {"truex", false, false}, {" true", false, false}};
    for (const Case& c : cases) {
        // Trying both starting values proves that a rejected text leaves the output alone; with
        // one value, a write of that same value would go unnoticed.
        for (bool initial : {false, true}) {
            bool out = initial;
            EXPECT_EQ(stringToBool(c.text, out), c.accepted) << c.text;
            EXPECT_EQ(out, c.accepted ? c.value : initial) << c.text;
        }
    }
}

TEST(StringUtil, SplitStringCutsAtTheWholeDelimiter)
{
    using Pieces = std::vector<std::string>;
    // A delimiter at either end yields an empty piece there, so "," gives two, but an empty text
    // gives none. An empty delimiter leaves the text whole.
    struct Case {
        const char* text;
        const char* delimiter;
        Pieces expected;
    } cases[] = {
        {"1,2,3", ",", {"1", "2", "3"}},
        {"1,2,", ",", {"1", "2", ""}},
        {",1", ",", {"", "1"}},
        {"5", ",", {"5"}},
        {"", ",", {}},
        {",", ",", {"", ""}},
        {"a::b:c", "::", {"a", "b:c"}},
        {"abc", "", {"abc"}},
    };
    for (const Case& c : cases) {
        Pieces pieces;
        splitString(c.text, pieces, c.delimiter);
        EXPECT_EQ(pieces, c.expected) << c.text << " / " << c.delimiter;
    }
}

TEST(StringUtil, SplitStringAppendsToWhatIsThere)
{
    std::vector<std::string> pieces{"x"};
    splitString("a,b", pieces, ",");
    EXPECT_EQ(pieces, (std::vector<std::string>{"x", "a", "b"}));
}

TEST(StringUtil, ToUtf8ConvertsEveryUnit)
{
    // The surrogates D83D and DE00 combine to 10000 + 3D * 400 + 200 = 1F600 in hexadecimal, so
    // the pair gives the same four bytes as the single unit. A lone surrogate becomes the
    // three-byte replacement character, which makes 4 bytes with the "a".
    struct Case {
        std::wstring text;
        std::string expected;
        int bytes;
    } cases[] = {
        {L"", "", 0},
        {L"abc", "abc", 3},
        {L"\u00e9", "\xc3\xa9", 2},
        {L"\u20ac", "\xe2\x82\xac", 3},
        {std::wstring(1, wchar_t(0x1F600)), "\xf0\x9f\x98\x80", 4},
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xf0\x9f\x98\x80", 4},
        {std::wstring{wchar_t(0xD83D), L'a'},
         "\xef\xbf\xbd"
         "a",
         4},
        {std::wstring{L'a', wchar_t(0), L'b'}, "a", 3},
    };
    for (const Case& c : cases) {
        std::string out = "old";
        // The returned count covers the whole input, while the string stops at a zero inside it:
        // "a", zero, "b" returns 3 but leaves "a".
        EXPECT_EQ(toUtf8(c.text, out), c.bytes);
        EXPECT_EQ(out, c.expected);
    }
}

}  // namespace
