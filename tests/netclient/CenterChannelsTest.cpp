// Talk, voice broadcast and datagram live streams of devices that connected
// in (center mode): commdev's center device answers each request with a
// further connection (or, for a datagram stream, with its datagrams and a
// confirming connection) and the objects work as their opened twins do.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/Broadcast.h"
#include "netclient/ChannelBase.h"
#include "netclient/ChannelOpen.h"
#include "netclient/Device.h"
#include "netclient/DevlinkApi.h"
#include "netclient/Notice.h"
#include "netclient/ServerTCP.h"
#include "netclient/Talkback.h"
#include "netclient/UdpPreview.h"
#include "netclient/base/NetClock.h"
#include "tests/netclient/MediaBytes.h"
#include "tests/netclient/OtherPort.h"
#include "tools/commdev/CommCenter.h"

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<int> g_notices;                // codes, in order
std::vector<std::vector<uint8_t>> g_talk;  // blocks the talk callback got
std::vector<uintptr_t> g_talkValues;       // and its user values
std::vector<uint8_t> g_frames;             // first payload byte of each frame
int g_offline = 0;                         // off-line calls of the check callback

int OnCheck(int kind, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const char*, const char*, const char*,
            const void*)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_offline += kind == 0 ? 1 : 0;
    g_changed.notify_all();
    return 0;
}

int OnNotice(int code, void*)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_notices.push_back(code);
    g_changed.notify_all();
    return 0;
}

void OnTalk(void*, const unsigned char* data, uint32_t length, uintptr_t user)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_talk.emplace_back(data, data + length);
    g_talkValues.push_back(user);
    g_changed.notify_all();
}

void OnFrame(void*, const unsigned char* data, uintptr_t, uintptr_t, uint32_t, const _STREAM_FORMAT_S*)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_frames.push_back(data[0]);
    g_changed.notify_all();
}

template <typename Done>
bool WaitUntil(Done done, int realMs = 5000)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_changed.wait_for(lock, std::chrono::milliseconds(realMs), done);
}

size_t NoticesOf(int code)
{
    size_t n = 0;
    for (int notice : g_notices)
        n += notice == code ? 1 : 0;
    return n;
}

CenterDevice::Script DeviceScript(uint32_t id)
{
    CenterDevice::Script script;
    script.deviceId = id;
    return script;
}

class CenterChannelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> guard(g_mutex);
            g_notices.clear();
            g_talk.clear();
            g_talkValues.clear();
            g_frames.clear();
            g_offline = 0;
        }
        ChannelTimes::Set(-1, 2000, 2000);
        SetNoticeCallback(OnNotice);
        server_.reset(new ServerTCP);
        ASSERT_EQ(server_->OpenService(OnCheck, 0, 0, ntohl(inet_addr("127.0.0.1"))), 0);
    }
    void TearDown() override
    {
        BroadcastManager::Instance().Close();
        devices_.clear();
        server_.reset();
        SetNoticeCallback(nullptr);
        ChannelBase::SetReplyWaitMs(10000);
    }

    CenterDevice& Registered(CenterDevice::Script script)
    {
        devices_.emplace_back(new CenterDevice(std::move(script)));
        CenterDevice& device = *devices_.back();
        EXPECT_TRUE(device.Connect(server_->GetPort()));
        EXPECT_TRUE(device.WaitRegistered());
        return device;
    }
    // The device's answer connection of a command, as it is now.
    static CenterDevice::Answer AnswerOf(CenterDevice& device, uint32_t command)
    {
        CenterDevice::Answer found;
        for (const CenterDevice::Answer& answer : device.Answers()) {
            if (answer.command == command)
                found = answer;
        }
        return found;
    }
    std::unique_ptr<ServerTCP> server_;
    std::vector<std::unique_ptr<CenterDevice>> devices_;
};

TEST_F(CenterChannelsTest, TalkCarriesAudioBothWaysInTheDevicesFramingAndItsLossIsToldOnce)
{
    struct Case {
        const char* what;
        uint32_t deviceType;
        size_t echoed;  // what the callback gets of a 100-byte block
    };
    const Case cases[] = {
        {"a device that wraps its audio in packets", 25, 100},
        {"a device that sends bare 120-byte blocks", 5, 120},
    };
    uint32_t id = 300;
    for (const Case& c : cases) {
        SetUp();
        CenterDevice::Script script = DeviceScript(++id);
        script.deviceType = c.deviceType;
        script.echoTalk = true;
        CenterDevice& device = Registered(script);
        void* handle = nullptr;
        ASSERT_EQ(server_->CS_TalkRequest(id, OnTalk, 0x77, &handle), 0) << c.what;
        auto* talk = static_cast<CTalkback*>(handle);
        const _TALK_INFO_S info = talk->Info();
        EXPECT_EQ(info.handle, handle) << c.what;
        EXPECT_STREQ(info.address, "127.0.0.1") << c.what;
        EXPECT_STREQ(info.deviceText, "center-talk") << c.what;
        EXPECT_STREQ(info.user, "admin") << c.what;
        EXPECT_STREQ(info.password, "") << c.what;
        EXPECT_EQ(info.deviceType, c.deviceType) << c.what;
        EXPECT_EQ(info.userValue, 0x77u) << c.what;
        void* again = nullptr;
        EXPECT_EQ(server_->CS_TalkRequest(id, OnTalk, 0, &again), 0) << c.what;
        EXPECT_EQ(again, handle) << c.what;

        const std::vector<uint8_t> block(100, 0x3C);
        ASSERT_EQ(talk->Send(block.data(), uint32_t(block.size())), 0) << c.what;
        ASSERT_TRUE(WaitUntil([] { return !g_talk.empty(); })) << c.what;
        {
            std::lock_guard<std::mutex> guard(g_mutex);
            EXPECT_EQ(g_talk[0].size(), c.echoed) << c.what;
            EXPECT_EQ(g_talk[0][99], 0x3C) << c.what;
            EXPECT_EQ(g_talkValues[0], 0x77u) << c.what;
        }
        const CenterDevice::Answer answer = AnswerOf(device, 17);
        ASSERT_EQ(answer.packets.size(), 1u) << c.what;
        EXPECT_EQ(answer.packets[0].command, 3u) << c.what;
        EXPECT_EQ(answer.bodies[0], block) << c.what;

        // The device ends the talk: one notice, and the slot is free again.
        ASSERT_TRUE(device.CloseAnswer(17));
        ASSERT_TRUE(WaitUntil([] { return NoticesOf(2) >= 1; })) << c.what;
        void* next = nullptr;
        ASSERT_EQ(server_->CS_TalkRequest(id, OnTalk, 0, &next), 0) << c.what;
        EXPECT_NE(next, nullptr) << c.what;
        static_cast<CTalkback*>(next)->Stop();
        EXPECT_TRUE(device.WaitAnswerClosed(17)) << c.what;
        {
            std::lock_guard<std::mutex> guard(g_mutex);
            EXPECT_EQ(NoticesOf(2), 1u) << c.what;
        }
        TearDown();
    }
    SetUp();
}

TEST_F(CenterChannelsTest, RefusedTalkAndBroadcastAndAStoppedBroadcast)
{
    CenterDevice::Script script = DeviceScript(320);
    script.results[17] = 4;
    script.results[18] = 4;
    Registered(script);
    void* handle = nullptr;
    EXPECT_EQ(server_->CS_TalkRequest(320, OnTalk, 0, &handle), ServerTCP::kNoObject);
    // Broadcast not started: the device is not even asked.
    EXPECT_EQ(server_->CS_BroadcastAddClient(320, &handle), ERR_FAILURE);
    BroadcastManager::Instance().Start(nullptr);
    EXPECT_EQ(server_->CS_BroadcastAddClient(320, &handle), ERR_FAILURE);
    EXPECT_EQ(server_->CS_TalkRequest(9999, OnTalk, 0, &handle), ERR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(server_->CS_BroadcastAddClient(9999, &handle), ERR_FAILURE);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(BroadcastManager::Instance().DeviceCount(), 0u);
    ASSERT_TRUE(devices_.back()->WaitRequests(2));
    const std::vector<commwire::Head> asked = devices_.back()->Requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].command, 17u);
    EXPECT_EQ(asked[1].command, 18u);
}

TEST_F(CenterChannelsTest, BroadcastReachesTheDevicesOfItsSelectorAndALostDeviceLeavesTheList)
{
    BroadcastManager& manager = BroadcastManager::Instance();
    manager.Start(nullptr);
    CenterDevice::Script script = DeviceScript(330);
    script.audioSelector = 3;
    CenterDevice& device = Registered(script);
    void* handle = nullptr;
    ASSERT_EQ(server_->CS_BroadcastAddClient(330, &handle), 0);
    auto* broadcast = static_cast<CVoiceBroadcast*>(handle);
    EXPECT_EQ(manager.DeviceCount(), 1u);
    _BROADCAST_DEV_INFO_S info{};
    ASSERT_EQ(manager.Info(*broadcast, info), 0);
    EXPECT_EQ(info.handle, handle);
    EXPECT_STREQ(info.address, "127.0.0.1");
    EXPECT_STREQ(info.idText, "center-dev");
    EXPECT_EQ(info.audioSelector, 3u);
    EXPECT_EQ(info.record132, 25u);

    const std::vector<uint8_t> block(1024, 0x5E);
    EXPECT_EQ(manager.Send(block.data(), 1024, 4), 0);  // another selector: nothing
    EXPECT_EQ(manager.Send(block.data(), 1024, 3), 0);
    ASSERT_TRUE(device.WaitAnswerPackets(18, 1));
    CenterDevice::Answer answer = AnswerOf(device, 18);
    ASSERT_EQ(answer.packets.size(), 1u);
    EXPECT_EQ(answer.packets[0].command, 3u);
    EXPECT_EQ(answer.bodies[0], block);

    // The device drops the connection: notice 7 once, off the list, and a
    // new request makes a new object.
    ASSERT_TRUE(device.CloseAnswer(18));
    ASSERT_TRUE(WaitUntil([] { return NoticesOf(7) >= 1; }));
    EXPECT_EQ(manager.DeviceCount(), 0u);
    void* next = nullptr;
    ASSERT_EQ(server_->CS_BroadcastAddClient(330, &next), 0);
    EXPECT_EQ(manager.DeviceCount(), 1u);

    // A delete sends the stop and closes the connection without a notice.
    EXPECT_EQ(manager.Remove(*static_cast<CVoiceBroadcast*>(next)), 0);
    EXPECT_EQ(manager.DeviceCount(), 0u);
    ASSERT_TRUE(device.WaitAnswerPackets(18, 1));
    answer = AnswerOf(device, 18);
    ASSERT_EQ(answer.packets.size(), 1u);
    EXPECT_EQ(answer.packets[0].command, 4u);
    EXPECT_TRUE(device.WaitAnswerClosed(18));
    std::lock_guard<std::mutex> guard(g_mutex);
    EXPECT_EQ(NoticesOf(7), 1u);
}

// One-packet frames of 40 ms (byte 28 of the frame data is 25); frame 1 is
// the key frame.
std::vector<uint8_t> StreamFrame(uint32_t number)
{
    std::vector<uint8_t> packet = mediabytes::Packet(number == 1 ? mediabytes::kKey : mediabytes::kP, number,
                                                     0, 1, 40, uint8_t(number));
    packet[32 + 28] = 25;
    return packet;
}

TEST_F(CenterChannelsTest, ADatagramStreamGoesToThePortTheRequestNamedAndIsReordered)
{
    CenterDevice& device = Registered(DeviceScript(340));
    _OPEN_PREVIEW_INFO_S open{};
    open.channel = 1;
    open.subflow = 1;
    open.transport = 1;
    open.callback = OnFrame;
    void* handle = nullptr;
    ASSERT_EQ(server_->CS_OpenChannel(340, &open, &handle), 0);
    auto* stream = static_cast<CUdpPreview*>(handle);
    const commwire::Head request = device.Requests()[0];
    EXPECT_EQ(request.command, 16u);
    EXPECT_EQ(request.version, 1u);  // UDP
    EXPECT_EQ(request.param, 0x0101u);
    EXPECT_EQ(request.sequence, stream->UdpChannel()->GetLocalPort());
    EXPECT_EQ(stream->Info().channel, 1u);
    void* again = nullptr;
    EXPECT_EQ(server_->CS_OpenChannel(340, &open, &again), ServerTCP::kAlreadyOpen);
    EXPECT_EQ(again, handle);

    // Frame 10 is lost on the way (the device answers its resend request,
    // which goes to the port the device streams from), 21 comes before 20.
    // The gap is asked for before the device goes on: more than 20 frames
    // past it would skip to the next key frame instead.
    device.Udp().Offer(StreamFrame(10));
    for (uint32_t number = 1; number <= 15; ++number) {
        if (number != 10) {
            ASSERT_TRUE(device.Udp().SendToClient(StreamFrame(number)));
        }
    }
    ASSERT_TRUE(device.Udp().WaitFor(99, 1));
    for (uint32_t number = 16; number <= 60; ++number) {
        const uint32_t swapped = number == 20 ? 21 : number == 21 ? 20 : number;
        ASSERT_TRUE(device.Udp().SendToClient(StreamFrame(swapped)));
    }
    // Nothing before 50 packets of whole frames are ready, then frame after
    // frame in order, one per 40 ms (the bound is generous for a loaded
    // machine).
    ASSERT_TRUE(WaitUntil([] { return g_frames.size() >= 25; }, 20000));
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        for (size_t i = 0; i < g_frames.size(); ++i)
            EXPECT_EQ(g_frames[i], i + 1) << i;
    }
    for (const auto& seen : device.Udp().Received()) {
        if (seen.command == 99) {
            EXPECT_TRUE(seen.word8 == 10 || seen.word8 == 20) << seen.word8;
        }
    }

    // The close tells the device over its main connection, then says bye.
    const uint16_t local = stream->UdpChannel()->GetLocalPort();
    stream->Close();
    ASSERT_TRUE(device.WaitRequests(2));
    const commwire::Head stop = device.Requests()[1];
    EXPECT_EQ(stop.command, 22u);
    EXPECT_EQ(stop.sequence, local);
    EXPECT_EQ(stop.param, 0x0101u);
    EXPECT_TRUE(device.Udp().WaitFor(11, 1));
    DeviceRef registered = server_->QueryDeviceObj(340);
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->GetPreview(1, true), nullptr);
    std::lock_guard<std::mutex> guard(g_mutex);
    EXPECT_EQ(NoticesOf(1), 0u);
}

TEST_F(CenterChannelsTest, ADatagramStreamTheDeviceRefusesIsGoneWithItsSlotAndOneItBreaksGoesOn)
{
    CenterDevice::Script refusing = DeviceScript(350);
    refusing.results[16] = 6;
    Registered(refusing);
    _OPEN_PREVIEW_INFO_S open{};
    open.channel = 2;
    open.transport = 1;
    open.callback = OnFrame;
    void* handle = nullptr;
    EXPECT_EQ(server_->CS_OpenChannel(350, &open, &handle), ServerTCP::kNoObject);
    EXPECT_EQ(handle, nullptr);
    {
        DeviceRef registered = server_->QueryDeviceObj(350);
        ASSERT_TRUE(registered);
        EXPECT_EQ(registered->GetPreview(2, false), nullptr);
    }

    // A datagram that is no media packet (every datagram stands alone) is
    // dropped: the frames behind it come (the first once 50 packets sent
    // after it are ready), no close notice, and the slot stays the
    // stream's until it is closed. It comes once the device's first three
    // frames gave the stream its port.
    CenterDevice& device = Registered(DeviceScript(351));
    ASSERT_EQ(server_->CS_OpenChannel(351, &open, &handle), 0);
    for (uint32_t number = 1; number <= 3; ++number)
        ASSERT_TRUE(device.Udp().SendToClient(StreamFrame(number)));
    std::vector<uint8_t> broken = StreamFrame(4);
    broken[0] = 0x12;
    ASSERT_TRUE(device.Udp().SendToClient(broken));
    for (uint32_t number = 4; number <= 55; ++number)
        ASSERT_TRUE(device.Udp().SendToClient(StreamFrame(number)));
    ASSERT_TRUE(WaitUntil([] { return !g_frames.empty(); }));
    void* again = nullptr;
    EXPECT_EQ(server_->CS_OpenChannel(351, &open, &again), ServerTCP::kAlreadyOpen);
    static_cast<CUdpPreview*>(handle)->Close();
    void* next = nullptr;
    ASSERT_EQ(server_->CS_OpenChannel(351, &open, &next), 0);
    static_cast<CUdpPreview*>(next)->Close();
    std::lock_guard<std::mutex> guard(g_mutex);
    EXPECT_EQ(g_frames[0], 1);
    EXPECT_EQ(NoticesOf(1), 0u);
}

TEST_F(CenterChannelsTest, TheDevicesDropClosesEveryKindWithoutNotices)
{
    BroadcastManager::Instance().Start(nullptr);
    CenterDevice& device = Registered(DeviceScript(360));
    void *talk = nullptr, *broadcast = nullptr, *stream = nullptr;
    ASSERT_EQ(server_->CS_TalkRequest(360, OnTalk, 0, &talk), 0);
    ASSERT_EQ(server_->CS_BroadcastAddClient(360, &broadcast), 0);
    _OPEN_PREVIEW_INFO_S open{};
    open.transport = 1;
    open.callback = OnFrame;
    ASSERT_EQ(server_->CS_OpenChannel(360, &open, &stream), 0);

    device.CloseMain();
    // Told off line once every object is gone; the datagram stream's channel
    // let go of its object, so the handle is dead.
    ASSERT_TRUE(WaitUntil([] { return g_offline == 1; }));
    EXPECT_TRUE(device.WaitAnswerClosed(17));
    EXPECT_TRUE(device.WaitAnswerClosed(18));
    EXPECT_FALSE(static_cast<CObjectBase*>(stream)->IsAlive());
    EXPECT_EQ(BroadcastManager::Instance().DeviceCount(), 0u);
    EXPECT_EQ(server_->DeviceCount(), 0u);
    std::lock_guard<std::mutex> guard(g_mutex);
    EXPECT_EQ(g_notices, std::vector<int>());
}

TEST_F(CenterChannelsTest, KeepAlivesGoToThePortTheDeviceStreamsFromUntilSixteenWentUnanswered)
{
    CFakeNetClock clock(100000);
    CScopedNetClock scoped(&clock);
    CenterDevice& device = Registered(DeviceScript(380));
    _OPEN_PREVIEW_INFO_S open{};
    open.channel = 2;
    open.transport = 1;
    open.callback = OnFrame;
    void* handle = nullptr;
    ASSERT_EQ(server_->CS_OpenChannel(380, &open, &handle), 0);
    const uint16_t local = static_cast<CUdpPreview*>(handle)->UdpChannel()->GetLocalPort();
    // The device's first three datagrams give its port: the resend request
    // for the gap between them goes there.
    ASSERT_TRUE(device.Udp().SendToClient(StreamFrame(1)));
    ASSERT_TRUE(device.Udp().SendToClient(StreamFrame(2)));
    ASSERT_TRUE(device.Udp().SendToClient(StreamFrame(4)));
    ASSERT_TRUE(device.Udp().WaitFor(99, 1));
    for (size_t sent = 1; sent <= 16; ++sent) {
        clock.Advance(8000);
        ASSERT_TRUE(WakeFromAnotherHost(local));
        ASSERT_TRUE(device.Udp().WaitFor(1, sent)) << "keep-alive " << sent;
    }
    for (const auto& seen : device.Udp().Received()) {
        if (seen.command == 1) {
            EXPECT_EQ(seen.word16, 2u) << "the channel's selector";
        }
    }
    clock.Advance(8000);
    ASSERT_TRUE(WakeFromAnotherHost(local));
    ASSERT_TRUE(WaitUntil([] { return NoticesOf(1) >= 1; }));
    EXPECT_EQ(device.Udp().CountOf(1), 16u);
    DeviceRef registered = server_->QueryDeviceObj(380);
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->GetPreview(2, false), nullptr);
}

TEST_F(CenterChannelsTest, ClosingTheServiceEndsTheDatagramStreamsWithoutNotices)
{
    Registered(DeviceScript(370));
    _OPEN_PREVIEW_INFO_S open{};
    open.channel = 3;
    open.transport = 1;
    open.callback = OnFrame;
    void* stream = nullptr;
    ASSERT_EQ(server_->CS_OpenChannel(370, &open, &stream), 0);
    server_->CloseService();
    EXPECT_FALSE(static_cast<CObjectBase*>(stream)->IsAlive());
    std::lock_guard<std::mutex> guard(g_mutex);
    EXPECT_EQ(g_offline, 1);
    EXPECT_EQ(g_notices, std::vector<int>());
}

}  // namespace
