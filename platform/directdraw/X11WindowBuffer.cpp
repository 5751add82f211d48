#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/directdraw/LayerInternal.h"

namespace ddraw {
namespace detail {
namespace {

std::recursive_mutex registryMutex;  // guards the registry
Lasting<std::map<HWND, std::weak_ptr<WindowBuffer>>> registry;

// Bytes of one image line of `width` pixels as the server lays it out.
size_t lineBytes(const WindowPixels& p, int width)
{
    const size_t bits = static_cast<size_t>(width) * static_cast<size_t>(p.bitsPerPixel);
    const size_t pad = static_cast<size_t>(p.linePad > 0 ? p.linePad : 32);
    return (bits + pad - 1) / pad * pad / 8;
}

// Memory the server reads the pictures from: a shared segment attached on
// the server's side; false when the server has no MIT-SHM, cannot attach
// (another machine, another user) or the settings say no.
bool attachShared(WindowBuffer& b, size_t bytes)
{
    if (!settings().sharedMemory)
        return false;
    const xcb_query_extension_reply_t* shm = nullptr;
    {
        // The first question on a connection waits for the server's answer.
        ServerWait wait;
        const ReplyTurn turn;
        shm = xcb_get_extension_data(b.connection, &xcb_shm_id);
    }
    if (shm == nullptr || !shm->present)
        return false;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const uint32_t segment = xcb_generate_id(b.connection);
    xcb_generic_error_t* error = nullptr;
    {
        ServerWait wait;
        const xcb_void_cookie_t attach =
            xcb_shm_attach_checked(b.connection, segment, static_cast<uint32_t>(id), 1);
        const ReplyTurn turn;
        error = xcb_request_check(b.connection, attach);
        wait.AnsweredOn(b.connection);
    }
    // Once both sides are attached the segment goes with the last detach,
    // also when the process ends without one.
    shmctl(id, IPC_RMID, nullptr);
    if (error != nullptr) {
        std::free(error);
        shmdt(address);
        return false;
    }
    b.segment = segment;
    b.shared = address;
    return true;
}

// Makes the buffer's pixels, its surface and its renderer.
bool makeBuffer(WindowBuffer& b)
{
    const size_t pitch = lineBytes(b.pixels, b.width);
    const size_t bytes = pitch * static_cast<size_t>(b.height);
    void* pixels = nullptr;
    if (attachShared(b, bytes)) {
        pixels = b.shared;
    } else {
        // A window's size comes from the server: one too large for memory
        // gets no buffer (its display object cannot be made), not an
        // exception on a display thread.
        try {
            b.memory.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        pixels = b.memory.data();
    }
    b.image = static_cast<uint8_t*>(pixels);
    b.imagePitch = pitch;
    size_t drawnPitch = pitch;
    Uint32 drawnFormat = b.pixels.format;
    if (b.pixels.converted) {
        try {
            b.converter = std::make_unique<PixelConverter>(b.pixels.layout);
            if (b.converter->SdlDrawsIt()) {
                // SDL draws in the image, in ARGB8888: it sets the alpha of
                // every picture it copies there.
                drawnFormat = SDL_PIXELFORMAT_ARGB8888;
            } else {
                // SDL draws in 32-bit RGB beside the image; each put
                // converts.
                drawnPitch = static_cast<size_t>(b.width) * 4;
                b.drawn.assign(drawnPitch * static_cast<size_t>(b.height), 0);
                pixels = b.drawn.data();
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    b.surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels, b.width, b.height, SDL_BYTESPERPIXEL(drawnFormat) * 8,
                                           static_cast<int>(drawnPitch), drawnFormat);
    if (b.surface == nullptr)
        return false;
    b.renderer = SDL_CreateSoftwareRenderer(b.surface);
    if (b.renderer == nullptr)
        return false;
    b.gc = xcb_generate_id(b.connection);
    ServerWait wait;
    xcb_create_gc(b.connection, b.gc, static_cast<xcb_drawable_t>(b.xid), 0, nullptr);
    return true;
}

// What one PutImage request carries at most, its head included. A request
// that the connection's socket holds whole (a local one holds about 208 KiB)
// reaches the server in one read; a larger one arrives in parts, and the
// server takes a picture sent that way several times slower, whether in one
// request or in requests just under the core protocol's length (see the
// display path in bench/RESULTS.md). Within that length (65535 words) a
// request needs no BIG-REQUESTS, so no round trip to turn it on.
constexpr size_t kPutRequestBytes = 128 * 1024;

// Image lines of `lineBytes` each that one PutImage request carries when a
// request may be `requestBytes` long: at least one.
size_t putRequestLines(size_t lineBytes, size_t requestBytes)
{
    constexpr size_t kPutImageHead = 24;
    if (lineBytes == 0 || requestBytes < kPutImageHead + lineBytes)
        return 1;
    return (requestBytes - kPutImageHead) / lineBytes;
}

// PutImage requests of whole lines, each at most kPutRequestBytes long and
// within the core protocol's request length. Each is a wait of its own, for
// the socket's room; the answer behind the last (in Show) is the server's
// progress.
void putLines(WindowBuffer& b, const SDL_Rect& area)
{
    const size_t pitch = b.imagePitch;
    const size_t areaLine = lineBytes(b.pixels, area.w);
    const size_t areaOffset = static_cast<size_t>(area.x) * static_cast<size_t>(b.pixels.bitsPerPixel) / 8;
    const bool whole = area.x == 0 && area.w == b.width;
    const size_t coreLength = static_cast<size_t>(xcb_get_setup(b.connection)->maximum_request_length) * 4;
    const size_t rowsPerRequest = putRequestLines(areaLine, std::min(kPutRequestBytes, coreLength));
    const uint8_t* pixels = b.image;
    for (int y = area.y; y < area.y + area.h;) {
        const int rows =
            static_cast<int>(std::min<size_t>(rowsPerRequest, static_cast<size_t>(area.y + area.h - y)));
        const uint8_t* data = pixels + static_cast<size_t>(y) * pitch;
        if (!whole) {
            b.lines.resize(areaLine * static_cast<size_t>(rows));
            for (int r = 0; r < rows; ++r)
                std::memcpy(b.lines.data() + static_cast<size_t>(r) * areaLine,
                            pixels + static_cast<size_t>(y + r) * pitch + areaOffset, areaLine);
            data = b.lines.data();
        }
        ServerWait wait;
        xcb_put_image(b.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_drawable_t>(b.xid), b.gc,
                      static_cast<uint16_t>(area.w), static_cast<uint16_t>(rows),
                      static_cast<int16_t>(area.x), static_cast<int16_t>(y), 0, b.pixels.depth,
                      static_cast<uint32_t>(areaLine * rows), data);
        y += rows;
    }
}

// The registry's buffer of the window when it has that size and draws over
// `connection`. A window of another size, or one whose buffer's connection
// was lost and replaced, gets a new buffer; the old one lives on while its
// textures are in use, and a picture drawn from them goes through a copy on
// the new one.
std::shared_ptr<WindowBuffer> liveBuffer(HWND xid, int width, int height, const xcb_connection_t* connection)
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex);
    auto it = registry->find(xid);
    if (it == registry->end())
        return nullptr;
    std::shared_ptr<WindowBuffer> live = it->second.lock();
    if (live && live->width == width && live->height == height && live->connection == connection)
        return live;
    return nullptr;
}

}  // namespace

void WindowBuffer::Convert(const SDL_Rect& area)
{
    const size_t drawnPitch = static_cast<size_t>(width) * 4;
    const size_t imageX = static_cast<size_t>(area.x) * static_cast<size_t>(pixels.bitsPerPixel) / 8;
    for (int y = area.y; y < area.y + area.h; ++y)
        converter->Line(drawn.data() + static_cast<size_t>(y) * drawnPitch + static_cast<size_t>(area.x) * 4,
                        image + static_cast<size_t>(y) * imagePitch + imageX, area.w);
}

void WindowBuffer::Show(const SDL_Rect& wanted)
{
    SDL_Rect whole{0, 0, width, height};
    SDL_Rect area;
    if (!SDL_IntersectRect(&wanted, &whole, &area) || xcb_connection_has_error(connection))
        return;
    if (pixels.converted && !converter->SdlDrawsIt())
        Convert(area);
    if (segment == 0) {
        putLines(*this, area);
    } else {
        ServerWait wait;
        xcb_shm_put_image(
            connection, static_cast<xcb_drawable_t>(xid), gc, static_cast<uint16_t>(width),
            static_cast<uint16_t>(height), static_cast<uint16_t>(area.x), static_cast<uint16_t>(area.y),
            static_cast<uint16_t>(area.w), static_cast<uint16_t>(area.h), static_cast<int16_t>(area.x),
            static_cast<int16_t>(area.y), pixels.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment, 0);
    }
    // The server serves one connection's requests in order: its answer to
    // a request sent behind the put says that the picture is drawn (and the
    // shared memory read). Without the wait another client could read the
    // window before the picture is on it.
    ServerWait wait;
    const xcb_get_input_focus_cookie_t drawn = xcb_get_input_focus(connection);
    const ReplyTurn turn;
    std::free(xcb_get_input_focus_reply(connection, drawn, nullptr));
    wait.AnsweredOn(connection);
}

SDL_Renderer* WindowBuffer::RendererFor(Uint32 format)
{
    if (!pixels.rounded || !SDL_ISPIXELFORMAT_FOURCC(format) || fineRefused)
        return renderer;
    if (fineRenderer != nullptr)
        return fineRenderer;
    try {
        converter = std::make_unique<PixelConverter>(pixels.layout);
        drawn.assign(static_cast<size_t>(width) * 4 * static_cast<size_t>(height), 0);
        fineSurface = SDL_CreateRGBSurfaceWithFormatFrom(drawn.data(), width, height, 32, width * 4,
                                                         SDL_PIXELFORMAT_RGB888);
        if (fineSurface != nullptr)
            fineRenderer = SDL_CreateSoftwareRenderer(fineSurface);
    } catch (const std::bad_alloc&) {
    }
    if (fineRenderer != nullptr)
        return fineRenderer;
    // Refused for good, and its pictures drawn by the window's one renderer:
    // a texture is drawn only by the renderer that made it.
    fineRefused = true;
    if (fineSurface != nullptr)
        SDL_FreeSurface(fineSurface);
    fineSurface = nullptr;
    std::vector<uint8_t>().swap(drawn);
    return renderer;
}

void WindowBuffer::ShowDrawn(SDL_Renderer* drawer, const SDL_Rect& wanted)
{
    SDL_Rect whole{0, 0, width, height};
    SDL_Rect area;
    if (drawer != nullptr && drawer == fineRenderer && SDL_IntersectRect(&wanted, &whole, &area))
        Convert(area);
    Show(wanted);
}

WindowBuffer::~WindowBuffer()
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex);
    if (fineRenderer != nullptr)
        SDL_DestroyRenderer(fineRenderer);
    if (fineSurface != nullptr)
        SDL_FreeSurface(fineSurface);
    if (renderer != nullptr)
        SDL_DestroyRenderer(renderer);
    if (surface != nullptr)
        SDL_FreeSurface(surface);
    if (connection != nullptr) {
        ServerWait wait;
        if (gc != 0)
            xcb_free_gc(connection, gc);
        // The detach comes behind every put from the segment.
        if (segment != 0)
            xcb_shm_detach(connection, segment);
        xcb_flush(connection);
    }
    if (shared != nullptr)
        shmdt(shared);
    auto it = registry->find(xid);
    if (it != registry->end() && it->second.expired()) {
        registry->erase(it);
        x11ForgetWindow(xid);
    }
}

std::shared_ptr<WindowBuffer> windowBuffer(HWND xid)
{
    RECT screen;
    if (!x11WindowRect(xid, screen, nullptr))
        return nullptr;  // no such window
    const int width = screen.right - screen.left;
    const int height = screen.bottom - screen.top;
    // The connection and the window's pixel layout are asked without the
    // registry's lock: x11End holds the connection's lock while it takes the
    // registry's.
    std::shared_ptr<xcb_connection_t> link = x11Connection();
    if (link == nullptr || xcb_connection_has_error(link.get()))
        return nullptr;
    if (std::shared_ptr<WindowBuffer> live = liveBuffer(xid, width, height, link.get()))
        return live;
    auto made = std::make_shared<WindowBuffer>();
    made->xid = xid;
    made->width = width;
    made->height = height;
    made->link = std::move(link);
    made->connection = made->link.get();
    if (width <= 0 || height <= 0 || !x11WindowPixels(made->connection, xid, made->pixels))
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(registryMutex);
    if (std::shared_ptr<WindowBuffer> live = liveBuffer(xid, width, height, made->connection))
        return live;  // made by another thread meanwhile
    if (!makeBuffer(*made))
        return nullptr;
    x11WatchWindow(made->connection, xid);
    (*registry)[xid] = made;
    return made;
}

std::vector<HWND> windowsDrawnInto()
{
    std::vector<HWND> windows;
    std::lock_guard<std::recursive_mutex> lock(registryMutex);
    try {
        for (const auto& entry : *registry)
            if (!entry.second.expired())
                windows.push_back(entry.first);
    } catch (const std::bad_alloc&) {
        // The windows listed so far; the others get their pictures again
        // with their next draw.
    }
    return windows;
}

bool forgetWindowBuffers()
{
    std::lock_guard<std::recursive_mutex> lock(registryMutex);
    for (const auto& entry : *registry)
        if (!entry.second.expired())
            return false;
    registry->clear();
    return true;
}

}  // namespace detail
}  // namespace ddraw
