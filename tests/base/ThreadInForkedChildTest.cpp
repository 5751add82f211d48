// A program that forks while a thread of the SDK runs: the child ends with
// its own status instead of waiting for a thread it does not have, and the
// parent's thread goes on.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "base/QKThread.h"
#include "tests/support/ForkedChild.h"

namespace {

constexpr int kChildStatus = 42;

// A gate that a thread body waits at until the test opens it.
class Gate {
public:
    void arrive()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    bool waitArrived()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return arrived_; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool open_ = false;
};

class GatedThread : public QKThread {
public:
    explicit GatedThread(Gate& gate) : QKThread("gated"), gate_(gate) {}

protected:
    int run() override
    {
        releaseStartedGate();
        gate_.arrive();
        return 0;
    }

private:
    Gate& gate_;
};

// A running thread object of each kind, held at its gate.
struct Running {
    std::function<bool()> isRunning;
    std::function<void()> destroy;  // destroys the object without opening the gate
};

struct Case {
    const char* kind;
    std::function<Running(Gate&)> start;
};

int gatedBody(Gate* gate)
{
    gate->arrive();
    return 1;
}

int nothing()
{
    return 0;
}

const Case kCases[] = {
    {"QKThread",
     [](Gate& gate) {
         auto* thread = new GatedThread(gate);
         EXPECT_EQ(thread->start(), 0);
         return Running{[thread] { return thread->isRunning(); }, [thread] { delete thread; }};
     }},
    {"GThread",
     [](Gate& gate) {
         static Gate* current = nullptr;
         current = &gate;
         auto* thread = new GThread(function<int>(+[] { return gatedBody(current); }), "gated",
                                    function<int>(nothing), function<int>(nothing));
         EXPECT_TRUE(thread->start());
         return Running{[thread] { return thread->isRunning(); }, [thread] { delete thread; }};
     }},
};

// The running object as the child sees it, and what the child destroys when
// it ends, as a program destroys its main object at exit.
Running* g_running = nullptr;

void destroyAtExit()
{
    g_running->destroy();
}

TEST(ThreadInForkedChild, ChildEndsWithItsOwnStatusAndTheParentsThreadGoesOn)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.kind);
        Gate gate;
        Running running = c.start(gate);
        ASSERT_TRUE(gate.waitArrived());
        g_running = &running;
        const testsupport::ForkedChildEnd end = testsupport::runForkedChild([] {
            // The child has none of its parent's threads.
            if (g_running->isRunning())
                return 1;
            std::atexit(destroyAtExit);
            return kChildStatus;
        });
        EXPECT_TRUE(end.endedInTime) << "the child waited for a thread it does not have";
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.status, kChildStatus);
        EXPECT_TRUE(running.isRunning()) << "the parent's thread still runs";
        gate.open();
        running.destroy();
    }
}

}  // namespace
