// Type-2 frames in stream packets through the player's decode dispatcher,
// which builds the type-2 decoder behind Codec2Decoder.
#include <gtest/gtest.h>

#include <vector>

#include "player/codec2/Vdec2.h"
#include "player/video/DecodeDispatcher.h"
#include "tests/player/codec2/Codec2TestSupport.h"
#include "tools/t2enc/T2Enc.h"

using namespace codec2test;
using vidplay::video::DecodeDispatcher;

namespace {

// A video packet: 00 00 01 0E (key) or 0B, payload length, time stamp, then
// the frame, behind a 32-byte media header when `width` is not 0.
std::vector<uint8_t> packet(bool key, const std::vector<uint8_t>& frame, int width = 0, int height = 0)
{
    std::vector<uint8_t> p = {0, 0, 1, static_cast<uint8_t>(key ? 0x0E : 0x0B), 0, 0, 0, 0, 0, 0, 0, 0};
    if (width != 0) {
        std::vector<uint8_t> h(32, 0);
        const uint8_t start[4] = {0x09, 0x08, 0x07, 0x06};
        const uint8_t end[4] = {0x0D, 0x0C, 0x0B, 0x0A};
        std::copy(start, start + 4, h.begin());
        std::copy(end, end + 4, h.begin() + 28);
        h[4] = 1;   // header kind
        h[6] = 32;  // header length
        h[8] = 2;   // codec type
        h[10] = static_cast<uint8_t>(width), h[11] = static_cast<uint8_t>(width >> 8);
        h[12] = static_cast<uint8_t>(height), h[13] = static_cast<uint8_t>(height >> 8);
        p.insert(p.end(), h.begin(), h.end());
    }
    p.insert(p.end(), frame.begin(), frame.end());
    uint32_t payload = static_cast<uint32_t>(p.size() - 12);
    for (int i = 0; i < 4; ++i) {
        p[4 + i] = static_cast<uint8_t>(payload >> (8 * i));
    }
    return p;
}

}  // namespace

TEST(Codec2Dispatch, PacketsDecodeAsTheDecoderAloneDoes)
{
    struct Case {
        const char* name;
        int width, height;
        uint32_t code;  // resolution code when there is no media header
        bool header;
        int stride, format;
    };
    const Case cases[] = {
        {"CIF by resolution code, RGB32", 352, 288, 2, false, 352 * 4, 0x0204},
        {"160 x 120 by resolution code, YUY2 in 128 rows", 160, 120, 7, false, 160 * 2, 0x0102},
        {"media header 176 x 144, RGB565", 176, 144, 0, true, 176 * 2, 0x0402},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t2enc::Encoder enc(c.width, c.height);
        DecodeDispatcher dispatcher(704);
        dispatcher.SetOutputFormat(c.stride, c.format);
        DecoderPtr alone = makeDecoder(c.width, c.height);
        VDEC2_SetOutput(alone.get(), c.stride, c.format);
        const size_t capacity = static_cast<size_t>(c.stride) * ((c.height + 15) / 16 * 16);
        for (int t = 0; t < 4; ++t) {
            t2enc::Options o;
            o.q = 5;
            o.predicted = t > 0;
            std::vector<uint8_t> frame = enc.encode(t2enc::testPicture(c.width, c.height, t), o);
            std::vector<uint8_t> p = packet(t == 0, frame, c.header ? c.width : 0, c.height);
            std::vector<uint8_t> viaDispatcher(capacity, 0), direct(capacity, 0);
            int outSize = 0;
            ASSERT_EQ(dispatcher.Decode(p.data(), p.size(), viaDispatcher.data(), capacity, &outSize,
                                        c.header ? nullptr : &c.code),
                      0);
            EXPECT_EQ(outSize, c.stride * c.height);
            ASSERT_EQ(
                VDEC2_DecodeFrame(alone.get(), frame.data(), frame.size(), direct.data(), kVdec2SkipFilter),
                frame.size());
            EXPECT_EQ(viaDispatcher, direct) << "frame " << t;
        }
    }
}

TEST(Codec2Dispatch, FramesLongerThanTheirPacketAreRefused)
{
    t2enc::Encoder enc(64, 48);
    std::vector<uint8_t> frame = enc.encode(t2enc::testPicture(64, 48, 0), t2enc::Options{});
    frame.resize(frame.size() - 4);  // the header still announces the whole frame
    DecodeDispatcher dispatcher(704);
    dispatcher.SetOutputFormat(64 * 4, 0x0204);
    std::vector<uint8_t> p = packet(true, frame, 64, 48);
    std::vector<uint8_t> out(64 * 4 * 48);
    EXPECT_EQ(dispatcher.Decode(p.data(), p.size(), out.data(), out.size(), nullptr, nullptr), -1);
}
