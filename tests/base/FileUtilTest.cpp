/*
 * Checks the program's folder, the translation of open flags into stdio modes, and a file object
 * that owns one open file at a time. Failed writes and sizes answer -1, and the other operations
 * answer false. Contents are read back after close, when buffered bytes have reached the file.
 */
#include "base/FileUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>

#include "tests/base/TempFolder.h"

namespace {

TEST(FileUtil, ProgramDirectoryIsTheFolderOfTheRunningProgram)
{
    char exe[PATH_MAX] = {};
    // readlink adds no terminating zero and returns the length, so one byte of the buffer is kept
    // free and the string is built from n.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    std::string folder = programDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    std::string full(exe, static_cast<size_t>(n));
    EXPECT_EQ(full.substr(0, folder.size()), folder);
    // No further slash after the folder means that it is the direct parent, not one higher up.
    EXPECT_EQ(full.find('/', folder.size()), std::string::npos);
}

TEST(FileUtil, OpenFlagsSelectTheModes)
{
    // Exactly one of the three access flags must be given. Truncating without creating has no
    // effect on FileReadWrite, which stays "r+b", but turns FileWrite from "ab" into "wb".
    struct Case {
        int flags;
        const char* mode;
    } cases[] = {
        {FileRead, "rb"},
        {FileRead | FileCreate | FileTruncate, "rb"},
        {FileWrite, "ab"},
        {FileWrite | FileCreate, "ab"},
        {FileWrite | FileTruncate, "wb"},
        {FileReadWrite, "r+b"},
        {FileReadWrite | FileTruncate, "r+b"},
        {FileReadWrite | FileCreate, "a+b"},
        {FileReadWrite | FileCreate | FileTruncate, "w+b"},
        {0, nullptr},
        {FileCreate, nullptr},
        {FileRead | FileWrite, nullptr},
        {FileWrite | FileReadWrite, nullptr},
    };
    for (const Case& c : cases) {
        const char* mode = stdioFileMode(c.flags);
        if (c.mode == nullptr)
            EXPECT_EQ(mode, nullptr) << c.flags;
        else
            EXPECT_STREQ(mode, c.mode) << c.flags;
    }
}

TEST(FileUtil, OperationsWithoutAFileFail)
{
    StdioFile file;
    EXPECT_FALSE(file.open(nullptr, FileWrite));
    EXPECT_FALSE(file.open("/tmp/never-opened", FileRead | FileWrite));
    EXPECT_FALSE(file.open("/tmp/never-opened", 0));
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.write("a", 1), -1);
    EXPECT_EQ(file.size(), -1);
    EXPECT_FALSE(file.flush());
    // Closing without an open file counts as success, so close can be called at any time.
    EXPECT_TRUE(file.close());
}

TEST_F(TempFolder, WriteAppendsAndSizeCountsTheBytes)
{
    std::string name = path("a.log");
    StdioFile file;
    // Reading does not create the file, so this open fails until the write below has made it.
    EXPECT_FALSE(file.open(name.c_str(), FileRead));
    ASSERT_TRUE(file.open(name.c_str(), FileWrite | FileCreate));
    EXPECT_EQ(file.write(nullptr, 1), -1);
    EXPECT_EQ(file.write("hello", 5), 5);
    EXPECT_TRUE(file.flush());
    EXPECT_EQ(file.size(), 5);
    EXPECT_TRUE(file.close());

    // Without FileTruncate the mode is "ab", so the new bytes land behind "hello".
    ASSERT_TRUE(file.open(name.c_str(), FileWrite));
    EXPECT_EQ(file.write(" world", 6), 6);
    ASSERT_TRUE(file.close());
    EXPECT_EQ(readAll(name), "hello world");

    ASSERT_TRUE(file.open(name.c_str(), FileWrite | FileTruncate));
    EXPECT_EQ(file.size(), 0);
    EXPECT_EQ(file.write("x", 1), 1);
    ASSERT_TRUE(file.close());
    EXPECT_EQ(readAll(name), "x");
}

TEST_F(TempFolder, WriteOnAFileOpenForReadingFails)
{
    std::string name = path("b.log");
    std::ofstream(name) << "data";
    StdioFile file;
    ASSERT_TRUE(file.open(name.c_str(), FileRead));
    EXPECT_EQ(file.size(), 4);
    EXPECT_EQ(file.write("x", 1), -1);
}

TEST_F(TempFolder, ReopenAndMoveKeepOneOwner)
{
    std::string first = path("first");
    std::string second = path("second");
    StdioFile file;
    ASSERT_TRUE(file.open(first.c_str(), FileWrite));
    // Opening again while a file is open switches to the new one: the "2" must arrive in second.
    ASSERT_TRUE(file.open(second.c_str(), FileWrite));
    EXPECT_EQ(file.write("2", 1), 1);

    StdioFile moved(std::move(file));
    // A move empties the source, so just one object is left to close the file.
    EXPECT_FALSE(file.isOpen());  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(moved.isOpen());
    StdioFile target;
    target = std::move(moved);
    EXPECT_TRUE(target.close());
    EXPECT_EQ(readAll(second), "2");
}

}  // namespace
