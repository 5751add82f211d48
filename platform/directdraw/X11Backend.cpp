#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include "platform/directdraw/LayerInternal.h"

// Window questions go through an XCB connection of our own: its requests
// answer errors in the reply, so a stale window id is a false answer here,
// never a call of the process-wide Xlib error handler.
namespace ddraw {
namespace detail {
namespace {

std::mutex x11Mutex;
bool x11Tried = false;
bool x11Ok = false;
xcb_connection_t* connection = nullptr;
bool sdlVideo = false;  // SDL's video subsystem started by us
xcb_window_t rootWindow = 0;
int screenWidth = 0;
int screenHeight = 0;

// Every player draws from a display thread of its own, so Xlib must be made
// thread-safe before any Xlib call of the process: at load, ahead of the
// program's own first call when it links the library at start-up.
const bool xlibThreads = XInitThreads() != 0;

std::recursive_mutex wrapMutex;  // guards the registry and SDL's window list
std::map<HWND, std::weak_ptr<WrappedWindow>> wrapped;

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
std::map<HWND, Geometry> watched;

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
        auto it = watched.find(window);
        if (it == watched.end())
            continue;
        if (destroyed) {
            watched.erase(it);
            continue;
        }
        it->second.valid = false;
        ++it->second.changes;
    }
}

// Starts following a window's geometry through its structure events.
void watchWindow(HWND window)
{
    {
        std::lock_guard<std::mutex> lock(geometryMutex);
        if (!watched.emplace(window, Geometry()).second)
            return;
    }
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, static_cast<xcb_window_t>(window), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
}

void forgetWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(geometryMutex);
    watched.erase(window);
}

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
    if (!xlibThreads)
        return false;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    sdlVideo = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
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
    {
        std::lock_guard<std::recursive_mutex> wrapLock(wrapMutex);
        for (const auto& entry : wrapped)
            if (!entry.second.expired())
                return false;
        wrapped.clear();
    }
    // SDL counts the starts of its video: a program that started it too
    // keeps it.
    if (sdlVideo)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdlVideo = false;
    if (connection != nullptr)
        xcb_disconnect(connection);
    connection = nullptr;
    {
        std::lock_guard<std::mutex> geometryLock(geometryMutex);
        watched.clear();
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
    if (window == 0 || window > 0xFFFFFFFFu || !x11Ready())
        return false;
    takeEvents();
    uint64_t changes = 0;
    {
        std::lock_guard<std::mutex> lock(geometryMutex);
        auto it = watched.find(window);
        if (it != watched.end() && it->second.valid) {
            screen = it->second.screen;
            if (viewable != nullptr)
                *viewable = it->second.viewable;
            return true;
        }
        if (it != watched.end())
            changes = it->second.changes;
    }
    xcb_window_t id = static_cast<xcb_window_t>(window);
    xcb_get_geometry_cookie_t gc = xcb_get_geometry(connection, id);
    xcb_translate_coordinates_cookie_t tc = xcb_translate_coordinates(connection, id, rootWindow, 0, 0);
    xcb_get_window_attributes_cookie_t ac = xcb_get_window_attributes(connection, id);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection, gc, nullptr);
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(connection, tc, nullptr);
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(connection, ac, nullptr);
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
        auto it = watched.find(window);
        if (it != watched.end() && it->second.changes == changes) {
            it->second.screen = screen;
            it->second.viewable = shown;
            it->second.valid = true;
        }
    }
    return ok;
}

void x11Invalidate(HWND window)
{
    if (window == 0 || window > 0xFFFFFFFFu || !x11Ready())
        return;
    xcb_clear_area(connection, 1, static_cast<xcb_window_t>(window), 0, 0, 0, 0);
    xcb_flush(connection);
}

WrappedWindow::~WrappedWindow()
{
    std::lock_guard<std::recursive_mutex> lock(wrapMutex);
    if (renderer != nullptr)
        SDL_DestroyRenderer(renderer);
    // A foreign window: SDL lets go of it and leaves the X window alone.
    if (window != nullptr)
        SDL_DestroyWindow(window);
    auto it = wrapped.find(xid);
    if (it != wrapped.end() && it->second.expired()) {
        wrapped.erase(it);
        forgetWindow(xid);
    }
}

namespace {

SDL_Renderer* makeRenderer(SDL_Window* window, bool& accelerated)
{
    // Accelerated first where the settings allow it, else (and when it
    // cannot be made) the software renderer.
    accelerated = false;
    if (settings().acceleratedRenderer) {
        if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED)) {
            accelerated = true;
            return r;
        }
    }
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

}  // namespace

std::shared_ptr<WrappedWindow> wrapWindow(HWND xid)
{
    RECT screen;
    if (!x11WindowRect(xid, screen, nullptr))
        return nullptr;  // no such window: never handed to SDL
    const int width = screen.right - screen.left;
    const int height = screen.bottom - screen.top;
    std::lock_guard<std::recursive_mutex> lock(wrapMutex);
    auto it = wrapped.find(xid);
    if (it != wrapped.end()) {
        std::shared_ptr<WrappedWindow> live = it->second.lock();
        // SDL learns a foreign window's size only when it is wrapped (no
        // events are pumped here): a window of another size gets a new
        // wrapper. The old one lives on while its textures are in use; a
        // picture drawn from them goes through a copy on the new one.
        if (live && live->width == width && live->height == height)
            return live;
    }
    auto made = std::shared_ptr<WrappedWindow>(new WrappedWindow, [](WrappedWindow* w) { delete w; });
    made->xid = xid;
    made->window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(xid));
    if (made->window == nullptr)
        return nullptr;
    made->renderer = makeRenderer(made->window, made->accelerated);
    if (made->renderer == nullptr)
        return nullptr;
    SDL_GetWindowSize(made->window, &made->width, &made->height);
    watchWindow(xid);
    wrapped[xid] = made;
    return made;
}

}  // namespace detail
}  // namespace ddraw
