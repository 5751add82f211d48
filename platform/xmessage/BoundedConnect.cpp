/*
 * Opens an XCB connection to the server named by DISPLAY, with one deadline shared by the socket
 * connects and the setup exchange. ConnectWithin() parses the name, connects a socket itself,
 * looks up the cookie for that peer and hands both to XCB. XCB's setup has no timeout of its own,
 * so a ServerWaitBound runs beside it and shuts down the socket's read side when time is up.
 * Failures along the way come back as a null connection.
 */
#include "platform/xmessage/BoundedConnect.h"

#include <X11/Xauth.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace xmessage {
namespace {

using Clock = std::chrono::steady_clock;

// Address families of the authority file (X11/X.h, X11/Xauth.h).
constexpr unsigned kFamilyInternet = 0;
constexpr unsigned kFamilyInternet6 = 6;
constexpr unsigned kFamilyLocal = 256;
constexpr int kXTcpPort = 6000;

// Clamped at 0, since poll would take a negative number as an endless wait.
int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Connects the non-blocking socket `fd` to `address`, waiting for the
// connection until the deadline at most. A local listener whose queue is
// full answers at once (EAGAIN), never later.
bool connectBy(int fd, const sockaddr* address, socklen_t length, Clock::time_point deadline)
{
    if (connect(fd, address, length) == 0)
        return true;
    // EINPROGRESS means that the connection is still being made; other errors are final for this
    // address.
    if (errno != EINPROGRESS)
        return false;
    pollfd p{fd, POLLOUT, 0};
    int ready = 0;
    do {
        // The remaining time is worked out again after each interruption, so signals cannot
        // stretch the wait.
        ready = poll(&p, 1, remainingMs(deadline));
    } while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t size = sizeof error;
    // A socket also turns writable when its connection fails, so SO_ERROR decides the outcome.
    // ready is 0 when the deadline passed.
    return ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

int newSocket(int domain)
{
    // Non-blocking, so that connectBy() can bound the wait; close-on-exec keeps the socket out of
    // programs the process starts.
    return socket(domain, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// The server's local socket: the abstract name, then the file.
int openLocal(const std::string& path, bool abstractFirst, Clock::time_point deadline)
{
    for (int attempt = abstractFirst ? 0 : 1; attempt < 2; ++attempt) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const size_t offset = attempt == 0 ? 1 : 0;  // the abstract name starts with a zero byte
        // Leaves at least one zero byte after a file path. A path that does not fit is refused,
        // not cut, as a cut one would name another socket.
        if (path.size() + offset >= sizeof address.sun_path)
            return -1;
        std::memcpy(address.sun_path + offset, path.data(), path.size());
        // Exact, because every byte of an abstract name counts, trailing zeros included. For
        // "/tmp/.X11-unix/X0" it is the offset of sun_path plus 1 plus 17.
        const socklen_t length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
        const int fd = newSocket(AF_UNIX);
        if (fd < 0)
            return -1;
        if (connectBy(fd, reinterpret_cast<const sockaddr*>(&address), length, deadline))
            return fd;
        close(fd);
    }
    return -1;
}

int openTcp(const std::string& host, int display, Clock::time_point deadline)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Display 1 is reached at port 6001.
    const std::string port = std::to_string(kXTcpPort + display);
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    // Tries the addresses in the resolver's order until one connects; all share the deadline, so a
    // slow one leaves less time for the next.
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = newSocket(a->ai_family);
        if (fd >= 0 && !connectBy(fd, a->ai_addr, a->ai_addrlen, deadline)) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// A host that starts with a slash is itself a socket path and has no abstract attempt. For ":0"
// the host is empty and the local socket of display 0 is tried.
int openServer(const std::string& host, int display, Clock::time_point deadline)
{
    if (!host.empty() && host[0] == '/')
        return openLocal(host, false, deadline);
    if (host.empty() || host == "unix")
        return openLocal("/tmp/.X11-unix/X" + std::to_string(display), true, deadline);
    return openTcp(host, display, deadline);
}

// The authorization for the server on `fd`, looked up in the authority
// file as XCB looks it up: a local or loopback connection by this host's
// name, another by the peer's address; MIT-MAGIC-COOKIE-1 only.
class Authority {
public:
    // Starts from the local family and changes it only for a peer that proves remote. Where the
    // lookup gives up, entry_ stays null and info() answers null, so the connection is tried
    // without authorization data.
    Authority(int fd, int display)
    {
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        unsigned family = kFamilyLocal;
        std::string address;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) {
            if (peer.ss_family == AF_INET) {
                const auto* in = reinterpret_cast<const sockaddr_in*>(&peer);
                // In host byte order the top byte is the first of the address; 127 there marks the
                // whole loopback range.
                if ((ntohl(in->sin_addr.s_addr) >> 24) != 127) {
                    family = kFamilyInternet;
                    address.assign(reinterpret_cast<const char*>(&in->sin_addr), 4);
                }
            } else if (peer.ss_family == AF_INET6) {
                const auto* in = reinterpret_cast<const sockaddr_in6*>(&peer);
                if (IN6_IS_ADDR_V4MAPPED(&in->sin6_addr)) {
                    family = kFamilyInternet;
                    // A mapped address keeps its IPv4 part in the last 4 of its 16 bytes. Taking
                    // those finds the same entry as a plain IPv4 connection would.
                    address.assign(reinterpret_cast<const char*>(&in->sin6_addr) + 12, 4);
                } else if (!IN6_IS_ADDR_LOOPBACK(&in->sin6_addr)) {
                    family = kFamilyInternet6;
                    address.assign(reinterpret_cast<const char*>(&in->sin6_addr), 16);
                }
            }
        }
        if (family == kFamilyLocal) {
            char name[256] = {};
            // The last byte is kept out of the call and stays zero, so the name is terminated even
            // if it was cut.
            if (gethostname(name, sizeof name - 1) != 0)
                return;
            address = name;
        }
        const std::string number = std::to_string(display);
        static char kCookie[] = "MIT-MAGIC-COOKIE-1";
        char* types[] = {kCookie};
        // The length leaves out the terminating zero: 18 bytes.
        const int typeLengths[] = {static_cast<int>(sizeof kCookie - 1)};
        entry_ =
            XauGetBestAuthByAddr(family, static_cast<unsigned>(address.size()), address.data(),
                                 static_cast<unsigned>(number.size()), number.data(), 1, types, typeLengths);
        if (entry_ == nullptr)
            return;
        // info_ only borrows the entry's memory, so this object has to outlive the call that is
        // given info().
        info_.namelen = entry_->name_length;
        info_.name = entry_->name;
        info_.datalen = entry_->data_length;
        info_.data = entry_->data;
    }
    ~Authority()
    {
        if (entry_ != nullptr)
            XauDisposeAuth(entry_);
    }
    // A copy would dispose of the same entry twice.
    Authority(const Authority&) = delete;
    Authority& operator=(const Authority&) = delete;

    xcb_auth_info_t* info() { return entry_ != nullptr ? &info_ : nullptr; }

private:
    Xauth* entry_ = nullptr;
    xcb_auth_info_t info_{};
};

}  // namespace

ServerWaitBound::ServerWaitBound(int fd, uint64_t boundMs) : fd_(fcntl(fd, F_DUPFD_CLOEXEC, 0))
{
    // A copy of the descriptor: the socket is shut through it even when
    // XCB has closed its own meanwhile, and no other file that took the
    // closed number is touched.
    if (fd_ < 0)
        return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    try {
        timer_ = std::thread([this, deadline] {
            std::unique_lock<std::mutex> lock(mutex_);
            // False only when the deadline passes with done_ still unset. Shutting the read side
            // makes a read blocked on the server see the end of the stream, which ends XCB's wait.
            if (!ended_.wait_until(lock, deadline, [this] { return done_; }))
                shutdown(fd_, SHUT_RD);
        });
    } catch (const std::system_error&) {
        // No timer: the wait lasts as long as the server takes.
    }
}

ServerWaitBound::~ServerWaitBound()
{
    if (timer_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the mutex, so the timer cannot miss it between testing the flag and going
            // to sleep.
            done_ = true;
        }
        ended_.notify_all();
        // Joined before fd_ is closed, so the timer cannot shut down a descriptor number that was
        // reused.
        timer_.join();
    }
    if (fd_ >= 0)
        close(fd_);
}

xcb_connection_t* ConnectWithin(uint64_t boundMs, int* screen)
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    char* hostName = nullptr;
    int display = 0;
    int screenNumber = 0;
    // A result of 0 means that the name could not be parsed. On success the host string belongs to
    // the caller and is freed once copied.
    if (xcb_parse_display(name, &hostName, &display, &screenNumber) == 0)
        return nullptr;
    const std::string host = hostName != nullptr ? hostName : "";
    std::free(hostName);
    const auto deadline = Clock::now() + std::chrono::milliseconds(boundMs);
    const int fd = openServer(host, display, deadline);
    if (fd < 0)
        return nullptr;
    Authority authority(fd, display);
    xcb_connection_t* connection = nullptr;
    {
        // Gets only what connecting left over: of 3000 ms with 1200 used, 1800 remain. The block
        // ends the timer as soon as setup returns, so it cannot cut off a connection in use.
        const ServerWaitBound bound(fd, static_cast<uint64_t>(remainingMs(deadline)));
        // The connection owns the descriptor from here, also when it fails.
        connection = xcb_connect_to_fd(fd, authority.info());
    }
    // XCB reports a failed setup through a connection object in an error state, which still has to
    // be disconnected to release it.
    if (connection == nullptr || xcb_connection_has_error(connection)) {
        if (connection != nullptr)
            xcb_disconnect(connection);
        return nullptr;
    }
    if (screen != nullptr)
        *screen = screenNumber;
    return connection;
}

}  // namespace xmessage
