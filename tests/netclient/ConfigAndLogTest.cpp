/*
 * Checks the settings reader, drive path mapping, log writer and GUID text helpers against real
 * files in a throwaway folder. The fixture points environment variables at that folder, so the ini
 * file and log files that the code resolves land inside it. Log tests install a fake clock first,
 * then the log settings, then print and read the log file back. Log settings are shared by the
 * whole process, so teardown puts the defaults back. The GUID test needs none of this and runs
 * without the fixture.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "netclient/NetLog.h"
#include "netclient/Profile.h"
#include "netclient/base/NetClock.h"

namespace {

// A temporary folder standing in for the system folder and drive C:.
class TempFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so this must be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/devlink-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        setenv("DEVLINK_SYSTEM_DIR", folder.c_str(), 1);
        setenv("DEVLINK_DRIVE_C", (folder + "/c").c_str(), 1);
        // Log stamps are compared as exact text, so the zone is pinned; tzset makes the C library
        // take up the changed variable.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override
    {
        std::system(("rm -rf " + folder).c_str());
        unsetenv("DEVLINK_SYSTEM_DIR");
        unsetenv("DEVLINK_DRIVE_C");
        SetLogSettings(LogSettings());
    }
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the next read.
    void WriteConfig(const std::string& text) { std::ofstream(devlink::ConfigFilePath()) << text; }
    // A file that can't be opened yields an empty string, not an error.
    std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::string folder;
};

TEST_F(TempFolders, ProfileReadsKeysWithoutCaseAndFallsBackToDefaults)
{
    EXPECT_EQ(devlink::ConfigFilePath(), folder + "/kernnet.ini");
    // No ini file exists yet, so the default comes back.
    EXPECT_EQ(devlink::ProfileInt(devlink::ConfigFilePath(), "TIMEOUT", "ENDTHREAD", 30000), 30000);
    WriteConfig(
        "; comment\n[timeout]\n endthread = 1500 "
        "\nSEND=abc\n[DEBUG]\nLOGNAME=\"d:\\logs\\x.log\"\nLEVEL=-2\n");
    const std::string file = devlink::ConfigFilePath();
    EXPECT_EQ(devlink::ProfileInt(file, "TIMEOUT", "ENDTHREAD", 30000), 1500);
    EXPECT_EQ(devlink::ProfileInt(file, "TIMEOUT", "SEND", 2000), 0);  // no digits reads 0
    EXPECT_EQ(devlink::ProfileInt(file, "DEBUG", "LEVEL", 3), -2);
    EXPECT_EQ(devlink::ProfileInt(file, "DEBUG", "OPEN", 0), 0);
    EXPECT_EQ(devlink::ProfileString(file, "DEBUG", "LOGNAME", "c:\\Global.log"), "d:\\logs\\x.log");
    EXPECT_EQ(devlink::ProfileString(file, "NONE", "LOGNAME", "c:\\Global.log"), "c:\\Global.log");
}

TEST_F(TempFolders, DrivePathsResolveThroughTheirFolderNeverTheRoot)
{
    EXPECT_EQ(devlink::ResolvePath("c:\\Global.log"), folder + "/c/Global.log");
    EXPECT_EQ(devlink::ResolvePath("C:/sub\\x.log"), folder + "/c/sub/x.log");
    // Drive D has no folder variable set here, so it maps to its own drive-d folder under the
    // state folder.
    setenv("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
    EXPECT_EQ(devlink::ResolvePath("d:\\x.log"), folder + "/state/devlink/drive-d/x.log");
    // Without its variable drive C falls back to the state folder too, but directly under devlink
    // with no drive folder between.
    unsetenv("DEVLINK_DRIVE_C");
    EXPECT_EQ(devlink::ResolvePath("c:\\Global.log"), folder + "/state/devlink/Global.log");
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(devlink::ResolvePath("/var/log/x.log"), "/var/log/x.log");
}

TEST_F(TempFolders, LevelsBelowTheLowestAreNotWrittenAndLinesHaveTheirForm)
{
    CFakeNetClock clock(0, 1797260102345);  // 2026-12-14 14:55:02.345 UTC
    CScopedNetClock scoped(&clock);
    LogSettings settings;
    settings.on = 1;
    settings.lowestLevel = 3;
    settings.configFile = devlink::ConfigFilePath();
    SetLogSettings(settings);
    LogPrint(2, "not written %d", 2);
    LogPrint(6, "written %d", 6);
    // Level 9 has no name of its own and gets the same label as -1 below.
    LogPrint(9, "other");
    EXPECT_EQ(ReadFile(folder + "/c/Global.log"),
              "[2026-12-14 14:55:02.345]严重出错:written 6\r\n[2026-12-14 14:55:02.345]提示信息:other\r\n");
    EXPECT_STREQ(LogLevelName(0), "详细调试");
    EXPECT_STREQ(LogLevelName(7), "运行信息");
    EXPECT_STREQ(LogLevelName(-1), "提示信息");
}

TEST_F(TempFolders, ReReadAfterAMinuteSwitchesTheLogAsTheFileSays)
{
    CFakeNetClock clock(1000, 1797260102345);
    CScopedNetClock scoped(&clock);
    WriteConfig("[DEBUG]\nOPEN=0\nLEVEL=3\n");
    LogSettings settings;
    settings.configFile = devlink::ConfigFilePath();
    SetLogSettings(settings);
    // Overrides OPEN=0 from the file until the next re-read.
    SetLogOn(1);           // NET_DebugOpen(1)
    LogPrint(5, "first");  // takes the re-read time
    // The first print was at 1000, so this one at 60999 is 59999 ms later and still logs; at 61000
    // the full 60000 ms have passed, and the file's OPEN=0 is applied before the line would be
    // written.
    clock.Advance(59999);
    LogPrint(5, "still on");
    clock.Advance(1);
    LogPrint(5, "off again");
    EXPECT_EQ(GetLogSettings().on, 0);
    const std::string log = ReadFile(folder + "/c/Global.log");
    EXPECT_NE(log.find("first"), std::string::npos);
    EXPECT_NE(log.find("still on"), std::string::npos);
    EXPECT_EQ(log.find("off again"), std::string::npos);
}

TEST(Guid, TextFormsAndNullTexts)
{
    EXPECT_TRUE(IsNullGuidText(""));
    EXPECT_TRUE(IsNullGuidText("{00000000-0000-0000-0000-000000000000}"));
    EXPECT_FALSE(IsNullGuidText("{00000000-0000-0000-0000-000000000001}"));
    // The all-zero GUID is written as empty text, not as zeros in braces.
    EXPECT_EQ(GuidToText(NetGuid{}), "");
    NetGuid guid = NewGuid();
    std::string text = GuidToText(guid);
    // 32 hex digits, 4 hyphens and 2 braces.
    ASSERT_EQ(text.size(), 38u);
    NetGuid back = TextToGuid(text);
    EXPECT_EQ(GuidToText(back), text);
    EXPECT_EQ(GuidToText(TextToGuid("{12345678-9ABC-DEF0-1122-334455667788}")),
              "{12345678-9ABC-DEF0-1122-334455667788}");
    // Text without braces is not parsed and gives the null GUID, hence the empty text.
    EXPECT_EQ(GuidToText(TextToGuid("12345678-9ABC-DEF0-1122-334455667788")), "");
    EXPECT_NE(GuidToText(NewGuid()), text);
}

}  // namespace
