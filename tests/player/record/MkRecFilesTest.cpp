// mkrec's recording and side index files: a side index is asked for only
// with "mp6" in the path, and a side index that cannot be written is named
// and leaves no recording behind.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/player/record/DiskRecordSupport.h"
#include "tests/support/TemporaryFolder.h"

namespace {

bool exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

TEST(MkRecFiles, ASideIndexIsWrittenBesideTheRecordingOrNothingIs)
{
    const testsupport::TemporaryFolder folder("mkrec_files_");
    ASSERT_FALSE(folder.path().empty());
    const std::string dir = folder.path();
    ASSERT_EQ(0, mkdir((dir + "/mp6").c_str(), 0700));
    mkrec::HhdvOptions side;
    side.index = mkrec::IndexKind::Side;
    const mkrec::HhdvFile file = mkrec::buildHhdv(recordtest::recorderFrames(10), side);
    struct Case {
        const char* path;
        mkrec::IndexKind index;
        const char* sidePath;  // null: no side file
        bool written;
        const char* errorNames;  // what the message names
    } cases[] = {
        {"cam.mp6", mkrec::IndexKind::Side, "cam.idx0", true, nullptr},
        {"cam.hhdv", mkrec::IndexKind::Embedded, nullptr, true, nullptr},
        {"cam.hhdv", mkrec::IndexKind::Side, nullptr, false, "\"mp6\""},
        // The side path's folder (idx0) does not exist.
        {"mp6/day1.mp6", mkrec::IndexKind::Side, nullptr, false, "/idx0/day1.idx0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = dir + "/" + c.path;
        std::string error;
        EXPECT_EQ(c.written, mkrec::writeHhdvFiles(path, file, c.index, error));
        EXPECT_EQ(c.written, exists(path)) << "a recording is written only with its side index";
        if (c.errorNames != nullptr)
            EXPECT_NE(std::string::npos, error.find(c.errorNames)) << error;
        if (c.sidePath != nullptr) {
            EXPECT_EQ(file.sideIndex, recordtest::fileBytes(dir + "/" + c.sidePath));
            EXPECT_EQ(file.bytes, recordtest::fileBytes(path));
            unlink((dir + "/" + c.sidePath).c_str());
        }
        unlink(path.c_str());
    }
    EXPECT_EQ(dir + "/idx0/day1.idx0", mkrec::sideIndexPathOf(dir + "/mp6/day1.mp6"));
    rmdir((dir + "/mp6").c_str());
    EXPECT_EQ(0, rmdir(dir.c_str())) << "nothing else is left";
}

}  // namespace
