// A caller that holds a lock of its own around its NET_ calls, while a
// callback of the same channel waits for that lock on the receive thread:
// the opens and the information reads do not wait for the callback, and a
// close called from inside a callback of its own channel returns. Through
// libdevlink.so, against the simulated device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "netclient/DevlinkApi.h"
#include "tests/netclient/CallerLock.h"
#include "tests/netclient/DevlinkLibrary.h"
#include "tests/netclient/MediaBytes.h"
#include "tools/commdev/CommDevice.h"
#include "tools/commdev/CommUdpDevice.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Step = CommDevice::MediaStep;

// What every callback of these tests does: count itself in, then, while a
// case wants it, wait for the caller's lock (bounded: a case that failed
// lets go of the lock for it) or close its own channel.
struct CallbackLog {
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    int closesReturned = 0;
    int returned = 0;
    bool WaitFor(const int& count, int atLeast, std::chrono::seconds bound)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, bound, [&] { return count >= atLeast; });
    }
};
CallbackLog g_log;
std::atomic<CallerLock*> g_callerLock{nullptr};
// Called once, from inside the first callback, with the callback's handle.
std::atomic<std::function<int(void*)>*> g_closeFromCallback{nullptr};
std::atomic<void*> g_loginHandle{nullptr};  // a notice record's handle is not the first argument

void OnCallback(void* handle)
{
    {
        std::lock_guard<std::mutex> guard(g_log.mutex);
        ++g_log.entered;
        g_log.changed.notify_all();
    }
    if (CallerLock* lock = g_callerLock.load()) {
        if (lock->try_lock_for(std::chrono::seconds(60)))
            lock->unlock();
    }
    if (std::function<int(void*)>* close = g_closeFromCallback.exchange(nullptr)) {
        (*close)(handle);
        std::lock_guard<std::mutex> guard(g_log.mutex);
        ++g_log.closesReturned;
        g_log.changed.notify_all();
    }
}

void OnPreview(void* handle, const unsigned char*, uintptr_t, uintptr_t, uint32_t, const _STREAM_FORMAT_S*)
{
    OnCallback(handle);
}

void OnPicture(void* handle, const unsigned char*, uint32_t, uintptr_t, uintptr_t)
{
    OnCallback(handle);
}

void OnTalk(void* handle, const unsigned char*, uint32_t, uintptr_t)
{
    OnCallback(handle);
}

void OnRecordStream(void* handle, const unsigned char*, uint32_t, uint32_t, uintptr_t, uintptr_t)
{
    OnCallback(handle);
}

int OnNotice(int code, void*)
{
    if (code == 3)
        OnCallback(g_loginHandle.load());
    return 0;
}

// One kind of channel: the device's script, the open, what makes the device
// send to the callback once the open returned (0 when it went), the
// information read (0 when it answered 0 with a record of the handle), and
// the close.
struct Channel {
    const char* name;
    std::function<void(CommDevice::Script&)> script;
    std::function<int(DevlinkLibrary&, CommDevice&, void**)> open;
    std::function<int(DevlinkLibrary&, CommDevice&, void*)> provoke;
    std::function<int(DevlinkLibrary&, void*)> read;
    std::function<int(DevlinkLibrary&, void*)> close;
};

std::vector<Channel> Channels()
{
    constexpr uint32_t kAlarm = 8;
    std::vector<Channel> channels;
    channels.push_back(
        {"preview",
         [](CommDevice::Script& s) {
             // A frame right behind the answer, then the live picture.
             s.media = {Step::Of(Step::kKey, 1, 3000)};
             s.liveStream = true;
         },
         [](DevlinkLibrary& lib, CommDevice& device, void** handle) {
             _OPEN_PREVIEW_INFO_S record{};
             record.channel = 1;
             record.callback = OnPreview;
             return DEVLINK_FN(lib, NET_OpenPreviewChn)("127.0.0.1", device.Port(), "ID", "admin", "12345",
                                                        &record, handle, nullptr);
         },
         [](DevlinkLibrary&, CommDevice&, void*) { return 0; },
         [](DevlinkLibrary& lib, void* handle) {
             _PREVIEW_CHN_INFO_S info{};
             const int rc = DEVLINK_FN(lib, NET_ReadPreviewChnInfo)(handle, &info);
             return rc != 0 ? rc : info.handle == handle ? 0 : -1;
         },
         [](DevlinkLibrary& lib, void* handle) { return DEVLINK_FN(lib, NET_ClosePreviewChn)(handle); }});
    channels.push_back(
        {"picture", [](CommDevice::Script& s) { s.pictures = {Step::Of(Step::kKey, 1, 2058)}; },
         [](DevlinkLibrary& lib, CommDevice& device, void** handle) {
             _OPEN_PICTURE_INFO_S record{};
             record.callback = OnPicture;
             return DEVLINK_FN(lib, NET_OpenPicChn)("127.0.0.1", device.Port(), "ID", "admin", "12345",
                                                    &record, handle, nullptr);
         },
         [](DevlinkLibrary& lib, CommDevice&, void* handle) {
             return DEVLINK_FN(lib, NET_CapturePicFile)(handle);
         },
         [](DevlinkLibrary& lib, void* handle) {
             _PICTURE_INFO_S info{};
             const int rc = DEVLINK_FN(lib, NET_GetPicInfo)(handle, &info);
             return rc != 0 ? rc : info.handle == handle ? 0 : -1;
         },
         [](DevlinkLibrary& lib, void* handle) { return DEVLINK_FN(lib, NET_ClosePicChn)(handle); }});
    channels.push_back(
        {"talk",
         [](CommDevice::Script& s) {
             s.deviceType = 5;  // sends bare 120-byte blocks
             s.afterTalkAnswer = Bytes(120, 0xAB);
             s.echoTalk = true;
         },
         [](DevlinkLibrary& lib, CommDevice& device, void** handle) {
             return DEVLINK_FN(lib, NET_StartTalk)("127.0.0.1", device.Port(), "ID", "admin", "12345", OnTalk,
                                                   0, handle, nullptr);
         },
         // Echoed by the device's reader, which serves the talk by then.
         [](DevlinkLibrary& lib, CommDevice&, void* handle) {
             const Bytes block(120, 0xCD);
             return DEVLINK_FN(lib, NET_SendTalkData)(handle, block.data(), uint32_t(block.size()));
         },
         [](DevlinkLibrary& lib, void* handle) {
             _TALK_INFO_S info{};
             const int rc = DEVLINK_FN(lib, NET_QueryTalkInfo)(handle, &info);
             return rc != 0 ? rc : info.handle == handle ? 0 : -1;
         },
         [](DevlinkLibrary& lib, void* handle) { return DEVLINK_FN(lib, NET_StopTalk)(handle); }});
    channels.push_back(
        {"login session", [](CommDevice::Script&) {},
         [](DevlinkLibrary& lib, CommDevice& device, void** handle) {
             const int rc = DEVLINK_FN(lib, NET_Login)("127.0.0.1", device.Port(), "ID", "admin", "12345", 0,
                                                       handle, nullptr);
             g_loginHandle = *handle;
             return rc;
         },
         [](DevlinkLibrary&, CommDevice& device, void*) {
             return device.PushBytes(mediabytes::CommPacket(kAlarm, Bytes(12, 0x42))) == 1 ? 0 : -1;
         },
         [](DevlinkLibrary& lib, void* handle) {
             _SERVER_INFO_S info{};
             const int rc = DEVLINK_FN(lib, NET_QueryServerInfo)(handle, &info);
             return rc != 0 ? rc : info.handle == handle ? 0 : -1;
         },
         [](DevlinkLibrary& lib, void* handle) { return DEVLINK_FN(lib, NET_Logout)(handle); }});
    channels.push_back(
        {"record stream",
         [](CommDevice::Script& s) {
             s.streamData = {CommDevice::Reply{56, 0, {0x99, 1, 2}}};
         },
         [](DevlinkLibrary& lib, CommDevice& device, void** handle) {
             _REC_STREAM_OPEN_S record{};
             record.callback = OnRecordStream;
             return DEVLINK_FN(lib, NET_OpenRecFileEx)("127.0.0.1", device.Port(), "ID", "admin", "12345",
                                                       &record, handle);
         },
         [](DevlinkLibrary&, CommDevice& device, void*) {
             return device.Push(56, {0x98, 1}) == 1 ? 0 : -1;
         },
         // No information read: the open is what waited.
         [](DevlinkLibrary&, void*) { return 0; },
         [](DevlinkLibrary& lib, void* handle) { return DEVLINK_FN(lib, NET_CloseRecFile)(handle); }});
    return channels;
}

// The opens that fail after the device sent data for the callback have
// callbacks of their own, which wait for a caller's lock that lives as long
// as the program: a failed open does not wait for its callback, which may
// come after the open returned.
CallbackLog g_failedLog;
CallerLock g_failedOpenLock;

void OnFailedOpenCallback()
{
    {
        std::lock_guard<std::mutex> guard(g_failedLog.mutex);
        ++g_failedLog.entered;
        g_failedLog.changed.notify_all();
    }
    if (g_failedOpenLock.try_lock_for(std::chrono::seconds(60)))
        g_failedOpenLock.unlock();
    std::lock_guard<std::mutex> guard(g_failedLog.mutex);
    ++g_failedLog.returned;
    g_failedLog.changed.notify_all();
}

// An open that fails after the device sent data for the callback: the
// device's script, the open, the result it fails with, and whether the data
// reaches the callback whatever the open does.
struct FailingOpen {
    const char* name;
    std::function<void(CommDevice::Script&)> script;
    std::function<int(DevlinkLibrary&, CommDevice&, void**)> open;
    int result;
    bool callbackSure;
};

// The kinds whose data can reach a callback before the open fails. The
// picture channel, the login session and the decoder cannot: their data and
// notices are dropped until the open has succeeded (the decoder has no data
// callback), and so are those of a UDP or multicast preview.
std::vector<FailingOpen> FailingOpens()
{
    constexpr uint32_t kAlarm = 8;
    // In front of the answer, a packet these channels ignore: the opener
    // leaves it to the receive thread with what follows, so that thread
    // takes the answer and the data behind it in one pass.
    const Bytes ignored = mediabytes::CommPacket(kAlarm, Bytes(4, 0));
    // Longer than the opener's 1024-byte buffer: the open fails with 107
    // after the answer turned receiving on. The data behind it races with
    // the failing open, which switches receiving off: it may be dropped.
    const Bytes tooLong(1100, 0);
    std::vector<FailingOpen> opens;
    opens.push_back({"record stream",
                     [](CommDevice::Script& s) {
                         // The stream request is answered with data only,
                         // which comes while the open waits for its answer.
                         s.fileReplies[51] = {CommDevice::Reply{56, 0, {0x99, 1, 2}}};
                     },
                     [](DevlinkLibrary& lib, CommDevice& device, void** handle) {
                         _REC_STREAM_OPEN_S record{};
                         record.callback = [](void*, const unsigned char*, uint32_t, uint32_t, uintptr_t,
                                              uintptr_t) { OnFailedOpenCallback(); };
                         return DEVLINK_FN(lib, NET_OpenRecFileEx)("127.0.0.1", device.Port(), "ID", "admin",
                                                                   "12345", &record, handle);
                     },
                     102, true});
    opens.push_back({"preview",
                     [=](CommDevice::Script& s) {
                         s.beforeAnswer = ignored;
                         s.answerBody = tooLong;
                         s.afterAnswer = mediabytes::Frame(mediabytes::kKey, 1, 3000);
                     },
                     [](DevlinkLibrary& lib, CommDevice& device, void** handle) {
                         _OPEN_PREVIEW_INFO_S record{};
                         record.channel = 1;
                         record.callback = [](void*, const unsigned char*, uintptr_t, uintptr_t, uint32_t,
                                              const _STREAM_FORMAT_S*) { OnFailedOpenCallback(); };
                         return DEVLINK_FN(lib, NET_OpenPreviewChn)("127.0.0.1", device.Port(), "ID", "admin",
                                                                    "12345", &record, handle, nullptr);
                     },
                     107, false});
    opens.push_back({"talk",
                     [=](CommDevice::Script& s) {
                         s.beforeAnswer = ignored;
                         s.answerBody = tooLong;  // its device type 0 sends bare 120-byte blocks
                         s.afterAnswer = Bytes(120, 0xAB);
                     },
                     [](DevlinkLibrary& lib, CommDevice& device, void** handle) {
                         return DEVLINK_FN(lib, NET_StartTalk)(
                             "127.0.0.1", device.Port(), "ID", "admin", "12345",
                             [](void*, const unsigned char*, uint32_t, uintptr_t) { OnFailedOpenCallback(); },
                             0, handle, nullptr);
                     },
                     107, false});
    return opens;
}

class CallerLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lib.Loaded()) << dlerror();
        ASSERT_EQ(DEVLINK_FN(lib, NET_InitLib)(nullptr, 0x400, 0, 0, 0, nullptr), 0);
        DEVLINK_FN(lib, NET_LibMsgCallback)(OnNotice);
    }
    void TearDown() override
    {
        DEVLINK_FN(lib, NET_SetWorkMode)(0, 10000, -1);
        DEVLINK_FN(lib, NET_LibMsgCallback)(nullptr);
        g_callerLock = nullptr;
        g_closeFromCallback = nullptr;
        g_loginHandle = nullptr;
    }
    static void Forget()
    {
        std::lock_guard<std::mutex> guard(g_log.mutex);
        g_log.entered = 0;
        g_log.closesReturned = 0;
    }

    DevlinkLibrary lib;
};

struct Outcome {
    int open = -1;
    int read = -1;
    void* handle = nullptr;
};

// The caller takes its lock, opens the channel and, once the callback runs
// and waits for that lock, reads the channel's information; then it lets go.
// A call that waits for the callback would never return: after a generous
// bound the test lets go of the lock itself, so everything ends, and fails.
TEST_F(CallerLockTest, OpensAndInformationReadsDoNotWaitForACallbackThatWaitsForTheCallersLock)
{
    for (const Channel& c : Channels()) {
        Forget();
        CommDevice::Script script;
        c.script(script);
        CommDevice device(script);
        ASSERT_TRUE(device.Start()) << c.name;
        CallerLock callerLock;
        g_callerLock = &callerLock;
        std::future<Outcome> caller = std::async(std::launch::async, [&] {
            Outcome outcome;
            std::lock_guard<CallerLock> held(callerLock);
            outcome.open = c.open(lib, device, &outcome.handle);
            if (outcome.open == 0)
                outcome.open = c.provoke(lib, device, outcome.handle);
            if (outcome.open == 0 && g_log.WaitFor(g_log.entered, 1, std::chrono::seconds(10)))
                outcome.read = c.read(lib, outcome.handle);
            return outcome;
        });
        if (caller.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << c.name << ": the caller waits for the callback";
            callerLock.unlock();
        }
        const Outcome outcome = caller.get();
        EXPECT_EQ(outcome.open, 0) << c.name;
        EXPECT_EQ(outcome.read, 0) << c.name;
        g_callerLock = nullptr;
        EXPECT_EQ(c.close(lib, outcome.handle), 0) << c.name;
    }
}

// The caller holds its lock around an open that fails while the data the
// device sent before failing it may be in a callback waiting for that lock:
// the open returns its failure without waiting for the callback and leaves
// the connection closed at once; once the lock is free the callback returns.
// An open that waited for the callback would never return: after a generous
// bound the test lets go of the lock, so everything ends, and fails.
TEST_F(CallerLockTest, AnOpenThatFailsWhileItsCallbackWaitsForTheCallersLockReturns)
{
    // Long enough for an answer on a loaded machine, short for the record
    // stream's unanswered request.
    ASSERT_EQ(DEVLINK_FN(lib, NET_SetWorkMode)(0, 3000, -1), 0);
    for (const FailingOpen& c : FailingOpens()) {
        {
            std::lock_guard<std::mutex> guard(g_failedLog.mutex);
            g_failedLog.entered = 0;
            g_failedLog.returned = 0;
        }
        CommDevice::Script script;
        c.script(script);
        CommDevice device(script);
        ASSERT_TRUE(device.Start()) << c.name;
        g_failedOpenLock.lock();
        void* handle = nullptr;
        std::future<int> caller =
            std::async(std::launch::async, [&] { return c.open(lib, device, &handle); });
        const bool openReturned = caller.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(openReturned) << c.name << ": the failing open waits for the callback";
        if (c.callbackSure) {
            EXPECT_TRUE(g_failedLog.WaitFor(g_failedLog.entered, 1, std::chrono::seconds(10)))
                << c.name << ": no callback came";
        }
        if (openReturned) {
            EXPECT_TRUE(device.WaitForPeerCloses(1)) << c.name << ": the connection stays open";
        }
        g_failedOpenLock.unlock();
        EXPECT_EQ(caller.get(), c.result) << c.name;
        EXPECT_EQ(handle, nullptr) << c.name;
        if (c.callbackSure) {
            EXPECT_TRUE(g_failedLog.WaitFor(g_failedLog.returned, 1, std::chrono::seconds(60))) << c.name;
        }
    }
}

// A callback that closes its own channel: the close returns inside the
// callback and the connection ends. A close that waited for itself could
// never be freed, so the program ends at once, naming the channel.
TEST_F(CallerLockTest, ACloseFromInsideItsOwnChannelsCallbackReturns)
{
    for (const Channel& c : Channels()) {
        Forget();
        CommDevice::Script script;
        c.script(script);
        CommDevice device(script);
        ASSERT_TRUE(device.Start()) << c.name;
        void* handle = nullptr;
        ASSERT_EQ(c.open(lib, device, &handle), 0) << c.name;
        // Armed once the open returned: a close while it still runs fails
        // the open instead.
        std::function<int(void*)> close = [&](void* own) { return c.close(lib, own); };
        g_closeFromCallback = &close;
        // Data sent right behind the answer may close the channel first; the
        // provoking call then fails, which is not what is checked here.
        c.provoke(lib, device, handle);
        if (!g_log.WaitFor(g_log.closesReturned, 1, std::chrono::seconds(20))) {
            if (g_closeFromCallback.exchange(nullptr) != nullptr) {
                ADD_FAILURE() << c.name << ": no callback came";
                c.close(lib, handle);
                continue;
            }
            std::fprintf(stderr, "%s: a close inside its own callback did not return\n", c.name);
            std::fflush(stderr);
            std::abort();
        }
        EXPECT_TRUE(device.WaitForPeerCloses(1)) << c.name;
    }
}

// The same over UDP, whose receive thread is the datagram channel's: the
// close returns inside the callback, and its bye reaches the device.
TEST_F(CallerLockTest, ACloseFromInsideAUdpPreviewsCallbackReturns)
{
    Forget();
    CommUdpDevice device{CommUdpDevice::Script()};
    ASSERT_TRUE(device.Start(0x7F000001u));
    _OPEN_PREVIEW_INFO_S record{};
    record.channel = 1;
    record.transport = 1;
    record.callback = OnPreview;
    void* handle = nullptr;
    ASSERT_EQ(DEVLINK_FN(lib, NET_OpenPreviewChn)("127.0.0.1", device.Port(), "ID", "admin", "12345", &record,
                                                  &handle, nullptr),
              0);
    std::function<int(void*)> close = [&](void* own) { return DEVLINK_FN(lib, NET_ClosePreviewChn)(own); };
    g_closeFromCallback = &close;
    ASSERT_TRUE(device.SendToClient(mediabytes::Packet(mediabytes::kKey, 7, 0, 1, 16, 0x5C)));
    if (!g_log.WaitFor(g_log.closesReturned, 1, std::chrono::seconds(20))) {
        if (g_closeFromCallback.exchange(nullptr) != nullptr) {
            ADD_FAILURE() << "no callback came";
            DEVLINK_FN(lib, NET_ClosePreviewChn)(handle);
            return;
        }
        std::fprintf(stderr, "UDP preview: a close inside its own callback did not return\n");
        std::fflush(stderr);
        std::abort();
    }
    EXPECT_TRUE(device.WaitFor(11, 1));  // the bye
}

}  // namespace
