/*
 * Checks how the configuration file is read: the interface texts by language, the default values
 * with their length limits, and the logo switch. Most tests write a small file with TempConfig and
 * read it back; one reads the shipped file from the source tree. The StringHelper test at the end
 * covers text splitting.
 */
#include "searcher/app/ConfigFile.h"

#include <gtest/gtest.h>

#include "base/FileUtil.h"
#include "tests/searcher/app/AppTestSupport.h"

namespace {

// Without a LANGUAGE section the texts come from UI_1. The same object is loaded twice, so the
// second load must also replace the texts of the first.
TEST(ConfigFile, LanguagePicksTheTextSection)
{
    TempConfig second("[LANGUAGE]\nlanguage=2\n[UI_1]\nAppCaption=One\n[UI_2]\nAppCaption=Two\n");
    TempConfig none("[UI_1]\nAppCaption=One\n");
    UITexts texts;
    texts.load(second.path);
    EXPECT_EQ(texts.get("AppCaption"), "Two");
    texts.load(none.path);
    EXPECT_EQ(texts.get("AppCaption"), "One");
    EXPECT_EQ(texts.get("button_Start"), "");
    EXPECT_EQ(texts.getOr("button_Start", "Start"), "Start");
}

TEST(ConfigFile, DefaultsAreCutAtTheirLimits)
{
    std::string longMask(300, '1');
    std::string longUser(600, 'u');
    TempConfig file("[DEFAULT]\nSubnetMask=" + longMask + "\nUserName=" + longUser + "\n");
    // A value set beforehand shows that each read replaces what was there.
    std::string out = "preset";
    readDefaultText(file.path, "SubnetMask", kNetworkTextSize, out);
    EXPECT_EQ(out.size(), 255u);
    readDefaultText(file.path, "UserName", kAccountTextSize, out);
    EXPECT_EQ(out.size(), 511u);
    readDefaultText(file.path, "Password", kAccountTextSize, out);
    EXPECT_EQ(out, "");  // a missing key empties the preset
}

// Upper and lower case both count. For 1 or an empty value the function returns false, and shown
// keeps the false it was given.
TEST(ConfigFile, LogoSupportReadsTrueOrFalseOnly)
{
    struct Case {
        const char* value;
        bool read;
        bool shown;
    } cases[] = {{"TRUE", true, true}, {"false", true, false}, {"1", false, false}, {"", false, false}};
    for (const Case& c : cases) {
        TempConfig file(std::string("[LOGO]\nisSupport=") + c.value + "\n");
        bool shown = false;
        EXPECT_EQ(readLogoSupport(file.path, shown), c.read) << c.value;
        EXPECT_EQ(shown, c.shown) << c.value;
    }
}

TEST(ConfigFile, PathIsBesideTheProgram)
{
    std::string path;
    ASSERT_TRUE(getConfigFilePath(path));
    // Nothing is put between the two parts, so programDirectory() has to end with a separator.
    EXPECT_EQ(path, programDirectory() + "config/SearcherToolConfig.ini");
}

TEST(ConfigFile, ShippedFileHoldsEveryKey)
{
    std::string shipped = std::string(SOURCE_DIR) + "/config/SearcherToolConfig.ini";
    UITexts texts;
    texts.load(shipped);
    // A key added to uiTextKeys without a text in the shipped file's chosen language fails here.
    for (const std::string& key : uiTextKeys())
        EXPECT_FALSE(texts.get(key).empty()) << key;
    bool shown = false;
    EXPECT_TRUE(readLogoSupport(shipped, shown));
    EXPECT_TRUE(shown);
    for (const char* key : {"SubnetMask", "Gateway", "PrimaryDNSIp", "SpareDNSIp", "UserName", "Password"}) {
        std::string value;
        readDefaultText(shipped, key, kAccountTextSize, value);
        EXPECT_FALSE(value.empty()) << key;
    }
    std::string user, password;
    readDefaultText(shipped, "UserName", kAccountTextSize, user);
    readDefaultText(shipped, "Password", kAccountTextSize, password);
    EXPECT_EQ(user, "admin");
    EXPECT_EQ(password, "quorv");
}

TEST(StringHelper, SplitKeepsEmptyPieces)
{
    StringHelper path("a\\b\\c\\d");
    std::vector<std::string> pieces;
    path.split(pieces, "\\");
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b", "c", "d"}));
    // The trailing comma yields a last empty piece, so two words give four pieces. The vector
    // still holds the first result, which split must replace.
    StringHelper gaps("x,,y,");
    gaps.split(pieces, ",");
    EXPECT_EQ(pieces, (std::vector<std::string>{"x", "", "y", ""}));
    std::string before, after;
    // splitOnce refuses an empty separator, an empty text, and a separator that does not occur.
    EXPECT_FALSE(StringHelper("abc").splitOnce("", before, after));
    EXPECT_FALSE(StringHelper("").splitOnce(",", before, after));
    EXPECT_FALSE(StringHelper("abc").splitOnce(",", before, after));
}

}  // namespace
