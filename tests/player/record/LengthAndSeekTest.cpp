// How long a recording is and where a seek lands, for both readers: the
// frame number at packet byte 8 gives a frame's time; an indexed file's
// length is its header's (entries x 40 ms when scanned), a stream file's
// the time from its first key frame to its last frame.
#include <gtest/gtest.h>

#include <cmath>

#include "player/record/RecordSource.h"
#include "tests/player/record/RecordTestSupport.h"

using namespace vidplay::record;

namespace {

enum class Format { Hhdv, HhdvStandard, HhdvScanned, Kwrb, Kwrb480 };

// Video packets with the given frame numbers; every 25th packet a key frame
// of 600 bytes (plain streams take shorter key frames for false starts).
std::vector<uint8_t> fileOf(Format format, const std::vector<uint32_t>& numbers)
{
    std::vector<mkrec::Frame> frames;
    for (size_t i = 0; i < numbers.size(); ++i) {
        mkrec::Frame f;
        f.type = i % 25 == 0 ? 0x0E : 0x0B;
        f.number = numbers[i];
        f.payload = mkrec::h264Bytes(f.type == 0x0E, f.type == 0x0E ? 600 : 60, static_cast<uint8_t>(i));
        frames.push_back(f);
    }
    if (format == Format::Kwrb || format == Format::Kwrb480) {
        mkrec::KwrbOptions o;
        o.videoCode = o.videoCodeCopy = format == Format::Kwrb480 ? 8 : 2;
        return mkrec::buildKwrb(frames, o);
    }
    mkrec::HhdvOptions o;
    o.standard = format == Format::HhdvStandard ? 1 : 0;
    o.index = format == Format::HhdvScanned ? mkrec::IndexKind::None : mkrec::IndexKind::Embedded;
    return mkrec::buildHhdv(frames, o).bytes;
}

std::vector<uint32_t> steps(uint32_t count, uint32_t step)
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(i * step);
    return out;
}

// Frames 0 to 29 and 40 to 69.
std::vector<uint32_t> withGap()
{
    std::vector<uint32_t> n = recordtest::range(0, 30);
    for (uint32_t i = 40; i < 70; ++i)
        n.push_back(i);
    return n;
}

TEST(RecordLength, ComesFromTheFrameNumbers)
{
    struct Case {
        const char* name;
        Format format;
        std::vector<uint32_t> numbers;
        int lengthMs;
        int seconds;
        size_t unwrittenIndex;  // entries x 8 of a scanned index, counted in the size
    } cases[] = {
        // 60 frames of 40 ms: the last frame's time minus the first key
        // frame's, whole seconds rounded up.
        {"stream file, frames 0 to 59", Format::Kwrb, recordtest::range(0, 60), 2360, 3, 0},
        // Milliseconds written where the frame number belongs count as
        // frames: 40 times too long.
        {"stream file, milliseconds as frame numbers", Format::Kwrb, steps(60, 40), 94400, 95, 0},
        // 29 frames per second: trunc(1000 / 29 x 59).
        {"stream file, 480-line code", Format::Kwrb480, recordtest::range(0, 60), 2034, 3, 0},
        // The header's length; whole seconds rounded down.
        {"indexed file", Format::Hhdv, recordtest::range(0, 60), 2400, 2, 0},
        {"indexed file, 33.33 ms frames", Format::HhdvStandard, recordtest::range(0, 60), 1999, 1, 0},
        // The file is in use: the scanned index stays in memory, and the size
        // counts it as if it were written.
        {"indexed file, scanned", Format::HhdvScanned, recordtest::range(0, 60), 2400, 2, 60 * 8},
        // A gap of 10 frame numbers is 10 repeat slots of the index.
        {"indexed file with a gap", Format::HhdvScanned, withGap(), 2800, 2, 70 * 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem files;
        const std::string path = "/rec/0001.mp6";
        files.put(path, fileOf(c.format, c.numbers));
        files.setInUse(path, true);
        RecordSource source(files);
        int seconds = -1;
        ASSERT_EQ(kRecordOk, source.Open(&path, 1, &seconds));
        EXPECT_EQ(c.seconds, seconds);
        int lengthMs = -1;
        uint32_t size = 0;
        ASSERT_EQ(kRecordOk, source.GetFileInfo(&lengthMs, &size));
        EXPECT_EQ(c.lengthMs, lengthMs);
        EXPECT_EQ(files.bytes(path).size() + c.unwrittenIndex, size);
    }
}

// Seeks on 4-second recordings (frames 0 to 99, key frames every 25). An
// indexed file seeks by index entries and sends a place beyond its end back
// to the start (0); a stream file seeks by bytes of its file and refuses a
// place at or beyond its end (-9). Both limits are the readers' own.
TEST(RecordSeek, PlacesAndAnswersOfBothReaders)
{
    struct Case {
        Format format;
        float position;  // below -100: seek to `second` instead
        int second;
        int result;
        const char* next;  // the next video frame read, or the read's result
    } cases[] = {
        {Format::Hhdv, 0.5f, 0, 0, "k50"},
        {Format::Hhdv, 0.0f, 0, 0, "k0"},
        {Format::Hhdv, 1.0f, 0, 0, "-10"},
        // Above 1 by less than 1 / 100 entries: entry 100 all the same.
        {Format::Hhdv, 1.0000001f, 0, 0, "-10"},
        {Format::Hhdv, 1.02f, 0, 0, "k0"},
        {Format::Hhdv, 7.0f, 0, 0, "k0"},
        {Format::Hhdv, -0.5f, 0, 0, "k0"},
        {Format::Hhdv, -1000, 2, 0, "k50"},
        {Format::Hhdv, -1000, 4, 0, "-10"},
        {Format::Hhdv, -1000, 9999, 0, "k0"},
        {Format::Hhdv, -1000, -5, 0, "k0"},
        {Format::Kwrb, 0.5f, 0, 0, "k50"},
        {Format::Kwrb, 0.0f, 0, 0, "k0"},
        {Format::Kwrb, 1.0f, 0, -9, "f11"},
        {Format::Kwrb, 7.0f, 0, -9, "f11"},
        {Format::Kwrb, -0.5f, 0, 0, "k0"},
        // Length 3960 ms: L = 3 whole seconds, second 2 is byte 2/3 of the
        // file, seconds from 3 on are its end.
        {Format::Kwrb, -1000, 2, 0, "k75"},
        {Format::Kwrb, -1000, 3, -9, "f11"},
        {Format::Kwrb, -1000, 9999, -9, "f11"},
        {Format::Kwrb, -1000, -5, 0, "k0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format == Format::Hhdv ? "indexed " : "stream ") +
                     (c.position < -100 ? "second " + std::to_string(c.second)
                                        : "position " + std::to_string(c.position)));
        MemoryFileSystem files;
        const std::string path = "/rec/0001.mp6";
        files.put(path, fileOf(c.format, recordtest::range(0, 100)));
        files.setInUse(path, true);
        RecordSource source(files);
        ASSERT_EQ(kRecordOk, source.Open(&path, 1, nullptr));
        // Ten frames in: a refused seek leaves the place there.
        for (int i = 0; i < 11; ++i) {
            FrameRecord frame;
            ASSERT_EQ(kRecordOk, source.ReadFrame(&frame));
        }
        EXPECT_EQ(c.result,
                  c.position < -100 ? source.SeekToSecond(c.second) : source.SeekToPlayPosition(c.position));
        FrameRecord frame;
        int read = source.ReadFrame(&frame);
        std::string next = read != kRecordOk    ? std::to_string(read)
                           : frame.type == 0x0E ? "k" + std::to_string(recordtest::stampOf(frame.packet))
                                                : "f" + std::to_string(recordtest::stampOf(frame.packet));
        EXPECT_EQ(c.next, next);
    }
}

// The play position x of an indexed file goes to entry trunc(entries x x),
// with x the float given: for all thousandths, where the float is just below
// or above the decimal fraction, and for 100 and 250 entries.
TEST(RecordSeek, AnIndexedFilesPlayPositionIsTheEntryOfEntriesTimesTheFraction)
{
    for (uint32_t entries : {100u, 250u}) {
        SCOPED_TRACE(entries);
        MemoryFileSystem files;
        const std::string path = "/rec/0001.mp6";
        files.put(path, fileOf(Format::Hhdv, recordtest::range(0, entries)));
        RecordSource source(files);
        ASSERT_EQ(kRecordOk, source.Open(&path, 1, nullptr));
        for (int k = 0; k <= 1000; ++k) {
            const float x = static_cast<float>(k) / 1000.0f;
            // Exact in double: a float times an integer below 2^24.
            const double entry = std::trunc(static_cast<double>(x) * entries);
            ASSERT_EQ(kRecordOk, source.SeekToPlayPosition(x));
            FrameRecord frame;
            const int read = source.ReadFrame(&frame);
            if (entry >= entries) {
                EXPECT_EQ(kRecordEnd, read) << k;
            } else {
                ASSERT_EQ(kRecordOk, read) << k;
                EXPECT_EQ(static_cast<uint32_t>(entry), recordtest::stampOf(frame.packet)) << k;
            }
        }
    }
}

}  // namespace
