/*
 * Checks the routes a notice can take: the callback, a window message sent or posted, and the
 * queue of a MessageThread. The callback records into g_calls and each NoticeWindow into its own
 * list, so a test can tell which route was used. g_freed runs on across tests, which therefore
 * compare it with a value taken beforehand.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "netclient/Notice.h"
#include "netclient/base/NetClock.h"
#include "platform/winmsg/WindowMessages.h"

namespace {

std::mutex g_mutex;
// The record pointers may already be freed when a test looks here, so only the codes are read.
std::vector<std::pair<int, void*>> g_calls;

int RecordingCallback(int code, void* record)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_calls.emplace_back(code, record);
    return 0;
}

size_t Calls()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_calls.size();
}

std::atomic<int> g_freed{0};
void CountFree(void* record)
{
    ++g_freed;
    // Frees the record as an int, so only records made with new int may be paired with this
    // function.
    delete static_cast<int*>(record);
}

// A registered notice window that records what it handles.
class NoticeWindow {
public:
    NoticeWindow()
    {
        // The procedure runs on another thread than the test's, hence the lock around seen.
        RegisterWindowProc(this, [this](WinMessage message, WinWParam w, WinLParam l) {
            std::lock_guard<std::mutex> guard(mutex);
            seen.push_back({message, int(w), l, std::this_thread::get_id()});
            return WinResult(1);
        });
    }
    // The procedure captures this, so it is unregistered before the members are destroyed.
    ~NoticeWindow() { UnregisterWindowProc(this); }
    struct Seen {
        WinMessage message;
        int code;
        WinLParam record;
        std::thread::id thread;
    };
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return seen.size();
    }
    std::mutex mutex;
    std::vector<Seen> seen;
};

class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetNoticeCallback(nullptr);
        SetNoticeMessage(0x4321);
        std::lock_guard<std::mutex> guard(g_mutex);
        g_calls.clear();
    }
    void TearDown() override { SetNoticeCallback(nullptr); }
};

TEST_F(NoticeTest, CallbackWinsOverTheWindow)
{
    NoticeWindow window;
    int record = 7;
    SetNoticeCallback(RecordingCallback);
    // The last argument chooses between a send (true), which waits for the window, and a post
    // (false), which does not.
    DeliverNotice(3, &record, &window, true);
    EXPECT_EQ(Calls(), 1u);
    EXPECT_EQ(window.Count(), 0u);
    SetNoticeCallback(nullptr);  // back to window messages
    DeliverNotice(0, &record, &window, true);
    ASSERT_EQ(window.Count(), 1u);  // a send is handled before it returns
    EXPECT_EQ(window.seen[0].message, 0x4321u);
    EXPECT_EQ(window.seen[0].code, 0);
    EXPECT_EQ(window.seen[0].record, reinterpret_cast<WinLParam>(&record));
    EXPECT_NE(window.seen[0].thread, std::this_thread::get_id());
}

TEST_F(NoticeTest, PostedNoticesQueueAndNoWindowMeansNothing)
{
    NoticeWindow window;
    int record = 1;
    DeliverNotice(10, &record, &window, false);
    DeliverNotice(11, &record, &window, false);
    WinResult result = 0;
    // The send works as a barrier: once it returns, both posts have been handled, so the count is
    // 2 + 1 = 3.
    ASSERT_TRUE(SendWindowMessage(&window, 1, 2, 3, &result));  // after the two posts
    EXPECT_EQ(result, 1);
    ASSERT_EQ(window.Count(), 3u);
    EXPECT_EQ(window.seen[0].code, 10);
    EXPECT_EQ(window.seen[1].code, 11);
    int unregistered = 0;
    DeliverNotice(0, &record, &unregistered, true);  // no such window: nothing
    DeliverNotice(0, &record, nullptr, true);
    EXPECT_FALSE(PostWindowMessage(&unregistered, 1, 0, 0));
    EXPECT_EQ(Calls(), 0u);
}

TEST_F(NoticeTest, MessageThreadDeliversDeferredNoticesAndFreesThem)
{
    CFakeNetClock clock;
    // Declared before the thread, so the thread is destroyed first and cannot wait on a clock that
    // is gone.
    CScopedNetClock scoped(&clock);
    SetNoticeCallback(RecordingCallback);
    MessageThread thread;
    ASSERT_EQ(thread.Start(), 0);
    const int freedBefore = g_freed;
    thread.AddMsg(new NoticeRecord{nullptr, 21, new int(5), CountFree});
    // The wait between notices is on the fake clock: the queued notice
    // ends it without any time passing.
    for (int i = 0; i < 5000 && Calls() == 0; ++i)
        clock.WaitForWaiters(99, 1);  // a bounded look every real millisecond
    // The loop gives up after 5000 looks of about a millisecond, some 5 seconds, and a lost notice
    // then fails here instead of hanging.
    ASSERT_EQ(Calls(), 1u);
    EXPECT_EQ(g_calls[0].first, 21);
    EXPECT_EQ(thread.Stop(), 0);  // the idle wait ends at the stop
    // Checked after the stop, because the callback is seen before its record is freed.
    EXPECT_EQ(g_freed, freedBefore + 1);
}

TEST_F(NoticeTest, NoticesQueuedAtTheEndAreFreedUndelivered)
{
    SetNoticeCallback(RecordingCallback);
    const int freedBefore = g_freed;
    {
        // The inner block destroys the thread object before the checks, and that frees both queued
        // records.
        MessageThread thread;  // never started
        thread.AddMsg(new NoticeRecord{nullptr, 1, new int(1), CountFree});
        thread.AddMsg(new NoticeRecord{nullptr, 2, new int(2), CountFree});
        EXPECT_EQ(thread.Queued(), 2u);
    }
    EXPECT_EQ(g_freed, freedBefore + 2);
    EXPECT_EQ(Calls(), 0u);
}

}  // namespace
