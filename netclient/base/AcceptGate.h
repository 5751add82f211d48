#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>

// What an accept thread does when accept fails for want of descriptors or
// memory (EMFILE, ENFILE, ENOBUFS, ENOMEM). The peer stays queued and the
// listening socket stays readable, so accepting again at once would burn a
// core until descriptors free up. The thread instead stops watching the
// listening socket until a connection of its server closes or
// kAcceptPauseMs pass, and its owner hears of the shortage once (until an
// accept brings a socket again). The decisions are pure functions of the
// time and the state, apart from the thread that waits on them.
namespace acceptgate {

constexpr uint32_t kAcceptPauseMs = 100;

struct State {
    bool paused = false;
    uint64_t resumeAtMs = 0;
    bool reported = false;  // the owner heard of this shortage
};

struct Decision {
    bool pause = false;   // watch only for a close or the pause's end
    bool shed = false;    // give the spare descriptor up to take and close the oldest queued peer
    bool report = false;  // tell the owner
};

// Whether an accept failure with this errno is a shortage that persists
// while the listening socket stays readable.
bool IsShortage(int error);
// After accept failed with `error` at `now`. Other failures (a peer that
// left before it was taken, an interruption) take that one try only.
Decision AfterFailure(State& state, int error, uint64_t now);
// After an accept brought a socket: the shortage is over.
void AfterSuccess(State& state);
// After a connection closed, or the pause ended: watch the listening socket again.
void Resume(State& state);
// Milliseconds the thread still waits at `now` without watching the
// listening socket; 0 when it watches it.
uint64_t PauseLeftMs(const State& state, uint64_t now);

}  // namespace acceptgate

// The accepting side of a TCP server's accept thread, with its back-off. A
// spare descriptor (an open /dev/null) is kept so that, at the descriptor
// limit, the oldest queued peer can still be taken and closed: it learns at
// once that it is not served, where otherwise it would wait in the queue.
class CAcceptGate {
public:
    CAcceptGate();
    ~CAcceptGate();
    CAcceptGate(const CAcceptGate&) = delete;
    CAcceptGate& operator=(const CAcceptGate&) = delete;

    // At the server's start, and after its accept thread has ended: the
    // spare descriptor is kept only while the server listens.
    void Open();
    void Close();

    // One pass of the accept thread: waits until a peer is queued on
    // `listening` (or, paused, until a close or the pause's end) or wakeFd
    // becomes readable (a stop), and accepts with accept4's `flags`. The new
    // socket (the caller's) and its peer, or -1. `report` is set, with the
    // errno in systemError, when the owner is to hear of a shortage.
    int Accept(int listening, int wakeFd, int flags, sockaddr_in& from, bool& report, int& systemError);

    // A connection of the server closed (any thread): a paused accept
    // thread tries again at once.
    void ConnectionClosed();

    // In a forked child, of a gate whose accept thread stayed in the parent:
    // closes this process's copies of its descriptors, and nothing else is
    // done with them. The gate is not used again.
    void LeaveToParent();

    // For tests: accept calls made (those that shed a peer included), and
    // pauses the thread began to wait out.
    uint64_t Attempts() const { return attempts_.load(); }
    uint64_t Pauses() const { return pauses_.load(); }

private:
    void Shed(int listening);
    // Waits until a close, the pause's end or a stop (then still paused).
    void WaitOutPause(int wakeFd);
    void KeepSpare();

    acceptgate::State state_;  // the accept thread's
    // An eventfd, readable after a close. It lives as long as the gate (but
    // for LeaveToParent), so that a connection closing on another thread
    // never writes to a descriptor that was closed and perhaps given out
    // again.
    int closedFd_;
    int spareFd_ = -1;
    std::atomic<uint64_t> attempts_{0};
    std::atomic<uint64_t> pauses_{0};
};
