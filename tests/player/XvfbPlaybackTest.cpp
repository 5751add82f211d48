// A fed H.264 stream with G.711 audio plays on a port into a real window on a
// virtual X server: a rectangle is drawn over the video, the window is made
// twice as large while it plays, and a screenshot taken with ImageMagick's
// `import` (kept as an artifact) shows the decoder's picture stretched over
// the whole window with the rectangle scaled with it. The player's loops run
// on a stepping clock; the sound goes to SDL's dummy driver.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SteppingClock.h"
#include "platform/directdraw/DirectDraw.h"
#include "player/Library.h"
#include "player/Player.h"
#include "player/Vidplay.h"
#include "tests/player/video/H264Streams.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EnvironmentSkip.h"
#include "tests/support/VirtualScreen.h"
// After the test framework: Xlib's macros clash with its names.
#include "tests/support/XScreen.h"

namespace {

constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int kPort = 0;
constexpr int kFrames = 16;
// The rectangle, in picture pixels, and its pen (0x00BBGGRR: green).
constexpr int kLeft = 40, kTop = 40, kRight = 200, kBottom = 160;
constexpr int kPenWidth = 3;
constexpr uint32_t kPenColour = 0x0000FF00;

using testsupport::importWindow;
using testsupport::makeWindow;
using testsupport::onPath;
using testsupport::Rgb;
using testsupport::VirtualScreen;

// Whether picture pixel (x, y) lies near a stroke of the rectangle, where the
// picture under it is not expected to show.
bool nearStroke(int x, int y)
{
    const int margin = kPenWidth + 2;
    const bool inOuter =
        x >= kLeft - margin && x <= kRight + margin && y >= kTop - margin && y <= kBottom + margin;
    const bool inInner =
        x > kLeft + margin && x < kRight - margin && y > kTop + margin && y < kBottom - margin;
    return inOuter && !inInner;
}

// PSNR of a window shot stretched by `scale` against an RGB32 picture, each
// picture pixel against the mean of its scale x scale block, strokes aside.
double psnrAgainst(const Rgb& shot, int scale, const std::vector<uint8_t>& picture)
{
    double squared = 0;
    size_t count = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (nearStroke(x, y))
                continue;
            const uint8_t* want = &picture[(static_cast<size_t>(y) * kWidth + x) * 4];  // B, G, R, 0
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx)
                        sum += shot.at(x * scale + dx, y * scale + dy)[c];
                const double d = static_cast<double>(sum) / (scale * scale) - want[2 - c];
                squared += d * d;
                ++count;
            }
        }
    const double mse = squared / static_cast<double>(count ? count : 1);
    return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Whether the middle of the rectangle's top stroke, shot at `scale`, is the
// pen's green.
bool strokeIsGreen(const Rgb& shot, int scale)
{
    const uint8_t* p = shot.at(((kLeft + kRight) / 2) * scale + scale / 2, kTop * scale + scale / 2);
    return p[0] < 60 && p[1] > 200 && p[2] < 60;
}

// One G.711 A-law audio packet of 40 ms at 8 kHz (a 12-byte head and the
// 32-byte media header naming type 3).
std::vector<uint8_t> alawPacket(int index)
{
    std::vector<uint8_t> codes(320);
    for (size_t k = 0; k < codes.size(); ++k)
        codes[k] = static_cast<uint8_t>(0x80 + (index * 5 + static_cast<int>(k)) % 100);
    std::vector<uint8_t> p(44, 0);
    p[2] = 1;
    p[3] = 0x0D;
    h264test::putLe32(p, 4, static_cast<uint32_t>(32 + codes.size()));
    h264test::putLe32(p, 8, static_cast<uint32_t>(40 * index));
    h264test::putLe32(p, 12, 0x06070809);
    h264test::putLe16(p, 16, 16);
    h264test::putLe16(p, 18, 32);
    h264test::putLe16(p, 20, 3);
    h264test::putLe16(p, 22, 1);
    h264test::putLe16(p, 24, 16);
    h264test::putLe32(p, 28, 8000);
    h264test::putLe32(p, 32, 64000);
    h264test::putLe32(p, 40, 0x0A0B0C0D);
    p.insert(p.end(), codes.begin(), codes.end());
    return p;
}

// Steps the play clock from deadline to deadline until the port has shown
// `count` pictures (bounded); answers the count shown.
uint64_t playUntilShown(playertest::SteppingClock& clock, vidplay::Player& player, uint64_t count)
{
    uint64_t shown = player.ShownPictures();
    for (int step = 0; step < 400 && shown < count; ++step) {
        if (!clock.settle(player))
            break;
        shown = player.ShownPictures();
        if (shown >= count)
            break;
        // No deadline yet: a slow (sanitized, loaded) decode loop may not
        // have taken the next packet; settle again, bounded by the steps.
        const uint64_t next = player.NextDeadline();
        if (next != vidplay::kNoDeadline)
            clock.advanceTo(next);
        else
            std::this_thread::yield();
    }
    return shown;
}

// The child's whole run on the X server; answers the exit code.
int playOnScreen(const std::string& display)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    char pattern[] = "/tmp/vidplay_xvfb_play_XXXXXX";
    const std::string folder = mkdtemp(pattern);
    setenv("VIDPLAY_CONFIG_DIR", folder.c_str(), 1);
    Display* dpy = testsupport::openScreen(display);
    if (dpy == nullptr)
        return 2;
    const auto units = h264test::encode(kWidth, kHeight, kFrames, 8);
    if (units.size() != static_cast<size_t>(kFrames)) {
        std::fprintf(stderr, "libx264 through libavcodec is needed\n");
        return 2;
    }
    const auto reference = h264test::referenceRgb32(units);
    Window window = makeWindow(dpy, 20, 10, kWidth, kHeight);
    // Drawing is painted on RGB pictures: no YUY2 surface.
    ddraw::LayerSettings settings;
    settings.declineYuy2 = true;
    ddraw::SetLayerSettings(settings);

    playertest::SteppingClock clock{1000};
    playertest::ScopedPlayClock installed{&clock};
    CHILD_CHECK(PLAY_InitLib(static_cast<PLAY_HWND>(window)) == 0, "InitLib");
    CHILD_CHECK(PLAY_InitPlayer(kPort, static_cast<PLAY_HWND>(window)) == 0, "InitPlayer");
    CHILD_CHECK(PLAY_OpenStream(kPort) == 0, "OpenStream");
    CHILD_CHECK(PLAY_SetAudio(kPort, 1) == 0, "SetAudio");
    std::shared_ptr<vidplay::Player> player = vidplay::library().slots[kPort];
    if (player == nullptr)
        return 3;
    h264test::MediaHeader header{1, 1, kWidth, kHeight, 0};
    for (int i = 0; i < kFrames; ++i) {
        header.timeStamp = static_cast<uint32_t>(40 * i);
        const auto video = h264test::packet(units[static_cast<size_t>(i)].key ? 0x0E : 0x0B,
                                            units[static_cast<size_t>(i)].bytes, &header, header.timeStamp);
        const auto audio = alawPacket(i);
        CHILD_CHECK(PLAY_PutDecStreamData(kPort, video.data(), static_cast<int>(video.size()), 0) == 0,
                    "video %d", i);
        CHILD_CHECK(PLAY_PutDecStreamData(kPort, audio.data(), static_cast<int>(audio.size()), 0) == 0,
                    "audio %d", i);
    }

    // The rectangle is added while the stream plays.
    CHILD_CHECK(playUntilShown(clock, *player, 1) == 1, "no first picture");
    CHILD_CHECK(PLAY_SetDrawPen(kPort, 0, kPenWidth, kPenColour) == 0, "SetDrawPen");
    CHILD_CHECK(PLAY_DrawRect(kPort, kLeft, kTop, kRight, kBottom) == 0, "DrawRect");

    mkdir(ARTIFACT_DIR, 0755);
    const uint64_t before = playUntilShown(clock, *player, 6);
    CHILD_CHECK(before == 6, "%llu pictures shown before the resize",
                static_cast<unsigned long long>(before));
    Rgb small = importWindow(display, window, std::string(ARTIFACT_DIR) + "/vidplay_xvfb_play_352.ppm");
    CHILD_CHECK(small.width == kWidth && small.height == kHeight, "screenshot of %d x %d", small.width,
                small.height);
    if (small.width == kWidth && small.height == kHeight) {
        const double psnr = psnrAgainst(small, 1, reference[5]);
        CHILD_CHECK(psnr >= 35, "picture 5 at %.1f dB", psnr);
        CHILD_CHECK(strokeIsGreen(small, 1), "no rectangle on the picture");
    }

    // Twice as large while it plays.
    XResizeWindow(dpy, window, 2 * kWidth, 2 * kHeight);
    XSync(dpy, False);
    const uint64_t after = playUntilShown(clock, *player, kFrames - 2);
    CHILD_CHECK(after == kFrames - 2, "%llu pictures shown in all", static_cast<unsigned long long>(after));
    Rgb large = importWindow(display, window, std::string(ARTIFACT_DIR) + "/vidplay_xvfb_play_704.ppm");
    CHILD_CHECK(large.width == 2 * kWidth && large.height == 2 * kHeight, "screenshot of %d x %d",
                large.width, large.height);
    if (large.width == 2 * kWidth && large.height == 2 * kHeight) {
        const double psnr = psnrAgainst(large, 2, reference[kFrames - 3]);
        CHILD_CHECK(psnr >= 30, "picture %d stretched at %.1f dB", kFrames - 3, psnr);
        CHILD_CHECK(strokeIsGreen(large, 2), "no rectangle on the stretched picture");
    }
    // The audio port's packets were taken by its loop.
    CHILD_CHECK(PLAY_GetAudioFrameSize(kPort) == 0, "%d audio packets left", PLAY_GetAudioFrameSize(kPort));

    player.reset();
    CHILD_CHECK(PLAY_ReleasePlayer(kPort) == 0, "ReleasePlayer");
    CHILD_CHECK(PLAY_ReleaseLib() == 0, "ReleaseLib");
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
    return testsupport::childVerdict();
}

TEST(XvfbPlayback, H264WithG711PlaysIntoAResizedWindowWithARectangle)
{
    if (!onPath("Xvfb") || !onPath("import"))
        SUITE_ENVIRONMENT_SKIP() << "Xvfb or ImageMagick's import is missing; no screen test here";
    VirtualScreen screen;
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    // Two minutes for the child: a race-checked build on a loaded machine
    // draws slowly.
    EXPECT_EQ(testsupport::runInChild([&] { return playOnScreen(screen.display()); }, 120000), 0);
}

}  // namespace
