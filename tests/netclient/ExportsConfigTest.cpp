// Configuration exchange and firmware upgrade as a caller of libdevlink.so
// meets them: NET_SetWorkMode's reply wait, the notice callback, the login
// information.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "netclient/DevlinkApi.h"
#include "tests/netclient/DevlinkLibrary.h"
#include "tools/commdev/CommDevice.h"

namespace {

std::atomic<int> g_done{0};   // notices 4 with progress 100
std::atomic<int> g_state{0};  // notices 5 with the device's state 100

// Counts only the closing notices, so that the test can tell one final notice from none or from
// several. The counters are atomic because notices can arrive on another thread while the test is
// polling them.
int CountFinalProgress(int code, void* record)
{
    const bool hundred = static_cast<_UPGRADE_STATE_S*>(record)->state == 100;
    if (code == 4 && hundred)
        ++g_done;
    if (code == 5 && hundred)
        ++g_state;
    return 0;
}

class DevlinkConfigExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lib.Loaded()) << dlerror();
        ASSERT_EQ(DEVLINK_FN(lib, NET_InitLib)(nullptr, 0x400, 0, 0, 0, nullptr), 0);
        // A short reply wait keeps the read from the silent row brief; that read can end only by
        // running out of time.
        ASSERT_EQ(DEVLINK_FN(lib, NET_SetWorkMode)(0, 250, -1), 0);
    }
    void TearDown() override
    {
        // Removes the callback before the fixture goes away. TearDown also runs after a failed
        // assertion in the body, so the hook does not survive an aborted test.
        DEVLINK_FN(lib, NET_LibMsgCallback)(nullptr);
        // Puts a long wait back, so that the 250 set for these tests does not cut short replies
        // elsewhere.
        DEVLINK_FN(lib, NET_SetWorkMode)(0, 10000, -1);
    }
    DevlinkLibrary lib;
};

TEST_F(DevlinkConfigExports, ReadWriteAndRenameThroughTheLibrary)
{
    CommDevice::Script script;
    // Configuration type 7 answers with three bytes and the parameter 9, the values expected back
    // below. The script has to be complete before the device is built from it.
    script.config[7].block = {1, 2, 3};
    script.config[7].param = 9;
    script.config[10].answer = CommDevice::ConfigRow::Answer::silent;
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    void* login = nullptr;
    ASSERT_EQ(
        DEVLINK_FN(lib, NET_Login)("127.0.0.1", device.Port(), "ID", "admin", "12345", 1, &login, nullptr),
        0);
    auto get = DEVLINK_FN(lib, NET_GetSerCfgMsg);
    auto set = DEVLINK_FN(lib, NET_SetSerCfgMsg);
    unsigned char buffer[16] = {};
    // In and out: it goes in as the capacity, 16, and comes back as the length of the block, 3.
    uint32_t size = sizeof buffer, param = 0;
    EXPECT_EQ(get(login, 7, buffer, &size, &param), 0);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(param, 9u);
    EXPECT_EQ(buffer[2], 3);
    EXPECT_EQ(get(login, 7, buffer, nullptr, nullptr), 100);
    EXPECT_EQ(get(login, 10, buffer, &size, nullptr), 102);  // the reply wait of NET_SetWorkMode
    int garbage = 0;
    EXPECT_EQ(get(&garbage, 7, buffer, &size, nullptr), 100);
    // Writing type 4 renames the device; 7 is the length of the text without its terminator. The
    // new name is then checked on both sides, in the library's server information and in the
    // device itself.
    EXPECT_EQ(set(login, 4, "renamed", 7, 0), 0);
    _SERVER_INFO_S info{};
    ASSERT_EQ(DEVLINK_FN(lib, NET_QueryServerInfo)(login, &info), 0);
    EXPECT_STREQ(info.deviceName, "renamed");
    EXPECT_EQ(device.Name(), "renamed");
    const std::string overlong(256, 'p');
    EXPECT_EQ(DEVLINK_FN(lib, NET_UpgradeFile)(login, 7, overlong.c_str()), 100);
    EXPECT_EQ(DEVLINK_FN(lib, NET_UpgradeFile)(login, 7, nullptr), 100);
    EXPECT_EQ(DEVLINK_FN(lib, NET_Logout)(login), 0);
    EXPECT_EQ(set(login, 4, "x", 1, 0), 100);  // closed
}

TEST_F(DevlinkConfigExports, UpgradeTellsItsEndThroughTheCallback)
{
    CommDevice device{CommDevice::Script()};
    ASSERT_TRUE(device.Start());
    void* login = nullptr;
    ASSERT_EQ(
        DEVLINK_FN(lib, NET_Login)("127.0.0.1", device.Port(), "ID", "admin", "12345", 1, &login, nullptr),
        0);
    // The counters are globals and keep their values between tests, so they are reset before the
    // callback can add to them.
    g_done = 0;
    g_state = 0;
    DEVLINK_FN(lib, NET_LibMsgCallback)(CountFinalProgress);
    // Must be a writable array, because mkstemp replaces the X characters in place. The same array
    // then holds the real path.
    char path[] = "/tmp/devlink_exports_upgrade_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::vector<unsigned char> file(3000, 0x3C);
    ASSERT_EQ(write(fd, file.data(), file.size()), ssize_t(file.size()));
    close(fd);
    // A return of 0 only says that the upgrade was accepted. Its outcome arrives through the
    // callback, hence the loop that follows.
    EXPECT_EQ(DEVLINK_FN(lib, NET_UpgradeFile)(login, 7, path), 0);
    // Each round waits for one more packet or for its time limit, then looks at both counters
    // again. The cap of 100 rounds turns a missing notice into a failed expectation instead of a
    // hang.
    for (int i = 0; i < 100 && (g_done.load() == 0 || g_state.load() == 0); ++i)
        device.WaitForPackets(device.Packets().size() + 1, 100);
    // The file is removed only after the wait, as the upgrade may still be reading it until then.
    unlink(path);
    // Exactly one, so a final notice repeated before this point fails the test as well.
    EXPECT_EQ(g_done.load(), 1);
    EXPECT_EQ(g_state.load(), 1);  // the device took the end packet
    const CommDevice::Upgrade upgrade = device.LastUpgrade();
    EXPECT_TRUE(upgrade.ended);
    EXPECT_EQ(upgrade.path, path);
    EXPECT_EQ(upgrade.data, file);
    EXPECT_EQ(upgrade.endCount, 3u);
    DEVLINK_FN(lib, NET_Logout)(login);
}

}  // namespace
