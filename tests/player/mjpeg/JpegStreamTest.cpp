// How the decoder walks the markers of damaged, cut and patched frames.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "player/mjpeg/JpegDecoder.h"
#include "tests/player/mjpeg/JpegTestSupport.h"

using namespace vidplay::mjpeg;
using jpegtest::decode;
using jpegtest::Decoder;
using jpegtest::FrameSpec;
using jpegtest::makeDecoder;

namespace {

// The default 2x2 luma sampling makes an MCU 16 x 16 pixels, so dri = w / 16 puts one MCU row in
// each restart interval.
FrameSpec frame(int w, int h, int dri = 0, int pattern = 0)
{
    FrameSpec s;
    s.width = w;
    s.height = h;
    s.restartInterval = dri;
    s.pattern = pattern;
    return s;
}

// Rows [from, to) of the luma plane equal the reference's within 2.
bool lumaRowsMatch(const JpegFrameOutput& out, const jpegtest::Plane& ref, int from, int to)
{
    for (int y = from; y < to; ++y)
        for (int x = 0; x < ref.width; ++x) {
            int diff = out.y[static_cast<size_t>(y) * out.lumaStride + x] -
                       ref.samples[static_cast<size_t>(y) * ref.width + x];
            if (diff > 2 || diff < -2)
                return false;
        }
    return true;
}

// Offsets of the 0xFF of each restart marker. Inside scan data a 0xFF data byte is followed by a
// stuffed 00, so FF D0 to FF D7 there is a marker. The header bytes are searched as well, so check
// the count before using the offsets.
std::vector<size_t> restartMarkers(const std::vector<uint8_t>& jpeg)
{
    std::vector<size_t> at;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7)
            at.push_back(i);
    return at;
}

// 704 / 16 = 44 MCUs make a row and 576 / 16 = 36 rows make the picture. Markers stand only
// between intervals, hence 35 of them for 36 intervals.
TEST(JpegRestartIntervals, OneMcuRowPerIntervalGivesThirtySixIntervalsOnD1)
{
    std::vector<uint8_t> jpeg = jpegtest::encodeFrame(frame(704, 576, 44));
    EXPECT_EQ(35u, restartMarkers(jpeg).size());
    std::vector<jpegtest::Plane> ref = jpegtest::referencePlanes(jpeg);
    Decoder d = makeDecoder(704, 576);
    JpegFrameOutput out;
    ASSERT_EQ(0, decode(d, jpeg, &out));
    EXPECT_EQ(0, out.errorFlag);
    EXPECT_TRUE(lumaRowsMatch(out, ref[0], 0, 576));
}

TEST(JpegRestartIntervals, DamageStaysInsideItsInterval)
{
    // 128 x 64 4:2:0: 8 MCUs per row, one row per interval, four intervals.
    std::vector<uint8_t> jpeg = jpegtest::encodeFrame(frame(128, 64, 8));
    // Taken before the damage, because jpeg is changed in place below.
    std::vector<jpegtest::Plane> ref = jpegtest::referencePlanes(jpeg);
    std::vector<size_t> rst = restartMarkers(jpeg);
    ASSERT_EQ(3u, rst.size());
    // Garbage in the second interval (MCU row 1, luma rows 16..31).
    for (size_t i = rst[0] + 4; i < rst[0] + 12; ++i)
        jpeg[i] = 0x12;
    Decoder d = makeDecoder(128, 64);
    JpegFrameOutput out;
    ASSERT_EQ(0, decode(d, jpeg, &out));
    // The rows after the damage match only if the decoder finds the next restart marker and places
    // that interval by its own position, not by how many MCUs it managed to decode before.
    EXPECT_TRUE(lumaRowsMatch(out, ref[0], 0, 16));
    EXPECT_FALSE(lumaRowsMatch(out, ref[0], 16, 32));
    EXPECT_TRUE(lumaRowsMatch(out, ref[0], 32, 64));
}

TEST(JpegRestartIntervals, ASecondScanHeaderStartsTheNextIntervalAfterItsLength)
{
    // The first restart marker replaced by a copy of the frame's scan header:
    // the next interval starts after the header's bytes, so the picture is
    // the same.
    std::vector<uint8_t> jpeg = jpegtest::encodeFrame(frame(128, 64, 8));
    std::vector<jpegtest::Plane> ref = jpegtest::referencePlanes(jpeg);
    std::vector<size_t> rst = restartMarkers(jpeg);
    ASSERT_EQ(3u, rst.size());
    size_t sos = jpegtest::findMarker(jpeg, 0xDA);
    ASSERT_NE(0u, sos);
    // The length field is big-endian and counts itself but not the two marker bytes: 12 for three
    // components, so 14 bytes in all.
    const size_t header = 2 + (static_cast<size_t>(jpeg[sos + 2]) << 8 | jpeg[sos + 3]);
    std::vector<uint8_t> scanHeader(jpeg.begin() + static_cast<long>(sos),
                                    jpeg.begin() + static_cast<long>(sos + header));
    // Two marker bytes go and 14 header bytes come in at the same offset. Everything behind moves
    // by 12, so rst[1] and rst[2] no longer point at their markers.
    jpeg.erase(jpeg.begin() + static_cast<long>(rst[0]), jpeg.begin() + static_cast<long>(rst[0] + 2));
    jpeg.insert(jpeg.begin() + static_cast<long>(rst[0]), scanHeader.begin(), scanHeader.end());
    Decoder d = makeDecoder(128, 64);
    JpegFrameOutput out;
    ASSERT_EQ(0, decode(d, jpeg, &out));
    EXPECT_EQ(0, out.errorFlag);
    EXPECT_TRUE(lumaRowsMatch(out, ref[0], 0, 64));
}

TEST(JpegPlaneSets, DataEndingInTheFirstScanKeepsThePictureOfTwoFramesBefore)
{
    std::vector<uint8_t> a = jpegtest::encodeFrame(frame(64, 64, 0, 1));
    std::vector<uint8_t> b = jpegtest::encodeFrame(frame(64, 64, 0, 2));
    std::vector<uint8_t> c = jpegtest::encodeFrame(frame(64, 64, 0, 3));
    std::vector<jpegtest::Plane> refA = jpegtest::referencePlanes(a);
    std::vector<jpegtest::Plane> refC = jpegtest::referencePlanes(c);
    size_t sos = jpegtest::findMarker(c, 0xDA);
    ASSERT_NE(0u, sos);
    // Cut the third frame shortly after its scan starts.
    std::vector<uint8_t> cut(c.begin(), c.begin() + static_cast<long>(sos + 14 + 120));

    Decoder d = makeDecoder(64, 64);
    JpegFrameOutput out;
    // The order matters: the decoder alternates between two sets of planes, so the third frame is
    // written over the first one's. Rows its data does not reach still show frame a, not b. The
    // cut is reported through errorFlag while the result stays 0.
    ASSERT_EQ(0, decode(d, a, &out));
    ASSERT_EQ(0, decode(d, b, &out));
    ASSERT_EQ(0, decode(d, cut, &out));
    EXPECT_EQ(1, out.errorFlag);
    EXPECT_TRUE(lumaRowsMatch(out, refC[0], 0, 8)) << "the start of the cut frame";
    EXPECT_TRUE(lumaRowsMatch(out, refA[0], 48, 64)) << "the rest from two frames before";
}

TEST(JpegMarkers, StartOfImageInTheMiddleStartsOver)
{
    std::vector<uint8_t> good = jpegtest::encodeFrame(frame(32, 32));
    std::vector<jpegtest::Plane> ref = jpegtest::referencePlanes(good);
    size_t sos = jpegtest::findMarker(good, 0xDA);
    std::vector<uint8_t> head(good.begin(), good.begin() + static_cast<long>(sos));

    // Header segments without a scan, then a whole frame: the second SOI must drop what the first
    // header began.
    std::vector<uint8_t> restarted = head;
    restarted.insert(restarted.end(), good.begin(), good.end());
    std::vector<uint8_t> restartedThenCut = good;
    restartedThenCut.insert(restartedThenCut.end(), head.begin(), head.end());

    Decoder d = makeDecoder(32, 32);
    JpegFrameOutput out;
    ASSERT_EQ(0, decode(d, restarted, &out));
    EXPECT_TRUE(lumaRowsMatch(out, ref[0], 0, 32));
    // Without its two EOI bytes the scan runs straight into another SOI. The header behind it ends
    // before a scan, and the picture already decoded no longer counts, so the result is -1.
    std::vector<uint8_t> noEoi(good.begin(), good.end() - 2);
    noEoi.insert(noEoi.end(), head.begin(), head.end());
    EXPECT_EQ(-1, decode(d, noEoi, &out)) << "an SOI after the scan and no new scan";
}

// Patches the byte `offset` bytes after the 0xFF of header segment `marker`
// of a small 4:2:0 frame (4 is the first byte after the length field).
std::vector<uint8_t> patched(uint8_t marker, size_t offset, uint8_t value)
{
    std::vector<uint8_t> jpeg = jpegtest::encodeFrame(frame(32, 32));
    size_t at = jpegtest::findMarker(jpeg, marker);
    // Offset 0 means the marker is missing; the empty frame is caught by the ASSERT_FALSE in the
    // test that uses it.
    if (at == 0)
        return {};
    jpeg[at + offset] = value;
    return jpeg;
}

std::vector<uint8_t> insertedBeforeScan(const std::vector<uint8_t>& segment)
{
    std::vector<uint8_t> jpeg = jpegtest::encodeFrame(frame(32, 32));
    // Just ahead of SOS the segment comes after the frame's own tables, so it is the last thing
    // parsed before the scan.
    size_t sos = jpegtest::findMarker(jpeg, 0xDA);
    jpeg.insert(jpeg.begin() + static_cast<long>(sos), segment.begin(), segment.end());
    return jpeg;
}

TEST(JpegMarkers, EverySegmentIsCheckedBeforeUse)
{
    // Length 0x15 = 21 covers itself, the table byte, 16 code counts and two symbols. With the two
    // marker bytes that makes the 23 bytes left after the resize.
    std::vector<uint8_t> overfull = {0xFF, 0xC4, 0x00, 0x15, 0x00, 3, 0, 0, 0, 0, 0, 0,
                                     0,    0,    0,    0,    0,    0, 0, 0, 0, 1, 2, 3};
    overfull.resize(overfull.size() - 1);  // 3 one-bit codes: more than fit
    // Offsets in SOF0: 3 is the low length byte, 8 the low width byte, 9 the component count, 11
    // and 12 the luma sampling and table, 14 the Cb sampling. Width 32 is stored as 00 20, so
    // clearing offset 8 alone makes it 0. In SOS, 4 is the component count, 5 the first identifier
    // and 6 its tables, DC in the high four bits.
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int result;
    } cases[] = {
        {"SOF0 length", patched(0xC0, 3, 0x12), -1},
        {"SOF0 two components", patched(0xC0, 9, 2), -1},
        {"SOF0 quantisation table 4", patched(0xC0, 12, 4), -1},
        {"SOF0 luma sampling 3x1", patched(0xC0, 11, 0x31), -1},
        {"SOF0 chroma sampling 2x1", patched(0xC0, 14, 0x21), -1},
        {"SOF0 width 0", patched(0xC0, 8, 0), -1},
        {"DHT class 2", patched(0xC4, 4, 0x20), -1},
        {"DHT overfilled lengths", insertedBeforeScan(overfull), -1},
        {"DQT 16-bit precision", patched(0xDB, 4, 0x10), -1},
        {"DQT table 4", patched(0xDB, 4, 0x04), -1},
        {"SOS component identifier", patched(0xDA, 5, 9), -1},
        {"SOS DC table 2", patched(0xDA, 6, 0x20), -1},
        {"SOS component count", patched(0xDA, 4, 2), -1},
        {"DRI length 5", insertedBeforeScan({0xFF, 0xDD, 0x00, 0x05, 0x00, 0x01, 0x00}), -1},
        {"DNL", insertedBeforeScan({0xFF, 0xDC, 0x00, 0x04, 0x00, 0x20}), -1},
        {"DAC", insertedBeforeScan({0xFF, 0xCC, 0x00, 0x04, 0x00, 0x00}), -1},
        {"COM skipped", insertedBeforeScan({0xFF, 0xFE, 0x00, 0x04, 0xFF, 0xD9}), 0},
        {"empty DHT", insertedBeforeScan({0xFF, 0xC4, 0x00, 0x02}), 0},
        {"DRI 0", insertedBeforeScan({0xFF, 0xDD, 0x00, 0x04, 0x00, 0x00}), 0},
    };
    // The COM payload is FF D9, the bytes of an EOI: the case passes only if the segment is
    // stepped over by its length and not searched for markers.
    for (const Case& c : cases) {
        ASSERT_FALSE(c.data.empty()) << c.name;
        // A new decoder per case, so that nothing left by an earlier one can decide the result.
        Decoder d = makeDecoder(32, 32);
        JpegFrameOutput out;
        EXPECT_EQ(c.result, decode(d, c.data, &out)) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(0, out.errorFlag) << c.name;
        }
    }
}

TEST(JpegMarkers, EveryCutOfAFrameEndsCleanly)
{
    std::vector<uint8_t> jpeg = jpegtest::encodeFrame(frame(32, 16, 1));
    size_t sos = jpegtest::findMarker(jpeg, 0xDA);
    Decoder d = makeDecoder(32, 16);
    // The 14 bytes from sos are the whole scan header, so n = sos + 14 must already give 0 with no
    // scan data at all. One decoder takes all the cuts in turn, and with an interval of one MCU
    // some of them fall around the restart marker.
    for (size_t n = 1; n < jpeg.size(); ++n) {
        std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + static_cast<long>(n));
        JpegFrameOutput out;
        int result = decode(d, cut, &out);
        // A picture exists once the scan header is complete.
        EXPECT_EQ(n >= sos + 14 ? 0 : -1, result) << "cut at " << n;
    }
}

}  // namespace
