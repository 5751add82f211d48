#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "netclient/DevlinkApi.h"
#include "platform/winmsg/WindowMessages.h"
#include "tests/netclient/DevlinkLibrary.h"
#include "tools/commdev/CommDevice.h"

namespace {

// A caller's notice window, registered by the caller with the window-message
// library that libdevlink.so uses too. Its procedure waits at a gate until
// the test opens it, and keeps what each message's record says.
class CallerWindow {
public:
    CallerWindow()
    {
        registered_ = RegisterWindowProc(this, [this](WinMessage message, WinWParam code, WinLParam record) {
            std::unique_lock<std::mutex> lock(mutex_);
            opened_.wait(lock, [this] { return open_; });
            const auto* entry = reinterpret_cast<const _SERVER_MSG_SHORT_S*>(record);
            seen_.push_back({message, int(code), entry->body[0]});
            changed_.notify_all();
            return WinResult(0);
        });
    }
    ~CallerWindow()
    {
        Open();
        UnregisterWindowProc(this);
    }
    bool Registered() const { return registered_; }
    void Open()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    // Waits (at most 10 s) until the window's queue holds count messages.
    bool WaitQueued(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (int turn = 0; turn < 1000 && WindowQueueLength(this) < count; ++turn)
            changed_.wait_for(lock, std::chrono::milliseconds(10));
        return WindowQueueLength(this) >= count;
    }
    struct Seen {
        WinMessage message;
        int code;
        unsigned char first;
    };
    std::vector<Seen> WaitHandled(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.size() >= count; });
        return seen_;
    }

private:
    bool registered_ = false;
    std::mutex mutex_;
    std::condition_variable opened_;
    std::condition_variable changed_;
    bool open_ = false;
    std::vector<Seen> seen_;
};

// Server messages reach a window the caller registered, through the shared
// library; each message carries its own record, so a window that reads late
// still reads what the device sent (12 messages through a ring of four).
TEST(DevlinkExportsWindow, ServerMessagesReachTheCallersWindowWithTheirOwnRecords)
{
    DevlinkLibrary library;
    ASSERT_TRUE(library.Loaded()) << dlerror();
    auto init = DEVLINK_FN(library, NET_InitLib);
    auto callback = DEVLINK_FN(library, NET_LibMsgCallback);
    auto workMode = DEVLINK_FN(library, NET_SetWorkMode);
    auto login = DEVLINK_FN(library, NET_Login);
    auto logout = DEVLINK_FN(library, NET_Logout);
    ASSERT_TRUE(init && callback && workMode && login && logout);

    CallerWindow window;
    ASSERT_TRUE(window.Registered());
    ASSERT_EQ(init(&window, 0x0400 + 7, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(callback(nullptr), 0);
    ASSERT_EQ(workMode(0, 3000, -1), 0);
    CommDevice device{CommDevice::Script()};
    ASSERT_TRUE(device.Start());
    void* handle = nullptr;
    ASSERT_EQ(login("127.0.0.1", device.Port(), "ID", "admin", "12345", 5, &handle, nullptr), 0);

    constexpr int kMessages = 12;
    for (int i = 0; i < kMessages; ++i)
        ASSERT_EQ(device.Push(8, {static_cast<unsigned char>(0x40 + i)}), 1);
    // The window's procedure holds the first; the others wait in its queue.
    EXPECT_TRUE(window.WaitQueued(kMessages - 1));
    window.Open();
    const auto seen = window.WaitHandled(kMessages);
    ASSERT_EQ(seen.size(), size_t(kMessages));
    for (int i = 0; i < kMessages; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].message, 0x0400u + 7);
        EXPECT_EQ(seen[i].code, 3);
        EXPECT_EQ(seen[i].first, 0x40 + i);
    }
    EXPECT_EQ(logout(handle), 0);
    ASSERT_EQ(init(nullptr, 0, 0, 0, 0, nullptr), 0);  // later cases of the program use no window
}

}  // namespace
