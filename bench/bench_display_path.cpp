// What a shown picture costs in CPU on the display path: a YUY2 picture
// copied into the port's surface, converted, scaled to its window and put
// on the screen, at CIF, D1 and 1080p into windows of those sizes, and at CIF
// on 16 and 64 ports (a window and a display thread each), on a virtual X
// server of the benchmark's own. Three paths in the same run (the GL path
// not on 64 ports):
//  - shm: the library's renderer (vidplay::Renderer over platform/directdraw),
//    SDL's software renderer in memory and MIT-SHM puts;
//  - putimage: the same with the pictures sent in PutImage requests
//    (VIDPLAY_XSHM=0, a server without MIT-SHM);
//  - gl: the path the library took before, driven here through SDL the way
//    it did it: a YUY2 streaming texture of an accelerated renderer on the
//    wrapped window (the GL driver: llvmpipe here), locked and filled, copied
//    to the window and presented, and the context let go.
// Counters: cpu_us_per_frame, the benchmark process's CPU time (every
// thread's, the GL driver's own included) per shown picture,
// xserver_us_per_frame, the X server's, and pictures_per_s, the pictures
// shown in a second of wall time by all the case's ports together, each put
// waiting for the server as the library's does.
// BM_WindowVisual measures the library's renderer (mode 0, MIT-SHM) at CIF
// and 1080p in a window of another visual, a 32-bit ARGB window on the same
// screen, a 30-bit window on the server's second screen or a 16-bit (565)
// one on its third, against the default 24-bit window, in alternating
// blocks: cpu_ratio is the other window's CPU per picture over the default
// one's. BM_ConvertLine times the conversion alone, over a 1080p
// picture's pixels. Run with
// --benchmark_enable_random_interleaving=true so that the paths' repetitions
// alternate on a machine whose load changes.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/directdraw/DirectDraw.h"
#include "platform/directdraw/PixelLayout.h"
#include "platform/gdi/FontCache.h"
#include "player/Renderer.h"
#include "tests/support/VirtualScreen.h"

extern char** environ;

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A virtual X server large enough for a 1080p window and 64 CIF ones.
class Server {
public:
    Server()
    {
        if (screen_.display().empty())
            return;
        setenv("DISPLAY", screen_.display().c_str(), 1);
        XInitThreads();
        dpy_ = XOpenDisplay(nullptr);
    }
    ~Server()
    {
        if (dpy_ != nullptr)
            XCloseDisplay(dpy_);
    }
    Display* dpy() const { return dpy_; }

    // The server's CPU time so far, after it has served what came before.
    double cpuSeconds() const
    {
        XSync(dpy_, False);
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(screen_.pid()));
        FILE* f = std::fopen(path, "r");
        if (f == nullptr)
            return 0;
        char text[1024] = {};
        const size_t n = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        text[n] = '\0';
        // Fields 14 and 15 (user and system ticks) follow the name's ')'.
        const char* at = std::strrchr(text, ')');
        unsigned long user = 0, system = 0;
        if (at == nullptr ||
            std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
            return 0;
        return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    Window makeWindow(int x, int y, int width, int height)
    {
        Window w = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), x, y, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, 0, 0);
        XMapWindow(dpy_, w);
        XSync(dpy_, False);
        return w;
    }

    // A window of a `depth`-bit TrueColor visual of screen `screen`, with
    // a colour map of its own; 0 when the screen has no such visual.
    Window makeVisualWindow(int screen, int depth, int x, int y, int width, int height)
    {
        XVisualInfo info{};
        if (screen >= ScreenCount(dpy_) || XMatchVisualInfo(dpy_, screen, depth, TrueColor, &info) == 0)
            return 0;
        XSetWindowAttributes a{};
        a.colormap = XCreateColormap(dpy_, RootWindow(dpy_, screen), info.visual, AllocNone);
        Window w = XCreateWindow(dpy_, RootWindow(dpy_, screen), x, y, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, depth, InputOutput, info.visual,
                                 CWColormap | CWBorderPixel | CWBackPixel, &a);
        XMapWindow(dpy_, w);
        XSync(dpy_, False);
        return w;
    }

private:
    // The cases of BM_ShownPicture fill the first 2880x2400 of screen 0;
    // BM_WindowVisual's 24-bit and ARGB windows lie beside them, its 30-bit
    // ones on screen 1, its 16-bit ones on screen 2.
    testsupport::VirtualScreen screen_{24, "4820x2480", "1920x1400x30", "1920x1400x16"};
    Display* dpy_ = nullptr;
};

Server& server()
{
    static Server s;
    return s;
}

// A YUY2 picture with a pattern that moves with the frame number.
std::vector<uint8_t> picture(int width, int height, int frame)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * 2 * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 2; ++x)
            bytes[static_cast<size_t>(y) * width * 2 + x] = static_cast<uint8_t>(x + y + 3 * frame);
    return bytes;
}

// One port's display: shows `frames` pictures of width x height in its
// window.
class Port {
public:
    virtual ~Port() = default;
    virtual void Show(const std::vector<uint8_t>& picture) = 0;
};

class LibraryPort final : public Port {
public:
    LibraryPort(Window window, int width, int height) : renderer_(table_, fonts_), height_(height)
    {
        uint32_t format = 0;
        ok_ = renderer_.Init(window, static_cast<uint32_t>(width), static_cast<uint32_t>(height), &pitch_,
                             &format) == 0 &&
              format == vidplay::kFormatYuy2;
    }
    bool ok() const { return ok_; }
    void Show(const std::vector<uint8_t>& picture) override
    {
        renderer_.Display(picture.data(), pitch_, static_cast<uint32_t>(height_), nullptr);
    }

private:
    vidplay::DisplayDeviceTable table_;
    gdi::FontCache fonts_;
    vidplay::Renderer renderer_;
    uint32_t pitch_ = 0;
    int height_ = 0;
    bool ok_ = false;
};

class GlPort final : public Port {
public:
    GlPort(Window window, int width, int height) : width_(width), height_(height)
    {
        window_ = SDL_CreateWindowFrom(reinterpret_cast<const void*>(window));
        if (window_ != nullptr)
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (renderer_ != nullptr)
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_YUY2, SDL_TEXTUREACCESS_STREAMING, width,
                                         height);
        if (window_ != nullptr)
            SDL_GL_MakeCurrent(window_, nullptr);
    }
    ~GlPort() override
    {
        if (texture_ != nullptr)
            SDL_DestroyTexture(texture_);
        if (renderer_ != nullptr)
            SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr)
            SDL_DestroyWindow(window_);
    }
    bool ok() const { return texture_ != nullptr; }
    void Show(const std::vector<uint8_t>& picture) override
    {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
            const size_t line = static_cast<size_t>(width_) * 2;
            for (int y = 0; y < height_; ++y)
                std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch,
                            picture.data() + static_cast<size_t>(y) * line, line);
            SDL_UnlockTexture(texture_);
        }
        SDL_Rect whole{0, 0, width_, height_};
        SDL_RenderCopy(renderer_, texture_, &whole, &whole);
        SDL_RenderPresent(renderer_);
        SDL_GL_MakeCurrent(window_, nullptr);
    }

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

enum class Path { Shm, PutImage, Gl };

std::unique_ptr<Port> makePort(Path path, Window window, int width, int height)
{
    if (path == Path::Gl) {
        static const bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!video)
            return nullptr;
        auto port = std::make_unique<GlPort>(window, width, height);
        return port->ok() ? std::move(port) : nullptr;
    }
    ddraw::LayerSettings settings = ddraw::GetLayerSettings();
    settings.sharedMemory = path == Path::Shm;
    ddraw::SetLayerSettings(settings);
    auto port = std::make_unique<LibraryPort>(window, width, height);
    return port->ok() ? std::move(port) : nullptr;
}

struct Case {
    int width;
    int height;
    int ports;
    int frames;  // per port and repetition
};

const Case kCases[] = {
    {352, 288, 1, 300}, {704, 576, 1, 150}, {1920, 1080, 1, 40}, {352, 288, 16, 40}, {352, 288, 64, 10}};
constexpr int kCaseCount = static_cast<int>(sizeof kCases / sizeof kCases[0]);

// The windows of a case and path, made once: a window keeps its buffer (or
// its GL context) for the rest of the run, as a playing port does. Side by
// side on the screen, all of every window shown.
std::vector<std::unique_ptr<Port>>& portsOf(Path path, int caseIndex)
{
    static std::vector<std::unique_ptr<Port>> made[3][kCaseCount];
    const Case& c = kCases[caseIndex];
    std::vector<std::unique_ptr<Port>>& ports = made[static_cast<int>(path)][caseIndex];
    if (!ports.empty())
        return ports;
    const int columns = c.ports > 16 ? 8 : 4;
    for (int i = 0; i < c.ports; ++i) {
        const Window w = server().makeWindow((i % columns) * (c.width + 8), (i / columns) * (c.height + 8),
                                             c.width, c.height);
        std::unique_ptr<Port> port = makePort(path, w, c.width, c.height);
        if (!port) {
            ports.clear();
            return ports;
        }
        ports.push_back(std::move(port));
    }
    return ports;
}

void BM_ShownPicture(benchmark::State& state)
{
    const Path path = static_cast<Path>(state.range(0));
    const int caseIndex = static_cast<int>(state.range(1));
    const Case& c = kCases[caseIndex];
    if (server().dpy() == nullptr) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    if (path == Path::Gl && c.ports > 16) {
        state.SkipWithError("64 GL contexts on llvmpipe: not measured");
        return;
    }
    std::vector<std::unique_ptr<Port>>& ports = portsOf(path, caseIndex);
    if (ports.empty()) {
        state.SkipWithError("the path cannot draw here");
        return;
    }
    std::vector<std::vector<uint8_t>> pictures;
    for (int f = 0; f < 4; ++f)
        pictures.push_back(picture(c.width, c.height, f));
    double cpu = 0;
    double xserver = 0;
    double wall = 0;
    for (auto _ : state) {
        const double server0 = server().cpuSeconds();
        const double cpu0 = processCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (auto& port : ports)
            threads.emplace_back([&, p = port.get()] {
                for (int f = 0; f < c.frames; ++f)
                    p->Show(pictures[static_cast<size_t>(f) % pictures.size()]);
            });
        for (std::thread& t : threads)
            t.join();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        cpu += processCpuSeconds() - cpu0;
        xserver += server().cpuSeconds() - server0;
    }
    const double frames = static_cast<double>(state.iterations()) * c.frames * c.ports;
    state.counters["cpu_us_per_frame"] = cpu / frames * 1e6;
    state.counters["xserver_us_per_frame"] = xserver / frames * 1e6;
    state.counters["pictures_per_s"] = wall > 0 ? frames / wall : 0;
}

// The visuals of BM_WindowVisual: the screen, the depth, where the CIF and
// the 1080p windows lie on it (apart from every other window).
struct WindowVisual {
    int screen;
    int depth;
    int cifX, cifY;
    int bigX, bigY;
};
const WindowVisual kVisuals[] = {{0, 24, 2890, 2180, 2890, 0},
                                 {0, 32, 3250, 2180, 2890, 1090},
                                 {1, 30, 0, 1090, 0, 0},
                                 {2, 16, 0, 1090, 0, 0}};
constexpr int kVisualCount = static_cast<int>(sizeof kVisuals / sizeof kVisuals[0]);
// The cases of kCases measured in each visual: CIF and 1080p.
const int kVisualCases[] = {0, 2};

// The port of a visual's window at a case of kVisualCases, made once;
// null when the server has no such visual.
Port* visualPort(int visualIndex, int visualCase)
{
    static std::unique_ptr<Port> made[kVisualCount][2];
    std::unique_ptr<Port>& port = made[visualIndex][visualCase];
    if (port)
        return port.get();
    const WindowVisual& v = kVisuals[visualIndex];
    const Case& c = kCases[kVisualCases[visualCase]];
    const bool big = kVisualCases[visualCase] == 2;
    const Window w = server().makeVisualWindow(v.screen, v.depth, big ? v.bigX : v.cifX,
                                               big ? v.bigY : v.cifY, c.width, c.height);
    if (w != 0)
        port = makePort(Path::Shm, w, c.width, c.height);
    return port.get();
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A window of another visual (ARGB, 30-bit, 16-bit) against the default
// 24-bit one at the same size, in alternating blocks of pictures whose order
// swaps every iteration, so that both sides see the same load of a busy machine. Time
// is the showing thread's CPU (the library draws and puts on the thread
// that shows); the X server's is not in it.
void BM_WindowVisual(benchmark::State& state)
{
    const int visualIndex = static_cast<int>(state.range(0));
    const int visualCase = static_cast<int>(state.range(1));
    const Case& c = kCases[kVisualCases[visualCase]];
    if (server().dpy() == nullptr) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    Port* converted = visualPort(visualIndex, visualCase);
    Port* plain = visualPort(0, visualCase);
    if (converted == nullptr || plain == nullptr) {
        state.SkipWithError("no window of this visual here");
        return;
    }
    std::vector<std::vector<uint8_t>> pictures;
    for (int f = 0; f < 4; ++f)
        pictures.push_back(picture(c.width, c.height, f));
    const int block = std::max(1, c.frames / 8);
    auto showBlock = [&](Port* port) {
        const double start = threadCpuSeconds();
        for (int f = 0; f < block; ++f)
            port->Show(pictures[static_cast<size_t>(f) % pictures.size()]);
        return threadCpuSeconds() - start;
    };
    double convertedCpu = 0;
    double plainCpu = 0;
    bool convertedFirst = true;
    for (auto _ : state) {
        if (convertedFirst) {
            convertedCpu += showBlock(converted);
            plainCpu += showBlock(plain);
        } else {
            plainCpu += showBlock(plain);
            convertedCpu += showBlock(converted);
        }
        convertedFirst = !convertedFirst;
    }
    const double frames = static_cast<double>(state.iterations()) * block;
    state.counters["window_us_per_frame"] = convertedCpu / frames * 1e6;
    state.counters["default_us_per_frame"] = plainCpu / frames * 1e6;
    state.counters["cpu_ratio"] = plainCpu > 0 ? convertedCpu / plainCpu : 0;
}

// The layouts BM_ConvertLine converts into: 10-bit channels in this
// machine's image byte order and in the other one, ARGB in the other one
// (in this machine's, SDL draws ARGB itself), and 565 (a 16-bit window's
// YUY2 pictures, rounded).
void BM_ConvertLine(benchmark::State& state)
{
    constexpr bool kMsbFirst = SDL_BYTEORDER == SDL_BIG_ENDIAN;
    const ddraw::detail::PixelLayout layouts[] = {
        ddraw::detail::visualLayout(0x3FF00000, 0xFFC00, 0x3FF, 30, 32, kMsbFirst),
        ddraw::detail::visualLayout(0x3FF00000, 0xFFC00, 0x3FF, 30, 32, !kMsbFirst),
        ddraw::detail::visualLayout(0xFF0000, 0xFF00, 0xFF, 32, 32, !kMsbFirst),
        ddraw::detail::visualLayout(0xF800, 0x7E0, 0x1F, 16, 16, kMsbFirst),
    };
    const ddraw::detail::PixelConverter converter(layouts[state.range(0)]);
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    std::vector<uint8_t> from(static_cast<size_t>(kWidth) * kHeight * 4);
    for (size_t i = 0; i < from.size(); ++i)
        from[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    std::vector<uint8_t> to(from.size());
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            converter.Line(from.data() + static_cast<size_t>(y) * kWidth * 4,
                           to.data() + static_cast<size_t>(y) * kWidth * 4, kWidth);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void Arguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"path", "case"});
    for (int path = 0; path < 3; ++path)
        for (int c = 0; c < kCaseCount; ++c)
            b->Args({path, c});
    b->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
}

}  // namespace

// path: 0 shm, 1 putimage, 2 gl; case: 0 CIF, 1 D1, 2 1080p, 3 16 x CIF, 4 64 x CIF.
BENCHMARK(BM_ShownPicture)->Apply(Arguments);
// visual: 1 ARGB, 2 30-bit, 3 16-bit, each against 0, the 24-bit window;
// case: 0 CIF, 1 1080p.
BENCHMARK(BM_WindowVisual)
    ->ArgNames({"visual", "case"})
    ->ArgsProduct({{1, 2, 3}, {0, 1}})
    ->Iterations(16)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
// layout: 0 30-bit, 1 30-bit in the other byte order, 2 ARGB in the other
// byte order, 3 565.
BENCHMARK(BM_ConvertLine)->ArgName("layout")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
