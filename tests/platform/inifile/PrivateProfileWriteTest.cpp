#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/inifile/PrivateProfile.h"
#include "tests/support/TemporaryFolder.h"

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(PrivateProfileWrite, KeysAreReplacedOrAddedInTheFirstSectionOfTheName)
{
    struct Case {
        const char* name;
        const char* before;  // nullptr: no file
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    };
    const Case cases[] = {
        {"new file", nullptr, "DirectX", "AutoDetect", "1", "[DirectX]\nAutoDetect=1\n"},
        {"replace, any case", "[directx]\nautodetect = 7\nVideoMemory=1\n", "DirectX", "AutoDetect", "1",
         "[directx]\nAutoDetect=1\nVideoMemory=1\n"},
        {"add to the section", "[DirectX]\nA=1\n\n[Other]\nB=2\n", "DirectX", "C", "3",
         "[DirectX]\nA=1\nC=3\n\n[Other]\nB=2\n"},
        {"add a section", "; note\n[Other]\nB=2\n", "DirectX", "C", "0",
         "; note\n[Other]\nB=2\n[DirectX]\nC=0\n"},
        {"only the first section counts", "[S]\nk=1\n[S]\nk=2\n", "S", "k", "9", "[S]\nk=9\n[S]\nk=2\n"},
        {"comments are not keys", "[S]\n;k=1\n", "S", "k", "5", "[S]\n;k=1\nk=5\n"},
    };
    char pattern[] = "/tmp/inifile_write_XXXXXX";
    std::string folder = mkdtemp(pattern);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder + "/f" + std::to_string(n++) + ".ini";
        if (c.before != nullptr)
            std::ofstream(path, std::ios::binary) << c.before;
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, path));
        EXPECT_EQ(readAll(path), c.after);
        EXPECT_EQ(GetPrivateProfileInt(c.section, c.key, -1, path), std::atoi(c.value));
        unlink(path.c_str());
    }
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "1", folder + "/missing/folder/f.ini"));
    rmdir(folder.c_str());
}

// A value the file holds already, written so, leaves the file as it is (the
// same file, its last line still without its end); any other is written.
TEST(PrivateProfileWrite, AValueTheFileHoldsLeavesTheFileAsItIs)
{
    const testsupport::TemporaryFolder folder("inifile_same_");
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.file("DirectX.ini");
    const std::string before = "[DirectX]\nAutoDetect=1\nVideoMemory=1";
    std::ofstream(path, std::ios::binary) << before;
    // The file itself is held open: a replacement could otherwise get the
    // number of the inode it freed, and look like the same file.
    const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    EXPECT_TRUE(WritePrivateProfileString("DirectX", "AutoDetect", "1", path));
    EXPECT_TRUE(WritePrivateProfileString("DirectX", "VideoMemory", "1", path));
    struct stat original {};
    struct stat named {};
    EXPECT_EQ(::fstat(held, &original), 0);
    ::close(held);
    // A file renamed over has no name left.
    EXPECT_EQ(original.st_nlink, 1u);
    EXPECT_EQ(::stat(path.c_str(), &named), 0);
    EXPECT_TRUE(named.st_dev == original.st_dev && named.st_ino == original.st_ino)
        << "the path names another file";
    EXPECT_EQ(readAll(path), before);
    EXPECT_TRUE(WritePrivateProfileString("DirectX", "VideoMemory", "0", path));
    EXPECT_EQ(readAll(path), "[DirectX]\nAutoDetect=1\nVideoMemory=0\n");
}

}  // namespace
