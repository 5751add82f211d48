/*
 * Writes small profile files and checks what the reading functions give back for them: texts,
 * whole numbers, defaults and values too long for the given size. The fixture makes a path for the
 * running test, write() fills the file and read() fetches one text from it, while numbers are read
 * from the same path directly. No file exists until a test calls write(), which the test of the
 * missing file relies on.
 */
#include "platform/inifile/PrivateProfile.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

class PrivateProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number and the test's name keep runs at the same time from sharing a file.
        path = ::testing::TempDir() + "profile_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini";
    }
    void TearDown() override { std::remove(path.c_str()); }
    void write(const std::string& text)
    {
        // Binary mode keeps the byte order mark and the CR LF line ends exactly as the test spells
        // them.
        std::ofstream file(path, std::ios::binary);
        file << text;
    }
    std::string read(const std::string& section, const std::string& key, unsigned size = 256,
                     const std::string& fallback = "")
    {
        // A call that left the text alone would show as "untouched" and not pass for an empty
        // value.
        std::string out = "untouched";
        GetPrivateProfileString(section, key, fallback, out, size, path);
        return out;
    }
    std::string path;
};

TEST_F(PrivateProfileTest, TextsFollowTheProfileRules)
{
    write(
        "\xEF\xBB\xBF; comment\n[Alpha]\nName = first \nquoted=\"  spaced  \"\nname=second\n"
        "[beta]\r\nKey=b1\r\n# comment=x\n[ALPHA]\nOther=late\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Alpha", "Name", "first"},         // blanks dropped; first key of a name counts
        {"alpha", "NAME", "first"},         // names without regard to case
        {"Alpha", "quoted", "  spaced  "},  // a quoted value loses its quotes only
        {"beta", "Key", "b1"},              // CR LF line ends
        {"beta", "# comment", ""},          // comments are no keys
        {"Alpha", "Other", ""},             // only the first section of a name counts
        {"Gamma", "Key", ""},               // missing section
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST_F(PrivateProfileTest, MissingFileGivesTheDefault)
{
    EXPECT_EQ(read("A", "k", 256, "fallback"), "fallback");
    EXPECT_EQ(GetPrivateProfileInt("A", "k", 7, path), 7);
}

TEST_F(PrivateProfileTest, IntegersReadTheLeadingNumber)
{
    write("[N]\na=42\nb=-3x\nc=abc\nd=\ne=99999999999\nf=+8\n");
    EXPECT_EQ(GetPrivateProfileInt("N", "a", 1, path), 42);
    EXPECT_EQ(GetPrivateProfileInt("N", "b", 1, path), -3);
    EXPECT_EQ(GetPrivateProfileInt("N", "c", 1, path), 0);
    // A key that is there with no number gives 0, not the default of 1; only a missing key gives
    // the default. The value of e is too large for an int and is held at the largest one.
    EXPECT_EQ(GetPrivateProfileInt("N", "d", 1, path), 0);
    EXPECT_EQ(GetPrivateProfileInt("N", "e", 1, path), 2147483647);
    EXPECT_EQ(GetPrivateProfileInt("N", "f", 1, path), 8);
    EXPECT_EQ(GetPrivateProfileInt("N", "missing", 5, path), 5);
}

TEST_F(PrivateProfileTest, LongValuesAreCutWithoutSplittingACharacter)
{
    // "ab" then three two-byte characters.
    write("[S]\nk=ab\xC3\xA9\xC3\xA9\xC3\xA9\n");
    // The size counts a closing zero, so 5 leaves 4 bytes: a, b and one two-byte character. Size 7
    // leaves 6 and fits two of them, size 1 leaves nothing.
    EXPECT_EQ(read("S", "k", 5), "ab\xC3\xA9");  // 4 bytes fit
    EXPECT_EQ(read("S", "k", 6), "ab\xC3\xA9");  // 5 would split the second
    EXPECT_EQ(read("S", "k", 7), "ab\xC3\xA9\xC3\xA9");
    EXPECT_EQ(read("S", "k", 1), "");
    EXPECT_EQ(cutUtf8("abc", 10), "abc");
}
}  // namespace
