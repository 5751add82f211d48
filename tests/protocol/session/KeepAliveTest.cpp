/*
 * Tests the register of sessions and the keep-alive passes that run over it, on a fake clock and
 * against a simulated device. A pass collects the sessions that are due, sends each a request and
 * records time, result and failure count; a session at the failure limit is closed and dropped by
 * a later collection. Adding a session also gets the manager's own thread going, so tests either
 * wait for its first pass or mark the session as recently tried. After that they call passes
 * directly with chosen times.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <list>
#include <memory>
#include <thread>

#include "base/Clock.h"
#include "protocol/DeviceSessionManager.h"
#include "tests/protocol/session/SessionFixtures.h"

namespace {

using simdevice::ReplyKind;

constexpr uint32_t kKeepAlive = 11007;

// Sets up clock, device and manager for one test. Sessions are built by hand, without a login, so
// a test can pick their ids and timeouts.
class KeepAliveTest : public ::testing::Test {
protected:
    // The message bodies must be registered before anything is sent; once for the whole suite is
    // enough.
    static void SetUpTestSuite() { ASSERT_TRUE(registerAllDomains()); }

    void SetUp() override
    {
        ASSERT_TRUE(device.start());
        registerTCPTransferFactory();
        // The process id keeps test programs running side by side from sharing a log, and a file
        // left by an earlier run is removed before use.
        logFile =
            (std::filesystem::temp_directory_path() / ("keepalive-" + std::to_string(::getpid()) + ".log"))
                .string();
        std::filesystem::remove(logFile);
        DeviceSessionManager::setLogPath(logFile);
    }

    void TearDown() override
    {
        // The keep-alive thread may be asleep on the fake clock, where time stands still unless a
        // test moves it. Stopping therefore runs on a second thread while this one lets the clock
        // advance by itself; a plain call here could wait forever.
        auto stopper = std::async(std::launch::async, [this] { manager.stopKeepAlive(); });
        clock.setAutoAdvance(true);
        stopper.get();
        std::filesystem::remove(logFile);
        // The path is set on the class and not on this manager, so it would otherwise carry over
        // into the next test.
        DeviceSessionManager::setLogPath("");
    }

    SafePointer<SDKSession> connectedSession(int sessionId)
    {
        SafePointer<ITransfer> transfer;
        // EXPECT is used because the fatal ASSERT macros only work in functions that return void.
        EXPECT_EQ(connectTransfer(deviceInfoFor(device), kTcpTransferKind, transfer, 2000), 0);
        transfer->setHeadParser(
            holdNew<ICommandHeadParser>(std::unique_ptr<ICommandHeadParser>(createCommandHeadParser(1))));
        SafePointer<SDKSession> session = holdNew<SDKSession>(std::make_unique<SDKSession>());
        session->setDeviceInfo(deviceInfoFor(device));
        session->setTransfer(transfer);
        session->setTimeout(2000);
        session->setSessionId(sessionId);
        return session;
    }

    std::string logText()
    {
        std::ifstream in(logFile);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Members are destroyed in reverse order, so the manager goes before the device and the clock
    // that its thread uses.
    FakeClock clock{100000};
    ScopedProcessClock useClock{&clock};
    simdevice::SimDevice device;
    DeviceSessionManager manager;
    std::string logFile;
};

TEST_F(KeepAliveTest, SessionIsDueAfterMoreThanSixtyWholeSeconds)
{
    // The idle time is counted in whole seconds of the up time: the
    // seconds of now minus the seconds of the last attempt must exceed 60.
    SafePointer<SDKSession> session = connectedSession(5);
    manager.addSession(1, session);
    // Both times are cut to whole seconds before subtracting. From 40000 to 100999 is 100 - 40 =
    // 60, not due; one millisecond later it is 101 - 40 = 61, due.
    struct Case {
        uint64_t last;
        uint64_t now;
        bool due;
    } cases[] = {{40000, 40000, false}, {40000, 100000, false}, {40000, 100999, false}, {40000, 101000, true},
                 {40000, 500000, true}, {40900, 101000, true},  // 60.1 s, but second 101 against second 40
                 {40999, 100999, false}};
    for (const Case& c : cases) {
        session->setLastKeepAliveTime(c.last);
        // A fresh list per case, so that its size counts this collection alone.
        std::list<SafePointer<SDKSession> > due;
        manager.collectDueSessions(c.now, due);
        EXPECT_EQ(due.size(), c.due ? 1u : 0u) << c.last << " -> " << c.now;
    }
}

// The handles are added as 30, 10, 20 and must come back as 10, 20, 30, whatever the order of
// adding.
TEST_F(KeepAliveTest, DueSessionsComeInHandleOrder)
{
    SafePointer<SDKSession> a = connectedSession(1);
    SafePointer<SDKSession> b = connectedSession(2);
    SafePointer<SDKSession> c = connectedSession(3);
    manager.addSession(30, c);
    manager.addSession(10, a);
    manager.addSession(20, b);
    std::list<SafePointer<SDKSession> > due;
    manager.collectDueSessions(200000, due);
    ASSERT_EQ(due.size(), 3u);
    EXPECT_EQ(due.front().get(), a.get());
    EXPECT_EQ(due.back().get(), c.get());
}

TEST_F(KeepAliveTest, PassSendsTheSessionIdAndRecordsTheAttempt)
{
    SafePointer<SDKSession> session = connectedSession(4242);
    manager.addSession(1, session);
    ASSERT_TRUE(device.waitForRequests(kKeepAlive, 1));  // the thread's first pass
    ASSERT_TRUE(clock.waitForSleepers(1));               // ... is over
    // The thread's pass ran at 100000, so the session is due again. Waiting for that pass to end
    // makes the count of exactly two requests reliable.
    manager.keepAlivePassAt(300000);
    ASSERT_EQ(device.requestCount(kKeepAlive), 2u);
    for (const auto& request : device.requests()) {
        // The session id travels twice: in the head as the request id and in the body as text.
        EXPECT_EQ(request.requestId, 4242u);
        EXPECT_EQ(request.elements, std::vector<std::string>{"SessionId"});
        EXPECT_EQ(request.firstAttributes.at("SessionId"), "4242");
    }
    EXPECT_EQ(session->getLastKeepAliveTime(), 300000u);
    EXPECT_EQ(session->getFailedKeepAlives(), 0u);
    manager.keepAlivePassAt(360000);  // exactly 60 s later: not due yet
    EXPECT_EQ(device.requestCount(kKeepAlive), 2u);
}

TEST_F(KeepAliveTest, SuccessResetsTheFailureCount)
{
    SafePointer<SDKSession> session = connectedSession(1);
    session->setLastKeepAliveTime(clock.nowMs());  // keep the thread's first pass quiet
    manager.addSession(1, session);
    // Each call queues one reply. The third pass finds the queue empty and gets the device's
    // normal answer, which gives the counts 1, 2, 0.
    device.script(kKeepAlive, ReplyKind::ResultCode, -1);
    device.script(kKeepAlive, ReplyKind::ResultCode, -1);
    uint64_t now = 200000;
    for (unsigned expected : {1u, 2u, 0u}) {
        manager.keepAlivePassAt(now);
        EXPECT_EQ(session->getFailedKeepAlives(), expected);
        // A step of 61 seconds makes the session due in every pass.
        now += 61000;
    }
    EXPECT_EQ(manager.sessionCount(), 1u);
}

// The third failure alone does not remove the session. It is still registered with a count of 3,
// and only the next pass, at 383000, drops it, without sending a fourth request.
TEST_F(KeepAliveTest, ThirdFailureInARowDropsTheSessionAndLogsWhy)
{
    SafePointer<SDKSession> session = connectedSession(1);
    session->setLastKeepAliveTime(clock.nowMs());
    manager.addSession(7, session);
    for (int i = 0; i < 3; ++i)
        device.script(kKeepAlive, ReplyKind::ResultCode, -88);
    uint64_t now = 200000;
    for (int i = 0; i < 3; ++i, now += 61000)
        manager.keepAlivePassAt(now);
    EXPECT_EQ(session->getFailedKeepAlives(), 3u);
    SafePointer<SDKSession> found;
    EXPECT_TRUE(manager.findSession(7, found));
    manager.keepAlivePassAt(now);
    EXPECT_FALSE(manager.findSession(7, found));
    EXPECT_EQ(device.requestCount(kKeepAlive), 3u);
    std::string log = logText();
    EXPECT_NE(log.find("session handle 7 closed and dropped"), std::string::npos) << log;
    EXPECT_NE(log.find("last error -88"), std::string::npos) << log;
    // The closed session's transfer has no socket any more.
    CommandBodyList body;
    CommandBodyList answer;
    EXPECT_EQ(session->request(kKeepAlive, body, answer), -4);
}

// Closing a session has to wait for a request that is using it. This test makes such a request
// hang and checks that the register can still be used meanwhile.
TEST_F(KeepAliveTest, DroppingASessionBusyWithARequestLeavesTheRegisterUsable)
{
    SafePointer<SDKSession> session = connectedSession(1);
    session->setLastKeepAliveTime(clock.nowMs());
    // Long enough for the drop to be seen while the request still waits.
    session->setTimeout(3000);
    manager.addSession(7, session);
    device.script(kKeepAlive, ReplyKind::Silent);
    std::atomic<bool> requestDone{false};
    auto request = std::async(std::launch::async, [&] {
        CommandBodyList body;
        CommandBodyList answer;
        int result = session->request(kKeepAlive, body, answer);
        requestDone = true;
        return result;
    });
    ASSERT_TRUE(device.waitForRequests(kKeepAlive, 1));  // the request holds the session's lock
    // At the limit, the next collection drops the session instead of listing it, so no failing
    // passes are needed.
    session->setFailedKeepAlives(DeviceSessionManager::kFailureLimit);
    auto collect = std::async(std::launch::async, [&] {
        std::list<SafePointer<SDKSession> > due;
        manager.collectDueSessions(200000, due);
    });
    // The register must show the drop while the request still waits for its
    // answer: closing the session may not hold the register's lock.
    bool droppedWhileBusy = false;
    while (!requestDone) {
        if (manager.sessionCount() == 0) {
            // The flag is read again, because the request may have ended between the loop's test
            // and the count. Only a drop seen before that end proves the point.
            droppedWhileBusy = !requestDone;
            break;
        }
        std::this_thread::yield();
    }
    EXPECT_TRUE(droppedWhileBusy);
    // Cuts the silent request short, so the test need not sit out the full timeout.
    device.dropConnections();
    request.get();
    collect.get();
    EXPECT_EQ(manager.sessionCount(), 0u);
}

TEST_F(KeepAliveTest, LostConnectionCountsAsFailure)
{
    SafePointer<SDKSession> session = connectedSession(1);
    session->setLastKeepAliveTime(clock.nowMs());
    manager.addSession(1, session);
    // The device must have accepted the connection first, or there might be nothing to drop yet.
    ASSERT_TRUE(device.waitForConnections(1));
    device.dropConnections();
    manager.keepAlivePassAt(200000);
    EXPECT_EQ(session->getFailedKeepAlives(), 1u);
    // Only a nonzero result is asked for, since the exact code may depend on how the loss is
    // noticed.
    EXPECT_NE(session->getLastKeepAliveResult(), 0);
}

TEST_F(KeepAliveTest, SilentDeviceCountsAsFailure)
{
    SafePointer<SDKSession> session = connectedSession(1);
    session->setLastKeepAliveTime(clock.nowMs());
    session->setTimeout(kQuickTimeoutMs);
    manager.addSession(1, session);
    device.script(kKeepAlive, ReplyKind::Silent);
    manager.keepAlivePassAt(200000);
    EXPECT_EQ(session->getFailedKeepAlives(), 1u);
    EXPECT_EQ(session->getLastKeepAliveResult(), -213);
    // The time is recorded for a failed attempt as well, so the next try also waits its full
    // interval.
    EXPECT_EQ(session->getLastKeepAliveTime(), 200000u);
}

// Runs the manager's own thread instead of calling passes directly. The first pass happens at
// 100000, so the second cannot come before 161000, where 161 - 100 exceeds 60.
TEST_F(KeepAliveTest, ThreadPassesEverySixthSecond)
{
    SafePointer<SDKSession> session = connectedSession(1);
    manager.addSession(1, session);
    EXPECT_TRUE(manager.isKeepAliveRunning());
    ASSERT_TRUE(device.waitForRequests(kKeepAlive, 1));
    // The next keep-alive is due 60 s after the first; the thread sleeps a
    // second per cycle on the fake clock, so step it a second at a time.
    for (int step = 0; step < 80 && device.requestCount(kKeepAlive) < 2; ++step) {
        // The thread must be asleep before the clock moves, so that each step wakes it for one
        // cycle. The bound of 80 steps ends the loop if no second request ever comes.
        ASSERT_TRUE(clock.waitForSleepers(1));
        clock.advance(1000);
    }
    ASSERT_TRUE(device.waitForRequests(kKeepAlive, 2));
    ASSERT_TRUE(clock.waitForSleepers(1));  // the pass has recorded its attempt
    // The range leaves room for a pass that comes a few cycles after the due time.
    EXPECT_GT(session->getLastKeepAliveTime(), 160000u);
    EXPECT_LE(session->getLastKeepAliveTime(), 166000u);
}

// A taken handle is not overwritten, a failed look-up leaves the caller's pointer alone, and
// removing an unknown handle changes nothing.
TEST_F(KeepAliveTest, RegisterLookUpAndForget)
{
    SafePointer<SDKSession> first = connectedSession(1);
    SafePointer<SDKSession> second = connectedSession(2);
    manager.addSession(5, first);
    manager.addSession(5, second);  // taken: the first stays
    SafePointer<SDKSession> found;
    ASSERT_TRUE(manager.findSession(5, found));
    EXPECT_EQ(found.get(), first.get());
    SafePointer<SDKSession> untouched = second;
    EXPECT_FALSE(manager.findSession(6, untouched));
    EXPECT_EQ(untouched.get(), second.get());
    manager.removeSession(6);
    EXPECT_EQ(manager.sessionCount(), 1u);
    manager.removeSession(5);
    EXPECT_EQ(manager.sessionCount(), 0u);
}

}  // namespace
