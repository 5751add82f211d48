// A host of libdevlink.so that forks a child which ends with exit(), as a
// child whose exec failed does: the library's end runs in the child, which
// has none of the parent's threads, and must not wait for them. The child
// may also close what it inherited, release the library and start it again
// for work of its own. Through libdevlink.so, against the simulated device.
#include <arpa/inet.h>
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

namespace {
// Set in the forked children of these tests only.
bool g_forkedChild = false;
}  // namespace

// The leak check at a forked child's exit would look for the parent's
// threads, which the child does not have (it may wait for them for ever),
// and count what only their stacks hold as leaked: the children of these
// tests skip it. Every other process of the program keeps it.
extern "C" __attribute__((visibility("default"), used)) int __lsan_is_turned_off()
{
    return g_forkedChild ? 1 : 0;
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
            g_forkedChild = true;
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
            g_forkedChild = true;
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

}  // namespace

#ifndef FORKED_CHILD_CANNOT_START_THREADS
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
#endif  // FORKED_CHILD_CANNOT_START_THREADS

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
#ifndef FORKED_CHILD_CANNOT_START_THREADS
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
