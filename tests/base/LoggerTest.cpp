/*
 * Checks the console printing, the running flag with its stop log, and the rotating log file.
 * Console output is captured and compared, while log files are written into a temporary folder and
 * read back through linesOf and isLogLine. The running flag and the stop log path belong to the
 * whole process, so the RunningFlag fixture points the path into the folder and puts both back
 * after each test. The file tests choose very small or exactly met size limits to force or prevent
 * the move to a numbered name.
 */
#include "base/Logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/base/TempFolder.h"

namespace {

// Through a plain pointer, so that formats the compiler would question (an
// empty one) can be passed as the callers of the system may.
int (*const printVia)(int, const char*, ...) = debugPrint;

// A final newline ends the last line and does not add an empty one: "a\nb\n" gives two lines. The
// line counts in the tests depend on this.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// "YYYY-MM-DD hh:mm:ss,[tag] text" with digits where the pattern has letters.
bool isLogLine(const std::string& line, const std::string& tag, const std::string& text)
{
    // A 'd' stands for any digit and the other characters must match as they are. The pattern
    // covers the first 21 characters; the size check before the loop keeps shorter lines from
    // being read past their end.
    const std::string pattern = "dddd-dd-dd dd:dd:dd,[";
    if (line.size() < pattern.size())
        return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        bool digit = line[i] >= '0' && line[i] <= '9';
        if (pattern[i] == 'd' ? !digit : line[i] != pattern[i])
            return false;
    }
    // The rest is compared as a whole, so trailing characters or a second record run into the same
    // line make the check fail.
    return line.substr(pattern.size()) == tag + "] " + text;
}

// The temporary stream truncates an existing file and is closed at the end of the statement, so
// the full size is on disk before the logger looks at it.
void makeFileOfSize(const std::string& path, size_t size)
{
    std::ofstream(path, std::ios::binary) << std::string(size, 'o');
}

TEST(DebugPrint, LevelsAboveZeroPrintNothing)
{
    for (int level : {1, 2, 3}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(debugPrint(level, "failure %d\n", level), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

// The result is the number of characters printed. In the "a%sb" case the text arrives as an
// argument, and its %s must come out unchanged and not be expanded again.
TEST(DebugPrint, LevelZeroPrintsTheFormattedText)
{
    struct Case {
        const char* format;
        const char* argument;
        std::string printed;
        int result;
    } cases[] = {
        {"x", nullptr, "x", 1},        {"", nullptr, "", 0}, {"%s", "a%sb", "a%sb", 4},
        {"n=%s", "3000", "n=3000", 6}, {"%s", "", "", 0},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        // A null argument marks a case whose format is passed with no further argument.
        int result = c.argument == nullptr ? printVia(0, c.format) : printVia(0, c.format, c.argument);
        EXPECT_EQ(result, c.result) << c.format;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.format;
    }
}

// Index 2046 is the last character that fits, and the 'z' there shows that the cut falls right
// after it. A cut line is still printed, but the result is -1 and not a length. Exactly 2047
// characters are not cut, and level -1 prints as level 0 does.
TEST(DebugPrint, LongLinesAreCutTo2047Characters)
{
    std::string line(3000, 'a');
    line[2046] = 'z';
    testing::internal::CaptureStdout();
    EXPECT_EQ(debugPrint(0, "%s", line.c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line.substr(0, 2047));

    std::string exact(2047, 'b');
    testing::internal::CaptureStdout();
    EXPECT_EQ(debugPrint(-1, "%s", exact.c_str()), 2047);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), exact);
}

// Redirects the stop log into the temporary folder and restores the process-wide state afterwards,
// so that tests can run in any order.
class RunningFlag : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        savedPath_ = getStopLogPath();
        setStopLogPath(path("Reboot.log"));
    }
    void TearDown() override
    {
        // Setting the flag prints a banner, which is captured here to keep it out of the test
        // output. Path and flag are restored before the base class finishes with the folder.
        testing::internal::CaptureStdout();
        setSystemRunningFlag(true, "test over");
        testing::internal::GetCapturedStdout();
        setStopLogPath(savedPath_);
        TempFolder::TearDown();
    }
    std::string savedPath_;
};

// A plain test without the fixture, since the fixture would have replaced the path that is checked
// here.
TEST(StopLog, DefaultsToTheDeviceLogFolder)
{
    EXPECT_EQ(getStopLogPath(), "/mnt/mtd/log/Reboot.log");
}

TEST_F(RunningFlag, SettingTrueOnlyPrintsTheBanner)
{
    testing::internal::CaptureStdout();
    setSystemRunningFlag(true, "x");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~setSystemRunningFlag"
              "~~~~~~~~~~~~~~~~~~~~~~~~~~~ Flag=1 Reason=x\n");
    EXPECT_TRUE(getSystemRunningFlag());
    EXPECT_FALSE(std::filesystem::exists(path("Reboot.log")));
}

// The flag must be up at the start, which holds because earlier tests restore it in TearDown. The
// reason goes both to the console and, under the tag SystemStop, to the file.
TEST_F(RunningFlag, ClearingLogsTheReasonAndClearsTheFlag)
{
    ASSERT_TRUE(getSystemRunningFlag());
    testing::internal::CaptureStdout();
    setSystemRunningFlag(false, "GThread running exception.");
    std::string banner = testing::internal::GetCapturedStdout();
    EXPECT_NE(banner.find(" Flag=0 Reason=GThread running exception.\n"), std::string::npos);
    EXPECT_FALSE(getSystemRunningFlag());

    std::string log = readAll(path("Reboot.log"));
    std::vector<std::string> lines = linesOf(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(isLogLine(lines[0], "SystemStop", "GThread running exception.")) << lines[0];
    EXPECT_EQ(log.back(), '\n');
}

// Stopping must not depend on the log: the flag is cleared although nothing can be written, and
// the missing folders are not created.
TEST_F(RunningFlag, AStopLogThatCannotBeOpenedIsSkipped)
{
    setStopLogPath(path("missing/folder/Reboot.log"));
    testing::internal::CaptureStdout();
    setSystemRunningFlag(false, "no log");
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(getSystemRunningFlag());
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
}

TEST_F(TempFolder, LogToFileAppendsTimeStampedLines)
{
    std::string name = path("ThreadException.log");
    logToFile(name.c_str(), "ThreadException", "first", 10240, 1);
    logToFile(name.c_str(), "ThreadException", "second", 10240, 1);
    std::vector<std::string> lines = linesOf(readAll(name));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(isLogLine(lines[0], "ThreadException", "first")) << lines[0];
    EXPECT_TRUE(isLogLine(lines[1], "ThreadException", "second")) << lines[1];
}

// One byte below the limit the file is kept, even though the new line takes it past 10240.
TEST_F(TempFolder, AFileBelowTheLimitIsNotMovedAside)
{
    std::string name = path("Reboot.log");
    makeFileOfSize(name, 10239);
    logToFile(name.c_str(), "SystemStop", "line", 10240, 2);
    EXPECT_FALSE(std::filesystem::exists(name + ".1"));
    std::string log = readAll(name);
    EXPECT_EQ(log.substr(0, 10239), std::string(10239, 'o'));
    // Taking off 10240 removes the 10239 old bytes and the final newline. Here the line has 37
    // characters, so the file has 10277 bytes and 10277 - 10240 = 37.
    EXPECT_TRUE(isLogLine(log.substr(10239, log.size() - 10240), "SystemStop", "line"));
}

// The size before the write decides, and reaching the limit exactly is enough. An existing ".1" is
// overwritten and not passed on to ".2", even with a file count of 2.
TEST_F(TempFolder, AFullFileIsMovedAsideBeforeTheLine)
{
    std::string name = path("Reboot.log");
    for (size_t size : {10240u, 10300u}) {
        makeFileOfSize(name, size);
        std::ofstream(name + ".1") << "earlier";
        logToFile(name.c_str(), "SystemStop", "line", 10240, 2);
        EXPECT_EQ(readAll(name + ".1"), std::string(size, 'o'));
        std::vector<std::string> lines = linesOf(readAll(name));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(isLogLine(lines[0], "SystemStop", "line"));
        EXPECT_FALSE(std::filesystem::exists(name + ".2"));
    }
}

// The numbers are reused in turn and not shifted: "b" moves "a" to .1, "c" moves "b" to .2, and
// "d" moves "c" to .1 over "a". A higher number is therefore not always the older file.
TEST_F(TempFolder, ALoggerCyclesThroughItsRotatedNames)
{
    std::string name = path("cycle.log");
    Logger logger;
    logger.init(name.c_str(), 1, 2);
    // With a limit of one byte every write after the first moves the file.
    const char* texts[] = {"a", "b", "c", "d"};
    for (const char* text : texts)
        logger.write("T", text);
    EXPECT_TRUE(isLogLine(linesOf(readAll(name + ".1"))[0], "T", "c"));
    EXPECT_TRUE(isLogLine(linesOf(readAll(name + ".2"))[0], "T", "b"));
    EXPECT_TRUE(isLogLine(linesOf(readAll(name))[0], "T", "d"));
    EXPECT_FALSE(std::filesystem::exists(name + ".3"));
}

// "b" moves "a" to .1, then "c" moves "b" to the same name, so one moved file remains.
TEST_F(TempFolder, AFileCountOfZeroActsAsOne)
{
    std::string name = path("zero.log");
    Logger logger;
    logger.init(name.c_str(), 1, 0);
    for (const char* text : {"a", "b", "c"})
        logger.write("T", text);
    EXPECT_TRUE(isLogLine(linesOf(readAll(name + ".1"))[0], "T", "b"));
    EXPECT_TRUE(isLogLine(linesOf(readAll(name))[0], "T", "c"));
}

TEST_F(TempFolder, ALoggerWithoutInitWritesNothing)
{
    Logger logger;
    testing::internal::CaptureStdout();
    logger.write("T", "lost");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

// Each thread writes lines of one letter, so a line mixed from two threads fails the comparison
// with 3000 copies of its last letter. The 160 lines of 3025 bytes come to 484000 bytes, far below
// the limit, so no line is moved to another file.
TEST_F(TempFolder, LinesFromSeveralThreadsNeverInterleave)
{
    std::string name = path("shared.log");
    const int threads = 4;
    const int linesPerThread = 40;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is copied because the loop changes it while the threads run. The name
        // is captured by reference and stays valid until the joins below.
        writers.emplace_back([&, t] {
            std::string text(3000, static_cast<char>('a' + t));
            for (int i = 0; i < linesPerThread; ++i)
                logToFile(name.c_str(), "W", text.c_str(), 1u << 30, 1);
        });
    }
    for (std::thread& writer : writers)
        writer.join();

    std::vector<std::string> lines = linesOf(readAll(name));
    ASSERT_EQ(lines.size(), static_cast<size_t>(threads * linesPerThread));
    for (const std::string& line : lines) {
        char letter = line.back();
        EXPECT_TRUE(isLogLine(line, "W", std::string(3000, letter)));
    }
}

}  // namespace
