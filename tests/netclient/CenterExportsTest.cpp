// Center mode through libdevlink.so as a caller uses it: the service on a
// loopback port, a device of commdev connecting in, a login handle that the
// ordinary handle calls take, and the close of the service.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "netclient/DevlinkApi.h"
#include "tests/netclient/DevlinkLibrary.h"
#include "tools/commdev/CommCenter.h"

namespace {

std::mutex g_lock;
std::condition_variable g_seen;
std::vector<std::pair<int, uint32_t>> g_checks;  // kind, device ID

int OnCheck(int kind, uint32_t, uint32_t id, uint32_t, uint32_t, uint32_t, const char*, const char*,
            const char*, const void*)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_checks.emplace_back(kind, id);
    g_seen.notify_all();
    return 0;
}

bool WaitChecks(size_t count)
{
    std::unique_lock<std::mutex> lock(g_lock);
    return g_seen.wait_for(lock, std::chrono::seconds(5), [&] { return g_checks.size() >= count; });
}

// A loopback port nobody listens on now.
uint16_t FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    close(fd);
    return ntohs(local.sin_port);
}

TEST(CenterExports, ADeviceConnectsInAndItsLoginIsAHandleLikeAnyOther)
{
    DevlinkLibrary lib;
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    ASSERT_EQ(DEVLINK_FN(lib, NET_InitLib)(nullptr, 0x400, 0, 0, 1, "127.0.0.1"), 0);
    const uint16_t port = FreePort();
    ASSERT_EQ(DEVLINK_FN(lib, NET_PM_OpenService)(OnCheck, port, 0), 0);

    CenterDevice::Script script;
    script.deviceId = 4242;
    CenterDevice device(script);
    ASSERT_TRUE(device.Connect(port));
    ASSERT_TRUE(device.WaitRegistered());
    ASSERT_TRUE(WaitChecks(1));

    void* login = nullptr;
    ASSERT_EQ(DEVLINK_FN(lib, NET_PM_Login)(4242, 0x31, &login), 0);
    _SERVER_INFO_S info{};
    ASSERT_EQ(DEVLINK_FN(lib, NET_QueryServerInfo)(login, &info), 0);
    EXPECT_EQ(info.handle, login);
    EXPECT_EQ(info.deviceId, 4242u);
    EXPECT_EQ(info.userValue, 0x31u);
    EXPECT_EQ(DEVLINK_FN(lib, NET_Logout)(login), 0);
    EXPECT_TRUE(device.WaitAnswerClosed(15));

    EXPECT_EQ(DEVLINK_FN(lib, NET_PM_CloseService)(), 0);
    EXPECT_TRUE(device.WaitMainClosed());
    ASSERT_TRUE(WaitChecks(2));
    {
        std::lock_guard<std::mutex> guard(g_lock);
        EXPECT_EQ(g_checks[1], std::make_pair(0, 4242u));
    }
    void* none = nullptr;
    EXPECT_EQ(DEVLINK_FN(lib, NET_PM_Login)(4242, 0, &none), ERR_DEVICE_NOT_CONNECTED);
    ASSERT_EQ(DEVLINK_FN(lib, NET_InitLib)(nullptr, 0x400, 0, 0, 0, nullptr), 0);
}

}  // namespace
