// Which thread runs the user's callbacks: a caller that waits for an answer
// may read the stream in the receive thread's place, but every packet that
// is not its answer (a server message, media, talk data), and every packet
// the receive thread began, is left to the receive thread. Through
// libdevlink.so, against the simulated device.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netclient/DevlinkApi.h"
#include "tests/netclient/CallerLock.h"
#include "tests/netclient/DevlinkLibrary.h"
#include "tests/netclient/MediaBytes.h"
#include "tools/commdev/CommDevice.h"

namespace {

using Bytes = std::vector<unsigned char>;

pid_t ThreadNow()
{
    return pid_t(syscall(SYS_gettid));
}

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<pid_t> g_noticeThreads;  // of server message notices (code 3)
std::vector<pid_t> g_dataThreads;    // of preview data and talk blocks
CallerLock* g_callerLock = nullptr;
std::atomic<int> g_gaveUp{0};

int OnNotice(int code, void*)
{
    if (code != 3)
        return 0;
    if (CallerLock* lock = g_callerLock) {
        if (!lock->try_lock_for(std::chrono::seconds(10))) {
            ++g_gaveUp;
            return 0;
        }
        lock->unlock();
    }
    std::lock_guard<std::mutex> guard(g_mutex);
    g_noticeThreads.push_back(ThreadNow());
    g_changed.notify_all();
    return 0;
}

void RecordData()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_dataThreads.push_back(ThreadNow());
    g_changed.notify_all();
}

void OnPreviewData(void*, const unsigned char*, uintptr_t, uintptr_t, uint32_t, const _STREAM_FORMAT_S*)
{
    RecordData();
}

void OnTalk(void*, const unsigned char*, uint32_t, uintptr_t)
{
    RecordData();
}

bool WaitForCount(const std::vector<pid_t>& threads, size_t count)
{
    std::unique_lock<std::mutex> guard(g_mutex);
    return g_changed.wait_for(guard, std::chrono::seconds(10), [&] { return threads.size() >= count; });
}

constexpr int kType = 10;
constexpr uint32_t kAlarm = 8;

// The library's socket of this process connected to the device's port (-1:
// none).
int LibrarySocketTo(uint16_t port)
{
    int found = -1;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr)
        return -1;
    while (dirent* entry = readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        const int fd = std::atoi(entry->d_name);
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 && peer.sin_family == AF_INET &&
            ntohs(peer.sin_port) == port)
            found = fd;
    }
    closedir(fds);
    return found;
}

uint64_t BytesReceived(int fd)
{
    struct tcp_info info {};
    socklen_t size = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return 0;
    return info.tcpi_bytes_received;
}

// The time-out of the poll on two descriptors the thread waits in (a
// receive thread parked on its socket and its wake-up, -1; a caller reading
// in its place, the time left), or -2 when it waits in no such poll.
int PollTimeoutOnTwo(pid_t thread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    std::string number, fds, count, timeout;
    file >> number >> fds >> count >> timeout;
    if (number != std::to_string(SYS_poll) || count != "0x2")
        return -2;
    return int(std::strtoll(timeout.c_str(), nullptr, 16) & 0xFFFFFFFF);
}

// Waits (at most ten seconds of real time, looking again as soon as the
// processor is free) until holds() is true.
template <typename Pred>
bool WaitUntil(Pred holds)
{
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= bound)
            return false;
        std::this_thread::yield();
    }
    return true;
}

class CallbackThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lib.Loaded()) << dlerror();
        ASSERT_EQ(DEVLINK_FN(lib, NET_InitLib)(nullptr, 0x400, 0, 0, 0, nullptr), 0);
        ASSERT_EQ(DEVLINK_FN(lib, NET_SetWorkMode)(0, 30000, -1), 0);
        DEVLINK_FN(lib, NET_LibMsgCallback)(OnNotice);
        std::lock_guard<std::mutex> guard(g_mutex);
        g_noticeThreads.clear();
        g_dataThreads.clear();
        g_gaveUp = 0;
    }
    void TearDown() override
    {
        DEVLINK_FN(lib, NET_LibMsgCallback)(nullptr);
        DEVLINK_FN(lib, NET_SetWorkMode)(0, 10000, -1);
        g_callerLock = nullptr;
    }

    DevlinkLibrary lib;
};

// A configuration read whose answer the test sends itself, with a server
// message in front of it or behind it in the same write, while the caller
// waits (whether it reads in the receive thread's place or not). The notice
// never runs on the caller's thread, the answer arrives, and a caller that
// holds a lock of its own around the call, which the callback takes too,
// gets its answer without the callback deadlocking.
TEST_F(CallbackThread, AServerMessageDuringAConfigurationReadIsNoticedOnTheReceiveThread)
{
    struct Case {
        const char* name;
        bool messageFirst;
        bool callerHoldsLock;
    };
    const Case cases[] = {
        {"message in front of the answer", true, false},
        {"message behind the answer", false, false},
        {"message behind the answer, caller holds its lock", false, true},
    };
    for (const Case& c : cases) {
        SetUp();
        CommDevice::Script script;
        script.config[kType].answer = CommDevice::ConfigRow::Answer::silent;
        CommDevice device(script);
        ASSERT_TRUE(device.Start());
        void* login = nullptr;
        ASSERT_EQ(DEVLINK_FN(lib, NET_Login)("127.0.0.1", device.Port(), "ID", "admin", "12345", 0, &login,
                                             nullptr),
                  0);
        CallerLock callerLock;
        g_callerLock = c.callerHoldsLock ? &callerLock : nullptr;
        const size_t packetsBefore = device.Packets().size();
        std::promise<pid_t> callerThread;
        std::future<int> read = std::async(std::launch::async, [&] {
            callerThread.set_value(ThreadNow());
            std::unique_lock<CallerLock> held(callerLock, std::defer_lock);
            if (c.callerHoldsLock)
                held.lock();
            unsigned char block[16] = {};
            uint32_t size = sizeof block;
            const int rc = DEVLINK_FN(lib, NET_GetSerCfgMsg)(login, kType, block, &size, nullptr);
            return rc == 0 && size == 3 && block[2] == 0x33 ? 0 : rc == 0 ? -1 : rc;
        });
        const pid_t caller = callerThread.get_future().get();
        ASSERT_TRUE(device.WaitForPackets(packetsBefore + 1)) << c.name;  // the request waits

        const Bytes message = mediabytes::CommPacket(kAlarm, Bytes(12, 0x42));
        const Bytes answer = mediabytes::CommPacket(1000 + kType, {0x11, 0x22, 0x33});
        Bytes write = c.messageFirst ? message : answer;
        const Bytes& second = c.messageFirst ? answer : message;
        write.insert(write.end(), second.begin(), second.end());
        ASSERT_EQ(device.PushBytes(write), 1) << c.name;

        ASSERT_EQ(read.wait_for(std::chrono::seconds(30)), std::future_status::ready) << c.name;
        EXPECT_EQ(read.get(), 0) << c.name;
        ASSERT_TRUE(WaitForCount(g_noticeThreads, 1)) << c.name;
        EXPECT_EQ(g_gaveUp.load(), 0) << c.name;
        {
            std::lock_guard<std::mutex> guard(g_mutex);
            EXPECT_NE(g_noticeThreads[0], caller) << c.name;
        }
        EXPECT_EQ(DEVLINK_FN(lib, NET_Logout)(login), 0);
        g_callerLock = nullptr;
    }
}

// A server message the receive thread has begun (its head and 4 of its 12
// body bytes read) when a caller asks for a configuration block and reads
// in the receive thread's place: the rest of the message and the answer
// come in one write. The receive thread finishes the message and notices
// it; the caller gets its answer.
TEST_F(CallbackThread, AServerMessageBegunBeforeAConfigurationReadIsFinishedOnTheReceiveThread)
{
    CommDevice::Script script;
    script.config[kType].answer = CommDevice::ConfigRow::Answer::silent;
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    void* login = nullptr;
    ASSERT_EQ(
        DEVLINK_FN(lib, NET_Login)("127.0.0.1", device.Port(), "ID", "admin", "12345", 0, &login, nullptr),
        0);
    const int socket = LibrarySocketTo(device.Port());
    ASSERT_GE(socket, 0);
    // A whole message first: its notice names the receive thread.
    ASSERT_EQ(device.Push(kAlarm, Bytes(12, 0x41)), 1);
    ASSERT_TRUE(WaitForCount(g_noticeThreads, 1));
    pid_t receiveThread;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        receiveThread = g_noticeThreads[0];
    }
    const Bytes message = mediabytes::CommPacket(kAlarm, Bytes(12, 0x42));
    const uint64_t before = BytesReceived(socket);
    ASSERT_EQ(device.PushBytes(Bytes(message.begin(), message.begin() + 28 + 4)), 1);
    // Read by the receive thread, which parked again: the stream may be lent.
    ASSERT_TRUE(WaitUntil([&] {
        int unread = -1;
        return BytesReceived(socket) >= before + 28 + 4 && ioctl(socket, FIONREAD, &unread) == 0 &&
               unread == 0 && PollTimeoutOnTwo(receiveThread) == -1;
    }));

    const size_t packetsBefore = device.Packets().size();
    std::promise<pid_t> callerThread;
    std::future<int> read = std::async(std::launch::async, [&] {
        callerThread.set_value(ThreadNow());
        unsigned char block[16] = {};
        uint32_t size = sizeof block;
        const int rc = DEVLINK_FN(lib, NET_GetSerCfgMsg)(login, kType, block, &size, nullptr);
        return rc == 0 && size == 3 && block[2] == 0x33 ? 0 : rc == 0 ? -1 : rc;
    });
    const pid_t caller = callerThread.get_future().get();
    ASSERT_TRUE(device.WaitForPackets(packetsBefore + 1));  // the request waits
    // The caller waits for its answer on the socket, in the receive thread's place.
    ASSERT_TRUE(WaitUntil([&] { return PollTimeoutOnTwo(caller) > 0; }));
    Bytes write(message.begin() + 28 + 4, message.end());
    const Bytes answer = mediabytes::CommPacket(1000 + kType, {0x11, 0x22, 0x33});
    write.insert(write.end(), answer.begin(), answer.end());
    ASSERT_EQ(device.PushBytes(write), 1);

    ASSERT_EQ(read.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(read.get(), 0);
    ASSERT_TRUE(WaitForCount(g_noticeThreads, 2));
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        EXPECT_NE(g_noticeThreads[1], caller);
        EXPECT_EQ(g_noticeThreads[1], receiveThread);
    }
    EXPECT_EQ(DEVLINK_FN(lib, NET_Logout)(login), 0);
}

// Media and talk data the device sends right behind its open answer reach
// the data callback on the receive thread, not inside the open.
TEST_F(CallbackThread, DataRightBehindAnOpenAnswerIsDeliveredOnTheReceiveThread)
{
    using Step = CommDevice::MediaStep;
    {
        CommDevice::Script script;
        script.media = {Step::Of(Step::kKey, 1, 3000), Step::Of(Step::kP, 2, 500)};
        CommDevice device(script);
        ASSERT_TRUE(device.Start());
        _OPEN_PREVIEW_INFO_S record{};
        record.channel = 1;
        record.callback = OnPreviewData;
        void* handle = nullptr;
        const pid_t caller = ThreadNow();
        ASSERT_EQ(DEVLINK_FN(lib, NET_OpenPreviewChn)("127.0.0.1", device.Port(), "ID", "admin", "12345",
                                                      &record, &handle, nullptr),
                  0);
        ASSERT_TRUE(WaitForCount(g_dataThreads, 1));
        {
            std::lock_guard<std::mutex> guard(g_mutex);
            for (pid_t thread : g_dataThreads)
                EXPECT_NE(thread, caller) << "preview data";
            g_dataThreads.clear();
        }
        EXPECT_EQ(DEVLINK_FN(lib, NET_ClosePreviewChn)(handle), 0);
    }
    {
        CommDevice::Script script;
        script.deviceType = 5;  // sends bare 120-byte blocks
        script.afterTalkAnswer = Bytes(120, 0xAB);
        CommDevice device(script);
        ASSERT_TRUE(device.Start());
        void* handle = nullptr;
        const pid_t caller = ThreadNow();
        ASSERT_EQ(DEVLINK_FN(lib, NET_StartTalk)("127.0.0.1", device.Port(), "ID", "admin", "12345", OnTalk,
                                                 0, &handle, nullptr),
                  0);
        ASSERT_TRUE(WaitForCount(g_dataThreads, 1));
        {
            std::lock_guard<std::mutex> guard(g_mutex);
            EXPECT_NE(g_dataThreads[0], caller) << "talk data";
        }
        EXPECT_EQ(DEVLINK_FN(lib, NET_StopTalk)(handle), 0);
    }
}

}  // namespace
