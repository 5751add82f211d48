// A host of libdevlink.so that forks a child which ends with exit(), as a
// child whose exec failed does: the library's end runs in the child, which
// has none of the parent's threads, and must not wait for them. The child
// may also close what it inherited, release the library and start it again
// for work of its own. Through libdevlink.so, against the simulated device.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "netclient/DevlinkApi.h"
#include "tests/netclient/DevlinkLibrary.h"
#include "tests/support/ForkedChild.h"
#include "tools/commdev/CommDevice.h"
#include "tools/commdev/CommUdpDevice.h"

// The leak check at a forked child's exit would look for the parent's
// threads, which the child does not have (it may wait for them for ever),
// and count what only their stacks hold as leaked: the children of these
// tests skip it. Every other process of the program keeps it.
extern "C" __attribute__((visibility("default"), used)) int __lsan_is_turned_off()
{
    return testsupport::inForkedChild ? 1 : 0;
}

namespace {

constexpr int kChildStatus = 7;
constexpr int kBoundMs = 20000;
constexpr char kChildText[] = "child's buffered line\n";

[[noreturn]] void ExitFromAFunction()
{
    std::exit(kChildStatus);
}

// Forks a child that writes a line into its fully buffered standard output
// and calls exit (directly, or from a function it returns through): only
// exit() flushes the buffer into the pipe, so the text arriving shows that
// the child's exit ran to its end.
testsupport::ForkedChildEnd ForkAChildThatExits(bool throughAFunction)
{
    return testsupport::runForkedChild(
        [throughAFunction] {
            std::fputs(kChildText, stdout);
            if (throughAFunction)
                ExitFromAFunction();
            std::exit(kChildStatus);
        },
        kBoundMs);
}

void OnPreviewData(void*, const unsigned char*, uintptr_t, uintptr_t, uint32_t, const _STREAM_FORMAT_S*) {}

class ForkExit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lib.Loaded()) << dlerror();
        ASSERT_EQ(DEVLINK_FN(lib, NET_InitLib)(nullptr, 0x400, 0, 0, 0, nullptr), 0);
    }
    void TearDown() override { DEVLINK_FN(lib, NET_ReleaseLib)(); }

    // Each way of ending: exit called directly, and from a function.
    void ExpectChildrenEndWithTheirStatus(const char* what)
    {
        for (bool throughAFunction : {false, true}) {
            const testsupport::ForkedChildEnd end = ForkAChildThatExits(throughAFunction);
            EXPECT_EQ(end.exitStatus(), kChildStatus)
                << what << (throughAFunction ? ", exit in a function" : "");
            EXPECT_EQ(end.out, kChildText) << what << (throughAFunction ? ", exit in a function" : "");
        }
    }

    DevlinkLibrary lib;
};

}  // namespace

TEST_F(ForkExit, AChildOfAnInitialisedHostEndsWithItsOwnStatus)
{
    ExpectChildrenEndWithTheirStatus("after NET_InitLib");
}

TEST_F(ForkExit, AChildOfAHostWithAPreviewOpenEndsWithItsOwnStatus)
{
    using Step = CommDevice::MediaStep;
    CommDevice::Script script;
    script.media = {Step::Of(Step::kKey, 1, 3000)};
    script.liveStream = true;
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    _OPEN_PREVIEW_INFO_S record{};
    record.channel = 1;
    record.callback = OnPreviewData;
    void* handle = nullptr;
    ASSERT_EQ(DEVLINK_FN(lib, NET_OpenPreviewChn)("127.0.0.1", device.Port(), "ID", "admin", "12345", &record,
                                                  &handle, nullptr),
              0);
    ExpectChildrenEndWithTheirStatus("with a preview open");
    EXPECT_EQ(DEVLINK_FN(lib, NET_ClosePreviewChn)(handle), 0);
}

// --- a child that lets go of what it inherited, or starts the library again --

namespace {

// Runs step in a forked child of the host, which writes what step answers
// into its fully buffered standard output and ends with exit(kChildStatus).
testsupport::ForkedChildEnd ForkAChildThatDoes(const std::function<std::string()>& step,
                                               int boundMs = kBoundMs)
{
    return testsupport::runForkedChild(
        [&step] {
            std::fputs(step().c_str(), stdout);
            return kChildStatus;
        },
        boundMs);
}

// One line of a child's report: what it called and what that answered.
std::string Said(const char* what, int result)
{
    return std::string(what) + " " + std::to_string(result) + "\n";
}

void OnTalk(void*, const unsigned char*, uint32_t, uintptr_t) {}

// The sockets this process holds now.
int Sockets()
{
    int sockets = 0;
    DIR* fds = opendir("/proc/self/fd");
    while (dirent* entry = fds != nullptr ? readdir(fds) : nullptr) {
        char target[64];
        const ssize_t length =
            readlink((std::string("/proc/self/fd/") + entry->d_name).c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, size_t(length)).rfind("socket:", 0) == 0)
            ++sockets;
    }
    if (fds != nullptr)
        closedir(fds);
    return sockets;
}

}  // namespace

#ifndef FORKED_CHILD_OF_A_BUSY_HOST_CANNOT_START_THREADS
namespace {

// The items a child's own live stream delivered, counted on its receive
// thread; made in the child.
struct ChildItems {
    std::mutex mutex;
    std::condition_variable arrived;
    int count = 0;
};

void OnChildItem(void*, const unsigned char*, uintptr_t, uintptr_t context, uint32_t, const _STREAM_FORMAT_S*)
{
    auto* items = reinterpret_cast<ChildItems*>(context);
    std::lock_guard<std::mutex> guard(items->mutex);
    ++items->count;
    items->arrived.notify_all();
}

}  // namespace

// A child of a host with a session, a live stream or a talk open starts the
// library again and works with it: a session and a live stream of its own,
// closed, then its exit, which ends with its own status. What the parent's
// threads left in memory (waits recorded on their stacks, which the child's
// new threads reuse) showed in some runs only. The host is itself a forked
// child of the test program, so that its threads are few, as a program's
// are, and the child's new threads run on their stacks.
TEST_F(ForkExit, AChildStartsTheLibraryAgainAndEndsWithItsOwnStatus)
{
    CommDevice::Script script;
    script.liveStream = true;
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    const uint16_t port = device.Port();
    enum class Open { session, liveStream, talk };
    const struct {
        const char* what;
        Open open;
    } cases[] = {{"a session", Open::session}, {"a live stream", Open::liveStream}, {"a talk", Open::talk}};
    constexpr int kItems = 10;
    constexpr int kRuns = 3;
    // In the child of the host.
    auto startAgain = [&] {
        std::string said = Said("init", DEVLINK_FN(lib, NET_InitLib)(nullptr, 0x400, 0, 0, 0, nullptr));
        void* own = nullptr;
        said += Said("login",
                     DEVLINK_FN(lib, NET_Login)("127.0.0.1", port, "ID", "admin", "12345", 0, &own, nullptr));
        auto* items = new ChildItems;  // left to the exit: a late item may still count
        _OPEN_PREVIEW_INFO_S record{};
        record.callback = OnChildItem;
        record.context = reinterpret_cast<uintptr_t>(items);
        void* stream = nullptr;
        said += Said("preview", DEVLINK_FN(lib, NET_OpenPreviewChn)("127.0.0.1", port, "ID", "admin", "12345",
                                                                    &record, &stream, nullptr));
        {
            std::unique_lock<std::mutex> lock(items->mutex);
            items->arrived.wait_for(lock, std::chrono::seconds(10), [&] { return items->count >= kItems; });
            said += Said("items", items->count >= kItems ? kItems : items->count);
        }
        said += Said("close", DEVLINK_FN(lib, NET_ClosePreviewChn)(stream));
        return said + Said("logout", DEVLINK_FN(lib, NET_Logout)(own));
    };
    for (const auto& c : cases) {
        const testsupport::ForkedChildEnd host = ForkAChildThatDoes(
            [&] {
                std::string said =
                    Said("host init", DEVLINK_FN(lib, NET_InitLib)(nullptr, 0x400, 0, 0, 0, nullptr));
                void* login = nullptr;
                said += Said("host login", DEVLINK_FN(lib, NET_Login)("127.0.0.1", port, "ID", "admin",
                                                                      "12345", 0, &login, nullptr));
                void* handle = nullptr;
                if (c.open == Open::liveStream) {
                    _OPEN_PREVIEW_INFO_S record{};
                    record.callback = OnPreviewData;
                    said += Said("host preview",
                                 DEVLINK_FN(lib, NET_OpenPreviewChn)("127.0.0.1", port, "ID", "admin",
                                                                     "12345", &record, &handle, nullptr));
                } else if (c.open == Open::talk) {
                    said += Said("host talk",
                                 DEVLINK_FN(lib, NET_StartTalk)("127.0.0.1", port, "ID", "admin", "12345",
                                                                OnTalk, 0, &handle, nullptr));
                }
                for (int run = 0; run < kRuns; ++run) {
                    const testsupport::ForkedChildEnd end = ForkAChildThatDoes(startAgain);
                    said += "run " + std::to_string(run) + ": " + std::to_string(end.exitStatus()) + "\n" +
                            end.out;
                }
                return said;
            },
            (kRuns + 1) * kBoundMs);
        std::string expected = "host init 0\nhost login 0\n";
        if (c.open == Open::liveStream)
            expected += "host preview 0\n";
        else if (c.open == Open::talk)
            expected += "host talk 0\n";
        for (int run = 0; run < kRuns; ++run)
            expected += "run " + std::to_string(run) + ": " + std::to_string(kChildStatus) +
                        "\ninit 0\nlogin 0\npreview 0\nitems 10\nclose 0\nlogout 0\n";
        EXPECT_EQ(host.exitStatus(), kChildStatus) << "with " << c.what;
        EXPECT_EQ(host.out, expected) << "with " << c.what;
    }
}
#endif  // FORKED_CHILD_OF_A_BUSY_HOST_CANNOT_START_THREADS

namespace {

void OnFound(uint32_t, const char*, const char*, const unsigned char*, uint16_t, uint16_t, const char*,
             const char*, const char*, const char*, uint16_t, uint32_t, uint32_t, const unsigned char*)
{
}

}  // namespace

// A child of a host whose device search runs: the search's threads stayed
// in the parent, so the child's release lets go of its copy without waiting
// for them, a search in the child needs the child's own start (before it,
// 1), and after one it searches with threads of its own.
TEST_F(ForkExit, AChildOfASearchingHostReleasesOrSearchesOnItsOwn)
{
    ASSERT_EQ(DEVLINK_FN(lib, NET_FindDevOnLine)(60000, OnFound), 0);
    struct Case {
        const char* what;
        std::function<std::string()> step;
        std::string out;
    };
    const Case cases[] = {
        {"release", [&] { return Said("release", DEVLINK_FN(lib, NET_ReleaseLib)()); }, "release 0\n"},
        {"search", [&] { return Said("find", DEVLINK_FN(lib, NET_FindDevOnLine)(60000, OnFound)); },
         "find 1\n"},
#ifndef FORKED_CHILD_OF_A_BUSY_HOST_CANNOT_START_THREADS
        {"start, search and release",
         [&] {
             std::string said = Said("init", DEVLINK_FN(lib, NET_InitLib)(nullptr, 0x400, 0, 0, 0, nullptr));
             said += Said("find", DEVLINK_FN(lib, NET_FindDevOnLine)(60000, OnFound));
             return said + Said("release", DEVLINK_FN(lib, NET_ReleaseLib)());
         },
         "init 0\nfind 0\nrelease 0\n"},
#endif
    };
    for (const Case& c : cases) {
        const testsupport::ForkedChildEnd end = ForkAChildThatDoes(c.step);
        EXPECT_EQ(end.exitStatus(), kChildStatus) << c.what;
        EXPECT_EQ(end.out, c.out) << c.what;
    }
}

namespace {

pid_t ThisThread()
{
    return pid_t(syscall(SYS_gettid));
}

// Waits at most 20 s until the thread tid of this process sleeps in a poll
// or, with futex, also on a futex (a condition variable), as /proc tells;
// whether it does. A send waits for room in a full socket in a poll (it
// sends without blocking, then polls); a request waits for its answer on its
// reply event, or reads it itself in a poll.
bool WaitUntilAsleep(pid_t tid, bool futex)
{
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file(path);
        long number = -1;
        if (file >> number) {
#ifdef SYS_poll
            if (number == SYS_poll)
                return true;
#endif
            if (number == SYS_ppoll || (futex && number == SYS_futex))
                return true;
        }
        std::this_thread::yield();
    }
    return false;
}

// What the host holds when it forks, for the child's close: the handle, the
// device it talks to and, in some cases, a thread of the host's that is
// inside a call on the handle at the fork, and so holds what that call holds
// (a lock, the stream it reads in the receive thread's place) for good in
// the child.
struct Held {
    std::unique_ptr<CommDevice> device;
    std::unique_ptr<CommUdpDevice> udp;
    void* handle = nullptr;
    std::thread busy;
    std::atomic<pid_t> busyThread{0};
    std::atomic<bool> stop{false};

    // Runs call on the busy thread until stop (once when once); returns once
    // the thread's id is known.
    void StartBusy(std::function<void()> call, bool once)
    {
        std::promise<pid_t> named;
        std::future<pid_t> id = named.get_future();
        busy = std::thread([this, call, once, &named] {
            named.set_value(ThisThread());
            do
                call();
            while (!once && !stop);
        });
        busyThread = id.get();
    }
    // Ends the busy call: the device ends its connections.
    void EndBusy()
    {
        stop = true;
        if (device != nullptr)
            device->Stop();
        if (busy.joinable())
            busy.join();
    }
};

// The requests of a TCP device after the opens, by command, in order.
std::vector<uint32_t> Commands(CommDevice& device)
{
    std::vector<uint32_t> commands;
    for (const CommDevice::Packet& packet : device.Packets())
        commands.push_back(packet.head.command);
    return commands;
}

// Opens a record file on a device whose requests of command silentCommand
// (0: none) are read and never answered; the file's own reply wait outlasts
// any test.
bool OpenRecordFile(DevlinkLibrary& lib, Held& held, uint32_t silentCommand)
{
    CommDevice::Script script;
    script.fileReplies[23] = {CommDevice::Reply{0, 0, std::vector<uint8_t>(20)}};
    if (silentCommand != 0) {
        CommDevice::Reply silent;
        silent.silent = true;
        script.fileReplies[silentCommand] = {silent};
    }
    held.device = std::make_unique<CommDevice>(script);
    if (!held.device->Start())
        return false;
    _REC_FILE_OPEN_S record{};
    std::strcpy(reinterpret_cast<char*>(record.sent), "commdev/12_00_00.264");
    record.waitMs = 59999;
    return DEVLINK_FN(lib, NET_OpenRecFile)("127.0.0.1", held.device->Port(), "ID", "admin", "12345", &record,
                                            &held.handle) == 0 &&
           held.device->WaitForPackets(1);
}

// A request on the record file that the device leaves unanswered, on the
// busy thread: it waits under the file's locks until the device stops.
bool StartSilentFileRequest(Held& held, std::function<void()> request)
{
    held.StartBusy(std::move(request), true);
    return held.device->WaitForPackets(2) && WaitUntilAsleep(held.busyThread.load(), true);
}

// The host's close once the device stopped.
void CloseRecordFileAfterTheDevice(DevlinkLibrary& lib, Held& held)
{
    held.EndBusy();
    EXPECT_EQ(DEVLINK_FN(lib, NET_CloseRecFile)(held.handle), 0);
}

// A talk or broadcast device that reads nothing after the open: sends wait
// for room once the buffers between are full.
CommDevice::Script UnreadTalkDevice()
{
    CommDevice::Script script;
    script.leaveTalkUnread = true;
    return script;
}

}  // namespace

// A child closes a handle it inherited, also while a thread of the host's is
// inside a call on that handle and so holds, for good in the child, what the
// call holds: the record file's locks, the session's stream it reads in the
// receive thread's place, a connection's send lock, the broadcast's lock.
// The close ends at once and tells the device nothing (the connection is
// the parent's too); the host's handle works on. In the child the host's
// voice broadcast counts as not started, but for the delete of the host's
// device, a close like the others.
TEST_F(ForkExit, AChildClosesWhatItInheritedWhileAHostThreadIsInACallOnIt)
{
    struct Case {
        const char* what;
        std::function<bool(Held&)> open;  // in the host, before the fork
        std::function<std::string(Held&)> close;
        std::string out;
        std::function<void(Held&)> after;  // in the host, after the child
    };
    const Case cases[] = {
        {"an idle record file", [&](Held& h) { return OpenRecordFile(lib, h, 0); },
         [&](Held& h) { return Said("close", DEVLINK_FN(lib, NET_CloseRecFile)(h.handle)); }, "close 0\n",
         [&](Held& h) {
             uint32_t position = 1;
             EXPECT_EQ(DEVLINK_FN(lib, NET_TellRecFile)(h.handle, &position), 0);
             EXPECT_EQ(DEVLINK_FN(lib, NET_CloseRecFile)(h.handle), 0);
             EXPECT_TRUE(h.device->WaitForPeerCloses(1));
             EXPECT_EQ(Commands(*h.device), (std::vector<uint32_t>{23, 28, 24})) << "the device's requests";
         }},
        {"a record file being read",
         [&](Held& h) {
             return OpenRecordFile(lib, h, 25) && StartSilentFileRequest(h, [&] {
                        char buffer[64];
                        uint32_t length = 0;
                        DEVLINK_FN(lib, NET_ReadRecFile)(h.handle, 1, sizeof buffer, buffer, &length);
                    });
         },
         [&](Held& h) { return Said("close", DEVLINK_FN(lib, NET_CloseRecFile)(h.handle)); }, "close 0\n",
         [&](Held& h) { CloseRecordFileAfterTheDevice(lib, h); }},
        {"a record file being sought",
         [&](Held& h) {
             return OpenRecordFile(lib, h, 27) && StartSilentFileRequest(h, [&] {
                        DEVLINK_FN(lib, NET_SeekRecFile)(h.handle, 0, 0);
                    });
         },
         [&](Held& h) { return Said("close", DEVLINK_FN(lib, NET_CloseRecFile)(h.handle)); }, "close 0\n",
         [&](Held& h) { CloseRecordFileAfterTheDevice(lib, h); }},
        {"a session reading its configuration",
         [&](Held& h) {
             CommDevice::Script script;
             script.config[7].answer = CommDevice::ConfigRow::Answer::silent;
             h.device = std::make_unique<CommDevice>(script);
             if (!h.device->Start() ||
                 DEVLINK_FN(lib, NET_Login)("127.0.0.1", h.device->Port(), "ID", "admin", "12345", 0,
                                            &h.handle, nullptr) != 0)
                 return false;
             h.StartBusy(
                 [&] {
                     unsigned char block[256];
                     uint32_t size = sizeof block;
                     DEVLINK_FN(lib, NET_GetSerCfgMsg)(h.handle, 7, block, &size, nullptr);
                 },
                 true);
             return h.device->WaitForPackets(1) && WaitUntilAsleep(h.busyThread.load(), true);
         },
         [&](Held& h) { return Said("logout", DEVLINK_FN(lib, NET_Logout)(h.handle)); }, "logout 0\n",
         [&](Held& h) {
             h.EndBusy();
             EXPECT_EQ(DEVLINK_FN(lib, NET_Logout)(h.handle), 0);
         }},
        {"a talk sending into full buffers",
         [&](Held& h) {
             h.device = std::make_unique<CommDevice>(UnreadTalkDevice());
             if (!h.device->Start() ||
                 DEVLINK_FN(lib, NET_StartTalk)("127.0.0.1", h.device->Port(), "ID", "admin", "12345", OnTalk,
                                                0, &h.handle, nullptr) != 0)
                 return false;
             h.StartBusy(
                 [&] {
                     static const std::vector<unsigned char> block(32768);
                     DEVLINK_FN(lib, NET_SendTalkData)(h.handle, block.data(), uint32_t(block.size()));
                 },
                 false);
             return WaitUntilAsleep(h.busyThread.load(), false);
         },
         [&](Held& h) { return Said("stop", DEVLINK_FN(lib, NET_StopTalk)(h.handle)); }, "stop 0\n",
         [&](Held& h) {
             h.EndBusy();  // which ends the talk (100 from here on)
             DEVLINK_FN(lib, NET_StopTalk)(h.handle);
         }},
        {"a voice broadcast sending into full buffers",
         [&](Held& h) {
             h.device = std::make_unique<CommDevice>(UnreadTalkDevice());
             if (!h.device->Start() || DEVLINK_FN(lib, NET_StartAudioBroadcast)(nullptr) != 0 ||
                 DEVLINK_FN(lib, NET_AddAudioBroadcastDev)("127.0.0.1", h.device->Port(), "ID", "admin",
                                                           "12345", &h.handle) != 0)
                 return false;
             h.StartBusy(
                 [&] {
                     static const std::vector<unsigned char> block(1024);
                     DEVLINK_FN(lib, NET_SendAudioBroadcastData)
                     (block.data(), uint32_t(block.size()), 0xFFFF);
                 },
                 false);
             return WaitUntilAsleep(h.busyThread.load(), false);
         },
         [&](Held& h) {
             // The host's broadcast is not started here, but the delete of
             // the host's device lets go of the child's copy of its
             // connection; then the child's own broadcast starts.
             const int sockets = Sockets();
             std::string said = Said("delete", DEVLINK_FN(lib, NET_DelAudioBroadcastDev)(h.handle));
             said += Said("sockets let go of", sockets - Sockets());
             said += Said("close", DEVLINK_FN(lib, NET_CloseAudioBroadcast)());
             said += Said("start", DEVLINK_FN(lib, NET_StartAudioBroadcast)(nullptr));
             said += Said("delete", DEVLINK_FN(lib, NET_DelAudioBroadcastDev)(h.handle));
             return said + Said("close", DEVLINK_FN(lib, NET_CloseAudioBroadcast)());
         },
         "delete 0\nsockets let go of 1\nclose 1\nstart 0\ndelete 0\nclose 0\n",
         [&](Held& h) {
             h.EndBusy();
             EXPECT_EQ(DEVLINK_FN(lib, NET_CloseAudioBroadcast)(), 0);
         }},
        {"a UDP live stream",
         [&](Held& h) {
             h.udp = std::make_unique<CommUdpDevice>(CommUdpDevice::Script());
             _OPEN_PREVIEW_INFO_S record{};
             record.transport = 1;
             record.callback = OnPreviewData;
             return h.udp->Start(0x7F000001u) &&
                    DEVLINK_FN(lib, NET_OpenPreviewChn)("127.0.0.1", h.udp->Port(), "ID", "admin", "12345",
                                                        &record, &h.handle, nullptr) == 0;
         },
         [&](Held& h) { return Said("close", DEVLINK_FN(lib, NET_ClosePreviewChn)(h.handle)); }, "close 0\n",
         [&](Held& h) {
             // A datagram of the test's behind anything the child sent: once
             // the device has read it, it has read all that came before.
             const int marker = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
             sockaddr_in to{};
             to.sin_family = AF_INET;
             to.sin_addr.s_addr = htonl(0x7F000001u);
             to.sin_port = htons(h.udp->Port());
             const std::vector<uint8_t> bytes =
                 commwire::makePacket(commwire::Head{commwire::kMagic, 0x5A5A});
             sendto(marker, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
             close(marker);
             EXPECT_TRUE(h.udp->WaitFor(0x5A5A, 1));
             EXPECT_EQ(h.udp->CountOf(11), 0u) << "byes to the device";
             EXPECT_EQ(DEVLINK_FN(lib, NET_ClosePreviewChn)(h.handle), 0);
             EXPECT_TRUE(h.udp->WaitFor(11, 1));
         }},
    };
    for (const Case& c : cases) {
        Held held;
        ASSERT_TRUE(c.open(held)) << c.what;
        const testsupport::ForkedChildEnd end = ForkAChildThatDoes([&] { return c.close(held); });
        EXPECT_EQ(end.exitStatus(), kChildStatus) << c.what;
        EXPECT_EQ(end.out, c.out) << c.what;
        c.after(held);
    }
}
