// A host of libdevlink.so that forks a child which ends with exit(), as a
// child whose exec failed does: the library's end runs in the child, which
// has none of the parent's threads, and must not wait for them. Through
// libdevlink.so, against the simulated device.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "netclient/DevlinkApi.h"
#include "tests/netclient/DevlinkLibrary.h"
#include "tests/support/ForkedChild.h"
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
