// The indexed reader on real files: a scanned file gets its index on disk,
// a file that another process holds open for writing does not.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "player/record/IndexedReader.h"
#include "tests/player/record/RecordTestSupport.h"

using namespace vidplay::record;

namespace {

std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A child process that keeps `path` open for writing until the pipe to it
// is closed.
class WritingChild {
public:
    explicit WritingChild(const std::string& path)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            int fd = open(path.c_str(), O_WRONLY);
            char byte = fd >= 0 ? 1 : 0;
            if (write(ready[1], &byte, 1) != 1)
                _exit(1);
            // Blocks until the parent closes its end.
            ssize_t ignored = read(release[0], &byte, 1);
            (void)ignored;
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        releaseFd_ = release[1];
        char byte = 0;
        opened_ = read(ready[0], &byte, 1) == 1 && byte == 1;
        close(ready[0]);
    }
    ~WritingChild()
    {
        if (releaseFd_ >= 0)
            close(releaseFd_);
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    bool opened() const { return opened_; }

private:
    pid_t pid_ = -1;
    int releaseFd_ = -1;
    bool opened_ = false;
};

class DiskRecord : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vidplay_record_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        path_ = dir_ + "/ch01.mp6";
        file_ =
            mkrec::buildHhdv(recordtest::videoFrames({0, 1, 3, 4}, [](uint32_t n) { return n == 0; }), [] {
                mkrec::HhdvOptions o;
                o.index = mkrec::IndexKind::None;
                return o;
            }());
        ASSERT_TRUE(mkrec::writeFile(path_, file_.bytes));
    }
    void TearDown() override
    {
        unlink(path_.c_str());
        unlink(sideIndexPath(path_).c_str());
        rmdir(dir_.c_str());
    }

    std::string dir_;
    std::string path_;
    mkrec::HhdvFile file_;
};

TEST_F(DiskRecord, ScannedFileGetsItsIndexOnDisk)
{
    ASSERT_FALSE(diskFileSystem().inUse(path_));
    IndexedReader reader;
    ASSERT_EQ(kRecordOk, reader.OpenList(&path_, 1, nullptr));
    EXPECT_EQ(5u, reader.index().size());
    std::vector<uint8_t> after = fileBytes(path_);
    ASSERT_EQ(file_.bytes.size() + 5 * 8, after.size());
    EXPECT_EQ(5, after[44]);
    EXPECT_EQ(file_.bytes.size(), static_cast<size_t>(after[56] | (after[57] << 8)));
}

TEST_F(DiskRecord, FileHeldOpenForWritingByAnotherProcessIsNotWritten)
{
    WritingChild child(path_);
    ASSERT_TRUE(child.opened());
    EXPECT_TRUE(diskFileSystem().inUse(path_));
    IndexedReader reader;
    ASSERT_EQ(kRecordOk, reader.OpenList(&path_, 1, nullptr));
    EXPECT_EQ(5u, reader.index().size()) << "the index is built in memory";
    EXPECT_EQ(file_.bytes, fileBytes(path_));
}

TEST_F(DiskRecord, SideIndexIsTakenAndRemovedAfterTheWriteBack)
{
    mkrec::HhdvFile withSide =
        mkrec::buildHhdv(recordtest::videoFrames({0, 1, 2}, [](uint32_t) { return true; }), [] {
            mkrec::HhdvOptions o;
            o.index = mkrec::IndexKind::Side;
            return o;
        }());
    ASSERT_TRUE(mkrec::writeFile(path_, withSide.bytes));
    std::string side = sideIndexPath(path_);
    ASSERT_TRUE(mkrec::writeFile(side, withSide.sideIndex));
    IndexedReader reader;
    ASSERT_EQ(kRecordOk, reader.OpenList(&path_, 1, nullptr));
    EXPECT_EQ(3u, reader.index().size());
    EXPECT_EQ(withSide.bytes.size() + 3 * 8, fileBytes(path_).size());
    EXPECT_NE(0, access(side.c_str(), F_OK)) << "the side index is deleted";
}

}  // namespace
