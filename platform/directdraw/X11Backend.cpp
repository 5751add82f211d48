#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "platform/directdraw/LayerInternal.h"

// Window questions and pictures go through an XCB connection of our own:
// its requests answer errors in the reply or as events we drop, so a stale
// window id is a false answer here, never a call of the process-wide Xlib
// error handler. Neither SDL's video nor Xlib is used: SDL only converts,
// scales and draws into memory (see WindowBuffer).
namespace ddraw {
namespace detail {
namespace {

std::mutex x11Mutex;
bool x11Tried = false;
bool x11Ok = false;
xcb_connection_t* connection = nullptr;
xcb_window_t rootWindow = 0;
int screenWidth = 0;
int screenHeight = 0;

// Geometry of the windows we draw into, kept from their structure events
// (ConfigureNotify, map changes, destruction) on our own connection: a
// picture asks no X round trip while its window stays as it was. An event
// marks the entry stale and the next question asks the server once.
struct Geometry {
    RECT screen;
    bool viewable = false;
    bool valid = false;
    uint64_t changes = 0;  // events seen
};
std::mutex geometryMutex;
Lasting<std::map<HWND, Geometry>> watched;

// Reads the events that have reached our connection, without waiting and
// without a round trip.
void takeEvents()
{
    std::lock_guard<std::mutex> lock(geometryMutex);
    while (xcb_generic_event_t* e = xcb_poll_for_event(connection)) {
        HWND window = 0;
        bool destroyed = false;
        switch (e->response_type & 0x7F) {
        case XCB_CONFIGURE_NOTIFY: window = reinterpret_cast<xcb_configure_notify_event_t*>(e)->window; break;
        case XCB_MAP_NOTIFY: window = reinterpret_cast<xcb_map_notify_event_t*>(e)->window; break;
        case XCB_UNMAP_NOTIFY: window = reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window; break;
        case XCB_REPARENT_NOTIFY: window = reinterpret_cast<xcb_reparent_notify_event_t*>(e)->window; break;
        case XCB_DESTROY_NOTIFY:
            window = reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window;
            destroyed = true;
            break;
        default: break;
        }
        std::free(e);
        auto it = watched->find(window);
        if (it == watched->end())
            continue;
        if (destroyed) {
            watched->erase(it);
            continue;
        }
        it->second.valid = false;
        ++it->second.changes;
    }
}

}  // namespace

void x11WatchWindow(HWND window)
{
    {
        std::lock_guard<std::mutex> lock(geometryMutex);
        if (!watched->emplace(window, Geometry()).second)
            return;
    }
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

bool connectX()
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        return false;
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (connection == nullptr || xcb_connection_has_error(connection)) {
        if (connection != nullptr)
            xcb_disconnect(connection);
        connection = nullptr;
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
        xcb_screen_next(&it);
    if (it.rem == 0)
        return false;
    rootWindow = it.data->root;
    screenWidth = it.data->width_in_pixels;
    screenHeight = it.data->height_in_pixels;
    startServerWatch(xcb_get_file_descriptor(connection));
    return true;
}

// The pixel layout of images of `depth` on this server: bits per pixel and
// the line padding; false for a depth the server has no image format for.
bool imageFormat(uint8_t depth, WindowPixels& out)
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

const xcb_visualtype_t* findVisual(xcb_visualid_t id)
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
bool layoutOf(const xcb_visualtype_t& visual, uint8_t depth, int bitsPerPixel, PixelLayout& out)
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
    if (!x11Tried) {
        x11Tried = true;
        x11Ok = connectX();
    }
    return x11Ok;
}

bool x11End()
{
    std::lock_guard<std::mutex> lock(x11Mutex);
    if (!forgetWindowBuffers())
        return false;
    endServerWatch();
    if (connection != nullptr)
        xcb_disconnect(connection);
    connection = nullptr;
    {
        std::lock_guard<std::mutex> geometryLock(geometryMutex);
        watched->clear();
    }
    x11Tried = false;
    x11Ok = false;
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
    // knows no window, also none it kept.
    if (window == 0 || window > 0xFFFFFFFFu || !x11Ready() || xcb_connection_has_error(connection))
        return false;
    takeEvents();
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
        g = xcb_get_geometry_reply(connection, gc, nullptr);
        t = xcb_translate_coordinates_reply(connection, tc, nullptr);
        a = xcb_get_window_attributes_reply(connection, ac, nullptr);
    }
    bool ok = g != nullptr && t != nullptr && a != nullptr;
    bool shown = false;
    if (ok) {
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
        takeEvents();
        std::lock_guard<std::mutex> lock(geometryMutex);
        auto it = watched->find(window);
        if (it != watched->end() && it->second.changes == changes) {
            it->second.screen = screen;
            it->second.viewable = shown;
            it->second.valid = true;
        }
    }
    return ok;
}

xcb_connection_t* x11Connection()
{
    return x11Ready() ? connection : nullptr;
}

bool x11WindowPixels(HWND window, WindowPixels& out)
{
    if (window == 0 || window > 0xFFFFFFFFu || !x11Ready())
        return false;
    xcb_window_t id = static_cast<xcb_window_t>(window);
    xcb_get_geometry_reply_t* g = nullptr;
    xcb_get_window_attributes_reply_t* a = nullptr;
    {
        ServerWait wait;
        xcb_get_geometry_cookie_t gc = xcb_get_geometry(connection, id);
        xcb_get_window_attributes_cookie_t ac = xcb_get_window_attributes(connection, id);
        g = xcb_get_geometry_reply(connection, gc, nullptr);
        a = xcb_get_window_attributes_reply(connection, ac, nullptr);
    }
    bool ok = g != nullptr && a != nullptr && imageFormat(g->depth, out);
    if (ok) {
        const xcb_visualtype_t* visual = findVisual(a->visual);
        out.depth = g->depth;
        ok = visual != nullptr && layoutOf(*visual, g->depth, out.bitsPerPixel, out.layout);
    }
    if (ok) {
        const Drawing drawing = drawingFor(out.layout);
        out.format = drawing.format;
        out.converted = drawing.converted;
        ok = out.format != SDL_PIXELFORMAT_UNKNOWN;
    }
    std::free(g);
    std::free(a);
    return ok;
}

void x11Invalidate(HWND window)
{
    if (window == 0 || window > 0xFFFFFFFFu || !x11Ready())
        return;
    ServerWait wait;
    xcb_clear_area(connection, 1, static_cast<xcb_window_t>(window), 0, 0, 0, 0);
    xcb_flush(connection);
}

}  // namespace detail
}  // namespace ddraw
