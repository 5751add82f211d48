// A receive thread let go by its owner (a close that finds it between
// passes) must never call the owner again: the owner may be deleted as soon
// as LetGo returns. LetGo changes the thread's phase first and terminates it
// next; a thread that notices the phase in between must not run on.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "WaitHelpers.h"
#include "netclient/base/ReceiveThread.h"
#include "netclient/base/SocketUtil.h"

namespace {

// An owner that counts the calls its thread makes; it reads the stream
// like the library's owners: waiting for data or the stop, then taking it.
class CountingOwner final : public IReceiveOwner {
public:
    std::atomic<int> calls{0};  // every hook but ReceivePollMs
    // Set: a pass holds on until the stop, so that a thread that woke in
    // time stays in its pass instead of parking again.
    std::atomic<bool> holdPasses{false};

    int CanReceive(uint16_t) override
    {
        ++calls;
        return 0;
    }
    int ReceiveOnThread(int socket, int wakeFd, bool wait, size_t& taken) override
    {
        ++calls;
        if (holdPasses) {
            netbase::WaitReadable(wakeFd, -1, -1);
            taken = 0;
            return 0;
        }
        if (wait)
            netbase::WaitReadable(socket, -1, wakeFd);
        char bytes[64];
        const ssize_t got = recv(socket, bytes, sizeof bytes, MSG_DONTWAIT);
        taken = got > 0 ? size_t(got) : 0;
        return got == 0 ? 1 : 0;  // the peer closed
    }
    void OnReceivePass() override { ++calls; }
    uint16_t ReceivePollMs() const override { return 100; }
    void ReceiveThreadStarted(const CNetEndpoint&, uint32_t) override { ++calls; }
    void ReceiveThreadEnded(CThreadBase*, const CNetEndpoint&, uint32_t, int) override { ++calls; }
};

// A receive thread that says when its start hook begins and then dawdles
// for a few turns, so that a LetGo lands just before its own phase change.
class ProbedThread final : public CReceiveThread {
public:
    ProbedThread(IReceiveOwner* owner, int socket, int dawdle)
        : CReceiveThread(owner, socket, CNetEndpoint("127.0.0.1", 1), std::make_shared<CLiveThreads>()),
          dawdle_(dawdle)
    {
    }
    void OnThreadStart(uint32_t threadId) override
    {
        entered = true;
        for (int turn = 0; turn < dawdle_; ++turn)
            spun.fetch_add(1, std::memory_order_relaxed);
        CReceiveThread::OnThreadStart(threadId);
    }
    std::atomic<bool> entered{false};
    std::atomic<int> spun{0};

private:
    const int dawdle_;
};

struct Stream {
    int fds[2] = {-1, -1};
    Stream() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
    ~Stream()
    {
        close(fds[0]);
        close(fds[1]);
    }
};

// Spins (bounded) until flag is raised: the let-go must land within
// nanoseconds of the thread's own step, which no blocking wait achieves.
bool SpinUntil(const std::atomic<bool>& flag)
{
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (unsigned turn = 0; !flag.load(); ++turn) {
        if (turn % 4096 == 0 && std::chrono::steady_clock::now() >= bound)
            return false;
    }
    return true;
}

// Each round starts a thread and lets it go at a moment the case picks;
// whenever LetGo takes the thread, its owner hears nothing more from it
// (not even the end hook, which the closing owner runs itself). The race
// lasts a few instructions, so the rounds sweep the timing across it.
TEST(ReceiveThreadLetGo, ALetGoThreadNeverCallsItsOwnerAgain)
{
    struct Case {
        const char* name;
        bool parked;  // let go between passes, as data arrives; else as its start hook begins
        int rounds;
    };
    const Case cases[] = {{"at its start hook", false, 1000}, {"between passes, as data arrives", true, 200}};
    for (const Case& c : cases) {
        int letGo = 0, callsAfter = 0;
        for (int round = 0; round < c.rounds; ++round) {
            Stream stream;
            ASSERT_GE(stream.fds[0], 0) << c.name;
            CountingOwner owner;
            auto* thread = new ProbedThread(&owner, stream.fds[0], c.parked ? 0 : round % 64);
            ASSERT_EQ(thread->Start(), 0) << c.name;
            int callsBefore = 0;
            bool ready;
            if (c.parked) {
                // Parked once its first pass asked to receive: only then does
                // it lend the stream.
                ready = Eventually([&] { return owner.calls.load() >= 2 && thread->Borrow(); });
                if (ready) {
                    thread->GiveBack(0);
                    owner.holdPasses = true;
                    callsBefore = owner.calls.load();
                    ready = send(stream.fds[1], "x", 1, MSG_NOSIGNAL) == 1;
                }
            } else {
                ready = SpinUntil(thread->entered);
            }
            if (!ready) {
                CThreadBase::Dispose(thread);
                FAIL() << c.name << ": the thread did not get going";
            }
            bool started = false;
            if (!thread->LetGo(started)) {
                CThreadBase::Dispose(thread);  // it was in a pass: stopped as usual
                continue;
            }
            thread->WaitFinished();
            // A thread that got through its start hook and parked before the
            // let-go is no case of the start hook's.
            if (started == c.parked) {
                ++letGo;
                if (owner.calls.load() != callsBefore)
                    ++callsAfter;
            }
            CThreadBase::Dispose(thread);
        }
        EXPECT_EQ(callsAfter, 0) << c.name << ": " << callsAfter << " of " << letGo << " threads let go";
    }
}

}  // namespace
