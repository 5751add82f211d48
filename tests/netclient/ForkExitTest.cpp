// A host of libdevlink.so that forks a child which ends with exit(), as a
// child whose exec failed does: the library's end runs in the child, which
// has none of the parent's threads, and must not wait for them. Through
// libdevlink.so, against the simulated device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "netclient/DevlinkApi.h"
#include "tests/netclient/DevlinkLibrary.h"
#include "tools/commdev/CommDevice.h"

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

// Where the child writes through stdio: only exit() flushes the buffer into
// the pipe, so its text arriving shows that the child's exit ran to its end.
FILE* g_childOut = nullptr;

[[noreturn]] void ExitFromAFunction()
{
    std::exit(kChildStatus);
}

// Forks a child that writes a line into its fully buffered stdio stream and
// calls exit (directly, or from a function it returns through). Answers the
// child's exit status and what it wrote; a child still alive after the
// bound is killed and reported as -1.
struct ChildEnd {
    int status = -1;
    std::string text;
};

ChildEnd ForkAChildThatExits(bool throughAFunction)
{
    ChildEnd end;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return end;
    const pid_t child = fork();
    if (child == 0) {
        g_forkedChild = true;
        close(pipeFds[0]);
        g_childOut = fdopen(pipeFds[1], "w");
        if (g_childOut == nullptr)
            _exit(100);
        setvbuf(g_childOut, nullptr, _IOFBF, 4096);
        std::fputs(kChildText, g_childOut);
        if (throughAFunction)
            ExitFromAFunction();
        std::exit(kChildStatus);
    }
    close(pipeFds[1]);
    if (child < 0) {
        close(pipeFds[0]);
        return end;
    }
    // The child's end is awaited through its process descriptor, bounded.
    const int pidFd = int(syscall(SYS_pidfd_open, child, 0));
    bool ended = false;
    if (pidFd >= 0) {
        pollfd wait{pidFd, POLLIN, 0};
        ended = poll(&wait, 1, kBoundMs) == 1;
        close(pidFd);
    }
    if (!ended)
        kill(child, SIGKILL);
    int status = 0;
    if (waitpid(child, &status, 0) == child && ended && WIFEXITED(status))
        end.status = WEXITSTATUS(status);
    // The child has ended (or was killed): the pipe's write side is closed,
    // so the read meets its end.
    char buffer[256];
    for (int reads = 0; reads < 64; ++reads) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        end.text.append(buffer, size_t(got));
    }
    close(pipeFds[0]);
    return end;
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
            const ChildEnd end = ForkAChildThatExits(throughAFunction);
            EXPECT_EQ(end.status, kChildStatus) << what << (throughAFunction ? ", exit in a function" : "");
            EXPECT_EQ(end.text, kChildText) << what << (throughAFunction ? ", exit in a function" : "");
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
