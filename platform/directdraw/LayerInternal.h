#pragma once

// Shared state of the display layer's two backends; not part of its
// interface.

#include <SDL.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/directdraw/DirectDraw.h"
#include "platform/directdraw/PixelLayout.h"

struct xcb_connection_t;

namespace ddraw {
namespace detail {

const LayerSettings& settings();

// A part of the layer's state that is built at load and never destroyed, so
// that no exit runs a destructor over it: a child forked while one of the
// parent's display threads changed it has a half-changed copy (its exit
// would free what the parent's thread had freed), and a thread that
// outlived its stop may still use it. The layer's end empties it.
template <class T>
class Lasting {
public:
    Lasting() { new (storage_) T(); }
    T& operator*() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    T* operator->() { return &**this; }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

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
// Connects to the X server, and again when the connection was lost and a
// try is due (see reconnectDue), or takes the connection the watch's try
// made after a give-up; false while no connection was ever made (no
// display, or a server that answers nothing).
bool x11Ready();
// The layer's connection (connected anew as x11Ready does); null without
// one. It may be lost (xcb_connection_has_error). Held, it stays open.
std::shared_ptr<xcb_connection_t> x11Connection();
bool x11WindowRect(HWND window, RECT& screen, bool* viewable);
bool x11ScreenSize(int& width, int& height);
void x11Invalidate(HWND window);
// Starts and ends following a window's geometry through its structure
// events.
void x11WatchWindow(xcb_connection_t* connection, HWND window);
void x11ForgetWindow(HWND window);
// Closes the X connection x11Ready made when no window buffer is in use any
// more; false, leaving it, while one is.
bool x11End();

// Starts the watch over the waits for the server on the connection's socket
// `fd` (a thread of the layer's; see ServerWatch.cpp), and ends it, before
// the connection is closed.
void startServerWatch(int fd);
void endServerWatch();
// Whether the watch gave up on the connection it watches, and no new one
// was made since. The watch then tries the server again by itself, half a
// second after the give-up and after each try, each try bounded as the
// first connection is, so that no draw and no host's call waits for a try
// to a server that answers nothing; a try that got an answer leaves its
// connection for the layer to take (takeRetriedConnection), once.
bool serverGivenUp();
// That connection, handed over once (the caller then watches it with
// startServerWatch); null while there is none. `screen` gets its screen
// number.
xcb_connection_t* takeRetriedConnection(int& screen);
// A wait of the layer for the X server (a request that may wait for the
// socket or for another thread's write, a flush, a reply), for the object's
// life: what the watch gives up on when the server stalls while a host's
// call waits. One on a thread inside a host's call is that call's wait.
// Around XCB calls only, never around a lock of ours but the ReplyTurn
// (whose holder waits for the server), so that a wait that does not end is
// the server's doing. A wait that asks the server and reads its answer
// says so (AnsweredOn): only that is the server's progress (ServerWatch.h).
class ServerWait {
public:
    ServerWait();
    ~ServerWait();
    ServerWait(const ServerWait&) = delete;
    ServerWait& operator=(const ServerWait&) = delete;

    // After the reply calls for requests asked within the wait: the server
    // answered them, unless the connection failed.
    void AnsweredOn(xcb_connection_t* connection);

private:
    bool host_;            // on a host's call's thread (HostCall): the host waits
    uint64_t beganMs_;     // on the watch's clock
    uint64_t generation_;  // of the connection watched when it began
    bool answered_ = false;
};

// For the object's life, the calling thread is the only one of the layer's
// that waits for a reply (or a request's check) from the X server; made
// inside a ServerWait, right around the reply calls. The libxcb of Debian 12
// (1.15) loops for ever, holding the connection's lock, when a thread takes
// itself off the connection's list of reply waiters while a thread that
// sent an earlier request waits too: on a connection that fails (the watch
// gives up on it, the server goes away) with several threads waiting for
// replies, the thread that read the failure never returned and every wait
// and every call behind it hung. One waiter at a time keeps that list at
// one entry; the replies come in the order of the requests anyway, so a
// waiter loses nothing by waiting its turn. A wait for the turn is a wait
// for the server (the thread ahead waits for it), which the ServerWait
// around it already counts.
class ReplyTurn {
public:
    ReplyTurn();
    ~ReplyTurn();
    ReplyTurn(const ReplyTurn&) = delete;
    ReplyTurn& operator=(const ReplyTurn&) = delete;
};

// How a window's pixels are laid out in the images the server takes, and
// the format SDL draws the window's pictures in.
struct WindowPixels {
    uint8_t depth = 0;
    int bitsPerPixel = 0;  // of the images
    int linePad = 32;      // bits every image line is padded to
    PixelLayout layout;    // of the images
    // What SDL draws in: the window buffer's surface and the offscreen
    // surfaces of its display objects. When `converted`, each put converts
    // its area from this format (32-bit RGB) into `layout`.
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    bool converted = false;
    // Drawn straight into, with channels narrower than 8 bits (565, 555):
    // YUY2 pictures are drawn in 32-bit RGB beside the image and rounded
    // into it (see WindowBuffer::RendererFor).
    bool rounded = false;
};
// False for no such window, or a visual whose pixels cannot be written (an
// indexed one).
bool x11WindowPixels(xcb_connection_t* connection, HWND window, WindowPixels& out);

// A window the layer draws into: a picture of the window's size (its size
// when the buffer was made) in the format SDL draws in for the window (see
// WindowPixels), with SDL's software renderer over it. What is drawn goes,
// in the window's own pixel layout, to the window over the layer's own X
// connection: through shared memory (MIT-SHM) where the server takes it,
// else in PutImage requests. No GL driver is involved, so drawing brings in
// no library, thread or exit handler of one. Shared by every display object
// that draws into the window; its calls are made under its mutex.
struct WindowBuffer {
    HWND xid = 0;
    WindowPixels pixels;
    int width = 0;
    int height = 0;
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::mutex mutex;
    // The pixels the server reads, in the window's layout: the surface's
    // own (an ARGB window's too, which SDL draws in ARGB8888), or, when the
    // pixels are converted, what Show converts them into.
    uint8_t* image = nullptr;
    size_t imagePitch = 0;

    // Puts `area` of the surface (clipped to it) at the same place of the
    // window, and returns once the server has drawn it: a picture whose draw
    // returned is on the window for every client of the server, and the
    // shared memory is free to be drawn into again. Returns at once on a
    // connection that is lost (the server went away, or the layer gave up
    // on it), without a picture.
    void Show(const SDL_Rect& area);
    ~WindowBuffer();

    // The X side: the connection, the graphics context, and the shared
    // memory segment (0 when the pictures go in PutImage requests). The
    // buffer holds its connection open, also once the layer replaced a lost
    // one.
    std::shared_ptr<xcb_connection_t> link;
    xcb_connection_t* connection = nullptr;
    uint32_t gc = 0;
    uint32_t segment = 0;
    void* shared = nullptr;
    std::vector<uint8_t> memory;  // the image, when it goes in PutImage requests
    std::vector<uint8_t> lines;   // PutImage: the lines of an area narrower than the window
    // Converted pixels: the surface's memory, and the conversion into the
    // image.
    std::vector<uint8_t> drawn;
    std::unique_ptr<PixelConverter> converter;
    void Convert(const SDL_Rect& area);

    // The renderer that draws pictures of `format`, which makes its textures
    // (under the mutex). A rounded window's YUY2 pictures have one of their
    // own, over `drawn` in 32-bit RGB, made on first use: SDL's conversion
    // into the window's format would keep each channel's top bits, where the
    // converter takes the nearest level. Without the memory for it, SDL
    // draws them into the image as into any other.
    SDL_Renderer* RendererFor(Uint32 format);
    // Puts `area` (clipped to the window) of what `drawer` drew: through the
    // converter first when that is the rounding renderer.
    void ShowDrawn(SDL_Renderer* drawer, const SDL_Rect& area);
    SDL_Surface* fineSurface = nullptr;
    SDL_Renderer* fineRenderer = nullptr;
    bool fineRefused = false;  // no memory for it: `renderer` draws them
};
// The buffer of a window at its current size, made on first use and again
// when the window's size changed; null for no such window or one whose
// pixels the layer cannot draw.
std::shared_ptr<WindowBuffer> windowBuffer(HWND xid);
// The windows that have a buffer in use, on whichever connection it was
// made.
std::vector<HWND> windowsDrawnInto();
// Forgets the buffers once none is in use; false while one is.
bool forgetWindowBuffers();

// Screen rectangle of a window's client area for either backend.
bool windowScreenRect(HWND window, RECT& screen);

}  // namespace detail
}  // namespace ddraw
