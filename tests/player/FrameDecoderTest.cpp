// The players' frame decoder writes into the buffer it is given and no
// further: the capacity the player passes is the one the decoders check.
#include "player/FrameDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "PlayerTestSupport.h"
#include "tests/player/mjpeg/JpegTestSupport.h"
#include "tests/player/video/H264Streams.h"
#include "tools/t2enc/T2Enc.h"

namespace {

constexpr uint32_t kRgb32 = 0x0204;

// The packet carries no media header, so the decoder learns the picture size from the resolution
// code given with each case.
std::vector<uint8_t> type2Packet(int width, int height)
{
    t2enc::Encoder encoder(width, height);
    const std::vector<uint8_t> frame = encoder.encode(t2enc::testPicture(width, height, 0), t2enc::Options{});
    return h264test::packet(0x0E, frame);
}

// The size stands both in the JPEG frame and in the media header, so these cases need no
// resolution code and pass 0.
std::vector<uint8_t> jpegPacket(int width, int height)
{
    jpegtest::FrameSpec s;
    s.width = width;
    s.height = height;
    h264test::MediaHeader header{1, 3, static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
    return h264test::packet(0x0E, jpegtest::encodeFrame(s), &header);
}

TEST(FrameDecoder, APictureLargerThanTheBufferIsRefusedNotWritten)
{
    const std::vector<uint8_t> cif2 = type2Packet(352, 288);
    const std::vector<uint8_t> small2 = type2Packet(160, 120);
    const std::vector<uint8_t> cifJpeg = jpegPacket(352, 288);
    struct Case {
        const char* name;
        const std::vector<uint8_t>& packet;
        uint32_t code;  // resolution code for the type-2 packets
        uint32_t lineSize;
        size_t capacity;
        int result;
    };
    // A CIF picture takes 352 x 4 x 288 = 405504 bytes, and one byte less must already be refused.
    // The 160 x 120 picture is written in 128 lines, 120 rounded up to a multiple of 16, so it
    // needs 81920 bytes and 76800 are too few.
    const Case cases[] = {
        {"type 2 CIF, exact", cif2, 2, 352 * 4, 352 * 4 * 288, 0},
        {"type 2 CIF, one byte short", cif2, 2, 352 * 4, 352 * 4 * 288 - 1, -1},
        {"type 2 CIF, half the picture", cif2, 2, 352 * 4, 352 * 4 * 144, -1},
        {"type 2 160 x 120 written in 128 lines", small2, 7, 160 * 4, 160 * 4 * 128, 0},
        {"type 2 160 x 120, room for 120 lines only", small2, 7, 160 * 4, 160 * 4 * 120, -1},
        {"MJPEG CIF, exact", cifJpeg, 0, 352 * 4, 352 * 4 * 288, 0},
        {"MJPEG CIF, one line short", cifJpeg, 0, 352 * 4, 352 * 4 * 287, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playertest::useMemoryDesktop();
        // A fresh decoder for each case, so that a refusal cannot affect the next result.
        std::unique_ptr<vidplay::FrameDecoder> decoder = vidplay::makeFrameDecoder();
        decoder->SetOutputFormat(c.lineSize, kRgb32);
        // A guard area behind the capacity shows any write past it.
        std::vector<uint8_t> out(c.capacity + 64 * 1024, 0xA5);
        int outSize = 0;
        EXPECT_EQ(decoder->Decode(c.packet.data(), static_cast<uint32_t>(c.packet.size()), out.data(),
                                  c.capacity, &outSize, &c.code),
                  c.result);
        // Checked after refusals too: the guard bytes must be untouched whatever the decoder
        // answered.
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(c.capacity), out.end(),
                                [](uint8_t b) { return b == 0xA5; }));
        if (c.result == 0) {
            // Without this, a decoder that answered 0 and wrote nothing would pass.
            EXPECT_FALSE(std::all_of(out.begin(), out.begin() + static_cast<long>(c.capacity),
                                     [](uint8_t b) { return b == 0xA5; }));
        }
    }
}

}  // namespace
