#include "platform/xmessage/ClientMessage.h"

#include "platform/xmessage/BoundedConnect.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace xmessage {
namespace {

// One connection of our own for the process: errors come back in the
// request's check, never through a process-wide error handler.
struct Connection {
    std::mutex mutex;
    xcb_connection_t* connection = nullptr;
    xcb_atom_t type = XCB_NONE;
};

Connection& shared()
{
    static Connection c;
    return c;
}

bool connectLocked(Connection& c)
{
    if (c.connection != nullptr && xcb_connection_has_error(c.connection)) {
        // Lost (the server went away, or did not answer a post in time): a
        // new connection, to a server that may answer again.
        xcb_disconnect(c.connection);
        c.connection = nullptr;
    }
    // A server that could not be reached is tried again by the next post:
    // a stopped one may answer by then.
    if (c.connection != nullptr)
        return true;
    xcb_connection_t* connection = ConnectWithin(kConnectBoundMs, nullptr);
    if (connection == nullptr)
        return false;
    xcb_intern_atom_reply_t* atom = nullptr;
    {
        const ServerWaitBound bound(xcb_get_file_descriptor(connection), kConnectBoundMs);
        atom = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(kMessageAtom)), kMessageAtom),
            nullptr);
    }
    if (atom == nullptr) {
        xcb_disconnect(connection);
        return false;
    }
    c.type = atom->atom;
    std::free(atom);
    c.connection = connection;
    return true;
}

}  // namespace

bool PostClientMessage(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (window == 0 || window > 0xFFFFFFFFu)
        return false;
    Connection& c = shared();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!connectLocked(c) || xcb_connection_has_error(c.connection))
        return false;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = c.type;
    event.data.data32[0] = message;
    event.data.data32[1] = static_cast<uint32_t>(wParam);
    event.data.data32[2] = static_cast<uint32_t>(lParam);
    xcb_void_cookie_t cookie = xcb_send_event_checked(c.connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                                                      reinterpret_cast<const char*>(&event));
    xcb_generic_error_t* error = nullptr;
    {
        const ServerWaitBound bound(xcb_get_file_descriptor(c.connection), kConnectBoundMs);
        error = xcb_request_check(c.connection, cookie);
    }
    if (error != nullptr) {
        std::free(error);
        return false;
    }
    return true;
}

void EndClientMessages()
{
    Connection& c = shared();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.connection != nullptr)
        xcb_disconnect(c.connection);
    c.connection = nullptr;
    c.type = XCB_NONE;
}

}  // namespace xmessage
