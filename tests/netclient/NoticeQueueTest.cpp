#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "netclient/Notice.h"
#include "platform/winmsg/WindowMessages.h"

namespace {

// A notice window whose procedure waits at a gate until the test opens it,
// as a slow window does, and keeps a copy of every record it is handed.
class SlowWindow {
public:
    SlowWindow()
    {
        RegisterWindowProc(this, [this](WinMessage, WinWParam code, WinLParam record) {
            std::unique_lock<std::mutex> lock(mutex_);
            opened_.wait(lock, [this] { return open_; });
            int value = 0;
            std::memcpy(&value, reinterpret_cast<const void*>(record), sizeof value);
            seen_.push_back({int(code), value});
            changed_.notify_all();
            return WinResult(0);
        });
    }
    ~SlowWindow()
    {
        Open();
        UnregisterWindowProc(this);
    }
    void Open()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    // Waits (at most 5 s) until count messages were handled.
    std::vector<std::pair<int, int>> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return seen_.size() >= count; });
        return seen_;
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    std::condition_variable changed_;
    bool open_ = false;
    std::vector<std::pair<int, int>> seen_;
};

class NoticeQueueTest : public ::testing::Test {
protected:
    void SetUp() override { SetNoticeCallback(nullptr); }
    void TearDown() override { SetNoticeQueueLimit(kNoticeQueuePosts); }
};

// A posted notice carries its own copy: the record is reused at once (as a
// ring entry is) and the window still reads what was posted.
TEST_F(NoticeQueueTest, PostedRecordsAreCopiesReadAfterTheRecordChanged)
{
    SlowWindow window;
    int ring = 0;
    for (int i = 0; i < 6; ++i) {
        ring = 100 + i;
        PostNotice(3, &ring, sizeof ring, &window);
    }
    ring = -1;
    window.Open();
    const auto seen = window.WaitFor(6);
    ASSERT_EQ(seen.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(seen[i].first, 3);
        EXPECT_EQ(seen[i].second, 100 + i);
    }
}

// The queue of a slow window holds at most the bound: the oldest posts are
// dropped and counted, the newest arrive.
TEST_F(NoticeQueueTest, QueueOfASlowWindowKeepsTheNewestWithinItsBound)
{
    SetNoticeQueueLimit(3);
    SlowWindow window;
    const uint64_t droppedBefore = NoticesDropped();
    for (int i = 0; i < 10; ++i) {
        PostNotice(10, &i, sizeof i, &window);
        EXPECT_LE(WindowQueueLength(&window), 3u);
    }
    const uint64_t dropped = NoticesDropped() - droppedBefore;
    EXPECT_GE(dropped, 6u);  // one may be in the procedure already, past the queue
    window.Open();
    const auto seen = window.WaitFor(size_t(10 - dropped));
    ASSERT_EQ(seen.size(), size_t(10 - dropped));
    EXPECT_EQ(seen.back().second, 9);
    EXPECT_EQ(seen[seen.size() - 3].second, 7);
}

}  // namespace
