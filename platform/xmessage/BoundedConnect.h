#pragma once

// A connection to the X server of $DISPLAY that waits a bounded time for the
// server. xcb_connect waits for the server's answer to its setup as long as
// the server takes, and a stopped server (a debugger, SIGSTOP, a swap storm)
// never answers while it is stopped; the connection made here opens the
// socket itself (never waiting for a listener that accepts nothing), hands
// it to XCB with the authorization XCB would pick, and shuts its reading
// side when the server has not answered the setup within the bound: XCB
// then fails the setup as if the server had gone away.

#include <xcb/xcb.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace xmessage {

// How long a connection's setup may wait for a server that answers nothing.
constexpr uint64_t kConnectBoundMs = 1000;

// For the object's life, a wait of the calling thread for the server on the
// connection socket `fd` (a reply, a request check) ends by `boundMs` at
// most: the socket's reading side is shut then, and XCB takes the
// connection for lost. Costs a thread for the wait.
class ServerWaitBound {
public:
    ServerWaitBound(int fd, uint64_t boundMs);
    ~ServerWaitBound();
    ServerWaitBound(const ServerWaitBound&) = delete;
    ServerWaitBound& operator=(const ServerWaitBound&) = delete;

private:
    int fd_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread timer_;
};

// A new connection to $DISPLAY's server, or null: no $DISPLAY, no server
// there, a refused setup, or no answer within `boundMs`. `screen` (may be
// null) gets the display's screen number. The caller owns the connection
// (xcb_disconnect).
xcb_connection_t* ConnectWithin(uint64_t boundMs, int* screen);

}  // namespace xmessage
