// Type-2 frames in stream packets through the player's decode dispatcher,
// which builds the type-2 decoder behind Codec2Decoder.
#include <gtest/gtest.h>

#include <vector>

#include "player/codec2/Vdec2.h"
#include "player/video/DecodeDispatcher.h"
#include "tests/player/codec2/Codec2TestSupport.h"
#include "tests/player/video/StreamPackets.h"
#include "tools/t2enc/T2Enc.h"

using namespace codec2test;
using vidplay::video::DecodeDispatcher;

namespace {

// A video packet: 00 00 01 0E (key) or 0B, payload length, time stamp, then
// the frame, behind a 32-byte media header of codec type 2 when `width` is
// not 0.
std::vector<uint8_t> packet(bool key, const std::vector<uint8_t>& frame, int width = 0, int height = 0)
{
    // Only the width decides whether this header is sent, so a caller may pass a height alone and
    // still get a packet without one.
    h264test::MediaHeader header;
    header.codecType = 2;
    header.width = static_cast<uint16_t>(width);
    header.height = static_cast<uint16_t>(height);
    return h264test::packet(key ? 0x0E : 0x0B, frame, width != 0 ? &header : nullptr);
}

}  // namespace

TEST(Codec2Dispatch, PacketsDecodeAsTheDecoderAloneDoes)
{
    // Covers both ways the dispatcher learns the picture size, a resolution code beside the packet
    // or a media header inside it, each with a different pixel format.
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
        // This decoder must be given the same frames in the same order as the dispatcher, because
        // predicted frames build on the picture before them.
        DecoderPtr alone = makeDecoder(c.width, c.height);
        VDEC2_SetOutput(alone.get(), c.stride, c.format);
        // Rows are written up to the next multiple of 16: 120 lines need room for 128, so 320 *
        // 128 = 40960 bytes.
        const size_t capacity = static_cast<size_t>(c.stride) * ((c.height + 15) / 16 * 16);
        for (int t = 0; t < 4; ++t) {
            t2enc::Options o;
            o.q = 5;
            // Only the first frame stands alone, matching the key flag of its packet.
            o.predicted = t > 0;
            std::vector<uint8_t> frame = enc.encode(t2enc::testPicture(c.width, c.height, t), o);
            std::vector<uint8_t> p = packet(t == 0, frame, c.header ? c.width : 0, c.height);
            std::vector<uint8_t> viaDispatcher(capacity, 0), direct(capacity, 0);
            int outSize = 0;
            ASSERT_EQ(dispatcher.Decode(p.data(), p.size(), viaDispatcher.data(), capacity, &outSize,
                                        c.header ? nullptr : &c.code),
                      0);
            // The reported size counts the real height, 320 * 120 = 38400 in the second case,
            // although the buffer has 128 rows.
            EXPECT_EQ(outSize, c.stride * c.height);
            // The filter is skipped here because the dispatcher's output is expected to be the
            // unfiltered picture.
            ASSERT_EQ(
                VDEC2_DecodeFrame(alone.get(), frame.data(), frame.size(), direct.data(), kVdec2SkipFilter),
                frame.size());
            EXPECT_EQ(viaDispatcher, direct) << "frame " << t;
        }
    }
}

// The packet is built from the shortened vector, so the contradiction lies inside the frame,
// between its own header and the bytes that follow. The dispatcher must report -1 and not decode
// what is there.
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
