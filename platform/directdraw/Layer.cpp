/*
 * Gives a host program window, screen and clipping calls that answer from one of two backends: a
 * desktop in memory or an X server. The settings choose between them; they come from environment
 * variables on the first request unless a host has set its own before that. Window queries go
 * through one screen rectangle lookup, from which the client size, coordinate shifts and clip box
 * are worked out. Replacing the settings, or ending the layer, also drops the memory desktop.
 */
#include <cstdlib>
#include <cstring>

#include "platform/directdraw/LayerInternal.h"

namespace ddraw {
namespace detail {
namespace {

// Guards the two variables below. It is also taken while the memory desktop's mutex is held
// (makeSurface asks for the settings), so code that holds this one must not go on to take the
// desktop's.
std::mutex settingsMutex;
bool settingsMade = false;
LayerSettings current;

// Unset variables leave usable settings: shared memory is on unless its variable is exactly "0",
// while declining YUY2 needs exactly "1".
LayerSettings fromEnvironment()
{
    LayerSettings s;
    const char* backend = std::getenv("VIDPLAY_DISPLAY");
    s.memoryBackend = backend != nullptr && std::strcmp(backend, "memory") == 0;
    if (const char* depth = std::getenv("VIDPLAY_DESKTOP_DEPTH")) {
        // Text that is no number gives 0 and, like an unlisted depth such as 12, keeps the default
        // depth.
        int d = std::atoi(depth);
        if (d == 32 || d == 24 || d == 16 || d == 15 || d == 8)
            s.desktopDepth = d;
    }
    const char* decline = std::getenv("VIDPLAY_DECLINE_YUY2");
    s.declineYuy2 = decline != nullptr && std::strcmp(decline, "1") == 0;
    const char* shm = std::getenv("VIDPLAY_XSHM");
    s.sharedMemory = shm == nullptr || std::strcmp(shm, "0") != 0;
    return s;
}

}  // namespace

const LayerSettings& settings()
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    if (!settingsMade) {
        current = fromEnvironment();
        settingsMade = true;
    }
    return current;
}

void replaceSettings(const LayerSettings& s)
{
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        current = s;
        // Set here too, so that settings given before the first request are not overwritten from
        // the environment later.
        settingsMade = true;
    }
    // Called after the lock above is released: resetDesktop takes the desktop's mutex, and holding
    // both here would be the reverse of makeSurface's order and could deadlock.
    resetDesktop();
}

Counters& counters()
{
    static Counters c;
    return c;
}

Uint32 desktopFormat(int depth)
{
    switch (depth) {
    case 24: return SDL_PIXELFORMAT_RGB24;
    case 16: return SDL_PIXELFORMAT_RGB565;
    case 15: return SDL_PIXELFORMAT_RGB555;
    case 8: return SDL_PIXELFORMAT_INDEX8;
    default: return SDL_PIXELFORMAT_RGB888;
    }
}

PixelFormat describeFormat(Uint32 sdlFormat)
{
    PixelFormat f;
    // YUY2 has no channel masks, so it is described by its code alone, at 16 bits a pixel on
    // average.
    if (sdlFormat == SDL_PIXELFORMAT_YUY2) {
        f.fourcc = true;
        f.fourCC = FOURCC_YUY2;
        f.bitCount = 16;
        return f;
    }
    int bpp = 0;
    Uint32 r = 0, g = 0, b = 0, a = 0;
    if (!SDL_PixelFormatEnumToMasks(sdlFormat, &bpp, &r, &g, &b, &a))
        return f;
    f.rgb = true;
    // Counts the storage, not the used bits: RGB888 has 24 used bits in 4 bytes and gives 32,
    // RGB555 has 15 in 2 bytes and gives 16. Indexed formats take their own bit count instead, as
    // those under 8 bits have no whole byte a pixel.
    f.bitCount = SDL_BYTESPERPIXEL(sdlFormat) * 8;
    if (SDL_ISPIXELFORMAT_INDEXED(sdlFormat))
        f.bitCount = SDL_BITSPERPIXEL(sdlFormat);
    f.redMask = r;
    f.greenMask = g;
    f.blueMask = b;
    return f;
}

bool windowScreenRect(HWND window, RECT& screen)
{
    if (settings().memoryBackend)
        return memoryWindowRect(window, screen, nullptr);
    return x11WindowRect(window, screen, nullptr);
}

}  // namespace detail

LayerSettings GetLayerSettings()
{
    return detail::settings();
}

void SetLayerSettings(const LayerSettings& s)
{
    detail::replaceSettings(s);
}

bool EndDisplayLayer()
{
    // Fails while a window buffer is in use, and then the memory desktop is left as it is too.
    if (!detail::x11End())
        return false;
    detail::resetDesktop();
    return true;
}

LayerCounters GetLayerCounters()
{
    detail::Counters& c = detail::counters();
    LayerCounters out;
    // Each counter is loaded by itself, so counts taken while other threads draw may not belong to
    // one moment.
    out.verticalBlankWaits = c.verticalBlankWaits.load();
    out.blits = c.blits.load();
    out.gdiStretches = c.gdiStretches.load();
    out.invalidations = c.invalidations.load();
    out.colourFills = c.colourFills.load();
    out.clippersCreated = c.clippersCreated.load();
    return out;
}

bool IntersectRect(RECT& out, const RECT& a, const RECT& b)
{
    // Built apart from `out`, so that `out` may be the same object as `a` or `b`.
    RECT r;
    r.left = a.left > b.left ? a.left : b.left;
    r.top = a.top > b.top ? a.top : b.top;
    r.right = a.right < b.right ? a.right : b.right;
    r.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    // Right and bottom edges are exclusive: rectangles that only touch, such as 0 to 10 and 10 to
    // 20, share nothing, and `out` becomes all zero.
    if (r.left >= r.right || r.top >= r.bottom) {
        out = RECT();
        return false;
    }
    out = r;
    return true;
}

bool IsWindow(HWND window)
{
    RECT r;
    return window != 0 && detail::windowScreenRect(window, r);
}

bool GetClientRect(HWND window, RECT& out)
{
    RECT screen;
    if (!detail::windowScreenRect(window, screen))
        return false;
    out = RECT();
    out.right = screen.right - screen.left;
    out.bottom = screen.bottom - screen.top;
    return true;
}

bool ClientToScreen(HWND window, POINT& point)
{
    RECT screen;
    if (!detail::windowScreenRect(window, screen))
        return false;
    point.x += screen.left;
    point.y += screen.top;
    return true;
}

int GetSystemMetrics(int which)
{
    int width = 0, height = 0;
    if (detail::settings().memoryBackend) {
        width = detail::settings().desktopWidth;
        height = detail::settings().desktopHeight;
    } else if (!detail::x11ScreenSize(width, height)) {
        return 0;
    }
    return which == SM_CXSCREEN ? width : which == SM_CYSCREEN ? height : 0;
}

bool GetMonitorRect(HMONITOR monitor, RECT& out)
{
    // There is one monitor, whose handle is 0.
    if (monitor != 0)
        return false;
    out = RECT();
    out.right = GetSystemMetrics(SM_CXSCREEN);
    out.bottom = GetSystemMetrics(SM_CYSCREEN);
    return true;
}

int GetClipBox(HWND window, RECT& out)
{
    RECT screen;
    bool covered = false;
    bool viewable = true;
    // Each backend fills in only one of the two flags; the other keeps its starting value, so an X
    // window never counts as covered here and a memory window is always viewable.
    bool known = detail::settings().memoryBackend ? detail::memoryWindowRect(window, screen, &covered)
                                                  : detail::x11WindowRect(window, screen, &viewable);
    out = RECT();
    if (!known)
        return RGN_ERROR;
    RECT desk;
    GetMonitorRect(0, desk);
    RECT visible;
    if (!viewable || !IntersectRect(visible, screen, desk))
        return NULLREGION;
    // From screen to client coordinates: a window at (100,50)-(740,530) on a 640x480 desktop is
    // visible at (100,50)-(640,480), which becomes (0,0)-(540,430).
    OffsetRect(visible, -screen.left, -screen.top);
    out = visible;
    return covered ? COMPLEXREGION : SIMPLEREGION;
}

void InvalidateRect(HWND window, bool)
{
    // Counted for both backends, though only the X one has anything further to do.
    detail::counters().invalidations.fetch_add(1);
    if (!detail::settings().memoryBackend)
        detail::x11Invalidate(window);
}

HRESULT DirectDrawEnumerateEx(EnumCallback callback, void* context, uint32_t)
{
    if (callback == nullptr)
        return DDERR_INVALIDPARAMS;
    static const char kDescription[] = "Primary Display Driver";
    static const char kDriver[] = "display";
    callback(nullptr, kDescription, kDriver, context, 0);
    return DD_OK;
}

}  // namespace ddraw
