/*
 * Takes queued peers off a listening socket and backs off when descriptors or memory run short.
 * The acceptgate functions decide from an errno, a time and the State, and CAcceptGate does the
 * waiting and the descriptor work. A pass of Accept first waits out a pause, then watches the
 * socket, then accepts; a success clears the state, a shortage starts a pause and may shed a peer.
 * ConnectionClosed touches only the eventfd, so it needs no lock against the accept thread.
 */
#include "netclient/base/AcceptGate.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "netclient/base/NetClock.h"
#include "netclient/base/SocketUtil.h"

namespace acceptgate {

bool IsShortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

Decision AfterFailure(State& state, int error, uint64_t now)
{
    Decision decision;
    if (!IsShortage(error))
        return decision;
    decision.pause = true;
    state.paused = true;
    // A shortage at 5000 pauses until 5100 and is reported; another at 5100 pauses until 5200 with
    // report false.
    state.resumeAtMs = now + kAcceptPauseMs;
    // A spare descriptor helps only where descriptors are short.
    decision.shed = error == EMFILE || error == ENFILE;
    decision.report = !state.reported;
    state.reported = true;
    return decision;
}

void AfterSuccess(State& state)
{
    state.paused = false;
    state.reported = false;
}

void Resume(State& state)
{
    // `reported` stays set, or every pause that ends in another failure would be told to the owner
    // again.
    state.paused = false;
}

uint64_t PauseLeftMs(const State& state, uint64_t now)
{
    // The comparison also keeps the unsigned subtraction from wrapping once the time has passed.
    return state.paused && now < state.resumeAtMs ? state.resumeAtMs - now : 0;
}

}  // namespace acceptgate

// Non-blocking, because WaitOutPause reads it even when no connection has closed.
CAcceptGate::CAcceptGate() : closedFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CAcceptGate::~CAcceptGate()
{
    Close();
    if (closedFd_ >= 0)
        close(closedFd_);
}

void CAcceptGate::Open()
{
    Close();
    state_ = acceptgate::State{};
    KeepSpare();
}

void CAcceptGate::Close()
{
    if (spareFd_ >= 0)
        close(spareFd_);
    spareFd_ = -1;
}

void CAcceptGate::KeepSpare()
{
    // Does nothing while a spare is held. If the open fails, the next successful accept tries
    // again.
    if (spareFd_ < 0)
        spareFd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void CAcceptGate::ConnectionClosed()
{
    // Writes add up in the counter, so several closes make one wake-up. A close outside a pause
    // stays pending and cuts the next one short.
    if (closedFd_ >= 0)
        eventfd_write(closedFd_, 1);
}

void CAcceptGate::LeaveToParent()
{
    Close();
    netbase::CloseSocket(closedFd_);
}

void CAcceptGate::Shed(int listening)
{
    if (spareFd_ < 0)
        return;
    // Closing the spare frees one descriptor for accept4. Another thread may take it first; then
    // the accept fails and the peer stays queued.
    close(spareFd_);
    spareFd_ = -1;
    // The failed accept left the peer queued; check anyway, as the socket may block.
    if (netbase::WaitReadable(listening, 0, -1) == netbase::Wait::ready) {
        ++attempts_;
        int shed = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (shed >= 0)
            close(shed);
    }
    KeepSpare();
}

int CAcceptGate::Accept(int listening, int wakeFd, int flags, sockaddr_in& from, bool& report,
                        int& systemError)
{
    report = false;
    systemError = 0;
    // The clock is asked afresh each time and only while short: a test may
    // install another one while this thread blocks on the socket.
    if (state_.paused)
        WaitOutPause(wakeFd);
    if (state_.paused)
        return -1;  // a stop
    // Without a wake descriptor the thread looks at its stop once a second.
    if (netbase::WaitReadable(listening, wakeFd >= 0 ? -1 : 1000, wakeFd) != netbase::Wait::ready)
        return -1;
    socklen_t fromLength = sizeof from;
    ++attempts_;
    const int accepted = accept4(listening, reinterpret_cast<sockaddr*>(&from), &fromLength, flags);
    if (accepted >= 0) {
        acceptgate::AfterSuccess(state_);
        KeepSpare();
        return accepted;
    }
    // Saved before the clock, Shed or the spare's open can overwrite errno.
    const int error = errno;
    if (!acceptgate::IsShortage(error))
        return -1;
    const acceptgate::Decision decision = acceptgate::AfterFailure(state_, error, NetClock().NowMs());
    if (decision.shed)
        Shed(listening);
    if (decision.report) {
        report = true;
        systemError = error;
    }
    return -1;
}

void CAcceptGate::WaitOutPause(int wakeFd)
{
    CNetClock& clock = NetClock();
    const uint64_t now = clock.NowMs();
    const uint64_t left = acceptgate::PauseLeftMs(state_, now);
    if (left > 0) {
        ++pauses_;
        const netbase::Wait wait = clock.WaitReadableUntil(closedFd_, wakeFd, now + left);
        eventfd_t closes = 0;
        // Sets the counter back to zero; left readable, it would end the next pause at once.
        if (closedFd_ >= 0)
            eventfd_read(closedFd_, &closes);
        if (wait == netbase::Wait::woken || wait == netbase::Wait::failed)
            return;  // still paused: the caller ends the pass
    }
    acceptgate::Resume(state_);
}
