// The readiness set of a worker thread, and what a forked child may do with
// its copy while the parent's worker waits in it.

#include "base/WorkerReadiness.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "base/QKThread.h"
#include "tests/support/ForkedChild.h"

// The children of these tests skip the leak check at their exit (see
// testsupport::inForkedChild); every other process of the program keeps it.
extern "C" __attribute__((visibility("default"), used)) int __lsan_is_turned_off()
{
    return testsupport::inForkedChild ? 1 : 0;
}

namespace {

constexpr int kChildStatus = 42;

// Waits in the set without a time limit until its wake-up handle or another
// socket is signalled, holding the set's lock all the while.
class WaitingWorker : public QKThread {
public:
    explicit WaitingWorker(WorkerReadiness& readiness) : QKThread("waiting"), readiness_(readiness) {}
    std::atomic<int> signalled{0};
    std::atomic<uint32_t> waiter{0};  // the thread's id, once it is about to wait

protected:
    int run() override
    {
        releaseStartedGate();
        waiter = currentThreadId();
        signalled = readiness_.set().select(-1);
        return 0;
    }

private:
    WorkerReadiness& readiness_;
};

// True when the handle has a wake-up written and not read.
bool isSignalled(int handle)
{
    pollfd ready{handle, POLLIN, 0};
    return poll(&ready, 1, 0) == 1;
}

// Waits (at most 10 s of real time) until the worker blocks in poll, which
// the set calls holding its lock.
bool waitUntilInPoll(const WaitingWorker& worker)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in("/proc/self/task/" + std::to_string(worker.waiter.load()) + "/syscall");
        long number = -1;
        if (in >> number && (number == SYS_poll || number == SYS_ppoll))
            return true;
        std::this_thread::yield();
    }
    return false;
}

WorkerReadiness* g_readiness = nullptr;

TEST(WorkerReadiness, ArmForgetsAnEarlierWakeAndWakeEndsTheWait)
{
    WorkerReadiness readiness(true);
    ASSERT_GE(readiness.wakeHandle(), 0);
    readiness.wake();
    readiness.arm();
    EXPECT_FALSE(isSignalled(readiness.wakeHandle())) << "a wake-up from before the start was kept";
    WaitingWorker worker(readiness);
    ASSERT_EQ(worker.start(), 0);
    readiness.wake();
    worker.join();  // 0, or -4 when run() returned before the join looked
    EXPECT_EQ(worker.signalled.load(), 1);
    readiness.disarm();
    EXPECT_EQ(readiness.set().select(0), -1) << "the handle is out of the set";
}

// The parent's worker waits holding the set's lock; the child registers and
// removes a socket, wakes and arms its own copy, and ends with its own
// status, while the parent's worker goes on waiting, not woken.
TEST(WorkerReadiness, AForkedChildUsesASetOfItsOwnAndLeavesTheParentsWorkerWaiting)
{
    WorkerReadiness readiness(true);
    readiness.arm();
    WaitingWorker worker(readiness);
    ASSERT_EQ(worker.start(), 0);
    ASSERT_TRUE(waitUntilInPoll(worker));
    const int parentsHandle = readiness.wakeHandle();
    g_readiness = &readiness;

    const testsupport::ForkedChildEnd end = testsupport::runForkedChild([] {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_DGRAM, 0, pair) != 0)
            return 1;
        if (!g_readiness->set().addSocket(pair[0]))
            return 2;
        if (write(pair[1], "x", 1) != 1 || g_readiness->set().select(0) != 1)
            return 3;
        g_readiness->set().removeSocket(pair[0]);
        g_readiness->wake();
        g_readiness->arm();
        g_readiness->disarm();
        return kChildStatus;
    });
    EXPECT_TRUE(end.endedInTime) << "the child waited for the lock of the parent's worker";
    EXPECT_EQ(end.exitStatus(), kChildStatus);
    EXPECT_FALSE(isSignalled(parentsHandle)) << "the child woke the parent's worker";
    EXPECT_TRUE(worker.isRunning());

    readiness.wake();
    worker.join();  // 0, or -4 when run() returned before the join looked
    EXPECT_EQ(worker.signalled.load(), 1);
}

}  // namespace
