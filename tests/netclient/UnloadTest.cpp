#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/DevlinkApi.h"
#include "tests/support/ForkedChild.h"
#include "tools/commdev/CommCenter.h"
#include "tools/commdev/CommDevice.h"

namespace {

// SIGUSR2 blocked marks the threads the library makes: a new thread takes
// the signal mask of the thread that makes it (the device's threads come
// from its own accept thread, which does not block it).
constexpr int kMarker = SIGUSR2;

// The threads of this process that block the marker signal and not the
// others.
int MarkedThreads()
{
    int marked = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigBlk:", 0) != 0)
                continue;
            const unsigned long long blocked = std::strtoull(line.c_str() + 7, nullptr, 16);
            // A thread that blocks every signal (a sanitizer's own) is none
            // of the library's.
            if ((blocked & (1ull << (kMarker - 1))) != 0 && (blocked & (1ull << (SIGUSR1 - 1))) == 0) {
                ++marked;
                std::ifstream syscallLine(std::string("/proc/self/task/") + entry->d_name + "/syscall");
                std::string text;
                std::getline(syscallLine, text);
                std::fprintf(stderr, "left: thread %s, system call %s\n", entry->d_name, text.c_str());
            }
        }
    }
    closedir(tasks);
    return marked;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::_Exit(1);
}

constexpr int kUpgradeProgress = 4;
constexpr int kBroadcastOpenFailed = 6;

// Notices whose callback holds the library's thread that raised it: the
// first upgrade progress (on the upgrade worker, which nobody waits for once
// its session is closed) and the first failed broadcast open (on the open
// thread, which nobody waits for at all). A held callback returns when the
// test lets it go after the unload, or a second after the unload began at
// the latest: the unload must wait for its thread, since the thread returns
// into the library, and so it does for that second.
struct Holds {
    std::mutex mutex;
    std::condition_variable changed;
    bool held[2] = {};
    bool unloading = false;
    std::chrono::steady_clock::time_point bound;
    bool letGo = false;
};
Holds* g_holds = nullptr;

int HoldingCallback(int code, void*)
{
    const int which = code == kUpgradeProgress ? 0 : code == kBroadcastOpenFailed ? 1 : -1;
    if (which < 0)
        return 0;
    std::unique_lock<std::mutex> lock(g_holds->mutex);
    if (g_holds->held[which])
        return 0;
    g_holds->held[which] = true;
    g_holds->changed.notify_all();
    g_holds->changed.wait(lock, [] { return g_holds->letGo || g_holds->unloading; });
    g_holds->changed.wait_until(lock, g_holds->bound, [] { return g_holds->letGo; });
    return 0;
}

bool WaitHeld(int which)
{
    std::unique_lock<std::mutex> lock(g_holds->mutex);
    return g_holds->changed.wait_for(lock, std::chrono::seconds(30), [&] { return g_holds->held[which]; });
}

// A loopback port that refuses connections: bound, never listening.
int RefusingSocket(uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        Fail("no refusing port");
    port = ntohs(address.sin_port);
    return fd;
}

// A firmware file long enough that the upgrade reports progress before its
// last packet.
std::string UpgradeFile()
{
    char path[] = "/tmp/devlink_unload_upgrade_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        Fail("no upgrade file");
    const std::vector<unsigned char> file(256 * 1024, 0x3C);
    if (write(fd, file.data(), file.size()) != ssize_t(file.size()))
        Fail("the upgrade file was not written");
    close(fd);
    return path;
}

template <typename Fn>
Fn Export(void* library, const char* name)
{
    auto fn = reinterpret_cast<Fn>(dlsym(library, name));
    if (fn == nullptr)
        Fail(name);
    return fn;
}
#define EXPORT(name) Export<decltype(&name)>(library, #name)

// Loads the library and unloads it with its threads in every state one can
// be in at that moment, each of which may still run its code: kept threads
// idle in its thread cache, receive threads of closed sessions on their way
// back to it, the message thread, an upgrade worker of a closed session and
// a broadcast open thread of a removed device, both held in a notice
// callback. By the time dlclose returns no thread the library made may be
// left (it would run unmapped code).
void UnloadWithThreadsInEveryState()
{
    CommDevice device{CommDevice::Script()};
    if (!device.Start())
        Fail("the device did not start");
    uint16_t refusingPort = 0;
    const int refusing = RefusingSocket(refusingPort);
    const std::string upgradeFile = UpgradeFile();
    g_holds = new Holds;
    sigset_t marker;
    sigemptyset(&marker);
    sigaddset(&marker, kMarker);
    pthread_sigmask(SIG_BLOCK, &marker, nullptr);

    void* library = dlopen(DEVLINK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        Fail(dlerror());
    auto init = EXPORT(NET_InitLib);
    auto release = EXPORT(NET_ReleaseLib);
    auto login = EXPORT(NET_Login);
    auto logout = EXPORT(NET_Logout);
    auto upgrade = EXPORT(NET_UpgradeFile);
    auto startBroadcast = EXPORT(NET_StartAudioBroadcast);
    auto addBroadcast = EXPORT(NET_AddAudioBroadcastDev);
    auto removeBroadcast = EXPORT(NET_DelAudioBroadcastDev);
    auto closeBroadcast = EXPORT(NET_CloseAudioBroadcast);
    if (init(nullptr, 0x400, 0, 0, 0, nullptr) != 0)
        Fail("NET_InitLib failed");
    EXPORT(NET_LibMsgCallback)(HoldingCallback);

    // Kept threads, idle in the cache by the end.
    auto loginAll = [&](void*(&handles)[16]) {
        for (void*& handle : handles) {
            if (login("127.0.0.1", device.Port(), "ID", "admin", "12345", 0, &handle, nullptr) != 0)
                Fail("NET_Login failed");
        }
    };
    for (int round = 0; round < 3; ++round) {
        void* handles[16] = {};
        loginAll(handles);
        for (void* handle : handles)
            logout(handle);
    }

    // An upgrade worker held in its progress notice, its session closed.
    void* session = nullptr;
    if (login("127.0.0.1", device.Port(), "ID", "admin", "12345", 0, &session, nullptr) != 0)
        Fail("NET_Login failed");
    if (upgrade(session, 7, upgradeFile.c_str()) != 0)
        Fail("NET_UpgradeFile failed");
    if (!WaitHeld(0))
        Fail("no upgrade progress");
    logout(session);

    // A broadcast open thread held in its failure notice, its device removed.
    if (startBroadcast(nullptr) != 0)
        Fail("NET_StartAudioBroadcast failed");
    void* broadcast = nullptr;
    if (addBroadcast("127.0.0.1", refusingPort, "ID", "admin", "12345", &broadcast) != 0)
        Fail("NET_AddAudioBroadcastDev failed");
    if (!WaitHeld(1))
        Fail("no broadcast open failure");
    removeBroadcast(broadcast);
    closeBroadcast();

    // Receive threads let go by the logouts, on their way back to the cache
    // when the library goes.
    void* handles[16] = {};
    loginAll(handles);
    for (void* handle : handles)
        logout(handle);
    release();
    {
        std::lock_guard<std::mutex> guard(g_holds->mutex);
        g_holds->unloading = true;
        g_holds->bound = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        g_holds->changed.notify_all();
    }
    if (dlclose(library) != 0)
        Fail(dlerror());
    {
        std::lock_guard<std::mutex> guard(g_holds->mutex);
        g_holds->letGo = true;
        g_holds->changed.notify_all();
    }
    if (dlopen(DEVLINK_LIBRARY, RTLD_NOW | RTLD_NOLOAD) != nullptr)
        Fail("the library stayed loaded");
    pthread_sigmask(SIG_UNBLOCK, &marker, nullptr);
    const int left = MarkedThreads();
    if (left != 0) {
        std::fprintf(stderr, "%d threads of the library outlived its unload\n", left);
        std::_Exit(1);
    }
    unlink(upgradeFile.c_str());
    close(refusing);
    device.Stop();
    std::_Exit(0);
}

// In a process of its own: the other tests keep the library loaded.
TEST(DevlinkUnload, NoThreadOfTheLibraryOutlivesItsUnload)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(UnloadWithThreadsInEveryState(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

// Under a sanitizer its allocator's count: it replaces the system's.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

// The bytes the process holds on its heap now.
size_t HeapBytes()
{
    if (__sanitizer_get_current_allocated_bytes != nullptr)
        return __sanitizer_get_current_allocated_bytes();
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void IgnoreData(void*, const unsigned char*, uintptr_t, uintptr_t, uint32_t, const _STREAM_FORMAT_S*) {}

// The library from its load to its unload: a login and two previews, all
// closed, so that its free-object list holds three closed objects (a
// preview's with its packet buffer of over a megabyte) when it goes.
void LoadUseAndUnload(uint16_t port)
{
    void* library = dlopen(DEVLINK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        Fail(dlerror());
    if (EXPORT(NET_InitLib)(nullptr, 0x400, 0, 0, 0, nullptr) != 0)
        Fail("NET_InitLib failed");
    void* session = nullptr;
    if (EXPORT(NET_Login)("127.0.0.1", port, "ID", "admin", "12345", 0, &session, nullptr) != 0)
        Fail("NET_Login failed");
    for (int i = 0; i < 2; ++i) {
        _OPEN_PREVIEW_INFO_S open{};
        open.callback = IgnoreData;
        void* preview = nullptr;
        if (EXPORT(NET_OpenPreviewChn)("127.0.0.1", port, "ID", "admin", "12345", &open, &preview, nullptr) !=
            0)
            Fail("NET_OpenPreviewChn failed");
        EXPORT(NET_ClosePreviewChn)(preview);
    }
    EXPORT(NET_Logout)(session);
    EXPORT(NET_ReleaseLib)();
    if (dlclose(library) != 0)
        Fail(dlerror());
    if (dlopen(DEVLINK_LIBRARY, RTLD_NOW | RTLD_NOLOAD) != nullptr)
        Fail("the library stayed loaded");
}

// Each round that left its closed objects behind would hold about 2.8 MB
// more (22 MB in all); what the library leaves of itself is about a
// kilobyte a round. The bound leaves room for ThreadSanitizer's count, which
// now and then still counts a freed block (a preview's 1.28 MB in about 1
// run of 100, while every preview's frame buffer had been freed).
void LoadAndUnloadAgainAndAgain()
{
    CommDevice device{CommDevice::Script()};
    if (!device.Start())
        Fail("the device did not start");
    // What the process makes once (its threads' records, the device's) first.
    for (int round = 0; round < 2; ++round)
        LoadUseAndUnload(device.Port());
    constexpr int kRounds = 8;
    constexpr size_t kBound = 4 << 20;
    const size_t before = HeapBytes();
    for (int round = 0; round < kRounds; ++round)
        LoadUseAndUnload(device.Port());
    // The device stops first: what its threads still hold of the last
    // round's connections is not the library's.
    device.Stop();
    const size_t after = HeapBytes();
    if (after > before + kBound) {
        std::fprintf(stderr, "%d loads and unloads left %zu bytes more on the heap (bound %zu)\n", kRounds,
                     after - before, kBound);
        std::_Exit(1);
    }
    std::_Exit(0);
}

TEST(DevlinkUnload, AnUnloadFreesTheClosedObjectsItKept)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadAndUnloadAgainAndAgain(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// The descriptors the process holds now, counted by what each refers to
// ("anon_inode:[eventfd]", "socket:[4711]", "/dev/null").
std::map<std::string, int> Descriptors()
{
    std::map<std::string, int> held;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr)
        Fail("no /proc/self/fd");
    while (dirent* entry = readdir(fds)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(fds))
            continue;
        char target[256];
        const ssize_t length =
            readlink((std::string("/proc/self/fd/") + entry->d_name).c_str(), target, sizeof target - 1);
        if (length > 0)
            ++held[std::string(target, size_t(length))];
    }
    closedir(fds);
    return held;
}

// What after holds beyond before, one line each.
std::string Added(const std::map<std::string, int>& before, const std::map<std::string, int>& after)
{
    std::string added;
    for (const auto& [target, count] : after) {
        const auto was = before.find(target);
        const int more = count - (was == before.end() ? 0 : was->second);
        if (more > 0)
            added += "  " + std::to_string(more) + " x " + target + "\n";
    }
    return added;
}

// A loopback port nobody listens on now.
uint16_t FreePort()
{
    uint16_t port = 0;
    close(RefusingSocket(port));
    return port;
}

// The library from its load to its unload in center mode, closed as the
// header asks: the service opened, a device registered and given a login,
// the login closed, the service closed, the library released.
void LoadServeAndUnload()
{
    void* library = dlopen(DEVLINK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        Fail(dlerror());
    if (EXPORT(NET_InitLib)(nullptr, 0x400, 0, 0, 1, "127.0.0.1") != 0)
        Fail("NET_InitLib failed");
    const uint16_t port = FreePort();
    if (EXPORT(NET_PM_OpenService)(nullptr, port, 0) != 0)
        Fail("NET_PM_OpenService failed");
    {
        CenterDevice::Script script;
        script.deviceId = 4242;
        CenterDevice device(script);
        if (!device.Connect(port) || !device.WaitRegistered())
            Fail("the device did not register");
        void* login = nullptr;
        if (EXPORT(NET_PM_Login)(4242, 0, &login) != 0)
            Fail("NET_PM_Login failed");
        EXPORT(NET_Logout)(login);
        EXPORT(NET_PM_CloseService)();
        if (!device.WaitMainClosed())
            Fail("the service kept the device's connection");
    }
    EXPORT(NET_ReleaseLib)();
    if (dlclose(library) != 0)
        Fail(dlerror());
    if (dlopen(DEVLINK_LIBRARY, RTLD_NOW | RTLD_NOLOAD) != nullptr)
        Fail("the library stayed loaded");
}

void ServeAndUnloadAgainAndAgain()
{
    // What the process makes once first.
    for (int round = 0; round < 2; ++round)
        LoadServeAndUnload();
    constexpr int kRounds = 6;
    const std::map<std::string, int> before = Descriptors();
    for (int round = 0; round < kRounds; ++round)
        LoadServeAndUnload();
    const std::map<std::string, int> after = Descriptors();
    if (after != before) {
        std::fprintf(stderr, "%d center-mode loads and unloads left descriptors behind:\n%s", kRounds,
                     Added(before, after).c_str());
        std::_Exit(1);
    }
    std::_Exit(0);
}

TEST(DevlinkUnload, ACenterModeUnloadLeavesNoDescriptorBehind)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ServeAndUnloadAgainAndAgain(), ::testing::ExitedWithCode(0), "");
}

// What a forked child holds after it unloaded the library: sockets,
// eventfds and descriptors of /dev/null (an accept gate's spare).
struct ChildHolds {
    int sockets = -1, eventfds = -1, nulls = -1;
};

ChildHolds UnloadInAForkedChild(void* library)
{
    const testsupport::ForkedChildEnd end = testsupport::runForkedChild([library] {
        if (dlclose(library) != 0 || dlopen(DEVLINK_LIBRARY, RTLD_NOW | RTLD_NOLOAD) != nullptr)
            return 1;
        ChildHolds holds{0, 0, 0};
        for (const auto& [target, count] : Descriptors()) {
            holds.sockets += target.rfind("socket:", 0) == 0 ? count : 0;
            holds.eventfds += target == "anon_inode:[eventfd]" ? count : 0;
            holds.nulls += target == "/dev/null" ? count : 0;
        }
        std::printf("%d %d %d\n", holds.sockets, holds.eventfds, holds.nulls);
        return 0;
    });
    ChildHolds holds;
    if (end.exitStatus() != 0 ||
        std::sscanf(end.out.c_str(), "%d %d %d", &holds.sockets, &holds.eventfds, &holds.nulls) != 3)
        Fail("the child's unload failed");
    return holds;
}

// A forked child of a host in center mode unloads the library: it lets go
// of its copies of the service's listening socket and of the accept gate's
// descriptors, whether the host's service still listens (then its accept
// thread's wake descriptor stays, as its device connections would: they are
// the host's) or was closed (then nothing of it stays). Compared with a
// child of the host before it opened the service.
void ForkedChildrenUnload()
{
    void* library = dlopen(DEVLINK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        Fail(dlerror());
    if (EXPORT(NET_InitLib)(nullptr, 0x400, 0, 0, 1, "127.0.0.1") != 0)
        Fail("NET_InitLib failed");
    const ChildHolds before = UnloadInAForkedChild(library);
    if (EXPORT(NET_PM_OpenService)(nullptr, FreePort(), 0) != 0)
        Fail("NET_PM_OpenService failed");
    const ChildHolds listening = UnloadInAForkedChild(library);
    EXPORT(NET_PM_CloseService)();
    const ChildHolds closed = UnloadInAForkedChild(library);
    bool held = false;
    auto expect = [&](const char* what, int got, int wanted) {
        if (got == wanted)
            return;
        std::fprintf(stderr, "%s: %d, %d before the service\n", what, got, wanted);
        held = true;
    };
    expect("sockets of a child of a listening service", listening.sockets, before.sockets);
    expect("descriptors of /dev/null of a child of a listening service", listening.nulls, before.nulls);
    expect("sockets of a child of a closed service", closed.sockets, before.sockets);
    expect("eventfds of a child of a closed service", closed.eventfds, before.eventfds);
    expect("descriptors of /dev/null of a child of a closed service", closed.nulls, before.nulls);
    std::_Exit(held ? 1 : 0);
}

TEST(DevlinkUnload, AForkedChildsUnloadLetsGoOfItsCopiesOfTheCenterService)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ForkedChildrenUnload(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
