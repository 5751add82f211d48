// Center mode through libdevlink.so as a caller uses it: the service on a
// loopback port, devices of commdev connecting in, the handles of every
// channel kind taking the ordinary calls of their kind, their close notices
// and refusals, and the close of the service.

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
#include "tests/netclient/MediaBytes.h"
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

// What the library told the caller besides the check callback.
std::vector<int> g_notices;                // notice codes, in order
std::vector<std::vector<uint8_t>> g_talk;  // talk blocks
std::vector<uint8_t> g_frames;             // first byte of each live frame

int OnNotice(int code, void*)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_notices.push_back(code);
    g_seen.notify_all();
    return 0;
}

void OnTalk(void*, const unsigned char* data, uint32_t length, uintptr_t)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_talk.emplace_back(data, data + length);
    g_seen.notify_all();
}

void OnFrame(void*, const unsigned char* data, uintptr_t, uintptr_t, uint32_t, const _STREAM_FORMAT_S*)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_frames.push_back(data[0]);
    g_seen.notify_all();
}

template <typename Done>
bool WaitSeen(Done done)
{
    std::unique_lock<std::mutex> lock(g_lock);
    return g_seen.wait_for(lock, std::chrono::seconds(5), done);
}

std::vector<uint8_t> OnePacketFrame(uint32_t number)
{
    std::vector<uint8_t> packet = mediabytes::Packet(number == 1 ? mediabytes::kKey : mediabytes::kP, number,
                                                     0, 1, 40, uint8_t(number));
    packet[32 + 28] = 25;  // 25 frames a second
    return packet;
}

TEST(CenterExports, TalkBroadcastAndDatagramStreamsOfADeviceThatConnectedIn)
{
    DevlinkLibrary lib;
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    ASSERT_EQ(DEVLINK_FN(lib, NET_InitLib)(nullptr, 0x400, 0, 0, 1, "127.0.0.1"), 0);
    ASSERT_EQ(DEVLINK_FN(lib, NET_LibMsgCallback)(OnNotice), 0);
    const uint16_t port = FreePort();
    ASSERT_EQ(DEVLINK_FN(lib, NET_PM_OpenService)(OnCheck, port, 0), 0);
    CenterDevice::Script script;
    script.deviceId = 5150;
    script.echoTalk = true;
    script.audioSelector = 2;
    CenterDevice device(script);
    ASSERT_TRUE(device.Connect(port));
    ASSERT_TRUE(device.WaitRegistered());

    // Talk: audio both ways, then the device ends it: notice 2 once.
    void* talk = nullptr;
    ASSERT_EQ(DEVLINK_FN(lib, NET_PM_StartTalk)(5150, OnTalk, 9, &talk), 0);
    _TALK_INFO_S talkInfo{};
    ASSERT_EQ(DEVLINK_FN(lib, NET_QueryTalkInfo)(talk, &talkInfo), 0);
    EXPECT_EQ(talkInfo.userValue, 9u);
    const std::vector<uint8_t> block(64, 0x21);
    ASSERT_EQ(DEVLINK_FN(lib, NET_SendTalkData)(talk, block.data(), uint32_t(block.size())), 0);
    ASSERT_TRUE(WaitSeen([] { return !g_talk.empty(); }));
    device.CloseAnswer(17);
    ASSERT_TRUE(WaitSeen([] { return !g_notices.empty(); }));

    // Broadcast: a block of the device's selector reaches it; a delete sends
    // the stop; a lost connection is notice 7 once and leaves the list.
    void* broadcast = nullptr;
    EXPECT_EQ(DEVLINK_FN(lib, NET_PM_AddAudioBroadcastDev)(5150, &broadcast), ERR_FAILURE);  // not started
    ASSERT_EQ(DEVLINK_FN(lib, NET_StartAudioBroadcast)(nullptr), 0);
    ASSERT_EQ(DEVLINK_FN(lib, NET_PM_AddAudioBroadcastDev)(5150, &broadcast), 0);
    _BROADCAST_DEV_INFO_S broadcastInfo{};
    ASSERT_EQ(DEVLINK_FN(lib, NET_GetAudioBroadcastDevInfo)(broadcast, &broadcastInfo), 0);
    EXPECT_EQ(broadcastInfo.audioSelector, 2u);
    ASSERT_EQ(DEVLINK_FN(lib, NET_SendAudioBroadcastData)(block.data(), uint32_t(block.size()), 2), 0);
    ASSERT_TRUE(device.WaitAnswerPackets(18, 1));
    device.CloseAnswer(18);
    ASSERT_TRUE(WaitSeen([] { return g_notices.size() >= 2; }));
    uint32_t size = 0;
    ASSERT_EQ(DEVLINK_FN(lib, NET_GetAllAudioBroadcastDevInfo)(nullptr, &size), 0);
    EXPECT_EQ(size, 0u);
    ASSERT_EQ(DEVLINK_FN(lib, NET_PM_AddAudioBroadcastDev)(5150, &broadcast), 0);
    ASSERT_EQ(DEVLINK_FN(lib, NET_DelAudioBroadcastDev)(broadcast), 0);
    ASSERT_TRUE(device.WaitAnswerPackets(18, 1));
    EXPECT_EQ(device.Answers().back().packets[0].command, 4u);  // the stop
    EXPECT_TRUE(device.WaitAnswerClosed(18));

    // A stream over UDP: whole frames in order; a datagram that is no media
    // packet is dropped (the first frame leaves once 50 packets sent after
    // it are ready), and no notice comes.
    _OPEN_PREVIEW_INFO_S open{};
    open.channel = 3;
    open.transport = 1;
    open.callback = OnFrame;
    void* stream = nullptr;
    ASSERT_EQ(DEVLINK_FN(lib, NET_PM_OpenPreviewChn)(5150, &open, &stream), 0);
    _PREVIEW_CHN_INFO_S streamInfo{};
    ASSERT_EQ(DEVLINK_FN(lib, NET_ReadPreviewChnInfo)(stream, &streamInfo), 0);
    EXPECT_EQ(streamInfo.channel, 3u);
    EXPECT_EQ(streamInfo.transport, 1u);
    for (uint32_t number = 1; number <= 60; ++number) {
        ASSERT_TRUE(device.Udp().SendToClient(OnePacketFrame(number)));
        if (number == 3) {
            std::vector<uint8_t> broken = OnePacketFrame(4);
            broken[1] = 0x99;
            ASSERT_TRUE(device.Udp().SendToClient(broken));
        }
    }
    ASSERT_TRUE(WaitSeen([] { return g_frames.size() >= 3; }));
    EXPECT_EQ(DEVLINK_FN(lib, NET_ReadPreviewChnInfo)(stream, &streamInfo), 0);

    // Refusals: a device that answers every kind with a non-zero result.
    CenterDevice::Script refusing;
    refusing.deviceId = 5151;
    refusing.results = {{16, 1}, {17, 1}, {18, 1}};
    CenterDevice second(refusing);
    ASSERT_TRUE(second.Connect(port));
    ASSERT_TRUE(second.WaitRegistered());
    void* none = nullptr;
    EXPECT_EQ(DEVLINK_FN(lib, NET_PM_OpenPreviewChn)(5151, &open, &none), ERR_NO_OBJECT);
    EXPECT_EQ(DEVLINK_FN(lib, NET_PM_StartTalk)(5151, OnTalk, 0, &none), ERR_NO_OBJECT);
    EXPECT_EQ(DEVLINK_FN(lib, NET_PM_AddAudioBroadcastDev)(5151, &none), ERR_FAILURE);
    EXPECT_EQ(none, nullptr);

    EXPECT_EQ(DEVLINK_FN(lib, NET_CloseAudioBroadcast)(), 0);
    EXPECT_EQ(DEVLINK_FN(lib, NET_PM_CloseService)(), 0);
    EXPECT_TRUE(device.WaitMainClosed());
    {
        std::lock_guard<std::mutex> guard(g_lock);
        EXPECT_EQ(g_notices, (std::vector<int>{2, 7}));
    }
    DEVLINK_FN(lib, NET_LibMsgCallback)(nullptr);
    ASSERT_EQ(DEVLINK_FN(lib, NET_InitLib)(nullptr, 0x400, 0, 0, 0, nullptr), 0);
}

}  // namespace
