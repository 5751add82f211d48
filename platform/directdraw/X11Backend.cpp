#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/directdraw/EventReader.h"
#include "platform/directdraw/LayerInternal.h"
#include "platform/directdraw/ServerWatch.h"
#include "platform/xmessage/BoundedConnect.h"

// Window questions and pictures go through an XCB connection of our own:
// its requests answer errors in the reply or as events we drop, so a stale
// window id is a false answer here, never a call of the process-wide Xlib
// error handler. Neither SDL's video nor Xlib is used: SDL only converts,
// scales and draws into memory (see WindowBuffer).
namespace ddraw {
namespace detail {
namespace {

// The connection and what its setup said, under x11Mutex. A lost one is
// replaced by a new one when a draw or a question finds it lost: one it
// makes itself, at most every kReconnectMs, after a server that went away,
// or the one the watch's tries made, after the watch gave up on the server.
// The lost one lives on while window buffers made on it do.
std::mutex x11Mutex;
bool x11Tried = false;
bool x11Ok = false;
// Never destroyed (Lasting): no exit closes the connection under a display
// thread that outlived its stop, and a forked child's exit never shuts the
// socket it shares with its parent (xcb_disconnect shuts it).
Lasting<std::shared_ptr<xcb_connection_t>> link;
uint64_t triedAtMs = 0;  // when the last try to connect ended
// What the last connection's setup said; set under x11Mutex, read without
// it by draws and questions while a new connection may be made.
std::atomic<xcb_window_t> rootWindow{0};
std::atomic<int> screenWidth{0};
std::atomic<int> screenHeight{0};

uint64_t clockMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// Geometry of the windows we draw into, kept from their structure events
// (ConfigureNotify, map changes, destruction) on our own connection: a
// picture asks no X round trip while its window stays as it was. An event
// marks the entry stale and the next question asks the server once.
struct Geometry {
    RECT screen;
    bool viewable = false;
    bool valid = false;
    uint64_t changes = 0;  // events seen
    // The window's place in its parent and its size as last heard of (a
    // ConfigureNotify or the server's answer): a ConfigureNotify that
    // changes them lost the window its picture; one that only restacks it
    // did not.
    bool placed = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};
std::mutex geometryMutex;
Lasting<std::map<HWND, Geometry>> watched;

// Those to tell of a window that lost its picture (WindowChangeNotice),
// under noticeMutex, which is taken alone: a callback only takes note.
struct Notice {
    WindowChangeNotice::Callback callback;
    void* context;
};
std::mutex noticeMutex;
Lasting<std::vector<Notice>> notices;

// Notes one event under geometryMutex. Answers the watched window it says
// lost its picture (mapped, grown, shrunk or moved), else 0.
HWND noteEvent(const xcb_generic_event_t* e)
{
    HWND window = 0;
    bool destroyed = false;
    bool mapped = false;
    const xcb_configure_notify_event_t* configure = nullptr;
    switch (e->response_type & 0x7F) {
    case XCB_CONFIGURE_NOTIFY:
        configure = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
        window = configure->window;
        break;
    case XCB_MAP_NOTIFY:
        window = reinterpret_cast<const xcb_map_notify_event_t*>(e)->window;
        mapped = true;
        break;
    case XCB_UNMAP_NOTIFY: window = reinterpret_cast<const xcb_unmap_notify_event_t*>(e)->window; break;
    case XCB_REPARENT_NOTIFY: window = reinterpret_cast<const xcb_reparent_notify_event_t*>(e)->window; break;
    case XCB_DESTROY_NOTIFY:
        window = reinterpret_cast<const xcb_destroy_notify_event_t*>(e)->window;
        destroyed = true;
        break;
    default: break;
    }
    auto it = watched->find(window);
    if (it == watched->end())
        return 0;
    if (destroyed) {
        watched->erase(it);
        return 0;
    }
    Geometry& g = it->second;
    g.valid = false;
    ++g.changes;
    if (configure != nullptr) {
        const bool changed = !g.placed || g.x != configure->x || g.y != configure->y ||
                             g.width != configure->width || g.height != configure->height;
        g.placed = true;
        g.x = configure->x;
        g.y = configure->y;
        g.width = configure->width;
        g.height = configure->height;
        return changed ? window : 0;
    }
    return mapped ? window : 0;
}

// Tells every notice that `window` lost its picture: not under
// geometryMutex.
void tellLost(HWND window)
{
    std::lock_guard<std::mutex> lock(noticeMutex);
    for (const Notice& n : *notices)
        n.callback(window, n.context);
}

// Notes `e` (and frees it), then tells every notice when it says that a
// window lost its picture.
void handleEvent(xcb_generic_event_t* e)
{
    HWND lost = 0;
    {
        std::lock_guard<std::mutex> lock(geometryMutex);
        lost = noteEvent(e);
    }
    std::free(e);
    if (lost != 0)
        tellLost(lost);
}

// Tells the notices of each of `windows`; their list goes with the call.
void tellLost(std::vector<HWND> windows)
{
    for (HWND window : windows)
        tellLost(window);
}

// Reads the events that have reached our connection, without waiting and
// without a round trip.
void takeEvents(xcb_connection_t* connection)
{
    while (xcb_generic_event_t* e = xcb_poll_for_event(connection))
        handleEvent(e);
}

// The event thread's connections: the layer's own, whose events it notes.
struct XcbEvents {
    using Connection = xcb_connection_t;
    using Window = HWND;
    static int Descriptor(xcb_connection_t& connection) { return xcb_get_file_descriptor(&connection); }
    // Waits for nothing the server owes: no ServerWait.
    static bool TakeOne(xcb_connection_t& connection)
    {
        xcb_generic_event_t* e = xcb_wait_for_event(&connection);
        if (e == nullptr)
            return false;
        handleEvent(e);
        return true;
    }
    static void TellLost(std::vector<HWND> windows) { tellLost(std::move(windows)); }
};
Lasting<EventReader<XcbEvents>> reader;

}  // namespace

void x11WatchWindow(xcb_connection_t* connection, HWND window)
{
    {
        std::lock_guard<std::mutex> lock(geometryMutex);
        watched->emplace(window, Geometry());
    }
    // Asked for again where the window is followed already (a new buffer):
    // a connection that replaced a lost one asked for it before it knew
    // whether the window still exists, and a server started anew on the
    // display may have given its id to a window made since.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    ServerWait wait;
    xcb_change_window_attributes(connection, static_cast<xcb_window_t>(window), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
}

void x11ForgetWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(geometryMutex);
    watched->erase(window);
}

namespace {

// Makes `made`, a new connection to $DISPLAY's server, the layer's; false
// (it is then closed) when its setup names no such screen. Under x11Mutex.
bool useConnection(xcb_connection_t* made, int screenNumber)
{
    std::shared_ptr<xcb_connection_t> fresh(made, xcb_disconnect);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(made));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    if (it.rem == 0)
        return false;
    rootWindow = it.data->root;
    screenWidth = it.data->width_in_pixels;
    screenHeight = it.data->height_in_pixels;
    {
        // The geometry kept came from the lost connection's events.
        std::lock_guard<std::mutex> lock(geometryMutex);
        watched->clear();
    }
    *link = std::move(fresh);
    startServerWatch(xcb_get_file_descriptor(made));
    // The windows drawn into over a lost connection (none before the first
    // one): the new connection follows their changes from now on, and each
    // shows its port's last picture again, as a window that lost it does.
    // The server may have cleared it while the layer heard nothing of the
    // window, and a paused port draws nothing that would make the window's
    // buffer, and so its following, anew.
    std::vector<HWND> drawnInto = windowsDrawnInto();
    for (HWND window : drawnInto)
        x11WatchWindow(made, window);
    reader->Read(*link, std::move(drawnInto));
    return true;
}

// A connection to $DISPLAY's server, bounded as every wait for the server
// is: a server that answers nothing (stopped) fails it in about a second.
// Under x11Mutex.
bool connectX()
{
    int screenNumber = 0;
    xcb_connection_t* made = xmessage::ConnectWithin(kServerStallMs, &screenNumber);
    return made != nullptr && useConnection(made, screenNumber);
}

// The connection, connected anew when it is lost and a try is due; under
// x11Mutex. Null before the first connection. After a give-up the watch
// makes the tries: its connection is taken here, and nothing waits for one.
void connectWhenDue()
{
    const bool lost = !x11Ok || xcb_connection_has_error(link->get());
    if (x11Tried && !lost)
        return;
    if (x11Tried) {
        int screenNumber = 0;
        if (xcb_connection_t* retried = takeRetriedConnection(screenNumber)) {
            x11Ok = useConnection(retried, screenNumber) || x11Ok;
            return;
        }
        if (serverGivenUp() || !reconnectDue(triedAtMs, clockMs()))
            return;
    }
    x11Tried = true;
    x11Ok = connectX() || x11Ok;
    triedAtMs = clockMs();
}

std::shared_ptr<xcb_connection_t> currentLink()
{
    std::lock_guard<std::mutex> lock(x11Mutex);
    connectWhenDue();
    return x11Ok ? *link : nullptr;
}

// The pixel layout of images of `depth` on this server: bits per pixel and
// the line padding; false for a depth the server has no image format for.
bool imageFormat(xcb_connection_t* connection, uint8_t depth, WindowPixels& out)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup);
    for (; it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth != depth)
            continue;
        out.bitsPerPixel = it.data->bits_per_pixel;
        out.linePad = it.data->scanline_pad;
        return true;
    }
    return false;
}

const xcb_visualtype_t* findVisual(xcb_connection_t* connection, xcb_visualid_t id)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; screens.rem > 0; xcb_screen_next(&screens)) {
        xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(screens.data);
        for (; depths.rem > 0; xcb_depth_next(&depths)) {
            xcb_visualtype_iterator_t visuals = xcb_depth_visuals_iterator(depths.data);
            for (; visuals.rem > 0; xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == id)
                    return visuals.data;
        }
    }
    return nullptr;
}

// The image layout of a window of `visual` at `depth`; false for a visual
// that is not true-colour (an indexed one takes a colour map we do not
// manage).
bool layoutOf(xcb_connection_t* connection, const xcb_visualtype_t& visual, uint8_t depth, int bitsPerPixel,
              PixelLayout& out)
{
    if (visual._class != XCB_VISUAL_CLASS_TRUE_COLOR && visual._class != XCB_VISUAL_CLASS_DIRECT_COLOR)
        return false;
    const bool msbFirst = xcb_get_setup(connection)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    out = visualLayout(visual.red_mask, visual.green_mask, visual.blue_mask, depth, bitsPerPixel, msbFirst);
    return true;
}

}  // namespace

bool x11Ready()
{
    std::lock_guard<std::mutex> lock(x11Mutex);
    connectWhenDue();
    return x11Ok;
}

bool x11End()
{
    std::lock_guard<std::mutex> lock(x11Mutex);
    if (!forgetWindowBuffers())
        return false;
    reader->Stop();
    endServerWatch();
    link->reset();
    {
        std::lock_guard<std::mutex> geometryLock(geometryMutex);
        watched->clear();
    }
    x11Tried = false;
    x11Ok = false;
    triedAtMs = 0;
    return true;
}

bool x11ScreenSize(int& width, int& height)
{
    if (!x11Ready())
        return false;
    width = screenWidth;
    height = screenHeight;
    return true;
}

bool x11WindowRect(HWND window, RECT& screen, bool* viewable)
{
    // A lost connection (the server went away, or the layer gave up on it)
    // knows no window, also none it kept, until a new one is made.
    if (window == 0 || window > 0xFFFFFFFFu)
        return false;
    const std::shared_ptr<xcb_connection_t> held = currentLink();
    xcb_connection_t* connection = held.get();
    if (connection == nullptr || xcb_connection_has_error(connection))
        return false;
    takeEvents(connection);
    uint64_t changes = 0;
    {
        std::lock_guard<std::mutex> lock(geometryMutex);
        auto it = watched->find(window);
        if (it != watched->end() && it->second.valid) {
            screen = it->second.screen;
            if (viewable != nullptr)
                *viewable = it->second.viewable;
            return true;
        }
        if (it != watched->end())
            changes = it->second.changes;
    }
    xcb_window_t id = static_cast<xcb_window_t>(window);
    xcb_get_geometry_reply_t* g = nullptr;
    xcb_translate_coordinates_reply_t* t = nullptr;
    xcb_get_window_attributes_reply_t* a = nullptr;
    {
        ServerWait wait;
        xcb_get_geometry_cookie_t gc = xcb_get_geometry(connection, id);
        xcb_translate_coordinates_cookie_t tc = xcb_translate_coordinates(connection, id, rootWindow, 0, 0);
        xcb_get_window_attributes_cookie_t ac = xcb_get_window_attributes(connection, id);
        const ReplyTurn turn;
        g = xcb_get_geometry_reply(connection, gc, nullptr);
        t = xcb_translate_coordinates_reply(connection, tc, nullptr);
        a = xcb_get_window_attributes_reply(connection, ac, nullptr);
        wait.AnsweredOn(connection);
    }
    bool ok = g != nullptr && t != nullptr && a != nullptr;
    bool shown = false;
    int32_t placeX = 0;
    int32_t placeY = 0;
    if (ok) {
        placeX = g->x;
        placeY = g->y;
        screen.left = t->dst_x;
        screen.top = t->dst_y;
        screen.right = t->dst_x + g->width;
        screen.bottom = t->dst_y + g->height;
        shown = a->map_state == XCB_MAP_STATE_VIEWABLE;
        if (viewable != nullptr)
            *viewable = shown;
    }
    std::free(g);
    std::free(t);
    std::free(a);
    if (ok) {
        // An event that came while the server answered may be newer than
        // the answer: then the next question asks again.
        takeEvents(connection);
        std::lock_guard<std::mutex> lock(geometryMutex);
        auto it = watched->find(window);
        if (it != watched->end() && it->second.changes == changes) {
            it->second.screen = screen;
            it->second.viewable = shown;
            it->second.valid = true;
            it->second.placed = true;
            it->second.x = placeX;
            it->second.y = placeY;
            it->second.width = screen.right - screen.left;
            it->second.height = screen.bottom - screen.top;
        }
    }
    return ok;
}

std::shared_ptr<xcb_connection_t> x11Connection()
{
    return currentLink();
}

bool x11WindowPixels(xcb_connection_t* connection, HWND window, WindowPixels& out)
{
    if (window == 0 || window > 0xFFFFFFFFu || connection == nullptr)
        return false;
    xcb_window_t id = static_cast<xcb_window_t>(window);
    xcb_get_geometry_reply_t* g = nullptr;
    xcb_get_window_attributes_reply_t* a = nullptr;
    {
        ServerWait wait;
        xcb_get_geometry_cookie_t gc = xcb_get_geometry(connection, id);
        xcb_get_window_attributes_cookie_t ac = xcb_get_window_attributes(connection, id);
        const ReplyTurn turn;
        g = xcb_get_geometry_reply(connection, gc, nullptr);
        a = xcb_get_window_attributes_reply(connection, ac, nullptr);
        wait.AnsweredOn(connection);
    }
    bool ok = g != nullptr && a != nullptr && imageFormat(connection, g->depth, out);
    if (ok) {
        const xcb_visualtype_t* visual = findVisual(connection, a->visual);
        out.depth = g->depth;
        ok = visual != nullptr && layoutOf(connection, *visual, g->depth, out.bitsPerPixel, out.layout);
    }
    if (ok) {
        const Drawing drawing = drawingFor(out.layout);
        out.format = drawing.format;
        out.converted = drawing.converted;
        out.rounded = drawing.rounded;
        ok = out.format != SDL_PIXELFORMAT_UNKNOWN;
    }
    std::free(g);
    std::free(a);
    return ok;
}

void x11Invalidate(HWND window)
{
    if (window == 0 || window > 0xFFFFFFFFu)
        return;
    const std::shared_ptr<xcb_connection_t> held = currentLink();
    xcb_connection_t* connection = held.get();
    if (connection == nullptr)
        return;
    ServerWait wait;
    xcb_clear_area(connection, 1, static_cast<xcb_window_t>(window), 0, 0, 0, 0);
    xcb_flush(connection);
}

}  // namespace detail

WindowChangeNotice::WindowChangeNotice(Callback callback, void* context)
    : callback_(callback), context_(context)
{
    std::lock_guard<std::mutex> lock(detail::noticeMutex);
    detail::notices->push_back(detail::Notice{callback, context});
}

WindowChangeNotice::~WindowChangeNotice()
{
    std::lock_guard<std::mutex> lock(detail::noticeMutex);
    for (auto it = detail::notices->begin(); it != detail::notices->end(); ++it)
        if (it->callback == callback_ && it->context == context_) {
            detail::notices->erase(it);
            break;
        }
    // Never destroyed: an empty list lets go of its memory, so that an
    // unload leaves none behind.
    if (detail::notices->empty())
        std::vector<detail::Notice>().swap(*detail::notices);
}

}  // namespace ddraw
