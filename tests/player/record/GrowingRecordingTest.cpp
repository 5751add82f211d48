// Recordings that grew after an index was written into them: frames behind
// an index amid the packets play, whatever wrote the index and whenever.
#include <gtest/gtest.h>

#include "player/record/IndexedReader.h"
#include "tests/player/record/DiskRecordSupport.h"

using namespace vidplay::record;
using recordtest::range;

namespace {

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

// Recordings with frames behind an index block amid their packets, in
// memory: P is frames 0-249, Q 250-299, R 300-349, I the index of P. Each
// plays every frame slot in order, from the start and by seeks, and is
// given the whole index when it may be written; bytes that are no index of
// the packets before them still end the packets.
TEST(FramesBehindAnIndex, PlayWhateverWroteTheIndexAndWhenever)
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
