#include "platform/mfc/Messages.h"

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/mfc/Dialog.h"

namespace {

std::atomic<int> liveRecords{0};

struct Record {
    Record() { ++liveRecords; }
    ~Record() { --liveRecords; }
    int value = 0;
};

// A window that copies the record it is handed.
class Receiver : public CDialog {
public:
    Receiver() : CDialog(DialogTemplate()) {}
    ~Receiver() override { DestroyWindow(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override
    {
        if (message != WM_USER + 1)
            return 0;
        received.push_back(reinterpret_cast<const Record*>(wParam)->value);
        return 17;
    }
    std::vector<int> received;
};

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setGuiThread();
        pumpMessages();
        receiver.Create(nullptr);
    }
    std::shared_ptr<void> record(int value)
    {
        auto r = std::make_shared<Record>();
        r->value = value;
        return r;
    }
    Receiver receiver;
};

TEST_F(MessagesTest, HandledCopyReachesTheWindowAndIsFreed)
{
    std::atomic<bool> sent{false};
    LRESULT result = 0;
    std::thread sender([&] {
        sent = SendOwnedMessageTimeout(receiver.GetSafeHwnd(), WM_USER + 1, record(5), SMTO_NORMAL, 10000,
                                       &result);
    });
    ASSERT_TRUE(pumpMessagesUntil([&] { return !receiver.received.empty(); }, 10000));
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(result, 17);
    EXPECT_EQ(receiver.received, std::vector<int>{5});
    EXPECT_EQ(liveRecords, 0);
}

TEST_F(MessagesTest, TimedOutCopyIsDroppedUnhandledAndFreedOnce)
{
    bool sent = true;
    std::thread sender([&] {
        sent =
            SendOwnedMessageTimeout(receiver.GetSafeHwnd(), WM_USER + 1, record(6), SMTO_NORMAL, 1, nullptr);
    });
    sender.join();  // nobody pumps: the wait runs out
    EXPECT_FALSE(sent);
    EXPECT_EQ(liveRecords, 1);  // still queued
    EXPECT_EQ(pumpMessages(), 0);
    EXPECT_TRUE(receiver.received.empty());
    EXPECT_EQ(liveRecords, 0);
    EXPECT_EQ(pendingMessages(), 0);
}

TEST_F(MessagesTest, OnTheGuiThreadTheHandlerRunsAtOnce)
{
    LRESULT result = 0;
    EXPECT_TRUE(
        SendOwnedMessageTimeout(receiver.GetSafeHwnd(), WM_USER + 1, record(7), SMTO_NORMAL, 0, &result));
    EXPECT_EQ(result, 17);
    EXPECT_EQ(receiver.received, std::vector<int>{7});
    EXPECT_EQ(liveRecords, 0);
}

// A posted message waits until the GUI thread pumps, also when posted there,
// and its payload lives until it was handled.
TEST_F(MessagesTest, PostedCopyWaitsForThePumpAndIsFreedOnce)
{
    std::thread poster(
        [&] { EXPECT_TRUE(PostOwnedMessage(receiver.GetSafeHwnd(), WM_USER + 1, record(1))); });
    poster.join();
    EXPECT_TRUE(PostOwnedMessage(receiver.GetSafeHwnd(), WM_USER + 1, record(2)));
    EXPECT_TRUE(receiver.received.empty());
    EXPECT_EQ(liveRecords, 2);
    EXPECT_EQ(pumpMessages(), 2);
    EXPECT_EQ(receiver.received, (std::vector<int>{1, 2}));
    EXPECT_EQ(liveRecords, 0);
}

// Removing takes only the posted messages of that window and number.
TEST_F(MessagesTest, RemovingPostedMessagesLeavesTheOthers)
{
    Receiver other;
    other.Create(nullptr);
    ASSERT_TRUE(PostOwnedMessage(receiver.GetSafeHwnd(), WM_USER + 1, record(1)));
    ASSERT_TRUE(PostOwnedMessage(receiver.GetSafeHwnd(), WM_USER + 2, record(2)));
    ASSERT_TRUE(PostOwnedMessage(other.GetSafeHwnd(), WM_USER + 1, record(3)));
    ASSERT_TRUE(PostOwnedMessage(receiver.GetSafeHwnd(), WM_USER + 1, record(4)));
    EXPECT_EQ(RemovePostedMessages(receiver.GetSafeHwnd(), WM_USER + 1), 2);
    EXPECT_EQ(liveRecords, 2);
    EXPECT_EQ(pumpMessages(), 2);
    EXPECT_TRUE(receiver.received.empty());  // it records WM_USER + 1 only
    EXPECT_EQ(other.received, std::vector<int>{3});
    EXPECT_EQ(liveRecords, 0);
}

TEST_F(MessagesTest, MessageForAGoneWindowIsDropped)
{
    HWND gone = receiver.GetSafeHwnd();
    receiver.DestroyWindow();
    EXPECT_FALSE(SendOwnedMessageTimeout(gone, WM_USER + 1, record(8), SMTO_NORMAL, 0, nullptr));
    EXPECT_FALSE(PostOwnedMessage(gone, WM_USER + 1, record(9)));
    EXPECT_EQ(liveRecords, 0);
}

}  // namespace
