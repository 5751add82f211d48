// An overlay set up before a recording is opened (pen, rectangle, text on a
// box) is painted on the recording's first picture, read back from the
// memory desktop.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/FilePlayback.h"
#include "player/Library.h"
#include "player/Player.h"
#include "player/Vidplay.h"
#include "tests/player/PlayerTestSupport.h"
#include "tests/player/record/FilePlaybackSupport.h"
#include "tests/player/video/H264Streams.h"
#include "tests/support/TemporaryFolder.h"

namespace {

// Not the 352 x 288 that PLAY_InitPlayer's renderer is made for: the first
// picture makes a new renderer.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint8_t kVideoCode = 21;  // 320 x 240
constexpr int kFrames = 4;
constexpr int kPort = 12;
// Colours as 0x00BBGGRR, each one a 32-bit desktop holds exactly.
constexpr uint32_t kPenColour = 0x0000FF00;   // green
constexpr uint32_t kTextColour = 0x00FFFFFF;  // white
constexpr uint32_t kBoxColour = 0x00FF0000;   // blue
// The rectangle and the text's corner, in picture pixels.
constexpr int kLeft = 40, kTop = 30, kRight = 200, kBottom = 150;
constexpr int kPenWidth = 3;
constexpr int kTextX = 220, kTextY = 180;

// The recordings the cases play, removed at the program's end.
testsupport::ProgramFolder recordings{"vidplay_overlay_"};

std::string tempFolder()
{
    return recordings.path();
}

std::vector<uint8_t> recording()
{
    const auto units = h264test::encode(kWidth, kHeight, kFrames, 10);
    std::vector<mkrec::Frame> frames;
    for (size_t i = 0; i < units.size(); ++i) {
        mkrec::Frame f;
        f.type = units[i].key ? 0x0E : 0x0B;
        f.number = static_cast<uint32_t>(i);
        f.payload = units[i].bytes;
        frames.push_back(f);
    }
    return units.size() == static_cast<size_t>(kFrames)
               ? fileplaytest::recording(fileplaytest::Kind::Indexed, frames, kVideoCode)
               : std::vector<uint8_t>();
}

PLAY_DRAW_TEXT boxedText(const char* text)
{
    PLAY_DRAW_TEXT t;
    std::memset(&t, 0, sizeof t);
    t.x = kTextX;
    t.y = kTextY;
    t.text = text;
    t.font.height = 12;
    t.font.weight = 400;
    std::strcpy(t.font.faceName, "DejaVu Sans");
    t.textColour = kTextColour;
    t.backColour = kBoxColour;
    return t;
}

// The window pixel (x, y) of a 32-bit desktop read back as 0x00BBGGRR.
uint32_t pixelAt(const std::vector<uint8_t>& pixels, int x, int y)
{
    const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * kWidth + x) * 4;  // B, G, R, 0
    return static_cast<uint32_t>(p[2]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[0]) << 16;
}

// How many pixels of the box right of and below the text's corner carry the
// text's box colour.
int boxPixels(const std::vector<uint8_t>& pixels)
{
    int count = 0;
    for (int y = kTextY; y < kTextY + 10; ++y)
        for (int x = kTextX; x < kTextX + 40; ++x)
            count += pixelAt(pixels, x, y) == kBoxColour;
    return count;
}

// Moves the clock from deadline to deadline of the player's loops and its
// file worker until the port has shown `count` pictures (bounded).
bool playUntilShown(playertest::SteppingClock& clock, vidplay::Player& player, uint64_t count)
{
    vidplay::FilePlayback& files = player.Files();
    for (int step = 0; step < 2000; ++step) {
        if (!fileplaytest::settleTogether(clock, player, files))
            return false;
        if (player.ShownPictures() >= count)
            return true;
        const uint64_t next = std::min(player.NextDeadline(), files.NextDeadline());
        clock.advanceTo(next == vidplay::kNoDeadline ? clock.nowMs() + 40 : next);
    }
    return false;
}

TEST(OverlayBeforePlay, RectangleAndTextDrawnBeforeTheOpenShowOnTheFirstPicture)
{
    const std::vector<uint8_t> bytes = recording();
    ASSERT_FALSE(bytes.empty()) << "libx264 through libavcodec is needed";
    const std::string path = tempFolder() + "/overlay.mp6";
    ASSERT_TRUE(mkrec::writeFile(path, bytes));
    playertest::useMemoryDesktop(32, true);
    playertest::SteppingClock clock{1000};
    playertest::ScopedPlayClock installed{&clock};
    ddraw::HWND window = ddraw::MemoryCreateWindow(ddraw::RECT{0, 0, kWidth, kHeight});
    ASSERT_EQ(PLAY_InitLib(0), 0);
    ASSERT_EQ(PLAY_InitPlayer2(kPort, window, 1), 0);
    std::shared_ptr<vidplay::Player> player = vidplay::library().slots[kPort];
    ASSERT_NE(player, nullptr);

    // The natural order: the overlay first, then open and play.
    ASSERT_EQ(PLAY_SetDrawPen(kPort, 0, kPenWidth, kPenColour), 0);
    ASSERT_EQ(PLAY_DrawRect(kPort, kLeft, kTop, kRight, kBottom), 0);
    ASSERT_EQ(PLAY_DrawText(kPort, boxedText("MMMM")), 0);
    const char* paths[] = {path.c_str()};
    ASSERT_EQ(PLAY_OpenStreamFileM(kPort, paths, 1, nullptr), 0);
    ASSERT_EQ(PLAY_StartPlay(kPort), 0);
    ASSERT_TRUE(playUntilShown(clock, *player, 1));
    EXPECT_EQ(player->ShownPictures(), 1u) << "the first picture is the one looked at";

    const std::vector<uint8_t> first = playertest::windowPixels(kWidth, kHeight);
    const int midX = (kLeft + kRight) / 2, midY = (kTop + kBottom) / 2;
    struct Stroke {
        const char* name;
        int x, y;
    };
    for (const Stroke& s : {Stroke{"top", midX, kTop}, Stroke{"bottom", midX, kBottom},
                            Stroke{"left", kLeft, midY}, Stroke{"right", kRight, midY}})
        EXPECT_EQ(pixelAt(first, s.x, s.y), kPenColour) << s.name << " side";
    EXPECT_GT(boxPixels(first), 100) << "no text box on the first picture";

    player.reset();
    EXPECT_EQ(PLAY_ReleasePlayer(kPort), 0);
    EXPECT_EQ(PLAY_ReleaseLib(), 0);
    ddraw::MemoryDestroyWindow(window);
}

}  // namespace
