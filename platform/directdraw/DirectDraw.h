#pragma once

// A small display layer shaped like the DirectDraw 7 and GDI calls the
// renderer makes. Pictures are converted, scaled and drawn in memory by
// SDL2's software renderer, never through a GL driver: no renderer the
// layer may pick loads one, so drawing brings into the program no GL
// library, no thread and no exit handler of one. Two backends:
//  - X11: the caller's window (never destroyed by us) gets a buffer of its
//    size in its pixel format (or in 32-bit RGB, converted into the
//    window's pixels as they are put, for a visual the decoders do not
//    write: 10-bit channels, alpha, the other byte order); the offscreen
//    surface is a streaming texture of that buffer's renderer; the primary
//    surface stands for the screen and draws through the window that its
//    clipper names: the buffer's drawn area goes to the window over the
//    layer's own XCB connection, through MIT-SHM where the server takes
//    it, else in PutImage requests. SDL's video subsystem is not used.
//    The layer follows the structure events of the windows it draws into on
//    that connection, read by a thread of its own while nothing else reads
//    them, and tells who asked (WindowChangeNotice) of a window that lost
//    its picture.
//  - Memory: a "desktop" SDL surface of a set depth with windows that are
//    rectangles on it; for tests without a display and for read-back.
// Results are HRESULT-like: 0 success, negative failure. Objects are owned
// by unique pointers; releasing one is destroying it.

#include <cstdint>
#include <memory>
#include <vector>

namespace ddraw {

using HRESULT = int32_t;
using HWND = uintptr_t;      // an X11 window id, or a memory-desktop window
using HMONITOR = uintptr_t;  // 0 is the default monitor

constexpr HRESULT DD_OK = 0;
constexpr HRESULT DDERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DDERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DDERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DDERR_NODIRECTDRAWHW = static_cast<HRESULT>(0x88760000u | 563u);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = static_cast<HRESULT>(0x88760000u | 145u);
constexpr HRESULT DDERR_NOTLOCKED = static_cast<HRESULT>(0x88760000u | 584u);
constexpr HRESULT DDERR_SURFACELOST = static_cast<HRESULT>(0x88760000u | 450u);
constexpr HRESULT DDERR_NOCLIPPERATTACHED = static_cast<HRESULT>(0x88760000u | 205u);
constexpr HRESULT DDERR_INVALIDOBJECT = static_cast<HRESULT>(0x88760000u | 130u);

struct GUID {
    uint32_t words[4] = {0, 0, 0, 0};
    bool isZero() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
};

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
struct POINT {
    int32_t x = 0;
    int32_t y = 0;
};

inline bool EqualRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Intersection of a and b; false (and an empty out) when they do not meet.
bool IntersectRect(RECT& out, const RECT& a, const RECT& b);
inline void OffsetRect(RECT& r, int32_t dx, int32_t dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

// ---- Layer settings -------------------------------------------------------

struct LayerSettings {
    bool memoryBackend = false;  // env VIDPLAY_DISPLAY=memory
    // Desktop of the memory backend: bits per pixel 32, 24, 16 (red mask
    // 0xF800), 15 (16 bits, red mask 0x7C00) or 8. Env VIDPLAY_DESKTOP_DEPTH.
    int desktopDepth = 32;
    int desktopWidth = 1024;
    int desktopHeight = 768;
    // Refuse YUY2 offscreen surfaces, as display hardware without the format
    // does (SDL grants it nearly always). Env VIDPLAY_DECLINE_YUY2=1.
    bool declineYuy2 = false;
    // Whether offscreen surfaces may go to video memory: a refused video
    // memory request falls back to system memory, as on display hardware
    // without room.
    bool videoMemory = true;
    // X11: pictures reach the server through shared memory (MIT-SHM) where
    // it takes it; false (env VIDPLAY_XSHM=0) sends them in PutImage
    // requests, as to a server on another machine. Either way they are
    // drawn by SDL's software renderer. VIDPLAY_SOFTWARE_RENDERER=1, which
    // once turned off a GL-accelerated renderer, is still accepted and
    // changes nothing: every renderer is the software one now.
    bool sharedMemory = true;
};

// The settings in force: set by SetLayerSettings, else read from the
// environment at first use.
LayerSettings GetLayerSettings();
// Replaces the settings; a changed memory desktop is made anew (cleared).
// Meant for start-up and tests, before any display object exists.
void SetLayerSettings(const LayerSettings& settings);
// The end of the layer's use (its library's end): once no display object
// draws into a window any more, closes the X connection the layer made
// (its windows' buffers go with their last display object) and drops the
// memory desktop; a later use makes them again. False, leaving them as they
// are, while a display object still draws into a window.
bool EndDisplayLayer();

// ---- Waits for the X server ----------------------------------------------

// How long a host's call may wait on an X server that takes and answers
// nothing before the layer gives up on it (see HostWait).
constexpr uint64_t kServerStallMs = 1000;

// Whose waits for the X server are a host's: every thread's but those of a
// DrawingThread outside a HostCall. So an export costs nothing here.
//
// For the object's life, the calling thread is one of the library's own
// that draw (a player's display or decode thread): its waits for the
// server are draws (see HostWait). Noted by the thread's id under the
// layer's watch lock, once at the start and once at the end.
class DrawingThread {
public:
    DrawingThread();
    ~DrawingThread();
    DrawingThread(const DrawingThread&) = delete;
    DrawingThread& operator=(const DrawingThread&) = delete;
};

// For the object's life, the calling thread is in a host's call also where
// it is a DrawingThread (a stop of a player's threads, the library's end,
// from a callback too). Noted as DrawingThread is; not for a hot path.
class HostCall {
public:
    HostCall();
    ~HostCall();
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;
};

// For the object's life, a host's call (on a DrawingThread outside a
// HostCall the object does nothing) waits for something that a draw
// may hold while it waits for the X server (a window's render lock, the end
// of a player's threads). A draw waits for the server (each put until the
// server has drawn it) as long as the server takes while no host's call
// waits: a server that stalls for a while (a grab, a slow link) costs
// pictures only while it stalls. Once host's calls have waited
// kServerStallMs in all (in these objects, or in their own waits for the
// server; one after another, as a release's wait for its threads and then
// for the render lock, or together), and the server has answered no request
// asked meanwhile (a request the socket took is no sign of it, nor is an
// answer read meanwhile that the server may have sent before it stalled),
// the layer gives up on the connection as if the server had gone away:
// every wait on it returns, and windows get no pictures until the layer,
// which tries the server again by itself about every half second (each try
// bounded by about a second, and waited for by no draw or call), finds it
// answering on a new connection (a window that no longer exists is not
// drawn). A call that passes by without waiting never makes the layer give
// up. Takes a lock of the layer's for a moment at its start and end: made
// only where the call does wait.
class HostWait {
public:
    HostWait();
    ~HostWait();
    HostWait(const HostWait&) = delete;
    HostWait& operator=(const HostWait&) = delete;

private:
    bool counted_;
};

// Around a fork (a handler of the library's): the lock of the waits above
// is held for a moment only, so it is taken before the fork and
// let go in both processes. The child has none of the parent's threads: it
// forgets their waits and calls, and the watch's thread, which stayed in the
// parent.
void LockServerWatchForFork();
void UnlockServerWatchAfterFork(bool inChild);

// Calls the layer made, for tests.
struct LayerCounters {
    uint64_t verticalBlankWaits = 0;
    uint64_t blits = 0;
    uint64_t gdiStretches = 0;
    uint64_t invalidations = 0;
    uint64_t colourFills = 0;
    uint64_t clippersCreated = 0;
};
LayerCounters GetLayerCounters();

// ---- Windows that lost their pictures ---------------------------------------

// X shows a window's background where it grew, where a move uncovered it
// and all over it when it is mapped: what was drawn there is gone until
// something draws again. For the object's life, `callback(window, context)`
// is called for each such change of a window the layer draws into (an X11
// window whose structure events the layer follows: its size or place in its
// parent changed, or it was mapped), and for each window the layer draws
// into when a new connection replaces a lost one (whatever the server did
// to the window meanwhile went unheard), on the layer's own event thread or
// on a thread that draws and reads the events first; it must only take note
// and return. Several objects may live at once; each is called for every
// window. Once the destructor returned, no call is made or in progress. The
// memory backend calls nothing.
class WindowChangeNotice {
public:
    using Callback = void (*)(HWND window, void* context);
    WindowChangeNotice(Callback callback, void* context);
    ~WindowChangeNotice();
    WindowChangeNotice(const WindowChangeNotice&) = delete;
    WindowChangeNotice& operator=(const WindowChangeNotice&) = delete;

private:
    Callback callback_;
    void* context_;
};

// ---- Memory desktop -------------------------------------------------------

// Makes a window covering `screenRect` of the memory desktop; answers its
// handle (never 0).
HWND MemoryCreateWindow(const RECT& screenRect);
void MemoryDestroyWindow(HWND window);
// A covered window has a complex clip region (it is only partly visible).
void MemorySetWindowCovered(HWND window, bool covered);
// A copy of the memory desktop's pixels, `pitch` bytes per line.
struct DesktopImage {
    int width = 0;
    int height = 0;
    int pitch = 0;
    int bytesPerPixel = 0;
    std::vector<uint8_t> pixels;
};
DesktopImage MemoryReadDesktop();

// ---- Windows and monitors (GDI) --------------------------------------------

bool IsWindow(HWND window);
// Client area size at (0, 0); false for no window.
bool GetClientRect(HWND window, RECT& out);
bool ClientToScreen(HWND window, POINT& point);
enum { NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3, RGN_ERROR = 0 };
// Visible part of the client area in client coordinates and its kind.
int GetClipBox(HWND window, RECT& out);
// Invalidates the whole client area (counted).
void InvalidateRect(HWND window, bool erase);
enum { SM_CXSCREEN = 0, SM_CYSCREEN = 1 };
int GetSystemMetrics(int which);
// A monitor's rectangle; false for an unknown handle.
bool GetMonitorRect(HMONITOR monitor, RECT& out);

// Enumeration of display devices other than the primary driver. The
// callback answers whether to go on. X draws a window across monitors
// itself, so only the primary driver (a null GUID) is reported.
using EnumCallback = bool (*)(const GUID* guid, const char* description, const char* driver, void* context,
                              HMONITOR monitor);
enum { DDENUM_ATTACHEDSECONDARYDEVICES = 1, DDENUM_NONDISPLAYDEVICES = 4 };
HRESULT DirectDrawEnumerateEx(EnumCallback callback, void* context, uint32_t flags);

// ---- Display objects ------------------------------------------------------

enum : uint32_t { DDFXCAPS_BLTSTRETCHX = 0x00200000u };
enum : uint32_t { DDSCAPS_VIDEOMEMORY = 0x00004000u };
struct DDCAPS {
    uint32_t fxCaps = 0;
    uint32_t surfaceCaps = 0;
};

struct PixelFormat {
    bool rgb = false;
    bool fourcc = false;
    uint32_t fourCC = 0;
    int bitCount = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
};
constexpr uint32_t FOURCC_YUY2 = 0x32595559u;  // "YUY2"

enum class Memory { Video, System };
struct OffscreenDesc {
    int width = 0;
    int height = 0;
    bool yuy2 = false;  // else the primary's (desktop's) format
    Memory memory = Memory::Video;
};

struct Locked {
    uint8_t* bits = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    PixelFormat format;
};

class Clipper {
public:
    virtual ~Clipper() = default;
    virtual HRESULT SetHWnd(HWND window) = 0;
    virtual HWND GetHWnd() const = 0;
};

class Surface {
public:
    virtual ~Surface() = default;
    // Lock waits for the surface; the memory stays valid until Unlock.
    virtual HRESULT Lock(Locked& out) = 0;
    virtual HRESULT Unlock() = 0;
    // Blit `source` (its `sourceRect`, or all of it) to `destRect` of this
    // surface (all of it when null). A primary surface takes screen
    // coordinates and clips to its clipper's window.
    virtual HRESULT Blt(const RECT* destRect, Surface& source, const RECT* sourceRect) = 0;
    // Fills the surface (a primary one: the clipper window's visible area)
    // with a raw pixel value.
    virtual HRESULT ColourFill(uint32_t colour) = 0;
    // The GDI path: StretchBlt(SRCCOPY) from `source` to `destRect` with the
    // stretch mode COLORONCOLOR, not clipped by the clipper.
    virtual HRESULT StretchBltGdi(const RECT& destRect, Surface& source, const RECT& sourceRect) = 0;
    virtual HRESULT SetClipper(Clipper* clipper) = 0;
    virtual HRESULT Restore() = 0;
    virtual PixelFormat Format() const = 0;
};

class DirectDraw {
public:
    virtual ~DirectDraw() = default;
    // Normal cooperative level for `window`: the window the surfaces serve.
    virtual HRESULT SetCooperativeLevel(HWND window) = 0;
    virtual HRESULT GetCaps(DDCAPS& driverCaps) = 0;
    virtual HRESULT CreatePrimarySurface(std::unique_ptr<Surface>& out) = 0;
    virtual HRESULT CreateOffscreenSurface(const OffscreenDesc& desc, std::unique_ptr<Surface>& out) = 0;
    virtual HRESULT CreateClipper(std::unique_ptr<Clipper>& out) = 0;
    // Waits for the start of the vertical blank (counted).
    virtual HRESULT WaitForVerticalBlank() = 0;
    virtual HRESULT RestoreDisplayMode() = 0;
};

// A display object for the device `guid` (null or all zero: the default
// device). DDERR_NODIRECTDRAWHW when there is no display.
HRESULT DirectDrawCreateEx(const GUID* guid, std::unique_ptr<DirectDraw>& out);

}  // namespace ddraw
