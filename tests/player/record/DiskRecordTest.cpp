// The indexed reader on real files: a scanned file gets its index on disk,
// a file written a moment ago or held open by a writer does not, a file cut
// under a name of its own is left as it is, and paths that are not regular
// files are refused at once.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <random>

#include "player/record/IndexedReader.h"
#include "player/record/RecordSource.h"
#include "tests/player/record/DiskRecordSupport.h"
#include "tests/support/TemporaryFolder.h"

using namespace vidplay::record;
using recordtest::expectWhole;
using recordtest::fileBytes;
using recordtest::openAndPlay;
using recordtest::recorderFrames;

namespace {

// A child process that keeps `path` open for writing (its file position at
// the end, or with O_APPEND) until the pipe to it is closed, and on request
// writes `bytes` through that descriptor.
class WritingChild {
public:
    WritingChild(const std::string& path, bool append, const std::vector<uint8_t>& bytes)
        : child_([&](int command, int answer) {
              int fd = open(path.c_str(), O_WRONLY | (append ? O_APPEND : 0));
              char byte = fd >= 0 && lseek(fd, 0, SEEK_END) >= 0 ? 1 : 0;
              // Blocks until the parent asks for the write or closes its end.
              while (write(answer, &byte, 1) == 1 && read(command, &byte, 1) == 1)
                  byte = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 1 : 0;
          })
    {
        opened_ = child_.started() && answered();
    }
    bool opened() const { return opened_; }
    // Has the child write its bytes; true when all were written.
    bool writeBytes() { return child_.send(1) && answered(); }

private:
    bool answered()
    {
        char byte = 0;
        return read(child_.answers(), &byte, 1) == 1 && byte == 1;
    }

    recordtest::PipedChild child_;
    bool opened_ = false;
};

class DiskRecord : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder_.path().empty());
        dir_ = folder_.path();
        path_ = dir_ + "/ch01.mp6";
        file_ =
            mkrec::buildHhdv(recordtest::videoFrames({0, 1, 3, 4}, [](uint32_t n) { return n == 0; }), [] {
                mkrec::HhdvOptions o;
                o.index = mkrec::IndexKind::None;
                return o;
            }());
        ASSERT_TRUE(recordtest::writeSettled(path_, file_.bytes));
    }

    const testsupport::TemporaryFolder folder_{"vidplay_record_"};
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

// A recording that another process holds open for writing is only read,
// however long ago that process last wrote (a recorder that writes on
// motion may be quiet for hours): the open builds the index in memory and
// writes nothing, so the writer's next frames, through its own file
// position or with O_APPEND, follow the recording's last bytes. Once the
// writer has closed the file and nobody has written it for a minute, an
// open writes the index in.
TEST_F(DiskRecord, ARecordingAWriterHoldsOpenIsOnlyRead)
{
    std::vector<uint8_t> more;
    for (const mkrec::Frame& f :
         recordtest::videoFrames(recordtest::range(5, 10), [](uint32_t) { return false; })) {
        const std::vector<uint8_t> bytes = mkrec::packet(f);
        more.insert(more.end(), bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> grown = file_.bytes;
    grown.insert(grown.end(), more.begin(), more.end());
    struct Case {
        bool quiet;
        bool append;
    } cases[] = {{false, true}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.quiet ? "quiet for an hour" : "written a moment ago") +
                     (c.append ? ", O_APPEND" : ", own file position"));
        ASSERT_TRUE(mkrec::writeFile(path_, file_.bytes));
        if (c.quiet)
            ASSERT_TRUE(recordtest::settle(path_));
        {
            WritingChild child(path_, c.append, more);
            ASSERT_TRUE(child.opened());
            EXPECT_TRUE(diskFileSystem().inUse(path_));
            {
                IndexedReader reader;
                ASSERT_EQ(kRecordOk, reader.OpenList(&path_, 1, nullptr));
                EXPECT_EQ(5u, reader.index().size());
            }
            EXPECT_EQ(file_.bytes, fileBytes(path_)) << "nothing is written in";
            ASSERT_TRUE(child.writeBytes());
            const recordtest::Played played = recordtest::openAndPlay(path_);
            ASSERT_EQ(kRecordOk, played.result);
            EXPECT_EQ(400, played.lengthMs);
            EXPECT_EQ(recordtest::range(0, 10), played.frames);
            EXPECT_EQ(grown, fileBytes(path_)) << "the writer's frames follow the recording's bytes";
        }
        ASSERT_TRUE(recordtest::settle(path_));
        EXPECT_FALSE(diskFileSystem().inUse(path_));
        const recordtest::Played played = recordtest::openAndPlay(path_);
        EXPECT_EQ(recordtest::range(0, 10), played.frames);
        EXPECT_EQ(grown.size() + 10 * 8, fileBytes(path_).size()) << "the index is written in";
    }
}

TEST_F(DiskRecord, SideIndexIsTakenAndRemovedAfterTheWriteBack)
{
    mkrec::HhdvFile withSide =
        mkrec::buildHhdv(recordtest::videoFrames({0, 1, 2}, [](uint32_t) { return true; }), [] {
            mkrec::HhdvOptions o;
            o.index = mkrec::IndexKind::Side;
            return o;
        }());
    ASSERT_TRUE(recordtest::writeSettled(path_, withSide.bytes));
    std::string side = sideIndexPath(path_);
    ASSERT_TRUE(mkrec::writeFile(side, withSide.sideIndex));
    IndexedReader reader;
    ASSERT_EQ(kRecordOk, reader.OpenList(&path_, 1, nullptr));
    EXPECT_EQ(3u, reader.index().size());
    EXPECT_EQ(withSide.bytes.size() + 3 * 8, fileBytes(path_).size());
    EXPECT_NE(0, access(side.c_str(), F_OK)) << "the side index is deleted";
}

// A recording cut short and saved under a name without "mp6" (its own side
// path): it opens, plays its whole frames to the end, and stays on disk
// byte for byte as it was.
TEST_F(DiskRecord, FileCutUnderANameOfItsOwnIsLeftAsItWas)
{
    const std::vector<uint8_t> whole = mkrec::buildHhdv(recorderFrames(100), mkrec::HhdvOptions{}).bytes;
    for (size_t cutAt : {size_t{30000}, size_t{20000}, size_t{2700}, whole.size() - 100}) {
        SCOPED_TRACE(cutAt);
        const std::string cut = dir_ + "/cut.hhdv";
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(cutAt));
        ASSERT_TRUE(mkrec::writeFile(cut, bytes));
        IndexedReader reader;
        int seconds = -1;
        ASSERT_EQ(kRecordOk, reader.OpenList(&cut, 1, &seconds));
        int frames = 0, result = kRecordOk;
        for (int i = 0; i < 1000 && result == kRecordOk; ++i) {
            FrameRecord frame;
            result = reader.ReadFrame(&frame);
            if (result == kRecordOk && frame.type != kPacketAudioFrame)
                EXPECT_EQ(static_cast<uint32_t>(frames++), recordtest::stampOf(frame.packet));
        }
        EXPECT_EQ(kRecordEnd, result);
        int lengthMs = 0;
        uint32_t size = 0;
        ASSERT_EQ(kRecordOk, reader.GetFileInfo(&lengthMs, &size));
        EXPECT_EQ(40 * frames, lengthMs);
        EXPECT_EQ(lengthMs / 1000, seconds);
        reader.Close();
        EXPECT_EQ(bytes, fileBytes(cut));
        unlink(cut.c_str());
    }
}

// Files at the side path that are not the recording's index, opened as
// the library opens a recording: another recording beside a recording in a
// folder named "mp6", and noise beside "cam.mp6". Both stay byte for byte.
TEST_F(DiskRecord, AFileAtTheSidePathThatIsNotTheIndexSurvivesTheOpen)
{
    std::vector<uint8_t> noise(5000);
    std::mt19937 random(3);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(random());
    const std::vector<uint8_t> other = mkrec::buildHhdv(recorderFrames(150), mkrec::HhdvOptions{}).bytes;
    struct Case {
        std::string path;
        std::string expectedSide;
        const std::vector<uint8_t>* sideBytes;
    } cases[] = {
        {"cams/mp6/day1.rec", "cams/idx0/day1.rec", &other},
        {"cam.mp6", "cam.idx0", &noise},
    };
    mkrec::HhdvOptions none;
    none.index = mkrec::IndexKind::None;
    const std::vector<uint8_t> recorded = mkrec::buildHhdv(recorderFrames(100), none).bytes;
    ASSERT_EQ(0, mkdir((dir_ + "/cams").c_str(), 0700));
    ASSERT_EQ(0, mkdir((dir_ + "/cams/mp6").c_str(), 0700));
    ASSERT_EQ(0, mkdir((dir_ + "/cams/idx0").c_str(), 0700));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = dir_ + "/" + c.path;
        const std::string side = dir_ + "/" + c.expectedSide;
        ASSERT_EQ(side, sideIndexPath(path));
        ASSERT_TRUE(recordtest::writeSettled(path, recorded));
        ASSERT_TRUE(mkrec::writeFile(side, *c.sideBytes));
        RecordSource source;
        int seconds = -1;
        EXPECT_EQ(0, source.Open(&path, 1, &seconds));
        EXPECT_EQ(4, seconds);
        EXPECT_EQ(*c.sideBytes, fileBytes(side)) << "left byte for byte";
        EXPECT_EQ(recorded.size() + 100 * 8, fileBytes(path).size()) << "the scan's index is written in";
        source.Close();
        unlink(path.c_str());
        unlink(side.c_str());
    }
    rmdir((dir_ + "/cams/idx0").c_str());
    rmdir((dir_ + "/cams/mp6").c_str());
    rmdir((dir_ + "/cams").c_str());
}

bool isLink(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Another recording's index at the side path: a recording made with the
// same settings has the same first packets, so its 50 entries fit the first
// half of a 100-frame recording. Whatever shape the path takes, that file
// (or the link to it) is left byte for byte, and the recording opens and
// plays whole, also the second time.
TEST_F(DiskRecord, AnotherRecordingsIndexAtTheSidePathIsLeftAndTheRecordingStaysWhole)
{
    mkrec::HhdvOptions none;
    none.index = mkrec::IndexKind::None;
    const std::vector<uint8_t> recorded = mkrec::buildHhdv(recorderFrames(100), none).bytes;
    mkrec::HhdvOptions side;
    side.index = mkrec::IndexKind::Side;
    const mkrec::HhdvFile other = mkrec::buildHhdv(recorderFrames(50), side);
    struct Case {
        const char* path;
        const char* side;
        const char* linkTarget;  // the side path is a link to this file
    } cases[] = {
        // The other recording is cams/idx0/day1.mp6.
        {"cams/mp6/day1.mp6", "cams/idx0/day1.idx0", nullptr},
        // The other recording is idx0cam.mp6.
        {"mp6cam.mp6", "idx0cam.idx0", nullptr},
        // A backup beside the backup of another recording's index.
        {"a.mp6.bak", "a.idx0.bak", nullptr},
        {"mp6/mp6/day1.mp6", "idx0/idx0/day1.idx0", nullptr},
        {"cam2.mp6", "cam2.idx0", "store/day1.idx0"},
    };
    for (const char* folder :
         {"cams", "cams/mp6", "cams/idx0", "mp6", "mp6/mp6", "idx0", "idx0/idx0", "store"})
        ASSERT_EQ(0, mkdir((dir_ + "/" + folder).c_str(), 0700)) << folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = dir_ + "/" + c.path;
        const std::string sidePath = dir_ + "/" + c.side;
        const std::string indexFile = c.linkTarget != nullptr ? dir_ + "/" + c.linkTarget : sidePath;
        ASSERT_EQ(sidePath, sideIndexPath(path));
        ASSERT_TRUE(recordtest::writeSettled(path, recorded));
        ASSERT_TRUE(mkrec::writeFile(indexFile, other.sideIndex));
        if (c.linkTarget != nullptr)
            ASSERT_EQ(0, symlink(indexFile.c_str(), sidePath.c_str()));
        expectWhole(openAndPlay(path));
        EXPECT_EQ(other.sideIndex, fileBytes(indexFile))
            << "the other recording's index is left byte for byte";
        EXPECT_EQ(c.linkTarget != nullptr, isLink(sidePath));
        EXPECT_EQ(recorded.size() + 100 * 8, fileBytes(path).size()) << "the scan's index is written in";
        expectWhole(openAndPlay(path));
        unlink(path.c_str());
        unlink(sidePath.c_str());
        unlink(indexFile.c_str());
    }
    for (const char* folder :
         {"store", "idx0/idx0", "idx0", "mp6/mp6", "mp6", "cams/idx0", "cams/mp6", "cams"})
        rmdir((dir_ + "/" + folder).c_str());
}

// A side index cut short (8, 400 or 799 of its 800 bytes) names only the
// first frames: it is left as it is, and the recording plays whole, also
// when opened again. The whole side index is the recording's own: it goes
// once the index is in the recording.
TEST_F(DiskRecord, ACutSideIndexIsLeftAndTheRecordingStaysWhole)
{
    mkrec::HhdvOptions side;
    side.index = mkrec::IndexKind::Side;
    const mkrec::HhdvFile recording = mkrec::buildHhdv(recorderFrames(100), side);
    ASSERT_EQ(800u, recording.sideIndex.size());
    const std::string path = dir_ + "/x.mp6";
    const std::string sidePath = dir_ + "/x.idx0";
    for (size_t cut : {size_t{8}, size_t{400}, size_t{799}, size_t{800}}) {
        SCOPED_TRACE(cut);
        const std::vector<uint8_t> sideBytes(recording.sideIndex.begin(),
                                             recording.sideIndex.begin() + static_cast<long>(cut));
        ASSERT_TRUE(recordtest::writeSettled(path, recording.bytes));
        ASSERT_TRUE(mkrec::writeFile(sidePath, sideBytes));
        expectWhole(openAndPlay(path));
        if (cut < 800)
            EXPECT_EQ(sideBytes, fileBytes(sidePath)) << "a side index that was not taken is left";
        else
            EXPECT_NE(0, access(sidePath.c_str(), F_OK)) << "the recording's own side index goes";
        EXPECT_EQ(recording.bytes.size() + 100 * 8, fileBytes(path).size());
        expectWhole(openAndPlay(path));
        unlink(path.c_str());
        unlink(sidePath.c_str());
    }
}

// Recordings that an open wrote a short index into (the first 1, 50 or 99
// entries, from another recording's side index or a cut one): more whole
// video packets follow the index's last frame, so the index is built again
// from the packets. Such a recording plays whole, is given the whole index
// when it may be written, and opens whole from then on; one under a name
// without "mp6" is never written and plays whole at every open.
TEST_F(DiskRecord, ARecordingWithAShortIndexWrittenInPlaysWhole)
{
    const mkrec::HhdvFile whole = mkrec::buildHhdv(recorderFrames(100), mkrec::HhdvOptions{});
    mkrec::HhdvOptions none;
    none.index = mkrec::IndexKind::None;
    const std::vector<uint8_t> packets = mkrec::buildHhdv(recorderFrames(100), none).bytes;
    auto spoilt = [&](uint32_t entries) {
        std::vector<uint8_t> bytes = packets;
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        };
        const uint32_t end = static_cast<uint32_t>(packets.size());
        put32(44, entries);
        put32(48, entries * 40);
        put32(52, entries * 8);
        put32(56, end);
        put32(64, end + entries * 8);
        bytes.insert(bytes.end(), whole.bytes.begin() + end, whole.bytes.begin() + end + entries * 8);
        return bytes;
    };
    struct Case {
        uint32_t entries;
        const char* name;
        bool written;
    } cases[] = {
        {1, "x.mp6", true},
        {50, "x.mp6", true},
        {99, "x.mp6", true},
        {50, "x.rec", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + " entries in " + c.name);
        const std::string path = dir_ + "/" + c.name;
        const std::vector<uint8_t> bytes = spoilt(c.entries);
        ASSERT_TRUE(recordtest::writeSettled(path, bytes));
        expectWhole(openAndPlay(path));
        const std::vector<uint8_t> after = fileBytes(path);
        EXPECT_EQ(c.written ? bytes.size() + 100 * 8 : bytes.size(), after.size());
        expectWhole(openAndPlay(path));
        EXPECT_EQ(after, fileBytes(path)) << "the whole index is taken as it is";
        unlink(path.c_str());
    }
}

// Runs `open` on a thread of its own; when it has not answered within 30 s
// it fails, and the FIFO's waiting opens are released by writers.
int answerWithin(const std::function<int()>& open, const std::string& fifo)
{
    std::future<int> opened = std::async(std::launch::async, open);
    if (opened.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
        return opened.get();
    ADD_FAILURE() << "the open waited";
    // Each blocked open of the FIFO returns once a writer comes.
    for (int i = 0; i < 20 && opened.wait_for(std::chrono::seconds(1)) != std::future_status::ready; ++i) {
        int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    }
    opened.wait();
    return 1;
}

// A FIFO waits for a writer in a blocking open; it, a folder and devices
// are refused before any open can wait.
TEST_F(DiskRecord, PathsThatAreNotRegularFilesAreRefusedAtOnce)
{
    const std::string fifo = dir_ + "/live.mp6";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    for (const std::string& path : {fifo, dir_, std::string("/dev/null"), std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        RecordSource source;
        EXPECT_EQ(-2, answerWithin([&] { return source.Open(&path, 1, nullptr); }, fifo));
        // The in-use test opens the path too: under the same guard.
        EXPECT_EQ(7, answerWithin([&] { return diskFileSystem().inUse(path) ? 7 : 0; }, fifo))
            << "never written into";
    }
    unlink(fifo.c_str());
    // A FIFO in the side index's place is neither read nor removed.
    const std::string sideFifo = sideIndexPath(path_);
    ASSERT_EQ(0, mkfifo(sideFifo.c_str(), 0600));
    IndexedReader reader;
    EXPECT_EQ(kRecordOk, answerWithin([&] { return reader.OpenList(&path_, 1, nullptr); }, sideFifo));
    EXPECT_EQ(5u, reader.index().size());
    struct stat st {};
    EXPECT_EQ(0, lstat(sideFifo.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
