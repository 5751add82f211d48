// Recordings that grow while they are opened: a recorder that opens and
// closes the file for each frame is not written into while it writes, nor
// one that holds it open, and frames behind an index written into a
// recording's middle play when that index is the one of the frames before
// it, as an open writes it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "player/record/IndexedReader.h"
#include "tests/player/record/DiskRecordSupport.h"
#include "tests/support/TemporaryFolder.h"

using namespace vidplay::record;
using recordtest::fileBytes;
using recordtest::LoopingChild;
using recordtest::openAndPlay;
using recordtest::Played;
using recordtest::range;

namespace {

// When a file may still be being written: modified less than a minute
// before now, or dated ahead of the clock.
TEST(FileGrowth, ChangedRecentlyIsAMinuteBackOrAhead)
{
    const int64_t second = 1000000000;
    const int64_t now = int64_t{1700000000} * second;
    struct Case {
        int64_t modified;
        bool recent;
    } cases[] = {
        {now, true},
        {now - 1, true},
        {now - 59 * second, true},
        {now - kSettleNs + 1, true},
        {now - kSettleNs, false},
        {now - 3600 * second, false},
        {0, false},
        {INT64_MIN, false},
        {now + 1, true},
        {now + 3600 * second, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(&c - cases));
        EXPECT_EQ(c.recent, changedRecently(c.modified, now));
    }
    EXPECT_FALSE(changedRecently(INT64_MIN, INT64_MAX));
}

// Whether a file of the user's own may be written into, after what a read
// lease on it answered: a writer holding it open is seen however long it
// has been quiet; where the lease says nothing of writers (a file system
// without leases, no right to take one) the last minute alone decides; any
// other answer, or none, keeps the file as it is.
TEST(FileGrowth, AFileHeldOpenForWritingIsStillBeingWritten)
{
    const int64_t now = int64_t{1700000000} * 1000000000;
    const int64_t quiet = now - 3600 * int64_t{1000000000};
    struct Case {
        int leaseError;
        int64_t modified;
        bool inUse;
    } cases[] = {
        {0, quiet, false},        // granted: no writer
        {0, now, true},           // no writer, but one that opens per frame may come back
        {EAGAIN, quiet, true},    // a writer holds it open, quiet for an hour
        {EAGAIN, now, true},      // ... that wrote a moment ago
        {EINVAL, quiet, false},   // a file system without leases
        {EINVAL, now, true},      // ... written a moment ago
        {ENOLCK, quiet, false},   // no room for the lease
        {EACCES, quiet, false},   // no right to take one
        {EACCES, now + 1, true},  // dated ahead of the clock
        {-1, quiet, true},        // not tried
        {EBADF, quiet, true},     // any other refusal
        {EPERM, quiet, true},     // ... whatever it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(&c - cases));
        EXPECT_EQ(c.inUse, stillBeingWritten(c.leaseError, c.modified, now));
    }
}

// The packets of a recorder's frames `from` to `to`, at most 350 (video
// with its media header, a key frame every 25, an audio packet behind each).
std::vector<uint8_t> packetsOf(uint32_t from, uint32_t to)
{
    static const std::vector<mkrec::Frame> frames = recordtest::recorderFrames(350);
    std::vector<uint8_t> out;
    for (size_t i = 2 * size_t{from}; i < 2 * size_t{to}; ++i) {
        const std::vector<uint8_t> bytes = mkrec::packet(frames.at(i));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

// A recording of frames 0 to `frames` without an index, and its index as a
// recorder or an open writes it behind the packets.
std::vector<uint8_t> unindexed(uint32_t frames)
{
    mkrec::HhdvOptions none;
    none.index = mkrec::IndexKind::None;
    return mkrec::buildHhdv(recordtest::recorderFrames(frames), none).bytes;
}
std::vector<uint8_t> indexOf(uint32_t frames)
{
    const std::vector<uint8_t> whole =
        mkrec::buildHhdv(recordtest::recorderFrames(frames), mkrec::HhdvOptions{}).bytes;
    return std::vector<uint8_t>(whole.begin() + static_cast<long>(unindexed(frames).size()), whole.end());
}

class GrowingRecording : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder_.path().empty());
        dir_ = folder_.path();
        path_ = dir_ + "/ch01.mp6";
    }

    // A recorder that opens the recording with O_APPEND for each frame,
    // writes the frame's packets and closes it: job n writes frame first + n
    // (made beforehand: the child allocates nothing).
    LoopingChild::Job recorder(uint32_t first, uint32_t count)
    {
        frames_.clear();
        for (uint32_t n = first; n < first + count; ++n)
            frames_.push_back(packetsOf(n, n + 1));
        return [this](uint32_t n) {
            if (n >= frames_.size())
                return;
            int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd < 0)
                return;
            ssize_t written = write(fd, frames_[n].data(), frames_[n].size());
            (void)written;
            close(fd);
        };
    }

    // The recording plays frames 0 to `frames`, and its length says so.
    static void expectFrames(const Played& played, uint32_t frames)
    {
        ASSERT_EQ(kRecordOk, played.result);
        EXPECT_EQ(static_cast<int>(frames) * 40, played.lengthMs);
        EXPECT_EQ(range(0, frames), played.frames);
        EXPECT_EQ(kRecordEnd, played.end);
    }

    const testsupport::TemporaryFolder folder_{"vidplay_growing_"};
    std::string dir_;
    std::string path_;
    std::vector<std::vector<uint8_t>> frames_;
};

// A recorder appends 75 frames to a 250-frame recording, one at a time,
// and the recording is opened and played between its frames. A recording
// the recorder wrote a moment before the first open is never written into;
// one that nobody had written for an hour gets the index at the first open,
// and the recorder's frames land behind it. Every open plays every frame
// there is, and once the recorder has been quiet for a while an open writes
// the whole index in, which the next open takes.
TEST_F(GrowingRecording, ARecorderOpeningTheFilePerFrameLosesNoFrameToTheOpens)
{
    constexpr uint32_t kRecorded = 250, kAppended = 75;
    const std::vector<uint8_t> recorded = unindexed(kRecorded);
    const std::vector<uint8_t> appended = packetsOf(kRecorded, kRecorded + kAppended);
    for (bool settledFirst : {false, true}) {
        SCOPED_TRACE(settledFirst ? "quiet for an hour before the first open" : "written a moment ago");
        ASSERT_TRUE(recordtest::writeSettled(path_, recorded));
        LoopingChild child(recorder(kRecorded, kAppended), 1);
        ASSERT_TRUE(child.started());
        LoopingChild::Runs runs;
        uint32_t frames = kRecorded;
        if (!settledFirst) {
            ASSERT_TRUE(child.start());
            ASSERT_TRUE(child.stop(runs));
            ++frames;
        }
        for (; frames <= kRecorded + kAppended; ++frames) {
            SCOPED_TRACE(frames);
            expectFrames(openAndPlay(path_), frames);
            if (frames < kRecorded + kAppended) {
                ASSERT_TRUE(child.start());
                ASSERT_TRUE(child.stop(runs));
            }
        }

        // The opens wrote nothing while the recorder wrote: the index went
        // in only ahead of its first frame, where the file was quiet.
        std::vector<uint8_t> expected = recorded;
        if (settledFirst) {
            const std::vector<uint8_t> index = indexOf(kRecorded);
            expected.insert(expected.end(), index.begin(), index.end());
        }
        expected.insert(expected.end(), appended.begin(), appended.end());
        const std::vector<uint8_t> after = fileBytes(path_);
        ASSERT_EQ(expected.size(), after.size());
        EXPECT_TRUE(std::equal(expected.begin() + 80, expected.end(), after.begin() + 80));

        ASSERT_TRUE(recordtest::settle(path_));
        expectFrames(openAndPlay(path_), kRecorded + kAppended);
        const std::vector<uint8_t> indexed = fileBytes(path_);
        EXPECT_EQ(after.size() + (kRecorded + kAppended) * 8, indexed.size())
            << "the whole index is written in";
        EXPECT_EQ(uint32_t{kRecorded + kAppended}, le32(&indexed[44]));
        expectFrames(openAndPlay(path_), kRecorded + kAppended);
        EXPECT_EQ(indexed, fileBytes(path_)) << "the index written in is taken";
        unlink(path_.c_str());
    }
}

// The same recorder appending its frames as fast as it can while opens
// follow one another: each open plays the frames the recording had, in
// order (a frame cut short at the end is left for the next open), and none
// writes into the recording.
TEST_F(GrowingRecording, OpensBesideARecorderAppendingFreelyPlayWhatIsThere)
{
    constexpr uint32_t kRecorded = 250, kAppended = 75;
    const std::vector<uint8_t> recorded = unindexed(kRecorded);
    ASSERT_TRUE(mkrec::writeFile(path_, recorded));
    LoopingChild child(recorder(kRecorded, kAppended), kAppended);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.start());
    size_t played = kRecorded;
    for (int open = 0; open < 20000 && played < kRecorded + kAppended; ++open) {
        const Played p = openAndPlay(path_);
        ASSERT_EQ(kRecordOk, p.result);
        ASSERT_GE(p.frames.size(), played);
        played = p.frames.size();
        ASSERT_EQ(range(0, static_cast<uint32_t>(played)), p.frames);
    }
    LoopingChild::Runs runs;
    ASSERT_TRUE(child.stop(runs));
    const std::vector<uint8_t> appended = packetsOf(kRecorded, kRecorded + runs.count);
    std::vector<uint8_t> expected = recorded;
    expected.insert(expected.end(), appended.begin(), appended.end());
    EXPECT_EQ(expected, fileBytes(path_)) << "nothing but the recorder's frames is appended";
    expectFrames(openAndPlay(path_), kRecorded + runs.count);
}

// Recordings with frames behind an index block amid their packets, in
// memory: P is frames 0-249, Q 250-299, R 300-349, I the index of P. Each
// plays every frame slot in order, from the start and by seeks, and is
// given the whole index when it may be written; bytes that are no index of
// the packets before them still end the packets.
TEST(FramesBehindAnIndex, PlayWhenTheIndexIsThatOfThePacketsBeforeIt)
{
    const std::vector<uint8_t> recorded = unindexed(250);
    const std::vector<uint8_t> p(recorded.begin() + 80, recorded.end());
    const std::vector<uint8_t> i = indexOf(250);
    const std::vector<uint8_t> q = packetsOf(250, 300);
    const std::vector<uint8_t> r = packetsOf(300, 350);
    // The index with a repeat slot for a frame 250 that never came, and the
    // frames from 251 on.
    std::vector<uint8_t> repeated = i;
    repeated.insert(repeated.end(), i.end() - 8, i.end());
    putLe32(&repeated[repeated.size() - 4],
            (1u << kEntryRepeatShift) | (le32(&repeated[repeated.size() - 4]) & kEntrySizeMask));
    const std::vector<uint8_t> afterGap = packetsOf(251, 300);
    const std::vector<uint8_t> audio = mkrec::packet(recordtest::audioFrame(1));
    const std::vector<uint8_t> noise(16, 0x5A);
    struct Piece {
        const std::vector<uint8_t>* bytes;
        bool pointed;  // the header points at this index block
    };
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        uint32_t frames;
    } cases[] = {
        {"an index written in, then more frames", {{&p, false}, {&i, true}, {&q, false}}, 300},
        {"an index the header does not point at", {{&p, false}, {&i, false}, {&q, false}}, 300},
        {"two opens' indexes back to back", {{&p, false}, {&i, false}, {&i, false}, {&q, false}}, 300},
        {"an audio packet first behind the index",
         {{&p, false}, {&i, true}, {&audio, false}, {&q, false}},
         300},
        {"an index ending in a repeat slot", {{&p, false}, {&repeated, true}, {&afterGap, false}}, 300},
        {"an older open's short index pointed at behind another",
         {{&p, false}, {&i, false}, {&q, false}, {&i, true}, {&r, false}},
         350},
        {"bytes that are no index", {{&p, false}, {&noise, false}, {&q, false}}, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(recorded.begin(), recorded.begin() + 80);
        for (const Piece& piece : c.pieces) {
            if (piece.pointed) {
                const uint32_t at = static_cast<uint32_t>(bytes.size());
                const uint32_t entries = static_cast<uint32_t>(piece.bytes->size() / 8);
                putLe32(&bytes[44], entries);
                putLe32(&bytes[48], entries * 40);
                putLe32(&bytes[52], entries * 8);
                putLe32(&bytes[56], at);
                putLe32(&bytes[64], at + entries * 8);
            }
            bytes.insert(bytes.end(), piece.bytes->begin(), piece.bytes->end());
        }
        for (const char* path : {"/rec/ch01.mp6", "/rec/ch01.rec"}) {
            SCOPED_TRACE(path);
            const std::string name = path;
            const bool writable = sideIndexPath(name) != name;
            MemoryFileSystem files;
            files.put(name, bytes);
            for (int open = 0; open < 3; ++open) {
                SCOPED_TRACE("open " + std::to_string(open + 1));
                IndexedReader reader(files);
                int seconds = 0;
                ASSERT_EQ(kRecordOk, reader.OpenList(&name, 1, &seconds));
                EXPECT_EQ(c.frames, reader.index().size());
                EXPECT_EQ(static_cast<int>(c.frames / 25), seconds);
                std::vector<uint32_t> numbers;
                for (int n = 0; n < 1000; ++n) {
                    FrameRecord frame;
                    if (reader.ReadFrame(&frame) != kRecordOk)
                        break;
                    if (frame.type != kPacketAudioFrame)
                        numbers.push_back(recordtest::stampOf(frame.packet));
                }
                EXPECT_EQ(range(0, c.frames), numbers);
                // A seek to the last second and on to the end.
                ASSERT_EQ(kRecordOk, reader.SeekToSecond(seconds - 1));
                numbers.clear();
                for (int n = 0; n < 100; ++n) {
                    FrameRecord frame;
                    if (reader.ReadFrame(&frame) != kRecordOk)
                        break;
                    if (frame.type != kPacketAudioFrame)
                        numbers.push_back(recordtest::stampOf(frame.packet));
                }
                EXPECT_EQ(range(static_cast<uint32_t>(seconds - 1) * 25, c.frames), numbers);
            }
            // The first open wrote the whole index in (where it may write),
            // and the later ones took it.
            const std::vector<uint8_t> after = files.bytes(name);
            EXPECT_EQ(writable ? bytes.size() + c.frames * 8 : bytes.size(), after.size());
            if (writable)
                EXPECT_EQ(c.frames, le32(&after[44]));
        }
    }
}

}  // namespace
