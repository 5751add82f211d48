/*
 * Runs one login's TCP connection as one request at a time against a background reader. request()
 * registers a sequence number, sends the frame and polls answerFd; the reader thread cuts incoming
 * bytes into frames, and deliver() hands over the one whose sequence matches. When the stream
 * ends, markLost() wakes the waiting request through the same descriptor. stateMutex guards what
 * the two threads exchange, and requestMutex is taken before it. start() has to succeed before a
 * request is made, and close() stops the reader through wakeFd.
 */
#include "platform/netsdk/Session.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace netsdk {

int64_t monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {

// Clamped at 0 because poll takes a negative timeout as "wait forever". A deadline of 5000 with
// the clock at 4200 gives 800; at 5300 it gives 0, a check that returns at once.
int leftMs(int64_t deadlineMs)
{
    int64_t left = deadlineMs - monotonicMs();
    return left < 0 ? 0 : static_cast<int>(left);
}

// The eventfd stays readable until it is drained, so a signal raised before the other thread
// reaches its poll is not lost.
void signalFd(int fd)
{
    uint64_t one = 1;
    ssize_t written = ::write(fd, &one, sizeof one);
    (void)written;  // an eventfd at its limit is signalled already
}

// One read resets the whole count; the descriptor is non-blocking, so draining an unsignalled one
// returns at once.
void drainFd(int fd)
{
    uint64_t count = 0;
    ssize_t got = ::read(fd, &count, sizeof count);
    (void)got;
}

}  // namespace

Session::Session(int socketFd, std::string addressText, int32_t portNumber)
    : address(std::move(addressText)), port(portNumber), fd(socketFd)
{
}

Session::~Session()
{
    close();
    if (wakeFd >= 0)
        ::close(wakeFd);
    if (answerFd >= 0)
        ::close(answerFd);
}

bool Session::start(LostHook hook)
{
    lostHook = hook;
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    answerFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0 || answerFd < 0)
        return false;
    reader = std::thread([this] { readLoop(); });
    return true;
}

void Session::close()
{
    // Set before the wake, so that the reader finds it true when it wakes and skips the lost hook.
    closing = true;
    if (wakeFd >= 0)
        signalFd(wakeFd);
    // Not joinable before start() or after an earlier close(), which lets the destructor call
    // close() again. A thread cannot join itself, hence the detach when the hook closes its own
    // session.
    if (reader.joinable()) {
        if (reader.get_id() == std::this_thread::get_id())
            reader.detach();
        else
            reader.join();
    }
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void Session::readLoop()
{
    FrameReader frames;
    uint8_t buffer[4096];
    for (;;) {
        pollfd watched[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int ready = ::poll(watched, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || closing || (watched[1].revents & POLLIN) != 0)
            break;
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0 || !frames.feed(buffer, static_cast<size_t>(got)))
            break;
        Frame frame;
        while (frames.next(frame))
            deliver(std::move(frame));
        if (frames.failed())
            break;
    }
    // Comes before the hook: by the time the hook runs, a waiting request has been signalled and
    // new ones are refused.
    markLost();
    if (!closing && lostHook != nullptr)
        lostHook(*this);
}

void Session::deliver(Frame&& frame)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    // An answer that comes after its request gave up is dropped.
    if (awaited == 0 || frame.sequence != awaited || answered)
        return;
    answer = std::move(frame);
    answered = true;
    signalFd(answerFd);
}

void Session::markLost()
{
    std::lock_guard<std::mutex> lock(stateMutex);
    lost = true;
    signalFd(answerFd);
}

bool Session::sendAll(const std::vector<uint8_t>& bytes, int64_t deadlineMs)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_DONTWAIT turns a full send buffer into EAGAIN, so the wait happens in the poll below
        // with its deadline. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, which would by
        // default end the process.
        ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            done += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{fd, POLLOUT, 0};
            if (::poll(&writable, 1, leftMs(deadlineMs)) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

int Session::request(uint16_t kind, const std::vector<uint8_t>& body, uint32_t waitMs, Frame& out)
{
    std::lock_guard<std::mutex> one(requestMutex);
    int64_t deadline = monotonicMs() + waitMs;
    Frame frame;
    frame.kind = kind;
    frame.body = body;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (lost)
            return NETSDK_CONNECTION_LOST;
        drainFd(answerFd);
        // Skips 0, which in awaited means that no request waits: 4294967295 is followed by 1.
        nextSequence = nextSequence == UINT32_MAX ? 1 : nextSequence + 1;
        // Registered before the send, because the answer can arrive before sendAll() returns.
        frame.sequence = awaited = nextSequence;
        answered = false;
    }
    int result = NETSDK_TIMEOUT;
    if (!sendAll(encodeFrame(frame), deadline))
        result = leftMs(deadline) > 0 ? NETSDK_CONNECTION_LOST : NETSDK_TIMEOUT;
    else {
        // The wait is a poll on the answer signal with what is left of the
        // caller's time.
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(stateMutex);
                // Tested before lost, so an answer that arrived just ahead of the disconnect still
                // counts. A get request (kind 2) expects kind 0x8002.
                if (answered) {
                    out = std::move(answer);
                    result = out.kind == (kind | KindAnswer) ? NETSDK_OK : NETSDK_PROTOCOL_ERROR;
                    break;
                }
                if (lost) {
                    result = NETSDK_CONNECTION_LOST;
                    break;
                }
            }
            pollfd signalled{answerFd, POLLIN, 0};
            int ready = ::poll(&signalled, 1, leftMs(deadline));
            if (ready == 0)
                break;
            if (ready > 0)
                drainFd(answerFd);
        }
    }
    std::lock_guard<std::mutex> lock(stateMutex);
    awaited = 0;
    answered = false;
    return result;
}

}  // namespace netsdk
