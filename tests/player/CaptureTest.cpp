// PLAY_CaptureOnePicture after a fed H.264 stream played on the memory
// renderer: the BMP is written to a file, read back and compared with
// libavcodec's own decoding of the newest decoded frame, on every kind of
// surface; then the buffer rules and the answers without a picture.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PlayerTestSupport.h"
#include "PlayingPort.h"
#include "SteppingClock.h"
#include "player/Library.h"
#include "player/Player.h"
#include "player/Vidplay.h"
#include "tests/player/video/H264Streams.h"

namespace {

constexpr int kPort = 5;

const std::vector<h264test::AccessUnit>& stream(int width)
{
    static const auto cif = h264test::encode(320, 240, 8, 8);
    static const auto d1 = h264test::encode(704, 576, 3, 8);
    return width == 320 ? cif : d1;
}

// Feeds the stream as whole packets of a resolution code (21: 320 x 240)
// and steps the clock until `shown`
// pictures were shown; the frame after the last shown one is then the
// newest decoded (live fetching keeps the last packet until its successor).
void play(playertest::SteppingClock& clock, vidplay::Player& player,
          const std::vector<h264test::AccessUnit>& units, uint32_t firstStamp, uint64_t shown,
          int resolutionCode = 21)
{
    for (size_t i = 0; i < units.size(); ++i) {
        auto p = h264test::packet(units[i].key ? 0x0E : 0x0B, units[i].bytes, nullptr,
                                  firstStamp + static_cast<uint32_t>(40 * i));
        ASSERT_EQ(PLAY_PutDecStreamData(kPort, p.data(), static_cast<int>(p.size()), resolutionCode), 0);
    }
    for (int step = 0; step < 200; ++step) {
        ASSERT_TRUE(clock.settle(player)) << "loops busy at " << clock.nowMs();
        if (player.ShownPictures() >= shown)
            break;
        // No deadline yet: a loaded machine may not have let the decode
        // loop take the next packet; settle again (bounded by the steps).
        uint64_t next = player.NextDeadline();
        if (next != vidplay::kNoDeadline)
            clock.advanceTo(next);
        else
            std::this_thread::yield();
    }
    ASSERT_GE(player.ShownPictures(), shown);
}

// The capture written to a file and read back.
std::vector<uint8_t> throughFile(const unsigned char* bmp, int size)
{
    char path[] = "/tmp/vidplay_capture_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return {};
    close(fd);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bmp), size);
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path);
    return back;
}

// A 24-bit bottom-up BMP as RGB32 lines top first, after checking its header;
// empty when the header is not what the capture writes.
std::vector<uint8_t> readBmp(const std::vector<uint8_t>& b, int& width, int& height)
{
    auto le32 = [&b](size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
    };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || le32(2) != b.size() || le32(10) != 54 ||
        le32(14) != 40)
        return {};
    width = static_cast<int>(le32(18));
    height = static_cast<int>(le32(22));
    const size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    if (width <= 0 || height <= 0 || b[28] != 24 || 54 + row * height != b.size())
        return {};
    std::vector<uint8_t> rgb32(static_cast<size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                rgb32[(static_cast<size_t>(y) * width + x) * 4 + k] =
                    b[54 + (height - 1 - y) * row + x * 3 + k];
    return rgb32;
}

TEST(PictureCapture, CaptureOfAPlayedStreamIsTheNewestDecodedPictureOnEverySurface)
{
    const auto& units = stream(320);
    ASSERT_EQ(units.size(), 8u) << "libx264 through libavcodec is needed";
    const auto reference = h264test::referenceRgb32(units);
    struct Case {
        const char* name;
        int depth;
        bool declineYuy2;
        int mode;
        double psnr;  // at least, against the newest decoded frame
    };
    const Case cases[] = {
        {"32-bit", 32, true, 1, 100},  // the same bytes
        {"24-bit", 24, true, 1, 100}, {"RGB565", 16, true, 1, 35},
        {"RGB555", 15, true, 1, 33},  {"packed YUV", 32, false, 0, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playertest::useMemoryDesktop(c.depth, c.declineYuy2);
        playertest::SteppingClock clock{1000};
        playertest::ScopedPlayClock installed{&clock};
        ddraw::HWND window = ddraw::MemoryCreateWindow(ddraw::RECT{0, 0, 320, 240});
        ASSERT_EQ(PLAY_InitLib(0), 0);
        ASSERT_EQ(PLAY_InitPlayer2(kPort, window, c.mode), 0);
        std::shared_ptr<vidplay::Player> player = vidplay::library().slots[kPort];
        ASSERT_NE(player, nullptr);

        unsigned char* bmp = reinterpret_cast<unsigned char*>(1);
        int size = 99;
        EXPECT_EQ(PLAY_CaptureOnePicture(kPort, &bmp, &size), -1) << "before the first picture";
        EXPECT_EQ(bmp, nullptr);
        EXPECT_EQ(size, 0);

        ASSERT_EQ(PLAY_OpenStream(kPort), 0);
        play(clock, *player, units, 0, 6);
        ASSERT_EQ(PLAY_CaptureOnePicture(kPort, &bmp, &size), 0);
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(size, 320 * 240 * 3 + 54);
        int width = 0, height = 0;
        const auto pixels = readBmp(throughFile(bmp, size), width, height);
        ASSERT_EQ(width, 320);
        ASSERT_EQ(height, 240);
        const double newest = h264test::psnrRgb32(pixels.data(), reference[6].data(), 320 * 240);
        EXPECT_GE(newest, c.psnr);
        EXPECT_LT(h264test::psnrRgb32(pixels.data(), reference[5].data(), 320 * 240), newest - 5)
            << "not an older picture";

        player.reset();
        EXPECT_EQ(PLAY_ReleasePlayer(kPort), 0);
        EXPECT_EQ(PLAY_ReleaseLib(), 0);
        ddraw::MemoryDestroyWindow(window);
    }
}

TEST(PictureCapture, BufferIsKeptForTheSameSizeAndPicturesKeepTheirOwnGeometry)
{
    const auto& cif = stream(320);
    const auto& d1 = stream(704);
    ASSERT_EQ(cif.size(), 8u);
    ASSERT_EQ(d1.size(), 3u);
    playertest::PlayingPort port(kPort, 704, 576);
    ASSERT_TRUE(port.ok());
    playertest::SteppingClock& clock = port.clock;
    const std::shared_ptr<vidplay::Player>& player = port.player;
    play(clock, *player, cif, 0, 6);

    unsigned char* first = nullptr;
    unsigned char* second = nullptr;
    int size = 0;
    ASSERT_EQ(PLAY_CaptureOnePicture(kPort, &first, &size), 0);
    const std::vector<uint8_t> before(first, first + size);
    ASSERT_EQ(PLAY_CaptureOnePicture(kPort, &second, &size), 0);
    EXPECT_EQ(second, first) << "the same size reuses the buffer";

    // A renderer for another size before its first picture: the capture
    // still reads the last picture with the size it was decoded at.
    ASSERT_EQ(player->RecreateRenderer(704, 576), 0);
    ASSERT_EQ(PLAY_CaptureOnePicture(kPort, &second, &size), 0);
    EXPECT_EQ(std::vector<uint8_t>(second, second + size), before);

    // A 704 x 576 stream: a larger capture.
    const uint64_t shownBefore = player->ShownPictures();
    play(clock, *player, d1, 1000, shownBefore + 1, 16);  // code 16: 704 x 576
    ASSERT_EQ(PLAY_CaptureOnePicture(kPort, &second, &size), 0);
    EXPECT_EQ(size, 704 * 576 * 3 + 54);
    int width = 0, height = 0;
    EXPECT_FALSE(readBmp(std::vector<uint8_t>(second, second + size), width, height).empty());
    EXPECT_EQ(width, 704);
    EXPECT_EQ(height, 576);
}

TEST(PictureCapture, DrawingShowsOnPlayedPicturesButNotInTheCapture)
{
    const auto& units = stream(320);
    ASSERT_EQ(units.size(), 8u);
    const auto reference = h264test::referenceRgb32(units);
    playertest::PlayingPort port(kPort, 320, 240);
    ASSERT_TRUE(port.ok());
    playertest::SteppingClock& clock = port.clock;
    const std::shared_ptr<vidplay::Player>& player = port.player;
    // The first picture makes the 320 x 240 renderer; elements go on it.
    play(clock, *player, units, 0, 1);
    ASSERT_EQ(PLAY_SetDrawPen(kPort, 0, 1, 0x00FF00), 0);
    ASSERT_EQ(PLAY_DrawRect(kPort, 20, 30, 120, 90), 0);
    const uint64_t shown = player->ShownPictures();
    for (int step = 0; step < 200 && player->ShownPictures() < shown + 2; ++step) {
        ASSERT_TRUE(clock.settle(*player));
        if (player->NextDeadline() == vidplay::kNoDeadline)
            break;
        clock.advanceTo(player->NextDeadline());
    }
    ASSERT_GE(player->ShownPictures(), shown + 2) << "pictures shown on the display thread";
    ASSERT_TRUE(clock.settle(*player));
    const ddraw::DesktopImage desktop = ddraw::MemoryReadDesktop();
    int green = 0;
    for (int x = 20; x <= 120; ++x)
        green += desktop.pixels[30 * desktop.pitch + x * 4 + 1] == 0xFF &&
                 desktop.pixels[30 * desktop.pitch + x * 4] == 0;
    EXPECT_EQ(green, 101);

    // The capture is the decoded picture, without the elements.
    unsigned char* bmp = nullptr;
    int size = 0;
    ASSERT_EQ(PLAY_CaptureOnePicture(kPort, &bmp, &size), 0);
    int width = 0, height = 0;
    const auto pixels = readBmp(std::vector<uint8_t>(bmp, bmp + size), width, height);
    ASSERT_EQ(pixels.size(), 320u * 240 * 4);
    double best = 0;
    for (const auto& picture : reference)
        best = std::max(best, h264test::psnrRgb32(pixels.data(), picture.data(), 320 * 240));
    EXPECT_EQ(best, 100) << "a decoded frame as it is";
}

TEST(PictureCapture, AnswersWithoutAPictureARendererOrAPlayer)
{
    playertest::useMemoryDesktop();
    ASSERT_EQ(PLAY_InitLib(0), 0);
    unsigned char* bmp = nullptr;
    int size = 0;
    EXPECT_EQ(PLAY_CaptureOnePicture(kPort, &bmp, &size), -4) << "no player";
    EXPECT_EQ(PLAY_CaptureOnePicture(128, &bmp, &size), -1) << "no port";
    ASSERT_EQ(PLAY_InitPlayer(kPort, 0), -2);  // a player without a renderer
    EXPECT_EQ(PLAY_CaptureOnePicture(kPort, &bmp, &size), -1);
    EXPECT_EQ(PLAY_ReleasePlayer(kPort), 0);
    ddraw::HWND window = ddraw::MemoryCreateWindow(ddraw::RECT{0, 0, 352, 288});
    ASSERT_EQ(PLAY_InitPlayer(kPort, window), 0);
    EXPECT_EQ(PLAY_CaptureOnePicture(kPort, nullptr, &size), -1);
    EXPECT_EQ(PLAY_CaptureOnePicture(kPort, &bmp, nullptr), -1);
    EXPECT_EQ(PLAY_ReleasePlayer(kPort), 0);
    EXPECT_EQ(PLAY_ReleaseLib(), 0);
    ddraw::MemoryDestroyWindow(window);
}

}  // namespace
