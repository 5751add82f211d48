#pragma once

// Shared state of the display layer's two backends; not part of its
// interface.

#include <SDL.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "platform/directdraw/DirectDraw.h"

namespace ddraw {
namespace detail {

const LayerSettings& settings();

struct Counters {
    std::atomic<uint64_t> verticalBlankWaits{0};
    std::atomic<uint64_t> blits{0};
    std::atomic<uint64_t> gdiStretches{0};
    std::atomic<uint64_t> invalidations{0};
    std::atomic<uint64_t> colourFills{0};
    std::atomic<uint64_t> clippersCreated{0};
};
Counters& counters();

// SDL pixel format of a desktop depth (8 gives an indexed format).
Uint32 desktopFormat(int depth);
PixelFormat describeFormat(Uint32 sdlFormat);

// ---- Memory desktop ----
struct MemoryWindow {
    RECT screen;
    bool covered = false;
};
struct Desktop {
    std::mutex mutex;  // guards the surface pixels and the windows
    SDL_Surface* surface = nullptr;
    std::map<HWND, MemoryWindow> windows;
};
// The memory desktop, made for the current settings on first use.
Desktop& desktop();
// Drops the memory desktop and its windows (settings changed).
void resetDesktop();
void replaceSettings(const LayerSettings& s);
bool memoryWindowRect(HWND window, RECT& screen, bool* covered);

// ---- X11 ----
// Connects to the X server and starts SDL's video once; false without a
// display.
bool x11Ready();
bool x11WindowRect(HWND window, RECT& screen, bool* viewable);
bool x11ScreenSize(int& width, int& height);
void x11Invalidate(HWND window);
// Shuts down what x11Ready started (SDL's video, the X connection) when no
// window is wrapped any more; false, leaving them, while one is.
bool x11End();

// An X window wrapped for SDL drawing, shared by every display object that
// draws into it. SDL calls for it are made
// under its mutex.
struct WrappedWindow {
    HWND xid = 0;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool accelerated = false;
    int width = 0;  // the window's size when it was wrapped
    int height = 0;
    std::mutex mutex;
    ~WrappedWindow();
};
// The wrapper of a window at its current size, made on first use and again
// when the window's size changed; null for no such window.
std::shared_ptr<WrappedWindow> wrapWindow(HWND xid);

// Screen rectangle of a window's client area for either backend.
bool windowScreenRect(HWND window, RECT& screen);

}  // namespace detail
}  // namespace ddraw
