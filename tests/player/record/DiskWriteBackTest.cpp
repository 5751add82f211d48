// Opening recordings on disk while another process writes them: no signal
// that ends or stops the host ever reaches it, bytes another process appends stay whole, and a
// recording beyond 4 GiB does not grow at every open.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/player/record/DiskRecordSupport.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TemporaryFolder.h"

using namespace vidplay::record;
using recordtest::expectWhole;
using recordtest::fileBytes;
using recordtest::LoopingChild;
using recordtest::openAndPlay;
using recordtest::recorderFrames;

namespace {

class DiskWriteBack : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder_.path().empty());
        dir_ = folder_.path();
        mkrec::HhdvOptions none;
        none.index = mkrec::IndexKind::None;
        unindexed_ = mkrec::buildHhdv(recorderFrames(100), none).bytes;
        const mkrec::HhdvFile embedded = mkrec::buildHhdv(recorderFrames(100), mkrec::HhdvOptions{});
        index_.assign(embedded.bytes.begin() + static_cast<long>(unindexed_.size()), embedded.bytes.end());
    }
    std::string place(const std::string& name) const { return dir_ + "/" + name; }
    // Writes `bytes` under another name and moves it to `path`: a process
    // appending to `path` meanwhile finds either file whole.
    void putInPlace(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        const std::string fresh = path + ".new";
        ASSERT_TRUE(recordtest::writeSettled(fresh, bytes));
        ASSERT_EQ(0, rename(fresh.c_str(), path.c_str()));
    }

    const testsupport::TemporaryFolder folder_{"vidplay_writeback_"};
    std::string dir_;
    std::vector<uint8_t> unindexed_;  // the 100 frames of a recorder, no index
    std::vector<uint8_t> index_;      // their index
};

// Opens of a stream file, of a recording under a name without "mp6" (both
// never written) and of a recording with a side path, while another process
// opens each for writing again and again (as `: >> file` does). The host
// asked for no SIGIO and is sent none: it stays blocked on this thread and
// is not pending afterwards.
TEST_F(DiskWriteBack, OpensSendTheHostNoSignal)
{
    std::vector<mkrec::Frame> kwrbFrames = recorderFrames(25);
    const std::string paths[] = {place("cam.kwrb"), place("cut.hhdv"), place("x.mp6")};
    ASSERT_TRUE(mkrec::writeFile(paths[0], mkrec::buildKwrb(kwrbFrames, mkrec::KwrbOptions{})));
    ASSERT_TRUE(mkrec::writeFile(paths[1], unindexed_));
    ASSERT_TRUE(recordtest::writeSettled(paths[2], unindexed_));

    sigset_t io, old;
    sigemptyset(&io);
    sigaddset(&io, SIGIO);
    ASSERT_EQ(0, pthread_sigmask(SIG_BLOCK, &io, &old));
    {
        LoopingChild opener(
            [&](uint32_t n) {
                int fd = open(paths[n % 3].c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                if (fd >= 0)
                    close(fd);
            },
            1000000);
        ASSERT_TRUE(opener.started());
        ASSERT_TRUE(opener.start());
        // One source for every open, as a port keeps one: a source made for
        // each open would allocate and clear the stream reader's 3 MiB scan
        // block every time, which is most of this case's time under the
        // sanitizers and nothing it asks about.
        RecordSource source;
        for (int round = 0; round < 1500; ++round)
            for (const std::string& path : paths) {
                ASSERT_EQ(kRecordOk, source.Open(&path, 1, nullptr)) << path;
                source.Close();
            }
        LoopingChild::Runs runs;
        ASSERT_TRUE(opener.stop(runs));
        EXPECT_GT(runs.count, 0u);
    }
    sigset_t pending;
    sigemptyset(&pending);
    ASSERT_EQ(0, sigpending(&pending));
    const bool signalled = sigismember(&pending, SIGIO) == 1;
    if (signalled) {
        timespec now{};
        sigtimedwait(&io, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    EXPECT_FALSE(signalled) << "SIGIO was sent to the host";
}

// A writer that opens the recording again and again, so that now and then
// it opens the file at the very moment the in-use test looks for writers
// and breaks what that test holds. The host checking in a loop has every
// signal disposition at its default (SIGIO's, as those of the realtime
// signals, ends the process; SIGTSTP's stops it) and blocks only the
// signals whose default is to be ignored, so that a break shows as one of
// them pending: it must end by itself, having seen a break, and the writer's
// opens go on.
TEST_F(DiskWriteBack, AWriterOpeningAtTheCheckNeitherEndsNorStopsTheHost)
{
    const std::string path = place("x.mp6");
    ASSERT_TRUE(recordtest::writeSettled(path, unindexed_));
    LoopingChild opener(
        [&](uint32_t) {
            int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0)
                close(fd);
        },
        100000000);
    ASSERT_TRUE(opener.started());
    ASSERT_TRUE(opener.start());
    const testsupport::ForkedChildEnd host = testsupport::runForkedChild([&]() -> int {
        for (int s = 1; s < NSIG; ++s)
            signal(s, SIG_DFL);
        sigset_t ignoredByDefault;
        sigemptyset(&ignoredByDefault);
        for (int s : {SIGCHLD, SIGURG, SIGWINCH})
            sigaddset(&ignoredByDefault, s);
        if (sigprocmask(SIG_SETMASK, &ignoredByDefault, nullptr) != 0)
            return 2;
        for (int check = 0; check < 200000; ++check) {
            diskFileSystem().inUse(path);
            sigset_t pending;
            if (sigpending(&pending) != 0)
                return 2;
            for (int s : {SIGCHLD, SIGURG, SIGWINCH})
                if (sigismember(&pending, s) == 1)
                    return 0;
        }
        return 3;
    });
    LoopingChild::Runs runs;
    ASSERT_TRUE(opener.stop(runs));
    EXPECT_EQ(0, host.exitStatus()) << "3: no break seen; above 128: ended by that signal; -1: stopped";
    EXPECT_GT(runs.count, 0u);
}

// The 512-byte block number n another process appends: its number, then
// bytes that follow from it; never the start of a packet. Filled in place:
// the child allocates nothing.
constexpr size_t kBlockSize = 512;
void fillBlock(uint32_t n, uint8_t* b)
{
    b[0] = 'B';
    std::memcpy(&b[1], &n, 4);
    for (size_t i = 5; i < kBlockSize; ++i)
        b[i] = static_cast<uint8_t>(n * 31 + i);
}
std::vector<uint8_t> block(uint32_t n)
{
    std::vector<uint8_t> b(kBlockSize);
    fillBlock(n, b.data());
    return b;
}

// Another process appends numbered 512-byte blocks (open with O_APPEND,
// write, close) while the recording, without an index and not written for
// an hour before, is opened. Behind the recording's bytes lie exactly the
// blocks appended, whole and in order, with at most copies of the index
// between them; a header that points at an index points at the index; every
// open plays the recording whole. Without appends the file then takes an
// index and stops growing.
TEST_F(DiskWriteBack, BlocksAnotherProcessAppendsStayWhole)
{
    const std::string path = place("x.mp6");
    LoopingChild appender(
        [&](uint32_t n) {
            uint8_t b[kBlockSize];
            fillBlock(n, b);
            int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0)
                return;
            ssize_t written = write(fd, b, sizeof b);
            (void)written;
            close(fd);
        },
        4000);
    ASSERT_TRUE(appender.started());
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        putInPlace(path, unindexed_);
        ASSERT_TRUE(appender.start());
        expectWhole(openAndPlay(path));
        LoopingChild::Runs runs;
        ASSERT_TRUE(appender.stop(runs));

        const std::vector<uint8_t> after = fileBytes(path);
        ASSERT_GE(after.size(), unindexed_.size());
        ASSERT_TRUE(std::equal(unindexed_.begin() + 80, unindexed_.end(), after.begin() + 80));
        uint32_t next = runs.first;
        for (size_t at = unindexed_.size(); at < after.size();) {
            const std::vector<uint8_t> expected = block(next);
            if (after.size() - at >= expected.size() &&
                std::equal(expected.begin(), expected.end(), after.begin() + static_cast<long>(at))) {
                at += expected.size();
                ++next;
                continue;
            }
            ASSERT_TRUE(after.size() - at >= index_.size() &&
                        std::equal(index_.begin(), index_.end(), after.begin() + static_cast<long>(at)))
                << "bytes at " << at << " are neither block " << next << " nor the index";
            at += index_.size();
        }
        EXPECT_EQ(runs.first + runs.count, next) << "every block appended is there";
        const uint32_t entries = le32(&after[44]);
        if (entries != 0) {
            const uint64_t offset = le64(&after[56]);
            ASSERT_LE(offset + index_.size(), after.size());
            EXPECT_TRUE(std::equal(index_.begin(), index_.end(), after.begin() + static_cast<long>(offset)))
                << "the header points at the index";
        }
    }
    // Once no process has written the file for a while, an open writes the
    // index in, and the next takes it.
    ASSERT_TRUE(recordtest::settle(path));
    expectWhole(openAndPlay(path));
    const std::vector<uint8_t> settled = fileBytes(path);
    EXPECT_EQ(100u, le32(&settled[44])) << "the index is written in";
    expectWhole(openAndPlay(path));
    EXPECT_EQ(settled, fileBytes(path)) << "the index written in is taken";
}

// A recording padded (sparse) to sizes about 4 GiB: its index is written in
// only where it ends below 4 GiB, where the header's 32-bit index fields
// can place it and the next open takes it; otherwise the file is left as
// it is, and no open makes it grow.
TEST_F(DiskWriteBack, AnIndexEndingBeyond4GiBIsNotWrittenIn)
{
    const uint64_t four = uint64_t{1} << 32;
    struct Case {
        uint64_t size;
        bool written;
    } cases[] = {
        {four - 801, true},
        {four - 800, false},
        {four + 4096, false},
    };
    const std::string path = place("big.mp6");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(mkrec::writeFile(path, unindexed_));
        ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(c.size)));
        ASSERT_TRUE(recordtest::settle(path));
        struct stat st {};
        ASSERT_EQ(0, stat(path.c_str(), &st));
        if (static_cast<uint64_t>(st.st_blocks) * 512 > (uint64_t{64} << 20))
            GTEST_SKIP() << "the file system under /tmp keeps no sparse files";
        expectWhole(openAndPlay(path));
        ASSERT_EQ(0, stat(path.c_str(), &st));
        const uint64_t first = static_cast<uint64_t>(st.st_size);
        EXPECT_EQ(c.written ? c.size + index_.size() : c.size, first);
        for (int open = 0; open < 2; ++open) {
            expectWhole(openAndPlay(path));
            ASSERT_EQ(0, stat(path.c_str(), &st));
            EXPECT_EQ(first, static_cast<uint64_t>(st.st_size)) << "open " << open + 2;
        }
        unlink(path.c_str());
    }
}

// A process whose file-size limit lies 100 bytes (or 0) above the
// recording's size (as a full disk would stop the index's write) opens it,
// SIGXFSZ ignored or left to its default (which ends the process): the
// process plays the recording whole and goes on, and the recording is
// left byte for byte as it was. Without the limit the index then goes in.
TEST_F(DiskWriteBack, AWriteBackBeyondTheFileSizeLimitLeavesTheRecordingAsItWas)
{
    const std::string path = place("x.mp6");
    struct Case {
        bool ignoreSignal;
        uint64_t room;
    } cases[] = {{true, 100}, {false, 100}, {true, 0}, {true, index_.size() - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ignoreSignal ? "SIGXFSZ ignored" : "SIGXFSZ by default") + ", room " +
                     std::to_string(c.room));
        ASSERT_TRUE(recordtest::writeSettled(path, unindexed_));
        for (int open = 0; open < 2; ++open) {
            const testsupport::ForkedChildEnd child = testsupport::runForkedChild([&] {
                signal(SIGXFSZ, c.ignoreSignal ? SIG_IGN : SIG_DFL);
                const rlim_t limit = unindexed_.size() + c.room;
                const struct rlimit fileSize = {limit, limit};
                if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
                    _exit(2);
                const recordtest::Played played = openAndPlay(path);
                _exit(played.result == kRecordOk && played.frames.size() == 100 ? 0 : 3);
            });
            EXPECT_EQ(0, child.exitStatus()) << "open " << open + 1;
            EXPECT_EQ(unindexed_, fileBytes(path)) << "open " << open + 1;
        }
        expectWhole(openAndPlay(path));
        EXPECT_EQ(unindexed_.size() + index_.size(), fileBytes(path).size());
    }
}

}  // namespace
