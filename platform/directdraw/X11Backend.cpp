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
xcb_window_t rootWindow = 0;
int screenWidth = 0;
int screenHeight = 0;

// Every player draws from a display thread of its own, so Xlib must be made
// thread-safe before any Xlib call of the process: at load, ahead of the
// program's own first call when it links the library at start-up.
const bool xlibThreads = XInitThreads() != 0;

std::recursive_mutex wrapMutex;  // guards the registry and SDL's window list
std::map<HWND, std::weak_ptr<WrappedWindow>> wrapped;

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
    xcb_window_t id = static_cast<xcb_window_t>(window);
    xcb_get_geometry_cookie_t gc = xcb_get_geometry(connection, id);
    xcb_translate_coordinates_cookie_t tc = xcb_translate_coordinates(connection, id, rootWindow, 0, 0);
    xcb_get_window_attributes_cookie_t ac = xcb_get_window_attributes(connection, id);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection, gc, nullptr);
    xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(connection, tc, nullptr);
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(connection, ac, nullptr);
    bool ok = g != nullptr && t != nullptr && a != nullptr;
    if (ok) {
        screen.left = t->dst_x;
        screen.top = t->dst_y;
        screen.right = t->dst_x + g->width;
        screen.bottom = t->dst_y + g->height;
        if (viewable != nullptr)
            *viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    std::free(g);
    std::free(t);
    std::free(a);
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
    if (it != wrapped.end() && it->second.expired())
        wrapped.erase(it);
}

std::shared_ptr<WrappedWindow> wrapWindow(HWND xid)
{
    std::lock_guard<std::recursive_mutex> lock(wrapMutex);
    auto it = wrapped.find(xid);
    if (it != wrapped.end()) {
        if (std::shared_ptr<WrappedWindow> live = it->second.lock())
            return live;
    }
    RECT screen;
    if (!x11WindowRect(xid, screen, nullptr))
        return nullptr;  // no such window: never handed to SDL
    auto made = std::shared_ptr<WrappedWindow>(new WrappedWindow, [](WrappedWindow* w) { delete w; });
    made->xid = xid;
    made->window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(xid));
    if (made->window == nullptr)
        return nullptr;
    made->renderer = SDL_CreateRenderer(made->window, -1, SDL_RENDERER_SOFTWARE);
    if (made->renderer == nullptr)
        return nullptr;
    wrapped[xid] = made;
    return made;
}

}  // namespace detail
}  // namespace ddraw
