// A fed H.264 stream with G.711 audio plays on a port into a real window on a
// virtual X server: a rectangle is drawn over the video, the window is made
// twice as large while it plays, and a screenshot taken with ImageMagick's
// `import` (kept as an artifact) shows the decoder's picture stretched over
// the whole window with the rectangle scaled with it. The player's loops run
// on a stepping clock; the sound goes to SDL's dummy driver.
//
// The test's own X server stopped with SIGSTOP while 4, 16 or 64 ports draw
// into its windows, through MIT-SHM and in PutImage requests: a host's call
// that needs what a draw holds while it waits for the server (the release
// of a port, the close of its stream, a fill of its window, the library's
// release, the process's exit) is held up no longer than the one bound the
// header promises, and the calls after it wait for the server no more; each
// call's time is printed. So do 64 streams closed one after another right
// after the server stopped, while a feed thread goes on putting pictures,
// over rounds that meet the server's last replies and the ports' last puts
// in other orders. The server is continued whatever happens.
//
// A window that grows, moves or is mapped again while its port is idle gets
// the port's last picture again, all over, before any new picture; so does
// a paused port's window grown while the library gave up on the stopped
// server, or after it connected again.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "SteppingClock.h"
#include "platform/directdraw/DirectDraw.h"
#include "platform/xmessage/ClientMessage.h"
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
    EXPECT_EQ(testsupport::runInChildWithSettings(
                  "vidplay_xvfb_play_", [&] { return playOnScreen(screen.display()); }, 120000),
              0);
}

// ---- A stopped server ----

// The drawing ports of the recovery cases; the stall cases draw on as many
// as kMostStallPorts.
constexpr int kStallPorts = 4;
constexpr int kMostStallPorts = 64;
constexpr int kStallFrames = 40;
// The pictures of the cases with many ports: small, so that 64 ports decode
// and draw on a loaded two-core machine, with their windows side by side.
constexpr int kSmallWidth = 96;
constexpr int kSmallHeight = 64;
constexpr int kScreenWidth = 1024;  // VirtualScreen's
// How long a host's call may be held up while the server is stopped (see
// CallTime): the header promises about 1 s for any call (the library gives
// up on a server that answers nothing once calls have waited on it that
// long), and 600 ms more are for a loaded, sanitized build whose threads
// leave their draws and end after the give-up.
constexpr int64_t kPromisedMs = 1000;
constexpr int64_t kCallBoundMs = kPromisedMs + 600;
// A call that waited on the stopped server was held up at least about this
// long; once the library has given up on the server, the calls after it
// wait for it no more.
constexpr int64_t kWaitedOnTheServerMs = kPromisedMs / 2;
// What the process's exit may take after the library's end, none of it the
// library's: ThreadSanitizer waits 1 s at an exit for threads to end, and
// the kernel then lets go of the process's memory, which waits for a core
// as any work does. The rest of the exit took 1.1 to 1.3 s at idle and on
// a loaded two-core machine, and once 3.9 s beside a parallel build. A
// wait there on the stopped server would last until the child is killed.
constexpr int64_t kExitTeardownMs = 6000;
// How long a call the server holds up is let wait before the server is
// continued (the call then returns, and its time says what went wrong).
constexpr int64_t kHeldUpMs = 12000;
// How long a call may run (its thread's time on a core, see CallTime), by
// kind: three to six times the most the kind ran at idle and beside a
// parallel build, in a release build and under either sanitizer
// (ThreadSanitizer's the slowest). A call that lets no decoder go (a fill,
// a capture, a new or first player, a post, the library's release with no
// port left) ran up to 40 ms.
constexpr int64_t kCallRunsMs = 250;
// A port's release or its stream's close, which end the port's threads and
// let go of its decoder, ran up to 120 ms, and the library's end at an
// exit, with 4 ports, up to 140 ms.
constexpr int64_t kPortReleaseRunsMs = 500;
constexpr int64_t kLibraryEndRunsMs = 500;
// The library's release of 64 ports frees 64 H.264 decoders: up to 0.12 s
// in a release build, 0.26 s under AddressSanitizer and 0.8 s under
// ThreadSanitizer (once 1.4 s beside a parallel build).
constexpr int64_t kManyPortsReleaseRunsMs = 4000;

int64_t monotonicMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The test's own X server, stopped with SIGSTOP for the object's life and
// continued whatever happens.
class StoppedServer {
public:
    explicit StoppedServer(pid_t server) : server_(server)
    {
        if (server_ > 0)
            kill(server_, SIGSTOP);
    }
    ~StoppedServer() { Continue(); }
    StoppedServer(const StoppedServer&) = delete;
    StoppedServer& operator=(const StoppedServer&) = delete;

    // Whether the server has stopped (looked for in 1 ms slices, at most
    // 10 s: the kernel says nothing when it stops).
    bool Stopped() const
    {
        const std::string path = "/proc/" + std::to_string(server_) + "/stat";
        for (int slice = 0; server_ > 0 && slice < 10000; ++slice) {
            std::FILE* f = std::fopen(path.c_str(), "r");
            char text[512] = {};
            const size_t n = f != nullptr ? std::fread(text, 1, sizeof text - 1, f) : 0;
            if (f != nullptr)
                std::fclose(f);
            const char* end = std::strrchr(text, ')');
            if (n > 0 && end != nullptr && end[1] == ' ' && end[2] == 'T')
                return true;
            const timespec slicePause{0, 1000000};
            nanosleep(&slicePause, nullptr);
        }
        return false;
    }
    void Continue()
    {
        if (server_ > 0)
            kill(server_, SIGCONT);
        server_ = -1;
    }

private:
    pid_t server_;
};

// Pictures the draw callback was called for, per port: it runs on the
// port's display thread right before the picture goes to the server.
struct Drawn {
    std::mutex mutex;
    std::condition_variable changed;
    int counts[kMostStallPorts] = {};
};

// Never destroyed: the exit case ends the process while display threads
// draw, and the library's end stops them after this file's statics go.
Drawn& drawn()
{
    static Drawn* d = new Drawn;
    return *d;
}

void countDraw(int port, uintptr_t, int, int, PLAY_USER)
{
    Drawn& d = drawn();
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        if (port >= 0 && port < kMostStallPorts)
            ++d.counts[port];
    }
    d.changed.notify_all();
}

// Waits (at most boundMs) until each of the first beyond.size() ports has
// drawn more than `beyond` of its pictures; answers whether they have.
bool drawnBeyond(const std::vector<int>& beyond, int64_t boundMs)
{
    Drawn& d = drawn();
    std::unique_lock<std::mutex> lock(d.mutex);
    return d.changed.wait_for(lock, std::chrono::milliseconds(boundMs), [&] {
        for (size_t port = 0; port < beyond.size(); ++port)
            if (d.counts[port] <= beyond[port])
                return false;
        return true;
    });
}

// Waits (looking every 1 ms, for 30 s at most: a display thread says
// nothing when it blocks) until the display thread of each of the ports 0 to
// players.size() - 1 has drawn a picture it has not shown yet: with the
// server stopped, it is then inside the put.
bool insidePuts(const std::vector<std::shared_ptr<vidplay::Player>>& players)
{
    Drawn& d = drawn();
    std::unique_lock<std::mutex> lock(d.mutex);
    const int64_t deadline = monotonicMs() + 30000;
    for (int slice = 0; slice < 30000 && monotonicMs() < deadline; ++slice) {
        bool all = true;
        for (size_t port = 0; port < players.size(); ++port)
            all = all && static_cast<uint64_t>(d.counts[port]) > players[port]->ShownPictures();
        if (all)
            return true;
        d.changed.wait_for(lock, std::chrono::milliseconds(1));
    }
    return false;
}

// A host's call's time on the thread made for it (the thread began after
// the call's start, so all of the thread's times are the call's): the
// whole, and of it the time the thread waited for a core and the time it
// ran (both 0 where the kernel does not say). The rest is the time the
// call was held up: it waited on the server or on the library's other
// threads. The promise is about that rest. A loaded machine leaves a
// thread without a core for seconds (beside a parallel build and a busy
// program), and a sanitized build frees memory many times slower (64 H.264
// decoders let go cost ThreadSanitizer up to 0.8 s of the calling
// thread's time, once 1.4 s, and a release build 0.12 s): neither is a
// wait on the server. The time a call runs is bounded as well, by what the
// call's own work needs: 250 ms for a call that lets no decoder go, 500 ms
// for a port's release or close and for the library's end at an exit, and
// 4 s for the library's release of 64 ports. A call that spins on the
// stopped server instead of waiting runs as long as the server holds it
// (a 2 s spin in the library's release ran 1 to 2 s, beside a parallel
// build and at idle): each allowance is three to six times what the kind
// needed on a loaded machine under the sanitizers, and all but the 64
// ports' are far below such a spin.
struct CallTime {
    int64_t ms = 0;
    int64_t queuedMs = 0;
    int64_t ranMs = 0;

    int64_t HeldUpMs() const { return ms - queuedMs - ranMs; }
    // Whether the call was held up within the bound and ran no more than
    // its kind's `runsMs`.
    bool WithinBound(int64_t runsMs) const { return HeldUpMs() < kCallBoundMs && ranMs < runsMs; }
    // "1234 ms (held up 1010, 200 queued, 24 running)": what is shown in a
    // failed check and beside a slow call.
    std::string Said() const
    {
        return std::to_string(ms) + " ms (held up " + std::to_string(HeldUpMs()) + ", " +
               std::to_string(queuedMs) + " queued, " + std::to_string(ranMs) + " running)";
    }
    // The times from `start` to these, both read by timesNow on one thread.
    CallTime Since(const CallTime& start) const
    {
        CallTime between;
        between.ms = ms - start.ms;
        between.queuedMs = queuedMs - start.queuedMs;
        between.ranMs = ranMs - start.ranMs;
        return between;
    }
};

// The time now, and the calling thread's time in the run queue and on a
// core so far (the kernel's schedstat of the thread; both 0 where the
// kernel does not say), in milliseconds.
CallTime timesNow()
{
    CallTime now;
    now.ms = monotonicMs();
    FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    if (file == nullptr)
        return now;
    unsigned long long ran = 0;
    unsigned long long queued = 0;
    const bool read = std::fscanf(file, "%llu %llu", &ran, &queued) == 2;
    std::fclose(file);
    if (read) {
        now.ranMs = static_cast<int64_t>(ran / 1000000);
        now.queuedMs = static_cast<int64_t>(queued / 1000000);
    }
    return now;
}

// Runs a host's call on a thread of its own and answers its times; a call
// the server still holds up after kHeldUpMs has the server continued, so
// that it returns (its time then passes kHeldUpMs).
CallTime timedCall(StoppedServer& server, const std::function<void()>& call)
{
    const int64_t start = monotonicMs();
    CallTime time;
    std::packaged_task<void()> task([&] {
        call();
        // The thread began after `start`: all its times are the call's.
        const CallTime thread = timesNow();
        time.queuedMs = thread.queuedMs;
        time.ranMs = thread.ranMs;
    });
    std::future<void> done = task.get_future();
    std::thread caller(std::move(task));
    if (done.wait_for(std::chrono::milliseconds(kHeldUpMs)) != std::future_status::ready)
        server.Continue();
    if (done.wait_for(std::chrono::milliseconds(kHeldUpMs)) != std::future_status::ready) {
        // Not the server's doing: the call is stuck on something of the
        // library's. Said here, since the test only sees the child killed.
        std::fprintf(stderr, "a call still waits %lld ms after the server was continued\n",
                     static_cast<long long>(kHeldUpMs));
        std::fflush(stderr);
        std::_Exit(3);
    }
    time.ms = monotonicMs() - start;
    caller.join();
    return time;
}

// The host's calls of a stall child, timed one by one while the server is
// stopped: each held up within the bound, and no more than one of them
// (the first that waits on the server) held up by it at all.
class TimedCalls {
public:
    TimedCalls(const char* caseName, StoppedServer& server) : case_(caseName), server_(server) {}

    // Times `call`, which may run `runsMs` (its kind's allowance).
    void Run(const std::string& name, int64_t runsMs, const std::function<void()>& call)
    {
        const CallTime time = timedCall(server_, call);
        calls_.push_back(Call{name, time});
        CHILD_CHECK(time.WithinBound(runsMs), "%s took %s, %lld running allowed", name.c_str(),
                    time.Said().c_str(), static_cast<long long>(runsMs));
    }

    // Prints every call's time; answers the child's verdict.
    int Verdict()
    {
        int waited = 0;
        std::string line = std::string(case_) + ", the calls on the stopped server took (ms):";
        for (const Call& c : calls_) {
            waited += c.time.HeldUpMs() >= kWaitedOnTheServerMs ? 1 : 0;
            line += " " + c.name + " ";
            const bool shown = c.time.queuedMs + c.time.ranMs >= kNotHeldUpShownMs;
            line += shown ? c.time.Said() : std::to_string(c.time.ms);
            line += ",";
        }
        line.back() = '\n';
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        CHILD_CHECK(waited <= 1, "%d calls waited on the stopped server", waited);
        return testsupport::childVerdict();
    }

private:
    // A call's time queued and running is printed from this much on.
    static constexpr int64_t kNotHeldUpShownMs = 10;
    struct Call {
        std::string name;
        CallTime time;
    };
    const char* case_;
    StoppedServer& server_;
    std::vector<Call> calls_;
};

enum class FirstCall { kRelease, kClearImage, kCloseStream, kReleaseLib, kExit };

// When the first call comes: once every port's display thread is inside a
// put, or once port 0's is, while the others draw on and put their next
// pictures into the stopped server's socket after the call began.
enum class CallWhen { kAllInsidePuts, kOthersDrawing };

struct StallCase {
    const char* name;
    bool sharedMemory;
    int ports;
    CallWhen when;
    FirstCall call;
};

// Four ports of 352 x 288 pictures, and 16 and 64 of small ones.
const StallCase kStallCases[] = {
    {"release, MIT-SHM", true, 4, CallWhen::kAllInsidePuts, FirstCall::kRelease},
    {"release, PutImage", false, 4, CallWhen::kAllInsidePuts, FirstCall::kRelease},
    {"fill, PutImage", false, 4, CallWhen::kAllInsidePuts, FirstCall::kClearImage},
    {"exit, PutImage", false, 4, CallWhen::kAllInsidePuts, FirstCall::kExit},
    {"release while the others draw, MIT-SHM", true, 4, CallWhen::kOthersDrawing, FirstCall::kRelease},
    {"16 ports released, MIT-SHM", true, 16, CallWhen::kOthersDrawing, FirstCall::kRelease},
    {"16 ports released, PutImage", false, 16, CallWhen::kOthersDrawing, FirstCall::kRelease},
    {"16 streams closed, MIT-SHM", true, 16, CallWhen::kOthersDrawing, FirstCall::kCloseStream},
    {"the library's release with 64 ports, MIT-SHM", true, 64, CallWhen::kOthersDrawing,
     FirstCall::kReleaseLib},
};

// The calls after the first come once the library tries the server again,
// which the header says it does half a second after it gave up on it: the
// time between is the case, not something to wait for.
constexpr int64_t kRetryingMs = 500 + 100;

// A stall child's start: its connection to the test's server, the stream
// its ports are fed and the display's way of putting pictures. Null where
// the screen or the encoder is missing.
Display* prepareStallChild(const std::string& display, bool sharedMemory, int width, int height,
                           std::vector<h264enc::AccessUnit>& units)
{
    Display* dpy = testsupport::openScreen(display);
    if (dpy == nullptr)
        return nullptr;
    units = h264test::encode(width, height, kStallFrames, 10);
    if (units.size() != static_cast<size_t>(kStallFrames)) {
        std::fprintf(stderr, "libx264 through libavcodec is needed\n");
        return nullptr;
    }
    ddraw::LayerSettings settings;
    settings.sharedMemory = sharedMemory;
    ddraw::SetLayerSettings(settings);
    return dpy;
}

// The exit case's pipe to the test, and the exit handler that writes the
// second stamp: registered before the library's own, it runs right after
// it, on the thread that called exit(). The stamps (timesNow, when the exit
// begins and when the library's end has finished) time the library's end as
// a call is timed.
int stampPipe = -1;
void stampTheEnd()
{
    // The exit's status is decided: the test reads no stamp if this fails.
    const CallTime now = timesNow();
    [[maybe_unused]] const ssize_t written = write(stampPipe, &now, sizeof now);
}

// The calls a stall child makes after its first: the rest of the streams
// closed, every port released, a new port and the library's release.
void callsAfterTheFirst(const StallCase& c, const std::vector<Window>& windows, TimedCalls& calls)
{
    if (c.call == FirstCall::kCloseStream)
        for (int port = 1; port < c.ports; ++port)
            calls.Run("close " + std::to_string(port), kPortReleaseRunsMs,
                      [port] { PLAY_CloseStream(port); });
    for (int port = 0; port < c.ports; ++port)
        calls.Run("release " + std::to_string(port), kPortReleaseRunsMs,
                  [port] { PLAY_ReleasePlayer(port); });
    // The library has given up on the server: a new port cannot draw.
    int made = 0;
    calls.Run("new port", kCallRunsMs,
              [&] { made = PLAY_InitPlayer(c.ports, static_cast<PLAY_HWND>(windows[0])); });
    CHILD_CHECK(made == -2, "a new port answered %d", made);
    calls.Run("library release", kCallRunsMs, [] { PLAY_ReleaseLib(); });
}

// The child's run: the case's ports draw into windows of their own, side
// by side, the server is stopped while their display threads put pictures,
// and the case's first call and every call after it return within the
// bound, and only the first waits on the server at all. The exit case
// writes the time of its exit and the time the library's end finished to
// `exitStamp` and ends the process with the ports drawing. The server stays
// stopped to the child's end, so the child leaves its own X connection
// unclosed (a close waits for the server).
int stallOnScreen(const std::string& display, pid_t server, const StallCase& c, int exitStamp)
{
    const bool small = c.ports > kStallPorts;
    const int width = small ? kSmallWidth : kWidth;
    const int height = small ? kSmallHeight : kHeight;
    std::vector<h264enc::AccessUnit> units;
    Display* dpy = prepareStallChild(display, c.sharedMemory, width, height, units);
    if (dpy == nullptr)
        return 2;
    if (c.call == FirstCall::kExit) {
        stampPipe = exitStamp;
        std::atexit(stampTheEnd);
    }
    std::vector<Window> windows;
    CHILD_CHECK(PLAY_InitLib(0) == 0, "InitLib");
    const int columns = small ? kScreenWidth / (width + 4) : 2;
    for (int port = 0; port < c.ports; ++port) {
        windows.push_back(
            makeWindow(dpy, (port % columns) * (width + 4), (port / columns) * (height + 4), width, height));
        // RGB pictures, so that the draw callback is called.
        CHILD_CHECK(PLAY_InitPlayer2(port, static_cast<PLAY_HWND>(windows.back()), 1) == 0, "InitPlayer2");
        CHILD_CHECK(PLAY_RegCBOnDraw(port, countDraw, 0) == 0, "RegCBOnDraw");
        CHILD_CHECK(PLAY_OpenStream(port) == 0, "OpenStream");
    }
    h264test::MediaHeader header{1, 1, static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0};
    for (int i = 0; i < kStallFrames; ++i) {
        header.timeStamp = static_cast<uint32_t>(40 * i);
        const auto& unit = units[static_cast<size_t>(i)];
        const auto video = h264test::packet(unit.key ? 0x0E : 0x0B, unit.bytes, &header, header.timeStamp);
        for (int port = 0; port < c.ports; ++port)
            CHILD_CHECK(PLAY_PutDecStreamData(port, video.data(), static_cast<int>(video.size()), 0) == 0,
                        "video %d on port %d", i, port);
    }
    CHILD_CHECK(drawnBeyond(std::vector<int>(static_cast<size_t>(c.ports), 1), 60000),
                "the ports do not draw");
    XSync(dpy, False);

    std::vector<std::shared_ptr<vidplay::Player>> players;
    for (int port = 0; port < (c.when == CallWhen::kAllInsidePuts ? c.ports : 1); ++port)
        players.push_back(vidplay::library().slots[port]);
    StoppedServer stopped(server);
    CHILD_CHECK(stopped.Stopped(), "the server did not stop");
    CHILD_CHECK(insidePuts(players), "the ports did not draw on to the stopped server");
    players.clear();

    if (c.call == FirstCall::kExit) {
        const CallTime now = timesNow();
        CHILD_CHECK(write(exitStamp, &now, sizeof now) == static_cast<ssize_t>(sizeof now), "exit stamp");
        std::exit(testsupport::childVerdict());
    }
    TimedCalls calls(c.name, stopped);
    switch (c.call) {
    case FirstCall::kRelease:
        calls.Run("release 0", kPortReleaseRunsMs, [] { PLAY_ReleasePlayer(0); });
        break;
    case FirstCall::kClearImage: calls.Run("fill", kCallRunsMs, [] { PLAY_ClearImage(0, 0x00FF00); }); break;
    case FirstCall::kCloseStream:
        calls.Run("close 0", kPortReleaseRunsMs, [] { PLAY_CloseStream(0); });
        break;
    case FirstCall::kReleaseLib:
        calls.Run("library release", kManyPortsReleaseRunsMs, [] { PLAY_ReleaseLib(); });
        return calls.Verdict();
    case FirstCall::kExit: break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryingMs));
    callsAfterTheFirst(c, windows, calls);
    return calls.Verdict();
}

// Continues the test's X server when it goes out of scope, whatever a child
// did to it (a child that died may have left it stopped).
struct ContinuedServer {
    pid_t server;
    ~ContinuedServer()
    {
        if (server > 0)
            kill(server, SIGCONT);
    }
};

TEST(XvfbPlayback, AStoppedServerHoldsUpNoCallBeyondItsBound)
{
    if (!onPath("Xvfb"))
        SUITE_ENVIRONMENT_SKIP() << "Xvfb is missing; no screen test here";
    for (const StallCase& c : kStallCases) {
        SCOPED_TRACE(c.name);
        VirtualScreen screen;
        ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
        const ContinuedServer continued{screen.pid()};
        int stamp[2];
        ASSERT_EQ(pipe2(stamp, O_CLOEXEC), 0);
        const int code = testsupport::runInChildWithSettings(
            "vidplay_xvfb_stall_", [&] { return stallOnScreen(screen.display(), screen.pid(), c, stamp[1]); },
            120000);
        const int64_t ended = monotonicMs();
        close(stamp[1]);
        EXPECT_EQ(code, 0);
        if (c.call == FirstCall::kExit) {
            CallTime exited;
            CallTime libraryEnded;
            ASSERT_EQ(read(stamp[0], &exited, sizeof exited), static_cast<ssize_t>(sizeof exited));
            ASSERT_EQ(read(stamp[0], &libraryEnded, sizeof libraryEnded), static_cast<ssize_t>(sizeof exited))
                << "the library's end did not finish";
            const CallTime end = libraryEnded.Since(exited);
            std::printf("%s, the library's end took %s, the rest of the exit %lld ms\n", c.name,
                        end.Said().c_str(), static_cast<long long>(ended - libraryEnded.ms));
            std::fflush(stdout);
            EXPECT_TRUE(end.WithinBound(kLibraryEndRunsMs)) << end.Said();
            EXPECT_LT(ended - libraryEnded.ms, kExitTeardownMs);
        }
        close(stamp[0]);
    }
}

// ---- Pictures back after a stall ----

// The idle port of the recovery cases: a renderer on a window of its own,
// no stream.
constexpr int kIdlePort = kStallPorts;
// Pictures fed to each port at most (16 s at 25 a second).
constexpr int kMostFed = 400;
// How far the feed runs ahead of what the ports drew.
constexpr int kFeedAhead = 25;
// Rounds of a picture on every port after which the windows are looked at
// (each a picture, 40 ms; about a second for the reconnection and a few for
// a loaded, race-checked build).
constexpr int kRecoveryRounds = 200;

enum class DuringStall { kIdlePortDrawing, kCapture };

struct RecoveryCase {
    const char* name;
    DuringStall call;
    int64_t stallMs;
    bool sharedMemory;
};

const RecoveryCase kRecoveryCases[] = {
    {"drawing calls on an idle port, 1.5 s", DuringStall::kIdlePortDrawing, 1500, true},
    {"drawing calls on an idle port, 3 s, PutImage", DuringStall::kIdlePortDrawing, 3000, false},
    {"a capture held behind a draw, 3 s", DuringStall::kCapture, 3000, true},
    {"a capture held behind a draw, 3 s, PutImage", DuringStall::kCapture, 3000, false},
};

// Something a thread does until it is told to stop.
class Stoppable {
public:
    // Waits `ms` or until told to stop; answers whether to go on.
    bool Pause(int64_t ms)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return !changed_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
};

// Feeds the ports 0 to ports - 1 the stream over and over, a picture ahead
// of what they drew by kFeedAhead at most, until told to stop.
void feedPorts(const std::vector<h264enc::AccessUnit>& units, Stoppable& control, int ports)
{
    h264test::MediaHeader header{1, 1, kWidth, kHeight, 0};
    for (int i = 0; i < kMostFed; ++i) {
        bool go = true;
        while (go) {
            int fewest = 0;
            {
                std::lock_guard<std::mutex> lock(drawn().mutex);
                fewest = *std::min_element(drawn().counts, drawn().counts + ports);
            }
            if (i < fewest + kFeedAhead)
                break;
            go = control.Pause(20);
        }
        if (!go)
            return;
        header.timeStamp = static_cast<uint32_t>(40 * i);
        const auto& unit = units[static_cast<size_t>(i) % units.size()];
        const auto video = h264test::packet(unit.key ? 0x0E : 0x0B, unit.bytes, &header, header.timeStamp);
        for (int port = 0; port < ports; ++port)
            PLAY_PutDecStreamData(port, video.data(), static_cast<int>(video.size()), 0);
    }
}

// The counts of the draw callbacks of the ports 0 to ports - 1 now.
std::vector<int> drawnNow(int ports)
{
    std::lock_guard<std::mutex> lock(drawn().mutex);
    return std::vector<int>(drawn().counts, drawn().counts + ports);
}

bool isMagenta(const uint8_t* rgb)
{
    return rgb[0] > 200 && rgb[1] < 60 && rgb[2] > 200;
}

// Paints the windows of the ports 0 to windows.size() - 1 magenta, then
// waits, a picture on every one of those ports at a time, until a picture
// covers the middle of each window again; answers how many windows got one.
int windowsDrawnAgain(Display* dpy, const std::vector<Window>& windows)
{
    const int screen = DefaultScreen(dpy);
    const unsigned long magenta = XWhitePixel(dpy, screen) & 0xFF00FF;
    for (Window w : windows) {
        XSetWindowBackground(dpy, w, magenta);
        XClearWindow(dpy, w);
    }
    XSync(dpy, False);
    const int ports = static_cast<int>(windows.size());
    int shown = 0;
    for (int round = 0; round < kRecoveryRounds && shown < ports; ++round) {
        std::vector<int> now = drawnNow(ports);
        if (!drawnBeyond(now, 2000))
            break;
        shown = 0;
        for (int port = 0; port < ports; ++port) {
            const Rgb shot = testsupport::grabWindow(dpy, windows[static_cast<size_t>(port)]);
            if (shot.width == kWidth && shot.height == kHeight &&
                !isMagenta(shot.at(kWidth / 2, kHeight / 2)))
                ++shown;
        }
    }
    return shown;
}

// The child's run: four ports draw into windows of their own while a fifth
// port sits idle; the server is stopped for the case's time with the case's
// call going on, then continued; every window gets pictures again.
int recoverOnScreen(const std::string& display, pid_t server, const RecoveryCase& c)
{
    std::vector<h264enc::AccessUnit> units;
    Display* dpy = prepareStallChild(display, c.sharedMemory, kWidth, kHeight, units);
    if (dpy == nullptr)
        return 2;
    std::vector<Window> windows;
    CHILD_CHECK(PLAY_InitLib(0) == 0, "InitLib");
    for (int port = 0; port <= kIdlePort; ++port) {
        // The idle port's window to the right of the drawing ports' two
        // rows of two.
        const int column = port == kIdlePort ? 2 : port % 2;
        const int row = port == kIdlePort ? 0 : port / 2;
        windows.push_back(makeWindow(dpy, column * (kWidth + 10), row * (kHeight + 10), kWidth, kHeight));
        CHILD_CHECK(PLAY_InitPlayer2(port, static_cast<PLAY_HWND>(windows.back()), 1) == 0, "InitPlayer2");
        if (port == kIdlePort)
            break;
        CHILD_CHECK(PLAY_RegCBOnDraw(port, countDraw, 0) == 0, "RegCBOnDraw");
        CHILD_CHECK(PLAY_OpenStream(port) == 0, "OpenStream");
    }
    windows.pop_back();  // the idle port's
    Stoppable feeding;
    std::thread feeder([&] { feedPorts(units, feeding, kStallPorts); });
    CHILD_CHECK(drawnBeyond(std::vector<int>(kStallPorts, 1), 60000), "the ports do not draw");
    XSync(dpy, False);

    // The idle port's drawing calls every 20 ms, stall or not.
    Stoppable calling;
    std::thread caller([&] {
        for (int i = 0; i < 5000 && calling.Pause(20); ++i) {
            PLAY_DrawLine(kIdlePort, 10, 10, 100, 100);
            PLAY_ClearDraw(kIdlePort, 0);
        }
    });
    {
        std::vector<std::shared_ptr<vidplay::Player>> players;
        for (int port = 0; port < kStallPorts; ++port)
            players.push_back(vidplay::library().slots[port]);
        StoppedServer stopped(server);
        const int64_t stoppedAt = monotonicMs();
        CHILD_CHECK(stopped.Stopped(), "the server did not stop");
        CHILD_CHECK(insidePuts(players), "the ports did not draw on to the stopped server");
        if (c.call == DuringStall::kCapture) {
            int answer = 0;
            const CallTime took = timedCall(stopped, [&] {
                unsigned char* bmp = nullptr;
                int size = 0;
                answer = PLAY_CaptureOnePicture(0, &bmp, &size);
            });
            CHILD_CHECK(took.WithinBound(kCallRunsMs), "the capture took %s", took.Said().c_str());
            CHILD_CHECK(answer == 0, "the capture answered %d", answer);
        }
        // The stall's own length: what the server does not do meanwhile is
        // the case, not something to wait for.
        const int64_t left = c.stallMs - (monotonicMs() - stoppedAt);
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(left));
    }
    const int shown = windowsDrawnAgain(dpy, windows);
    CHILD_CHECK(shown == kStallPorts, "%d of %d windows got pictures after the stall", shown, kStallPorts);
    calling.Stop();
    caller.join();
    feeding.Stop();
    feeder.join();
    for (int port = 0; port <= kIdlePort; ++port)
        CHILD_CHECK(PLAY_ReleasePlayer(port) == 0, "ReleasePlayer %d", port);
    CHILD_CHECK(PLAY_ReleaseLib() == 0, "ReleaseLib");
    XCloseDisplay(dpy);
    return testsupport::childVerdict();
}

TEST(XvfbPlayback, PicturesReachTheWindowsAgainAfterTheServerStalled)
{
    if (!onPath("Xvfb"))
        SUITE_ENVIRONMENT_SKIP() << "Xvfb is missing; no screen test here";
    for (const RecoveryCase& c : kRecoveryCases) {
        SCOPED_TRACE(c.name);
        VirtualScreen screen(24, "1280x1024");
        ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
        const ContinuedServer continued{screen.pid()};
        EXPECT_EQ(testsupport::runInChildWithSettings(
                      "vidplay_xvfb_recover_",
                      [&] { return recoverOnScreen(screen.display(), screen.pid(), c); }, 120000),
                  0);
    }
}

// ---- Streams closed in a row on a stopped server, the feed going on ----

// Rounds of the case, each in a child of its own on an X server of its own,
// every other one in either renderer mode: the replies the server sent just
// before it stopped, and the pictures the ports put behind them, come in
// another order each time.
constexpr int kCloseRounds = 12;

// Feeds the ports 0 to ports - 1 as live sources do whatever the screen
// does, until told to stop: port p a picture every 40 x (1 + p % 8) ms, so
// that 25 to 3 pictures a second reach the ports and the ports' last puts
// before and after the server stopped spread over a third of a second.
void feedLive(const std::vector<h264enc::AccessUnit>& units, Stoppable& control, int ports, int width,
              int height)
{
    h264test::MediaHeader header{1, 1, static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0};
    std::vector<size_t> fed(static_cast<size_t>(ports), 0);
    for (int tick = 0; tick < 8 * kMostFed && control.Pause(40); ++tick)
        for (int port = 0; port < ports; ++port) {
            if (tick % (1 + port % 8) != 0)
                continue;
            size_t& i = fed[static_cast<size_t>(port)];
            header.timeStamp = static_cast<uint32_t>(40 * tick);
            const auto& unit = units[i++ % units.size()];
            const auto video =
                h264test::packet(unit.key ? 0x0E : 0x0B, unit.bytes, &header, header.timeStamp);
            PLAY_PutDecStreamData(port, video.data(), static_cast<int>(video.size()), 0);
        }
}

// Waits (looking every 2 ms, 60 s at most) until every one of `players` has
// shown a picture.
bool everyPortShows(const std::vector<std::shared_ptr<vidplay::Player>>& players)
{
    for (int slice = 0; slice < 30000; ++slice) {
        if (std::all_of(players.begin(), players.end(),
                        [](const std::shared_ptr<vidplay::Player>& p) { return p->ShownPictures() > 0; }))
            return true;
        const timespec slicePause{0, 2000000};
        nanosleep(&slicePause, nullptr);
    }
    return false;
}

// The child's run: 64 ports play into windows of their own while a feed
// thread goes on putting pictures; the server is stopped and at once every
// port's stream is closed, then every port released: the first close
// waits for the server up to the bound, and no call after it waits again.
int closeInARowOnScreen(const std::string& display, pid_t server, int rendererMode)
{
    std::vector<h264enc::AccessUnit> units;
    Display* dpy = prepareStallChild(display, true, kSmallWidth, kSmallHeight, units);
    if (dpy == nullptr)
        return 2;
    std::vector<Window> windows;
    std::vector<std::shared_ptr<vidplay::Player>> players;
    CHILD_CHECK(PLAY_InitLib(0) == 0, "InitLib");
    const int columns = kScreenWidth / (kSmallWidth + 4);
    for (int port = 0; port < kMostStallPorts; ++port) {
        windows.push_back(makeWindow(dpy, (port % columns) * (kSmallWidth + 4),
                                     (port / columns) * (kSmallHeight + 4), kSmallWidth, kSmallHeight));
        CHILD_CHECK(PLAY_InitPlayer2(port, static_cast<PLAY_HWND>(windows.back()), rendererMode) == 0,
                    "InitPlayer2");
        CHILD_CHECK(PLAY_OpenStream(port) == 0, "OpenStream");
        players.push_back(vidplay::library().slots[port]);
    }
    Stoppable feeding;
    std::thread feeder([&] { feedLive(units, feeding, kMostStallPorts, kSmallWidth, kSmallHeight); });
    CHILD_CHECK(everyPortShows(players), "the ports do not draw");
    players.clear();
    XSync(dpy, False);
    {
        StoppedServer stopped(server);
        CHILD_CHECK(stopped.Stopped(), "the server did not stop");
        TimedCalls calls("64 streams closed in a row, the feed going on", stopped);
        calls.Run("close 0", kPortReleaseRunsMs, [] { PLAY_CloseStream(0); });
        const StallCase c{"", true, kMostStallPorts, CallWhen::kOthersDrawing, FirstCall::kCloseStream};
        callsAfterTheFirst(c, windows, calls);
        feeding.Stop();
        feeder.join();
        return calls.Verdict();
    }
}

TEST(XvfbPlayback, StreamsClosedInARowOnAStoppedServerWaitForItOnce)
{
    if (!onPath("Xvfb"))
        SUITE_ENVIRONMENT_SKIP() << "Xvfb is missing; no screen test here";
    for (int round = 0; round < kCloseRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A server of the round's own: one continued right after the last
        // round's child ended, while it let go of that child's 64 windows,
        // now and then reset the next child's first connection.
        VirtualScreen screen;
        ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
        const ContinuedServer continued{screen.pid()};
        EXPECT_EQ(testsupport::runInChildWithSettings(
                      "vidplay_xvfb_close_",
                      [&] { return closeInARowOnScreen(screen.display(), screen.pid(), round % 2); }, 120000),
                  0);
    }
}

// ---- A first connection to a stopped server ----

// The child's run: the window is made while the server runs, then the
// server is stopped before the library ever connected; the first player
// and the first message post each give up within the bound, and once the
// server is continued a player is made on the same window.
int firstConnectionOnScreen(const std::string& display, pid_t server)
{
    Display* dpy = testsupport::openScreen(display);
    if (dpy == nullptr)
        return 2;
    const Window window = makeWindow(dpy, 10, 10, kWidth, kHeight);
    XSync(dpy, False);
    CHILD_CHECK(PLAY_InitLib(0) == 0, "InitLib");
    {
        StoppedServer stopped(server);
        CHILD_CHECK(stopped.Stopped(), "the server did not stop");
        int made = 0;
        CallTime took =
            timedCall(stopped, [&] { made = PLAY_InitPlayer2(0, static_cast<PLAY_HWND>(window), 1); });
        CHILD_CHECK(took.WithinBound(kCallRunsMs) && made == -2, "the first player answered %d after %s",
                    made, took.Said().c_str());
        bool posted = true;
        took = timedCall(stopped, [&] { posted = xmessage::PostClientMessage(window, 0x400, 1, 2); });
        CHILD_CHECK(took.WithinBound(kCallRunsMs) && !posted, "the first post answered %d after %s", posted,
                    took.Said().c_str());
    }
    // The server answers again: the library connects anew (a try every
    // half second at most).
    int made = -2;
    for (int attempt = 0; attempt < 50 && made != 0; ++attempt) {
        made = PLAY_InitPlayer2(0, static_cast<PLAY_HWND>(window), 1);
        if (made != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    CHILD_CHECK(made == 0, "no player on the continued server: %d", made);
    CHILD_CHECK(xmessage::PostClientMessage(window, 0x400, 1, 2), "no post to the continued server");
    CHILD_CHECK(PLAY_ReleasePlayer(0) == 0, "ReleasePlayer");
    CHILD_CHECK(PLAY_ReleaseLib() == 0, "ReleaseLib");
    XCloseDisplay(dpy);
    return testsupport::childVerdict();
}

TEST(XvfbPlayback, TheFirstConnectionToAStoppedServerIsBounded)
{
    if (!onPath("Xvfb"))
        SUITE_ENVIRONMENT_SKIP() << "Xvfb is missing; no screen test here";
    VirtualScreen screen;
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    const ContinuedServer continued{screen.pid()};
    EXPECT_EQ(testsupport::runInChildWithSettings(
                  "vidplay_xvfb_first_",
                  [&] { return firstConnectionOnScreen(screen.display(), screen.pid()); }, 120000),
              0);
}

// ---- A window that lost its picture ----

enum class WindowChange { kGrow, kMoveIn, kMapAgain };

struct LostPictureCase {
    const char* name;
    int screenDepth;
    int windowDepth;  // a TrueColor visual of this depth
    int rendererMode;
    bool sharedMemory;
    WindowChange change;
};

// Converted windows (ARGB, 10-bit channels) in both renderer modes and
// both ways to the server, and a 24-bit one; each change X answers with
// the background: a grown window, a window moved in from beyond the
// screen's left edge, and one unmapped and mapped again. (An ARGB window on
// a 24-bit screen keeps its pixels off the screen, in the pixmap the
// server composites it from, so only its growth loses them.)
const LostPictureCase kLostPictureCases[] = {
    {"an ARGB window grown, RGB, MIT-SHM", 24, 32, 1, true, WindowChange::kGrow},
    {"a 30-bit window grown, YUY2, PutImage", 30, 30, 0, false, WindowChange::kGrow},
    {"a 24-bit window grown, RGB, MIT-SHM", 24, 24, 1, true, WindowChange::kGrow},
    {"a 30-bit window moved in, YUY2, MIT-SHM", 30, 30, 0, true, WindowChange::kMoveIn},
    {"a 30-bit window mapped again, RGB, PutImage", 30, 30, 1, false, WindowChange::kMapAgain},
};
constexpr int kGrownWidth = 1921;
constexpr int kGrownHeight = 1081;
// Where the moved window starts: its left 200 columns beyond the screen.
constexpr int kOffScreenX = -200;

// Xlib errors of the child (a read of a window part the server does not
// show), counted instead of ending the process.
int& xErrors()
{
    static int errors = 0;
    return errors;
}
int countXError(Display*, XErrorEvent*)
{
    ++xErrors();
    return 0;
}

// A mapped window of a `depth`-bit TrueColor visual at (x, y) whose
// background is magenta, full alpha where the visual has it: `background`
// gets that pixel, which no picture of the stream has (its green never
// reaches 0 where red is full). 0 when the screen has no such visual.
Window makeMagentaWindow(Display* dpy, int depth, int x, int y, unsigned long& background)
{
    XVisualInfo info{};
    if (XMatchVisualInfo(dpy, DefaultScreen(dpy), depth, TrueColor, &info) == 0)
        return 0;
    const unsigned long colours = info.red_mask | info.green_mask | info.blue_mask;
    const unsigned long alpha = depth == 32 ? 0xFFFFFFFFul & ~colours : 0;
    background = info.red_mask | info.blue_mask | alpha;
    XSetWindowAttributes a{};
    a.colormap = XCreateColormap(dpy, DefaultRootWindow(dpy), info.visual, AllocNone);
    a.background_pixel = background;
    const Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), x, y, kWidth, kHeight, 0, depth, InputOutput,
                                   info.visual, CWColormap | CWBorderPixel | CWBackPixel, &a);
    XMapWindow(dpy, w);
    XWindowAttributes attributes{};
    for (int i = 0; i < 100 && attributes.map_state != IsViewable; ++i) {
        XSync(dpy, False);
        XGetWindowAttributes(dpy, w, &attributes);
    }
    CHILD_CHECK(attributes.map_state == IsViewable, "window of depth %d not mapped", depth);
    return w;
}

// The pixel at (x, y) of the window as the server shows it; `fallback`
// when it cannot be read.
unsigned long pixelAt(Display* dpy, Window w, int x, int y, unsigned long fallback)
{
    XImage* image = XGetImage(dpy, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return fallback;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

// Waits until the pixel at (x, y) is no longer the background, in 2 ms
// slices: the server tells no other client when the library draws. Bounded
// to 10 s, which only a window that never gets its picture uses up; the
// bound says nothing of speed.
bool drawnOver(Display* dpy, Window w, int x, int y, unsigned long background)
{
    for (int slice = 0; slice < 5000; ++slice) {
        if (pixelAt(dpy, w, x, y, background) != background)
            return true;
        const timespec slicePause{0, 2000000};
        nanosleep(&slicePause, nullptr);
    }
    return false;
}

// Points of a 16 x 9 grid over the whole width x height window, its last
// row and column at the far edges, that show the background.
int backgroundPoints(Display* dpy, Window w, int width, int height, unsigned long background)
{
    XImage* image = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return 16 * 9;
    int found = 0;
    for (int row = 0; row < 9; ++row)
        for (int column = 0; column < 16; ++column)
            found += XGetPixel(image, column * (width - 1) / 15, row * (height - 1) / 8) == background;
    XDestroyImage(image);
    return found;
}

// The child's run: a port is fed one picture (and the packet behind it,
// which a live stream holds back), shows it, and stays idle; the window is
// then changed and must show that picture again, all over, with no new
// picture shown.
int lostPictureOnScreen(const std::string& display, const LostPictureCase& c)
{
    Display* dpy = testsupport::openScreen(display);
    if (dpy == nullptr)
        return 2;
    XSetErrorHandler(countXError);
    const auto units = h264test::encode(kWidth, kHeight, 2, 10);
    if (units.size() != 2) {
        std::fprintf(stderr, "libx264 through libavcodec is needed\n");
        return 2;
    }
    const bool moveIn = c.change == WindowChange::kMoveIn;
    unsigned long background = 0;
    const Window window = makeMagentaWindow(dpy, c.windowDepth, moveIn ? kOffScreenX : 10, 10, background);
    CHILD_CHECK(window != 0, "no visual of depth %d", c.windowDepth);
    if (window == 0)
        return testsupport::childVerdict();
    ddraw::LayerSettings settings;
    settings.sharedMemory = c.sharedMemory;
    ddraw::SetLayerSettings(settings);

    playertest::SteppingClock clock{1000};
    playertest::ScopedPlayClock installed{&clock};
    CHILD_CHECK(PLAY_InitLib(0) == 0, "InitLib");
    CHILD_CHECK(PLAY_InitPlayer2(kPort, static_cast<PLAY_HWND>(window), c.rendererMode) == 0, "InitPlayer2");
    CHILD_CHECK(PLAY_OpenStream(kPort) == 0, "OpenStream");
    std::shared_ptr<vidplay::Player> player = vidplay::library().slots[kPort];
    if (player == nullptr)
        return 3;
    h264test::MediaHeader header{1, 1, kWidth, kHeight, 0};
    for (int i = 0; i < 2; ++i) {
        header.timeStamp = static_cast<uint32_t>(40 * i);
        const auto video = h264test::packet(units[static_cast<size_t>(i)].key ? 0x0E : 0x0B,
                                            units[static_cast<size_t>(i)].bytes, &header, header.timeStamp);
        CHILD_CHECK(PLAY_PutDecStreamData(kPort, video.data(), static_cast<int>(video.size()), 0) == 0,
                    "video %d", i);
    }
    CHILD_CHECK(playUntilShown(clock, *player, 1) == 1, "no picture shown");
    const int visibleX = moveIn ? -kOffScreenX + 2 : 2;
    CHILD_CHECK(pixelAt(dpy, window, visibleX, kHeight - 2, background) != background,
                "the picture is not on the window");

    int width = kWidth;
    int height = kHeight;
    switch (c.change) {
    case WindowChange::kGrow:
        XResizeWindow(dpy, window, kGrownWidth, kGrownHeight);
        width = kGrownWidth;
        height = kGrownHeight;
        break;
    case WindowChange::kMoveIn: XMoveWindow(dpy, window, 10, 10); break;
    case WindowChange::kMapAgain:
        XUnmapWindow(dpy, window);
        XSync(dpy, False);
        XMapWindow(dpy, window);
        break;
    }
    XSync(dpy, False);
    // The bottom-left corner is uncovered by each change, and a put of
    // several requests draws it last.
    CHILD_CHECK(drawnOver(dpy, window, 2, height - 2, background), "%s: the window shows its background",
                c.name);
    const int left = backgroundPoints(dpy, window, width, height, background);
    CHILD_CHECK(left == 0, "%s: %d of 144 points show the background", c.name, left);
    CHILD_CHECK(player->ShownPictures() == 1, "%s: %llu pictures shown", c.name,
                static_cast<unsigned long long>(player->ShownPictures()));
    CHILD_CHECK(xErrors() == 0, "%d X errors", xErrors());

    player.reset();
    CHILD_CHECK(PLAY_ReleasePlayer(kPort) == 0, "ReleasePlayer");
    CHILD_CHECK(PLAY_ReleaseLib() == 0, "ReleaseLib");
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
    return testsupport::childVerdict();
}

TEST(XvfbPlayback, AWindowThatGrowsMovesOrIsMappedShowsTheLastPictureAgain)
{
    if (!onPath("Xvfb"))
        SUITE_ENVIRONMENT_SKIP() << "Xvfb is missing; no screen test here";
    for (const LostPictureCase& c : kLostPictureCases) {
        SCOPED_TRACE(c.name);
        VirtualScreen screen(c.screenDepth, "2048x1200");
        ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
        EXPECT_EQ(testsupport::runInChildWithSettings(
                      "vidplay_xvfb_lost_", [&] { return lostPictureOnScreen(screen.display(), c); }, 120000),
                  0);
    }
}

// ---- Paused ports after a give-up ----

// The ports of the give-up cases: port 0 plays on, and its draws connect
// the library to the continued server again; the others show one picture
// and stay paused. One paused port's window grows while the server is
// stopped (the request waits in the server's queue), the other's once the
// library has connected again.
constexpr int kPlayingPort = 0;
constexpr int kGrownInStallPort = 1;
constexpr int kGrownAfterPort = 2;
constexpr int kGiveUpPorts = 3;
constexpr int kGiveUpGrownWidth = 600;
constexpr int kGiveUpGrownHeight = 450;

struct GiveUpCase {
    const char* name;
    int windowDepth;   // of the paused ports' windows, on a 24-bit screen
    int rendererMode;  // of the paused ports
    bool sharedMemory;
};

const GiveUpCase kGiveUpCases[] = {
    {"24-bit windows, YUY2, MIT-SHM", 24, 0, true},
    {"ARGB windows, RGB, PutImage", 32, 1, false},
};

// The child's run: the paused ports show their picture, the server is
// stopped under the playing port's put, a capture behind that put makes
// the library give up on the server, and the server is continued; once the
// playing port's window shows pictures again, each paused port's grown
// window shows its last picture all over, with no new picture shown.
int pausedAfterGiveUpOnScreen(const std::string& display, pid_t server, const GiveUpCase& c)
{
    std::vector<h264enc::AccessUnit> units;
    Display* dpy = prepareStallChild(display, c.sharedMemory, kWidth, kHeight, units);
    if (dpy == nullptr)
        return 2;
    XSetErrorHandler(countXError);
    unsigned long background = 0;
    const std::vector<Window> windows{
        makeWindow(dpy, 0, 0, kWidth, kHeight),
        makeMagentaWindow(dpy, c.windowDepth, kWidth + 40, 0, background),
        makeMagentaWindow(dpy, c.windowDepth, 0, kHeight + 200, background),
    };
    CHILD_CHECK(windows[1] != 0 && windows[2] != 0, "no visual of depth %d", c.windowDepth);
    if (windows[1] == 0 || windows[2] == 0)
        return testsupport::childVerdict();
    CHILD_CHECK(PLAY_InitLib(0) == 0, "InitLib");
    for (int port = 0; port < kGiveUpPorts; ++port) {
        // RGB pictures on the playing port, so that the draw callback
        // counts them.
        const int mode = port == kPlayingPort ? 1 : c.rendererMode;
        CHILD_CHECK(
            PLAY_InitPlayer2(port, static_cast<PLAY_HWND>(windows[static_cast<size_t>(port)]), mode) == 0,
            "InitPlayer2 %d", port);
        CHILD_CHECK(PLAY_RegCBOnDraw(port, countDraw, 0) == 0, "RegCBOnDraw %d", port);
        CHILD_CHECK(PLAY_OpenStream(port) == 0, "OpenStream %d", port);
    }
    // A picture and the packet behind it, which a live stream holds back.
    h264test::MediaHeader header{1, 1, kWidth, kHeight, 0};
    for (int i = 0; i < 2; ++i) {
        header.timeStamp = static_cast<uint32_t>(40 * i);
        const auto& unit = units[static_cast<size_t>(i)];
        const auto video = h264test::packet(unit.key ? 0x0E : 0x0B, unit.bytes, &header, header.timeStamp);
        for (int port = kPlayingPort + 1; port < kGiveUpPorts; ++port)
            CHILD_CHECK(PLAY_PutDecStreamData(port, video.data(), static_cast<int>(video.size()), 0) == 0,
                        "video %d on port %d", i, port);
    }
    for (int port = kPlayingPort + 1; port < kGiveUpPorts; ++port)
        CHILD_CHECK(drawnOver(dpy, windows[static_cast<size_t>(port)], 2, kHeight - 2, background),
                    "port %d shows no picture", port);
    const std::vector<int> pausedDrawn = drawnNow(kGiveUpPorts);
    Stoppable feeding;
    std::thread feeder([&] { feedPorts(units, feeding, kPlayingPort + 1); });
    CHILD_CHECK(drawnBeyond(std::vector<int>{1}, 60000), "the playing port does not draw");
    XSync(dpy, False);
    {
        const std::vector<std::shared_ptr<vidplay::Player>> playing{vidplay::library().slots[kPlayingPort]};
        StoppedServer stopped(server);
        CHILD_CHECK(stopped.Stopped(), "the server did not stop");
        CHILD_CHECK(insidePuts(playing), "the playing port did not draw on to the stopped server");
        int answer = -1;
        const CallTime took = timedCall(stopped, [&] {
            unsigned char* bmp = nullptr;
            int size = 0;
            answer = PLAY_CaptureOnePicture(kPlayingPort, &bmp, &size);
        });
        CHILD_CHECK(took.WithinBound(kCallRunsMs) && answer == 0, "the capture answered %d after %s", answer,
                    took.Said().c_str());
        XResizeWindow(dpy, windows[kGrownInStallPort], kGiveUpGrownWidth, kGiveUpGrownHeight);
        XFlush(dpy);
    }
    CHILD_CHECK(windowsDrawnAgain(dpy, {windows[kPlayingPort]}) == 1, "the playing port draws no more");
    XResizeWindow(dpy, windows[kGrownAfterPort], kGiveUpGrownWidth, kGiveUpGrownHeight);
    XSync(dpy, False);
    const int64_t grownAt = monotonicMs();
    const std::vector<int> drawnAfter = drawnNow(kGiveUpPorts);
    for (int port = kPlayingPort + 1; port < kGiveUpPorts; ++port) {
        const Window w = windows[static_cast<size_t>(port)];
        const char* when = port == kGrownInStallPort ? "during the stop" : "after the new connection";
        const bool over = drawnOver(dpy, w, 2, kGiveUpGrownHeight - 2, background);
        CHILD_CHECK(over, "%s: the window grown %s shows its background", c.name, when);
        // For the record, not a bound: the first look may already find it.
        if (over)
            std::fprintf(stderr, "%s: the window grown %s drawn over %lld ms after the last growth\n", c.name,
                         when, static_cast<long long>(monotonicMs() - grownAt));
        const int left = backgroundPoints(dpy, w, kGiveUpGrownWidth, kGiveUpGrownHeight, background);
        CHILD_CHECK(left == 0, "%s: the window grown %s: %d of 144 points show the background", c.name, when,
                    left);
        const uint64_t shown = vidplay::library().slots[static_cast<size_t>(port)]->ShownPictures();
        const size_t at = static_cast<size_t>(port);
        CHILD_CHECK(shown == 1 && drawnAfter[at] == pausedDrawn[at],
                    "%s: port %d showed %llu pictures, drew %d for the callback (was %d)", c.name, port,
                    static_cast<unsigned long long>(shown), drawnAfter[at], pausedDrawn[at]);
    }
    CHILD_CHECK(xErrors() == 0, "%d X errors", xErrors());
    feeding.Stop();
    feeder.join();
    for (int port = 0; port < kGiveUpPorts; ++port)
        CHILD_CHECK(PLAY_ReleasePlayer(port) == 0, "ReleasePlayer %d", port);
    CHILD_CHECK(PLAY_ReleaseLib() == 0, "ReleaseLib");
    XCloseDisplay(dpy);
    return testsupport::childVerdict();
}

TEST(XvfbPlayback, APausedPortsGrownWindowShowsItsLastPictureAfterAGiveUp)
{
    if (!onPath("Xvfb"))
        SUITE_ENVIRONMENT_SKIP() << "Xvfb is missing; no screen test here";
    for (const GiveUpCase& c : kGiveUpCases) {
        SCOPED_TRACE(c.name);
        VirtualScreen screen(24, "1280x1024");
        ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
        const ContinuedServer continued{screen.pid()};
        EXPECT_EQ(testsupport::runInChildWithSettings(
                      "vidplay_xvfb_giveup_",
                      [&] { return pausedAfterGiveUpOnScreen(screen.display(), screen.pid(), c); }, 120000),
                  0);
    }
}

}  // namespace
