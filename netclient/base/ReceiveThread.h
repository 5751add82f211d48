#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "netclient/base/NetEndpoint.h"
#include "netclient/base/ThreadBase.h"

// The worker thread objects an owner has made and not yet destroyed. Their
// end hooks call back into the owner, so the owner waits here before it goes
// away. Owner and threads share it: an owner deleted from its own thread's
// hook leaves it behind for that thread.
class CLiveThreads {
public:
    void Enter(CThreadBase* thread);
    void Leave(CThreadBase* thread);
    // Waits until every registered thread object is gone, except one that
    // runs the caller.
    void WaitIdle();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<CThreadBase*> live_;
};

// What a receive thread asks of the stream it serves (an accepted connection
// or an outgoing client). Every call runs on the receive thread.
class IReceiveOwner {
public:
    // Asked before each pass; non-zero ends the thread with it.
    virtual int CanReceive(uint16_t pollMs) = 0;
    // One receive pass on socket; with wait, it waits until data arrives or
    // wakeFd becomes readable (the thread's stop), else it only takes what is
    // there. taken: the bytes it read. Non-zero ends the thread with it.
    virtual int ReceiveOnThread(int socket, int wakeFd, bool wait, size_t& taken) = 0;
    // After every pass that answered 0.
    virtual void OnReceivePass() = 0;
    virtual uint16_t ReceivePollMs() const = 0;
    virtual void ReceiveThreadStarted(const CNetEndpoint& peer, uint32_t threadId) = 0;
    // The thread's end hook, with the peer and socket it was made for.
    virtual void ReceiveThreadEnded(CThreadBase* thread, const CNetEndpoint& peer, uint32_t threadId,
                                    int result) = 0;

protected:
    ~IReceiveOwner() = default;
};

// The receive thread of one TCP stream: each pass asks CanReceive, receives
// (blocking until data or a stop, so an idle stream costs no wake-ups) and
// calls OnReceivePass, checking for a stop between the steps. The socket and
// the peer are the ones the thread was made for, whatever the owner does to
// its own fields meanwhile.
//
// Between passes (and before its first) the thread waits parked: in that
// state it holds nothing of the owner. An owner that closes the stream can
// let it go (LetGo) instead of waking it and waiting for it to end, and a
// caller that waits for an answer can borrow the stream (Borrow, GiveBack)
// and read it itself; each spares the caller thread wake-ups that cost more
// than a whole exchange with a device on an otherwise idle machine. While the
// stream is lent, the thread runs no hook.
class CReceiveThread : public CThreadBase {
public:
    CReceiveThread(IReceiveOwner* owner, int socket, const CNetEndpoint& peer,
                   std::shared_ptr<CLiveThreads> live);
    ~CReceiveThread() override;
    int Run() override;
    void OnThreadStart(uint32_t threadId) override;
    void OnThreadEnd(uint32_t threadId, int result) override;

    // When the thread is parked or has not started: it is reported
    // terminated (its end hook skipped), leaves the live threads and ends by
    // itself, touching neither the owner nor the socket again; the object
    // deletes itself (the caller hands it to Dispose). Answers whether that
    // happened, and in started whether the start hook had run (the caller
    // then runs the end hook in the thread's place); otherwise the thread is
    // in a pass or a hook and must be stopped as usual. A thread that finds
    // itself let go before it is reported terminated waits for the report,
    // so that no pass or hook of it follows the phase change.
    bool LetGo(bool& started);

    // When the thread is parked (or has not run yet) the caller may read the
    // stream and run the owner's hooks itself until GiveBack; answers whether
    // the stream was lent. The thread object stays alive until GiveBack, and
    // a stop requested meanwhile makes WakeFd readable: the borrower then
    // gives the stream back, so that the thread can end.
    bool Borrow();
    // Ends a loan; a non-zero result of the borrower's last pass ends the
    // thread with it, as if its own pass had answered it.
    void GiveBack(int result);
    // For the owner closing the stream, not on the borrower's thread: when
    // the stream is lent, requests the thread's stop (which wakes the
    // borrower) and waits until the stream is given back.
    void EndLoan();
    // By the borrower before GiveBack, when it left bytes to the thread's
    // next pass: the thread then goes to that pass without waiting for the
    // socket (and is woken should it wait already).
    void Kick();

private:
    // kFresh: made, start hook not run; both it and kParked hold nothing of
    // the owner.
    enum Phase : int { kFresh, kBusy, kParked, kLent, kLetGo };

    void WaitWhileLent();
    // Takes back a Kick's wake-up; a stop's stays.
    void DrainKick();
    // From kFresh or kParked to `to`; the phase it left through `from`.
    bool LeaveIdle(int to, int& from);

    IReceiveOwner* owner_;
    int socket_;
    CNetEndpoint peer_;
    std::shared_ptr<CLiveThreads> live_;
    std::atomic<int> phase_{kFresh};
    int lentFrom_ = kParked;  // the phase a loan goes back to
    std::atomic<int> lentResult_{0};
    std::atomic<bool> kicked_{false};
    bool tookData_ = false;  // by the last pass; the thread's own
    std::mutex lentMutex_;
    std::condition_variable givenBack_;
};
