#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

#include "WaitHelpers.h"
#include "netclient/base/NetClock.h"
#include "netclient/base/ThreadBase.h"
#include "tests/support/ForkedChild.h"

namespace {

// A thread whose body and hooks the test scripts.
class ScriptedThread : public CThreadBase {
public:
    std::function<int()> body = [] { return 0; };
    std::function<void(int)> atEnd;
    std::atomic<int> passes{0};
    std::atomic<int> starts{0};
    std::atomic<int> ends{0};
    std::atomic<int> endResult{12345};
    Latch ended;
    Latch* destroyed = nullptr;

    ~ScriptedThread() override
    {
        Stop();
        if (destroyed != nullptr)
            destroyed->Open();
    }
    int Run() override
    {
        ++passes;
        return body();
    }
    void OnThreadStart(uint32_t) override { ++starts; }
    void OnThreadEnd(uint32_t, int result) override
    {
        endResult = result;
        ++ends;
        if (atEnd)
            atEnd(result);
        ended.Open();
    }

    // A pass that waits for the stop request the way library bodies do.
    int WaitForWake()
    {
        pollfd fd{WakeFd(), POLLIN, 0};
        poll(&fd, 1, 10);
        return 0;
    }
};

class ThreadBaseTest : public ::testing::Test {
protected:
    CFakeNetClock clock;
    CScopedNetClock scoped{&clock};
};

TEST_F(ThreadBaseTest, ResultOfRunReachesTheEndHook)
{
    ScriptedThread thread;
    thread.body = [] { return -3; };
    ASSERT_EQ(thread.Start(false, true), 0);
    ASSERT_TRUE(thread.ended.WaitFor());
    EXPECT_EQ(thread.endResult, -3);
    ASSERT_TRUE(Eventually([&] { return thread.GetExitCode() == -3; }));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.Stop(), -9);
    EXPECT_EQ(thread.Terminate(), -9);
    EXPECT_EQ(thread.Resume(), -1);
    EXPECT_EQ(thread.starts, 1);
}

TEST_F(ThreadBaseTest, StopEndsALoopingBodyWithResultZero)
{
    ScriptedThread thread;
    thread.SetStopTimeout(50);
    thread.body = [&] { return thread.WaitForWake(); };
    ASSERT_EQ(thread.Start(false, true), 0);
    ASSERT_TRUE(Eventually([&] { return thread.passes > 2; }));
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_EQ(thread.Start(false, true), -8);
    EXPECT_EQ(thread.Stop(), 0);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.ends, 1);
    EXPECT_EQ(thread.endResult, 0);
    EXPECT_EQ(thread.GetExitCode(), 0);
    // A stopped object starts again.
    ASSERT_EQ(thread.Start(false, true), 0);
    EXPECT_EQ(thread.Stop(), 0);
    EXPECT_EQ(thread.ends, 2);
}

TEST_F(ThreadBaseTest, SuspendedStartRunsNothingBeforeResume)
{
    ScriptedThread thread;
    thread.body = [&] { return thread.WaitForWake(); };
    ASSERT_EQ(thread.Start(true, true), 0);
    EXPECT_NE(thread.GetThreadId(), 0u);
    EXPECT_EQ(thread.starts, 0);
    EXPECT_EQ(thread.passes, 0);
    EXPECT_EQ(thread.Resume(), 1);
    ASSERT_TRUE(Eventually([&] { return thread.passes > 0; }));
    EXPECT_EQ(thread.starts, 1);
    EXPECT_EQ(thread.Suspend(), 0);
    EXPECT_EQ(thread.Resume(), 1);
    EXPECT_EQ(thread.Resume(), 0);
    EXPECT_EQ(thread.Stop(), 0);
}

TEST_F(ThreadBaseTest, StopWhileSuspendedEndsWithoutHooks)
{
    ScriptedThread thread;
    ASSERT_EQ(thread.Start(true, true), 0);
    EXPECT_EQ(thread.Stop(), 0);
    EXPECT_EQ(thread.starts, 0);
    EXPECT_EQ(thread.ends, 0);
    EXPECT_EQ(thread.GetExitCode(), 0);
}

// A start left to its Resume: nothing runs and no system thread is asked
// for before Resume; stopped or terminated first, it ends at once without
// hooks; GetThreadId still answers an id.
TEST_F(ThreadBaseTest, StartDeferredToResume)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedThread&)> act;
        int starts;
    };
    const Case cases[] = {
        {"resume runs it", [](ScriptedThread& t) { EXPECT_EQ(t.Resume(), 1); }, 1},
        {"stop before resume", [](ScriptedThread& t) { EXPECT_EQ(t.Stop(), 0); }, 0},
        {"terminate before resume", [](ScriptedThread& t) { EXPECT_EQ(t.Terminate(), 0); }, 0},
    };
    for (const Case& c : cases) {
        auto* thread = new ScriptedThread;
        thread->body = [thread] { return thread->WaitForWake(); };
        ASSERT_EQ(thread->Start(true, true, true), 0) << c.name;
        c.act(*thread);
        if (c.starts == 1)
            ASSERT_TRUE(Eventually([&] { return thread->passes > 0; })) << c.name;
        EXPECT_EQ(thread->starts, c.starts) << c.name;
        if (c.starts == 0)
            EXPECT_EQ(thread->ends, 0) << c.name;
        CThreadBase::Dispose(thread);  // at once when it never ran
    }
    ScriptedThread asked;
    ASSERT_EQ(asked.Start(true, true, true), 0);
    EXPECT_NE(asked.GetThreadId(), 0u);
    EXPECT_EQ(asked.starts, 0);
    EXPECT_EQ(asked.Stop(), 0);
    EXPECT_EQ(asked.starts, 0);
}

TEST_F(ThreadBaseTest, BodyThatNeverReturnsIsReportedTerminatedAfterTheStopTimeout)
{
    Latch release, entered, destroyed;
    auto* thread = new ScriptedThread;
    thread->destroyed = &destroyed;
    thread->SetStopTimeout(50);
    thread->body = [&] {
        entered.Open();
        release.WaitFor(30000);
        return 0;
    };
    ASSERT_EQ(thread->Start(false, true), 0);
    ASSERT_TRUE(entered.WaitFor());
    int stopResult = 1;
    std::thread stopper([&] { stopResult = thread->Stop(); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(49);
    EXPECT_EQ(clock.Waiters(), 1);
    clock.Advance(1);
    stopper.join();
    EXPECT_EQ(stopResult, 0);
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_EQ(thread->GetExitCode(), -14);
    EXPECT_EQ(thread->Start(false, true), -8);  // the given-up body still runs
    // The object outlives the body that still runs in it.
    CThreadBase::Dispose(thread);
    EXPECT_FALSE(destroyed.IsOpen());
    release.Open();
    ASSERT_TRUE(destroyed.WaitFor());
}

TEST_F(ThreadBaseTest, TerminateSkipsTheEndHook)
{
    Latch destroyed;
    std::atomic<bool> endHookRan{false};
    auto* thread = new ScriptedThread;
    thread->destroyed = &destroyed;
    thread->body = [thread] { return thread->WaitForWake(); };
    thread->atEnd = [&](int) { endHookRan = true; };
    ASSERT_EQ(thread->Start(false, true), 0);
    ASSERT_TRUE(Eventually([&] { return thread->passes > 0; }));
    EXPECT_EQ(thread->Terminate(), 0);
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_EQ(thread->GetExitCode(), -14);
    CThreadBase::Dispose(thread);
    ASSERT_TRUE(destroyed.WaitFor());
    EXPECT_FALSE(endHookRan);
}

TEST_F(ThreadBaseTest, ExceptionInRunEndsWithMinus15AndTheEndHookRuns)
{
    ScriptedThread thread;
    thread.body = []() -> int { throw std::runtime_error("body failed"); };
    ASSERT_EQ(thread.Start(false, true), 0);
    ASSERT_TRUE(thread.ended.WaitFor());
    EXPECT_EQ(thread.endResult, -15);
}

TEST_F(ThreadBaseTest, StopFromTheEndHookAnswersAtOnce)
{
    ScriptedThread thread;
    std::atomic<int> stopInHook{0};
    thread.body = [] { return 7; };
    thread.atEnd = [&](int) { stopInHook = thread.Stop(); };
    ASSERT_EQ(thread.Start(false, true), 0);
    ASSERT_TRUE(thread.ended.WaitFor());
    EXPECT_EQ(stopInHook, -9);
}

TEST_F(ThreadBaseTest, ObjectDisposedInItsOwnEndHookStaysValidUntilTheHookReturns)
{
    Latch destroyed;
    auto* thread = new ScriptedThread;
    thread->destroyed = &destroyed;
    std::atomic<bool> stillValid{false};
    thread->body = [] { return -505; };
    thread->atEnd = [&](int) {
        CThreadBase::Dispose(thread);
        // Still ours: the delete waits until the procedure has returned.
        thread->starts += 100;
        stillValid = !destroyed.IsOpen();
    };
    ASSERT_EQ(thread->Start(false, true), 0);
    ASSERT_TRUE(destroyed.WaitFor());
    EXPECT_TRUE(stillValid);
}

}  // namespace

// A forked child has none of the parent's threads: there a running thread
// object counts as ended (given up on), and its stop and destructor return
// without waiting for a procedure that is not there; the parent's thread
// runs on and stops as before. (The fake clock never moves: a stop that
// waited for its time-out in the child would wait for ever.)
TEST_F(ThreadBaseTest, AForkedChildDoesNotWaitForTheParentsThreads)
{
    Latch entered;
    auto* thread = new ScriptedThread;
    thread->body = [&] {
        entered.Open();
        return thread->WaitForWake();
    };
    ASSERT_EQ(thread->Start(false, true), 0);
    ASSERT_TRUE(entered.WaitFor());
    const testsupport::ForkedChildEnd child = testsupport::runForkedChild(
        [&] {
            const bool ended = !thread->IsRunning() && thread->GetExitCode() == -14;
            const bool stopAnswered = thread->Stop() == -9;
            delete thread;
            _exit(ended && stopAnswered ? 0 : 1);
        },
        20000);
    EXPECT_EQ(child.exitStatus(), 0);
    EXPECT_TRUE(thread->IsRunning());
    std::thread stopper([&] { EXPECT_EQ(thread->Stop(), 0); });
    stopper.join();
    EXPECT_EQ(thread->GetExitCode(), 0);
    delete thread;
}

// The thread that forks goes on in the child: a body that forks still runs
// there, and its object counts as running.
TEST_F(ThreadBaseTest, TheThreadThatForksKeepsItsProcedureInTheChild)
{
    Latch forked;
    std::atomic<pid_t> child{-1};
    ScriptedThread thread;
    thread.body = [&] {
        if (child.load() != -1)
            return thread.WaitForWake();
        const pid_t made = fork();
        if (made == 0)
            _exit(thread.IsRunning() && CThreadBase::Current() == &thread ? 0 : 1);
        child = made;
        forked.Open();
        return 0;
    };
    ASSERT_EQ(thread.Start(false, true), 0);
    ASSERT_TRUE(forked.WaitFor());
    ASSERT_GT(child.load(), 0);
    EXPECT_EQ(testsupport::awaitForkedChild(child.load(), -1, 20000).exitStatus(), 0);
    EXPECT_EQ(thread.Stop(), 0);
}
