// Type-2 and MJPEG streams play on a port: whole packets through
// PLAY_PutDecStreamData, the decode loop, the dispatcher and the engine, the
// display loop on a stepping clock, onto the memory desktop; the window
// shows exactly what the decoder alone makes of the last frame shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "PlayerTestSupport.h"
#include "PlayingPort.h"
#include "SteppingClock.h"
#include "player/Library.h"
#include "player/Player.h"
#include "player/Vidplay.h"
#include "player/codec2/Vdec2.h"
#include "player/mjpeg/JpegDecoder.h"
#include "player/mjpeg/JpegPlanes420.h"
#include "player/video/ColourConversion.h"
#include "tests/player/mjpeg/JpegTestSupport.h"
#include "tests/player/video/H264Streams.h"
#include "tools/t2enc/T2Enc.h"

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int kPort = 5;
constexpr int kFrames = 8;
constexpr int kShown = 6;  // the last two wait for their successors
constexpr size_t kPictureBytes = static_cast<size_t>(kWidth) * kHeight * 4;

// Feeds whole packets on a fresh port with resolution code `code`, steps the
// clock until the loops have shown kShown pictures, and answers the window.
std::vector<uint8_t> playOnPort(const std::vector<std::vector<uint8_t>>& packets, int code)
{
    playertest::PlayingPort port(kPort, kWidth, kHeight);
    playertest::SteppingClock& clock = port.clock;
    const std::shared_ptr<vidplay::Player>& player = port.player;
    std::vector<uint8_t> pixels;
    if (player != nullptr) {
        for (const auto& p : packets)
            EXPECT_EQ(PLAY_PutDecStreamData(kPort, p.data(), static_cast<int>(p.size()), code), 0);
        uint64_t shown = 0;
        for (int step = 0; step < 200 && shown < kShown; ++step) {
            EXPECT_TRUE(clock.settle(*player)) << "loops busy at " << clock.nowMs();
            shown = player->ShownPictures();
            const uint64_t next = player->NextDeadline();
            if (shown >= kShown || next == vidplay::kNoDeadline)
                break;
            clock.advanceTo(next);
        }
        EXPECT_EQ(shown, static_cast<uint64_t>(kShown));
        int width = 0, height = 0, length = 0, size = 0;
        PLAY_GetStreamFileInfo(kPort, &length, &size, &width, &height);
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
        pixels = playertest::windowPixels(kWidth, kHeight);
    }
    return pixels;
}

// Counts the bytes where two RGB32 pictures differ, ignoring the unused
// fourth byte of each pixel.
size_t differingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t count = 0;
    for (size_t i = 0; i < kPictureBytes; ++i)
        count += (i % 4 != 3 && a[i] != b[i]) ? 1 : 0;
    return count;
}

TEST(OtherCodecsPlayback, Type2StreamShowsTheDecodersPictures)
{
    t2enc::Encoder encoder(kWidth, kHeight);
    Vdec2* alone = VDEC2_Create(kWidth, kHeight, nullptr);
    ASSERT_NE(alone, nullptr);
    VDEC2_SetOutput(alone, kWidth * 4, vidplay::video::kOutRgb32);
    std::vector<std::vector<uint8_t>> packets, pictures;
    for (int t = 0; t < kFrames; ++t) {
        t2enc::Options o;
        o.q = 5;
        o.predicted = t > 0;
        const std::vector<uint8_t> frame = encoder.encode(t2enc::testPicture(kWidth, kHeight, t), o);
        packets.push_back(
            h264test::packet(t == 0 ? 0x0E : 0x0B, frame, nullptr, static_cast<uint32_t>(40 * t)));
        // The dispatcher opens the decoder with its post filter off.
        std::vector<uint8_t> picture(kPictureBytes);
        ASSERT_EQ(VDEC2_DecodeFrame(alone, frame.data(), frame.size(), picture.data(), kVdec2SkipFilter),
                  frame.size());
        pictures.push_back(std::move(picture));
    }
    VDEC2_Destroy(alone);
    const std::vector<uint8_t> pixels = playOnPort(packets, 2);  // 2: CIF
    ASSERT_EQ(pixels.size(), kPictureBytes);
    EXPECT_EQ(differingBytes(pixels, pictures[kShown - 1]), 0u);
    // Not an earlier picture left on the screen.
    EXPECT_GT(differingBytes(pixels, pictures[kShown - 2]), 1000u);
}

TEST(OtherCodecsPlayback, MjpegStreamShowsTheDecodersPictures)
{
    for (uint16_t codecType : {3, 4}) {
        SCOPED_TRACE(codecType);
        vidplay::mjpeg::JpegDecCreateRecord record;
        record.maxWidth = kWidth;
        record.maxHeight = kHeight;
        vidplay::mjpeg::JpegDecHandle alone = vidplay::mjpeg::JpegDecCreate(&record);
        ASSERT_NE(alone, nullptr);
        vidplay::mjpeg::Planes420 planes(kWidth, kHeight);
        std::vector<std::vector<uint8_t>> packets, pictures;
        for (int t = 0; t < kFrames; ++t) {
            jpegtest::FrameSpec s;
            s.width = kWidth;
            s.height = kHeight;
            s.lumaV = t % 2 == 0 ? 2 : 1;  // 4:2:0 and 4:2:2 in turn
            s.pattern = t;
            const std::vector<uint8_t> jpeg = jpegtest::encodeFrame(s);
            h264test::MediaHeader header{1, codecType, kWidth, kHeight, 0, 32, static_cast<uint32_t>(40 * t)};
            packets.push_back(h264test::packet(0x0E, jpeg, &header, static_cast<uint32_t>(40 * t)));
            vidplay::mjpeg::JpegFrameOutput frame;
            ASSERT_EQ(vidplay::mjpeg::JpegDecFrame(alone, jpeg.data(), jpeg.size(), 0, 0, &frame), 0);
            ASSERT_TRUE(planes.assign(frame));
            vidplay::video::DecodedPicture decoded{planes.y,           planes.u,      planes.v,
                                                   planes.width,       planes.height, planes.lumaStride,
                                                   planes.chromaStride};
            std::vector<uint8_t> picture(kPictureBytes);
            vidplay::video::ConvertPicture(decoded, picture.data(), kWidth * 4, vidplay::video::kOutRgb32);
            pictures.push_back(std::move(picture));
        }
        vidplay::mjpeg::JpegDecRelease(alone);
        const std::vector<uint8_t> pixels = playOnPort(packets, 0);
        ASSERT_EQ(pixels.size(), kPictureBytes);
        EXPECT_EQ(differingBytes(pixels, pictures[kShown - 1]), 0u);
        EXPECT_GT(differingBytes(pixels, pictures[kShown - 2]), 1000u);
    }
}

// A grey MJPEG picture of odd width on the default YUY2 surface
// (PLAY_InitPlayer): the last column is grey like the rest. Before, the
// last pixel's V byte was never written and the display showed a colour
// made of whatever the buffer held there (a 353-wide grey picture: green).
TEST(OtherCodecsPlayback, OddWidthMjpegKeepsTheLastColumnsColourOnYuy2)
{
    for (const int width : {352, 353, 33}) {
        SCOPED_TRACE(width);
        constexpr int kOddHeight = 61;
        jpegtest::FrameSpec s;
        s.width = width;
        s.height = kOddHeight;
        s.grey = true;
        std::vector<std::vector<uint8_t>> packets;
        for (int t = 0; t < kFrames; ++t) {
            s.pattern = t;
            h264test::MediaHeader header{1, 3,  static_cast<uint16_t>(width), kOddHeight,
                                         0, 32, static_cast<uint32_t>(40 * t)};
            packets.push_back(
                h264test::packet(0x0E, jpegtest::encodeFrame(s), &header, static_cast<uint32_t>(40 * t)));
        }
        // The default surface: YUY2, which the memory desktop grants.
        playertest::useMemoryDesktop(32, false);
        playertest::SteppingClock clock{1000};
        playertest::ScopedPlayClock installed{&clock};
        ddraw::HWND window = ddraw::MemoryCreateWindow(ddraw::RECT{0, 0, width, kOddHeight});
        ASSERT_EQ(PLAY_InitLib(0), 0);
        std::shared_ptr<vidplay::Player> player;
        // Released also when a check ends the case early.
        struct Release {
            std::shared_ptr<vidplay::Player>& player;
            ddraw::HWND window;
            ~Release()
            {
                player.reset();
                PLAY_ReleasePlayer(kPort);
                PLAY_ReleaseLib();
                ddraw::MemoryDestroyWindow(window);
            }
        } release{player, window};
        ASSERT_EQ(PLAY_InitPlayer(kPort, window), 0);
        ASSERT_EQ(PLAY_OpenStream(kPort), 0);
        player = vidplay::library().slots[kPort];
        ASSERT_NE(player, nullptr);
        for (const auto& p : packets)
            ASSERT_EQ(PLAY_PutDecStreamData(kPort, p.data(), static_cast<int>(p.size()), 0), 0);
        uint64_t shown = 0;
        for (int step = 0; step < 200 && shown < kShown; ++step) {
            ASSERT_TRUE(clock.settle(*player)) << "loops busy at " << clock.nowMs();
            shown = player->ShownPictures();
            const uint64_t next = player->NextDeadline();
            if (shown >= kShown || next == vidplay::kNoDeadline)
                break;
            clock.advanceTo(next);
        }
        ASSERT_EQ(shown, static_cast<uint64_t>(kShown));
        {
            std::lock_guard<std::recursive_mutex> lock(player->RenderLock());
            vidplay::Renderer* renderer = player->RendererUnderLock();
            ASSERT_NE(renderer, nullptr);
            EXPECT_EQ(renderer->SurfaceKind(), vidplay::Renderer::kYuy2);
        }
        const std::vector<uint8_t> pixels = playertest::windowPixels(width, kOddHeight);
        int coloured = 0;
        testing::Message first;
        for (int y = 0; y < kOddHeight; ++y) {
            const uint8_t* px = pixels.data() + (static_cast<size_t>(y) * width + width - 1) * 4;
            if (std::abs(px[0] - px[1]) > 2 || std::abs(px[1] - px[2]) > 2) {
                if (coloured++ == 0)
                    first << "first at row " << y << ": R" << int{px[2]} << " G" << int{px[1]} << " B"
                          << int{px[0]};
            }
        }
        EXPECT_EQ(coloured, 0) << first;
        // The picture reached the window: not all of the last column is black.
        int lit = 0;
        for (int y = 0; y < kOddHeight; ++y)
            lit += pixels[(static_cast<size_t>(y) * width + width - 1) * 4 + 1] > 40 ? 1 : 0;
        EXPECT_GT(lit, 0);
    }
}

}  // namespace
