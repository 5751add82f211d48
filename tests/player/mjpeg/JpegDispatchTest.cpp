// JPEG frames in stream packets through the player's decode dispatcher,
// which builds the MJPEG decoder over the library's own JPEG frame decoder;
// the planar output is compared with libjpeg-turbo's decoding of the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "player/video/DecodeDispatcher.h"
#include "tests/player/mjpeg/JpegTestSupport.h"
#include "tests/player/video/StreamPackets.h"

namespace {

using vidplay::video::DecodeDispatcher;
using Kind = DecodeDispatcher::Kind;

constexpr int kI420 = 0x0601;
constexpr int kRgb32 = 0x0204;

// A video packet: 00 00 01 0E, payload length, time stamp, a 32-byte media
// header of kind 1 naming codec type and size, then the frame.
std::vector<uint8_t> packet(const std::vector<uint8_t>& frame, int codecType, int width, int height)
{
    h264test::MediaHeader header;
    header.codecType = static_cast<uint16_t>(codecType);
    header.width = static_cast<uint16_t>(width);
    header.height = static_cast<uint16_t>(height);
    return h264test::packet(0x0E, frame, &header);
}

// Largest difference between a w x h plane at `stride` in `out` and `want`
// (w x h, tightly packed).
int largestError(const uint8_t* out, int stride, const std::vector<uint8_t>& want, int w, int h)
{
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            worst = std::max(worst, std::abs(out[static_cast<size_t>(y) * stride + x] -
                                             want[static_cast<size_t>(y) * w + x]));
    return worst;
}

// The reference's chroma brought to 4:2:0 the way the player shows it: the
// samples under each 2 x 2 pixels averaged (a sample of 4:1:1 chroma covers
// four columns), grey as neutral chroma.
std::vector<uint8_t> chroma420(const jpegtest::FrameSpec& s, const std::vector<jpegtest::Plane>& planes,
                               int index)
{
    const int cw = s.width / 2, ch = s.height / 2;
    std::vector<uint8_t> out(static_cast<size_t>(cw) * ch, 128);
    if (s.grey)
        return out;
    const jpegtest::Plane& p = planes[static_cast<size_t>(index)];
    const int across = s.width / p.width;  // luma columns per chroma sample
    const bool tall = p.height != ch;      // a chroma row per luma row
    auto at = [&p](int x, int y) {
        return static_cast<int>(p.samples[static_cast<size_t>(y) * p.width + x]);
    };
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const int x0 = across == 1 ? 2 * x : 2 * x / across;
            const int x1 = across == 1 ? 2 * x + 1 : x0;
            const int y0 = tall ? 2 * y : y, y1 = tall ? 2 * y + 1 : y;
            const int sum = at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1);
            out[static_cast<size_t>(y) * cw + x] = static_cast<uint8_t>((sum + 2) >> 2);
        }
    return out;
}

TEST(JpegDispatch, PacketsShowLibjpegsPicture)
{
    struct Case {
        const char* name;
        jpegtest::FrameSpec spec;
        int codecType;
    };
    auto spec = [](int w, int h, int lumaV, bool grey, int restart) {
        jpegtest::FrameSpec s;
        s.width = w;
        s.height = h;
        s.lumaV = lumaV;
        s.grey = grey;
        s.restartInterval = restart;
        return s;
    };
    auto sampled = [](int w, int h, int lumaH, int lumaV, int chromaH, int chromaV) {
        jpegtest::FrameSpec s;
        s.width = w;
        s.height = h;
        s.lumaH = lumaH;
        s.lumaV = lumaV;
        s.chromaH = chromaH;
        s.chromaV = chromaV;
        return s;
    };
    const Case cases[] = {
        {"CIF 4:2:0, type 3", spec(352, 288, 2, false, 0), 3},
        {"CIF 4:2:0 with restart intervals, type 4", spec(352, 288, 2, false, 22), 4},
        {"320 x 240 4:2:2, type 3", spec(320, 240, 1, false, 0), 3},
        {"160 x 120 grey, type 4", spec(160, 120, 2, true, 0), 4},
        {"320 x 240 4:2:2 with chroma sampled 1x2, type 3", sampled(320, 240, 2, 2, 1, 2), 3},
        {"320 x 240 4:4:4 with chroma sampled 1x2, type 4", sampled(320, 240, 1, 2, 1, 2), 4},
        {"352 x 288 4:1:1, type 3", sampled(352, 288, 4, 1, 1, 1), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.spec.width, h = c.spec.height, stride = w + 32;
        DecodeDispatcher dispatcher(704);
        dispatcher.SetOutputFormat(stride, kI420);
        const size_t lumaBytes = static_cast<size_t>(stride) * h;
        const size_t chromaBytes = static_cast<size_t>(stride / 2) * (h / 2);
        for (int frame = 0; frame < 3; ++frame) {
            jpegtest::FrameSpec s = c.spec;
            s.pattern = frame;
            const std::vector<uint8_t> jpeg = jpegtest::encodeFrame(s);
            const std::vector<jpegtest::Plane> want = jpegtest::referencePlanes(jpeg);
            const std::vector<uint8_t> p = packet(jpeg, c.codecType, w, h);
            std::vector<uint8_t> out(lumaBytes + 2 * chromaBytes, 0);
            int outSize = -1;
            ASSERT_EQ(dispatcher.Decode(p.data(), p.size(), out.data(), out.size(), &outSize, nullptr), 0)
                << "frame " << frame;
            EXPECT_EQ(dispatcher.CurrentKind(), Kind::kMjpeg);
            EXPECT_EQ(outSize, 0);
            EXPECT_LE(largestError(out.data(), stride, want[0].samples, w, h), 2) << "Y, frame " << frame;
            EXPECT_LE(largestError(out.data() + lumaBytes, stride / 2, chroma420(s, want, 1), w / 2, h / 2),
                      2)
                << "U, frame " << frame;
            EXPECT_LE(largestError(out.data() + lumaBytes + chromaBytes, stride / 2, chroma420(s, want, 2),
                                   w / 2, h / 2),
                      2)
                << "V, frame " << frame;
        }
    }
}

// What the frame says about itself is not trusted over the media header:
// the decoder is opened for the header's size, and a larger frame, a frame
// the decoder does not take, or a buffer short of the header's picture gives
// -1 with nothing written past the buffer.
TEST(JpegDispatch, FramesTheDecoderCannotShowAreRefused)
{
    jpegtest::FrameSpec cif;
    cif.width = 352;
    cif.height = 288;
    jpegtest::FrameSpec progressive = cif;
    progressive.progressive = true;
    const std::vector<uint8_t> good = jpegtest::encodeFrame(cif);
    std::vector<uint8_t> truncatedHeader(good.begin(), good.begin() + 20);
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
        int headerWidth, headerHeight;
        size_t capacity;  // 0: the whole RGB32 picture of the header's size
        int result;
    };
    const Case cases[] = {
        {"the frame as announced", good, 352, 288, 0, 0},
        {"frame wider and taller than announced", good, 176, 144, 0, -1},
        {"progressive frame", jpegtest::encodeFrame(progressive), 352, 288, 0, -1},
        {"frame cut inside its header", truncatedHeader, 352, 288, 0, -1},
        {"buffer one byte short", good, 352, 288, 352 * 4 * 288 - 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeDispatcher dispatcher(704);
        dispatcher.SetOutputFormat(c.headerWidth * 4, kRgb32);
        const size_t capacity =
            c.capacity ? c.capacity : static_cast<size_t>(c.headerWidth) * 4 * c.headerHeight;
        // A guard area past the capacity shows any write beyond it.
        std::vector<uint8_t> out(capacity + 4096, 0xA5);
        const std::vector<uint8_t> p = packet(c.frame, 3, c.headerWidth, c.headerHeight);
        EXPECT_EQ(dispatcher.Decode(p.data(), p.size(), out.data(), capacity, nullptr, nullptr), c.result);
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(capacity), out.end(),
                                [](uint8_t b) { return b == 0xA5; }));
    }
}

// A new picture size reopens the decoder with room for it; the stream goes
// on decoding at the new size.
TEST(JpegDispatch, ANewSizeReopensTheDecoder)
{
    DecodeDispatcher dispatcher(704);
    for (int width : {176, 352, 176}) {
        SCOPED_TRACE(width);
        jpegtest::FrameSpec s;
        s.width = width;
        s.height = width * 9 / 11;
        dispatcher.SetOutputFormat(352 + 32, kI420);
        const std::vector<uint8_t> jpeg = jpegtest::encodeFrame(s);
        const std::vector<jpegtest::Plane> want = jpegtest::referencePlanes(jpeg);
        const std::vector<uint8_t> p = packet(jpeg, 3, s.width, s.height);
        std::vector<uint8_t> out(static_cast<size_t>(352 + 32) * 288 * 2, 0);
        ASSERT_EQ(dispatcher.Decode(p.data(), p.size(), out.data(), out.size(), nullptr, nullptr), 0);
        EXPECT_LE(largestError(out.data(), 352 + 32, want[0].samples, s.width, s.height), 2);
    }
}

}  // namespace
