// A fed H.264 stream plays end to end on a port: stream bytes in chunks of
// 1 byte, 1400 bytes and whole packets through PLAY_PutDecStreamData, the
// decode loop, the dispatcher and an engine, the display loop on a stepping
// clock, onto the memory desktop; the window shows libavcodec's own decoding
// of the last frame shown, and PLAY_GetStreamFileInfo the decoded size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "PlayerTestSupport.h"
#include "PlayingPort.h"
#include "SteppingClock.h"
#include "player/Library.h"
#include "player/Player.h"
#include "player/Vidplay.h"
#include "tests/player/video/H264Streams.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;  // resolution code 21: a new renderer after the first 352 x 288
constexpr int kPort = 3;

const std::vector<h264test::AccessUnit>& stream()
{
    static const auto units = h264test::encode(kWidth, kHeight, 8, 8);
    return units;
}

// Feeds `units` to kPort as whole packets, each with a media header of
// `kind` that gives the picture size.
void feedWithHeader(const std::vector<h264test::AccessUnit>& units, uint16_t kind, int width, int height)
{
    h264test::MediaHeader header{kind, 1, static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0};
    for (size_t i = 0; i < units.size(); ++i) {
        header.timeStamp = static_cast<uint32_t>(40 * i);
        auto p = h264test::packet(units[i].key ? 0x0E : 0x0B, units[i].bytes, &header,
                                  static_cast<uint32_t>(40 * i));
        ASSERT_EQ(PLAY_PutDecStreamData(kPort, p.data(), static_cast<int>(p.size()), 1), 0);
    }
}

// Steps the port's clock from deadline to deadline (at most 200 steps)
// until `wanted` pictures were shown; answers how many were.
uint64_t showPictures(playertest::PlayingPort& port, uint64_t wanted)
{
    uint64_t shown = 0;
    for (int step = 0; step < 200 && shown < wanted; ++step) {
        if (!port.clock.settle(*port.player)) {
            ADD_FAILURE() << "loops busy at " << port.clock.nowMs();
            break;
        }
        shown = port.player->ShownPictures();
        const uint64_t next = port.player->NextDeadline();
        if (shown >= wanted || next == vidplay::kNoDeadline)
            break;
        port.clock.advanceTo(next);
    }
    return shown;
}

TEST(H264Playback, FedStreamPlaysOnAPortInEveryChunking)
{
    const auto& units = stream();
    ASSERT_EQ(units.size(), 8u) << "libx264 through libavcodec is needed";
    const auto reference = h264test::referenceRgb32(units);
    struct Case {
        const char* name;
        size_t chunk;  // 0: whole packets
        int headerKind;
    };
    const Case cases[] = {
        {"1-byte chunks, no header (vk_h264dec)", 1, 0},
        {"1400-byte chunks, media header (vk_h264dec_w)", 1400, 1},
        {"whole packets, header kind 17 (the kit)", 0, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playertest::PlayingPort port(kPort, kWidth, kHeight);
        ASSERT_TRUE(port.ok());
        int width = 0, height = 0, length = 0, size = 0;
        PLAY_GetStreamFileInfo(kPort, &length, &size, &width, &height);
        EXPECT_EQ(width, -1);

        std::vector<uint8_t> bytes;
        h264test::MediaHeader header{static_cast<uint16_t>(c.headerKind), 1, kWidth, kHeight, 0};
        for (size_t i = 0; i < units.size(); ++i) {
            header.timeStamp = static_cast<uint32_t>(40 * i);
            auto p = h264test::packet(units[i].key ? 0x0E : 0x0B, units[i].bytes,
                                      c.headerKind ? &header : nullptr, static_cast<uint32_t>(40 * i));
            if (c.chunk == 0)
                ASSERT_EQ(PLAY_PutDecStreamData(kPort, p.data(), static_cast<int>(p.size()), 21), 0);
            else
                bytes.insert(bytes.end(), p.begin(), p.end());
        }
        for (size_t at = 0; at < bytes.size(); at += c.chunk) {
            const size_t n = std::min(c.chunk, bytes.size() - at);
            ASSERT_EQ(PLAY_PutDecStreamData(kPort, bytes.data() + at, static_cast<int>(n), 21), 0);
        }

        // Six pictures shown: frames 0 to 5, the last one waiting for its
        // successor.
        EXPECT_EQ(showPictures(port, 6), 6u);
        PLAY_GetStreamFileInfo(kPort, &length, &size, &width, &height);
        EXPECT_EQ(width, kWidth);
        EXPECT_EQ(height, kHeight);
        auto pixels = playertest::windowPixels(kWidth, kHeight);
        const size_t area = static_cast<size_t>(kWidth) * kHeight;
        const double last = h264test::psnrRgb32(pixels.data(), reference[5].data(), area);
        EXPECT_GE(last, 40.0);
        // Not an earlier picture left on the screen.
        EXPECT_LT(h264test::psnrRgb32(pixels.data(), reference[4].data(), area), last - 10);
    }
}

// A width x height stream of eight frames fed to each engine that takes the
// picture size from a media header, six of its pictures shown; `check`
// then looks at the port with libavcodec's own pictures of the stream.
template <class Check>
void playInBothEngines(int width, int height, Check check)
{
    const auto units = h264test::encode(width, height, 8, 8);
    ASSERT_EQ(units.size(), 8u) << "libx264 through libavcodec is needed";
    const auto reference = h264test::referenceRgb32(units);
    ASSERT_EQ(reference.size(), 8u);
    for (const uint16_t kind : {1, 17}) {
        SCOPED_TRACE(kind == 1 ? "media header: vk_h264dec_w" : "header kind 17: the kit");
        playertest::PlayingPort port(kPort, width, height);
        ASSERT_TRUE(port.ok());
        feedWithHeader(units, kind, width, height);
        ASSERT_EQ(showPictures(port, 6), 6u);
        check(reference);
    }
}

// Streams whose height lies 9 to 15 lines over a multiple of 16, as camera
// sub-streams of 960 x 540 do, fed with a media header that gives the true
// size: every row of the window shows libavcodec's own picture, the bottom
// ones included, in both engines that decode whole macroblocks. (The rows
// at the bottom stayed black once: 4 of 540, 6 of 270.) 640 x 360 sits 8
// lines over and stands for the heights that were right.
TEST(H264Playback, EveryRowShownAtHeightsOffTheMacroblockGrid)
{
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{960, 540}, Size{480, 270}, Size{640, 360}}) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
        playInBothEngines(size.w, size.h, [&](const std::vector<std::vector<uint8_t>>& reference) {
            int width = 0, height = 0, length = 0, bytes = 0;
            PLAY_GetStreamFileInfo(kPort, &length, &bytes, &width, &height);
            EXPECT_EQ(width, size.w);
            EXPECT_EQ(height, size.h);
            const auto pixels = playertest::windowPixels(size.w, size.h);
            const size_t row = static_cast<size_t>(size.w) * 4;
            int badRows = 0, firstBad = -1;
            for (int y = 0; y < size.h; ++y) {
                const double psnr = h264test::psnrRgb32(
                    pixels.data() + y * row, reference[5].data() + y * row, static_cast<size_t>(size.w));
                if (psnr < 40) {
                    badRows += 1;
                    firstBad = firstBad < 0 ? y : firstBad;
                }
            }
            EXPECT_EQ(badRows, 0) << "first at row " << firstBad;
        });
    }
}

// Pictures a few pixels wide or high, under one macroblock (the engines'
// size words are 0 there), and under the kit's 16-pixel width word: each is
// shown and captured as libavcodec decodes it, through both engines that
// take the size from a media header. (No engine was made for them: the
// size was reported, but nothing was shown or captured.)
TEST(H264Playback, PicturesUnderAMacroblockAreShownAndCaptured)
{
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{4, 4}, Size{6, 16}, Size{16, 6}, Size{2, 2}, Size{10, 10}}) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
        const size_t area = static_cast<size_t>(size.w) * size.h;
        playInBothEngines(size.w, size.h, [&](const std::vector<std::vector<uint8_t>>& reference) {
            const auto shown = playertest::windowPixels(size.w, size.h);
            EXPECT_GE(h264test::psnrRgb32(shown.data(), reference[5].data(), area), 40.0);
            unsigned char* bmp = nullptr;
            int bytes = 0;
            EXPECT_EQ(PLAY_CaptureOnePicture(kPort, &bmp, &bytes), 0);
            const size_t row = (static_cast<size_t>(size.w) * 3 + 3) / 4 * 4;
            ASSERT_EQ(static_cast<size_t>(bytes), 54 + size.h * row);
            std::vector<uint8_t> captured(area * 4);
            for (int y = 0; y < size.h; ++y)
                for (int x = 0; x < size.w; ++x)
                    std::memcpy(&captured[(static_cast<size_t>(y) * size.w + x) * 4],
                                bmp + 54 + static_cast<size_t>(size.h - 1 - y) * row + x * 3, 3);
            // The newest decoded picture: the one shown last or one decoded
            // after it, as libavcodec decodes it.
            size_t newest = 0;
            double best = 0;
            for (size_t k = 0; k < reference.size(); ++k) {
                const double psnr = h264test::psnrRgb32(captured.data(), reference[k].data(), area);
                if (psnr > best) {
                    best = psnr;
                    newest = k;
                }
            }
            EXPECT_GE(best, 40.0);
            EXPECT_GE(newest, 5u);
        });
    }
}

// A program that ends while its ports play, without releasing them: its
// statics go while the player threads still decode and show. The threads
// must be stopped first; before, a decode or display thread met freed codec
// banks and tables (a use after free, or "pure virtual method called").
TEST(H264Playback, ProgramEndingWhilePortsPlayExitsCleanly)
{
    const auto& units = stream();
    ASSERT_EQ(units.size(), 8u);
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    auto playThenExit = [&units] {
        playertest::useMemoryDesktop(32, true);
        ddraw::HWND window = ddraw::MemoryCreateWindow(ddraw::RECT{0, 0, kWidth, kHeight});
        PLAY_InitLib(0);
        for (int port = 0; port < 4; ++port) {
            PLAY_InitPlayer(port, window);
            PLAY_OpenStream(port);
        }
        for (int round = 0; round < 4; ++round) {
            for (size_t i = 0; i < units.size(); ++i) {
                auto p = h264test::packet(units[i].key ? 0x0E : 0x0B, units[i].bytes, nullptr,
                                          static_cast<uint32_t>(40 * (8 * round + i)));
                for (int port = 0; port < 4; ++port)
                    PLAY_PutDecStreamData(port, p.data(), static_cast<int>(p.size()), 21);
            }
        }
        std::exit(0);
    };
    for (int run = 0; run < 3; ++run)
        EXPECT_EXIT(playThenExit(), ::testing::ExitedWithCode(0), "") << "run " << run;
}

}  // namespace
