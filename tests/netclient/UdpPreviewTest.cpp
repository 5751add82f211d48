#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "netclient/ChannelOpen.h"
#include "netclient/ClientUDP.h"
#include "netclient/NetLog.h"
#include "netclient/Notice.h"
#include "netclient/ObjectBase.h"
#include "netclient/UdpPreview.h"
#include "netclient/base/NetClock.h"
#include "tests/netclient/ChannelFixture.h"
#include "tests/netclient/MediaBytes.h"
#include "tests/netclient/UdpPreviewSupport.h"
#include "tools/commdev/CommUdpDevice.h"

using namespace udppreview;
using namespace mediabytes;

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;
constexpr uint32_t kOtherLoopback = 0x7F000002u;

bool WaitFor(size_t deliveries, int notices, int realMs = 5000)
{
    std::unique_lock<std::mutex> guard(g_mutex);
    return g_changed.wait_for(guard, std::chrono::milliseconds(realMs),
                              [&] { return g_firstBytes.size() >= deliveries && g_notices >= notices; });
}

// One datagram to 127.0.0.1:port from another loopback address: a host that
// is not the device.
bool SendFromOtherHost(uint16_t port, const std::vector<unsigned char>& bytes)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(kOtherLoopback);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(kLoopback);
    to.sin_port = htons(port);
    const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
                        ssize_t(bytes.size());
    if (fd >= 0)
        close(fd);
    return ok;
}

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

class UdpPreviewTest : public ChannelFixture {
protected:
    UdpPreviewTest() : ChannelFixture(OnNotice) {}
    void Forget() override { udppreview::Forget(); }

    // Channel 2, second stream.
    static int Open(uint16_t port, const char* password, void*& handle)
    {
        _OPEN_PREVIEW_INFO_S record{};
        record.channel = 2;
        record.subflow = 1;
        return OpenUdpPreview(port, record, password, false, handle);
    }
    static uint16_t LocalPort(void* handle) { return udppreview::PreviewLocalPort(handle); }
    static void Close(void* handle) { udppreview::ClosePreview(handle); }
};

}  // namespace

TEST_F(UdpPreviewTest, OpenIsOneDatagramAndCloseSendsTheByeWithPlainCredentials)
{
    CommUdpDevice device{CommUdpDevice::Script()};
    ASSERT_TRUE(device.Start(kLoopback));
    void* handle = nullptr;
    ASSERT_EQ(Open(device.Port(), "12345", handle), 0);
    ASSERT_TRUE(device.WaitFor(0, 1));
    const CommUdpDevice::Seen open = device.Received().at(0);
    ASSERT_EQ(open.bytes.size(), 140u);
    EXPECT_EQ(Le32(open.bytes, 24), 112u);
    EXPECT_EQ(Le32(open.bytes, 28), 0x4567u);
    EXPECT_EQ(Le32(open.bytes, 32), 1u);            // a stream open
    EXPECT_EQ(Le32(open.bytes, 36), 2u | 1u << 8);  // channel 2, second stream

    // Frames built in order, as on TCP.
    for (const auto& packet : {Packet(kKey, 1, 0, 2, 10, 0x31), Packet(kKey, 1, 1, 2, 10, 0x32),
                               Packet(kAudio, 1, 0, 1, 20, 0x77)})
        ASSERT_TRUE(device.SendToClient(packet));
    ASSERT_TRUE(WaitFor(2, 0));

    Close(handle);
    ASSERT_TRUE(device.WaitFor(11, 1));
    std::vector<uint8_t> bye;
    for (const auto& seen : device.Received()) {
        if (seen.command == 11)
            bye = seen.bytes;
    }
    ASSERT_EQ(bye.size(), 140u);
    EXPECT_EQ(Le32(bye, 24), 112u);
    EXPECT_EQ(Le32(bye, 28), 0x4567u);
    EXPECT_EQ(Le32(bye, 32), 1u);
    EXPECT_EQ(Le32(bye, 36), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bye[28 + 12])), "admin");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bye[28 + 29])), "12345");
    std::lock_guard<std::mutex> guard(g_mutex);
    EXPECT_EQ(g_notices, 0);  // a close raises no notice
}

TEST_F(UdpPreviewTest, RefusedWithKeyBTakenWithKeyAAndNoCredentialReachesTheLog)
{
    char pattern[] = "/tmp/devlink-udp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    setenv("DEVLINK_DRIVE_C", (folder + "/c").c_str(), 1);
    LogSettings log;
    log.on = 1;
    log.lowestLevel = 0;
    log.reread = 0;
    SetLogSettings(log);

    CommUdpDevice::Script script;
    script.password = "s3cretpw";
    script.acceptKeyB = false;
    CommUdpDevice device{script};
    ASSERT_TRUE(device.Start(kLoopback));
    void* handle = nullptr;
    ASSERT_EQ(Open(device.Port(), "s3cretpw", handle), 0);
    Close(handle);
    ASSERT_TRUE(device.WaitFor(11, 1));
    std::vector<std::vector<uint8_t>> opens;
    for (const auto& seen : device.Received()) {
        if (seen.command == 0)
            opens.push_back(seen.bytes);
    }
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(commwire::readOpenRequest(opens[0].data() + 28, script.keyB).password, "s3cretpw");
    EXPECT_EQ(commwire::readOpenRequest(opens[1].data() + 28, script.keyA).password, "s3cretpw");

    SetLogSettings(LogSettings());
    unsetenv("DEVLINK_DRIVE_C");
    std::ifstream in(folder + "/c/Global.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("s3cretpw"), std::string::npos);
    std::system(("rm -rf " + folder).c_str());
}

TEST_F(UdpPreviewTest, OpenResults)
{
    struct Case {
        const char* name;
        CommUdpDevice::Script script;
        const char* password;
        int result;
        size_t opensSent;
    };
    CommUdpDevice::Script silent;
    silent.silent = true;
    const Case cases[] = {
        {"refused with both scramblers: two opens, 10", CommUdpDevice::Script(), "wrong", 10, 2},
        {"no answer within the reply wait: 102", silent, "12345", 102, 1},
    };
    ChannelBase::SetReplyWaitMs(300);
    for (const Case& c : cases) {
        CommUdpDevice device{c.script};
        ASSERT_TRUE(device.Start(kLoopback));
        void* handle = nullptr;
        EXPECT_EQ(Open(device.Port(), c.password, handle), c.result) << c.name;
        EXPECT_EQ(handle, nullptr) << c.name;
        // The device records a request after it answered it.
        EXPECT_TRUE(device.WaitFor(0, c.opensSent, 10000)) << c.name;
        EXPECT_EQ(device.CountOf(0), c.opensSent) << c.name;
    }
}

// Media the network delivers ahead of the open's answer (the device's answer
// comes 50 ms behind it) is no answer: the open waits on and takes the
// answer (its device record with it), or gives 102 after the reply wait
// when none comes, and the stream that follows reaches the callback.
TEST_F(UdpPreviewTest, DatagramsAheadOfTheAnswerLeaveTheOpenToTheAnswer)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> early;
        bool answered;
        int result;
    };
    const Case cases[] = {
        {"a key frame piece whose frame number reads as a closing command", Packet(kKey, 57, 0, 2, 40, 0x51),
         true, 0},
        {"a key frame piece whose frame number reads as a reply", Packet(kKey, 1234, 0, 2, 40, 0x52), true,
         0},
        {"a frame piece of another magic", Packet(kP, 3, 0, 1, 40, 0x53, 0x0A0B), true, 0},
        {"a key frame piece whose frame number reads as an open answer", Packet(kKey, 0, 0, 2, 40, 0x54),
         true, 0},
        {"a key frame piece, and no answer: 102", Packet(kKey, 57, 0, 2, 40, 0x55), false, 102},
    };
    for (const Case& c : cases) {
        Forget();
        // Long enough for an answer on a loaded machine; short where none
        // comes.
        ChannelBase::SetReplyWaitMs(c.answered ? 10000 : 300);
        CommUdpDevice::Script script;
        script.beforeAnswer = {c.early};
        script.answerDelayMs = 50;
        script.silent = !c.answered;
        CommUdpDevice device{script};
        ASSERT_TRUE(device.Start(kLoopback));
        void* handle = nullptr;
        const int rc = Open(device.Port(), "12345", handle);
        EXPECT_EQ(rc, c.result) << c.name;
        if (rc != 0) {
            EXPECT_EQ(handle, nullptr) << c.name;
            continue;
        }
        uint32_t deviceId = 0;
        {
            HandleRef object = CheckHandle(ObjectKind::preview, handle);
            if (object)
                deviceId = object.As<CPreview>()->Info().deviceId;
        }
        EXPECT_EQ(deviceId, 4711u) << c.name << " (0: the stream is gone)";
        if (deviceId == 0)
            continue;
        ASSERT_TRUE(device.SendToClient(Packet(kKey, 1, 0, 1, 10, 0x42))) << c.name;
        EXPECT_TRUE(WaitFor(1, 0)) << c.name;
        Close(handle);
        std::lock_guard<std::mutex> guard(g_mutex);
        ASSERT_EQ(g_firstBytes.size(), 1u) << c.name;
        EXPECT_EQ(g_firstBytes[0], 0x42) << c.name;
        EXPECT_EQ(g_notices, 0) << c.name;
    }
}

TEST_F(UdpPreviewTest, OnlyTheDeviceFeedsTheStreamAndAnswersKeepAlives)
{
    CFakeNetClock clock(100000);
    CScopedNetClock scoped(&clock);
    CommUdpDevice device{CommUdpDevice::Script()};
    ASSERT_TRUE(device.Start(kLoopback));
    void* handle = nullptr;
    ASSERT_EQ(Open(device.Port(), "12345", handle), 0);
    const uint16_t local = LocalPort(handle);
    ASSERT_NE(local, 0);

    // A whole key frame from another host never reaches the frame building.
    ASSERT_TRUE(SendFromOtherHost(local, Packet(kKey, 1, 0, 1, 10, 0x41)));
    ASSERT_TRUE(device.SendToClient(Packet(kKey, 2, 0, 1, 10, 0x42)));
    ASSERT_TRUE(WaitFor(1, 0));

    // The device goes silent. Each wake-up (a datagram from the other host,
    // which does not count as an answer) after 8 s sends one keep-alive.
    for (size_t sent = 1; sent <= 16; ++sent) {
        clock.Advance(8000);
        ASSERT_TRUE(SendFromOtherHost(local, {0x67, 0x45, 0, 0}));
        ASSERT_TRUE(device.WaitFor(1, sent)) << "keep-alive " << sent;
    }
    for (const auto& seen : device.Received()) {
        if (seen.command != 1)
            continue;
        EXPECT_EQ(seen.bytes.size(), 28u);
        EXPECT_EQ(seen.word16, 2u | 1u << 8);  // the selector
    }
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        EXPECT_EQ(g_notices, 0);
    }
    // The 17th deadline ends the stream: the close notice, no more keep-alives.
    clock.Advance(8000);
    ASSERT_TRUE(SendFromOtherHost(local, {0x67, 0x45, 0, 0}));
    ASSERT_TRUE(WaitFor(1, 1));
    EXPECT_EQ(device.CountOf(1), 16u);
    std::lock_guard<std::mutex> guard(g_mutex);
    ASSERT_EQ(g_firstBytes.size(), 1u);
    EXPECT_EQ(g_firstBytes[0], 0x42);
}

TEST_F(UdpPreviewTest, DeviceDatagramAnswersTheKeepAlives)
{
    CFakeNetClock clock(100000);
    CScopedNetClock scoped(&clock);
    CommUdpDevice device{CommUdpDevice::Script()};
    ASSERT_TRUE(device.Start(kLoopback));
    void* handle = nullptr;
    ASSERT_EQ(Open(device.Port(), "12345", handle), 0);
    const uint16_t local = LocalPort(handle);
    for (size_t sent = 1; sent <= 30; ++sent) {
        clock.Advance(8000);
        // A keep-alive of the device's own every round keeps the stream up.
        ASSERT_TRUE(device.SendToClient(
            {0x67, 0x45, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        ASSERT_TRUE(device.WaitFor(1, sent)) << "keep-alive " << sent;
    }
    ASSERT_NE(local, 0);
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        EXPECT_EQ(g_notices, 0);
    }
    Close(handle);
    EXPECT_TRUE(device.WaitFor(11, 1));
}

TEST_F(UdpPreviewTest, ADatagramShorterThanItsPacketNeverSpillsIntoTheNext)
{
    CommUdpDevice device{CommUdpDevice::Script()};
    ASSERT_TRUE(device.Start(kLoopback));
    void* handle = nullptr;
    ASSERT_EQ(Open(device.Port(), "12345", handle), 0);
    // A 28-byte keep-alive answer is shorter than a media head, and a packet
    // whose head announces more than its datagram holds is cut: neither may
    // take the bytes of the key frame that follows as its rest.
    ASSERT_TRUE(device.SendToClient(
        {0x67, 0x45, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    std::vector<unsigned char> cut = Packet(kKey, 1, 0, 1, 100, 0x41);
    cut.resize(60);
    ASSERT_TRUE(device.SendToClient(cut));
    ASSERT_TRUE(device.SendToClient(Packet(kKey, 2, 0, 1, 10, 0x42)));
    ASSERT_TRUE(WaitFor(1, 0));
    Close(handle);
    std::lock_guard<std::mutex> guard(g_mutex);
    ASSERT_EQ(g_firstBytes.size(), 1u);
    EXPECT_EQ(g_firstBytes[0], 0x42);
    EXPECT_EQ(g_notices, 0);
}

TEST_F(UdpPreviewTest, CenterModeStreamIsReorderedAndItsLostPacketAskedForOnce)
{
    CFakeNetClock clock(100000);
    CScopedNetClock scoped(&clock);
    CommUdpDevice device{CommUdpDevice::Script()};
    ASSERT_TRUE(device.Start(kLoopback));
    void* handle = nullptr;
    ASSERT_EQ(OpenUdpPreview(device.Port(), _OPEN_PREVIEW_INFO_S{}, "12345", true, handle), 0);

    // 60 one-packet frames, 40 ms each (byte 28 of the frame is 25): frame 10
    // is lost (the device keeps it for a resend), 20 and 21 swap places. The
    // gap is asked for after the pass that saw it, before the device goes on.
    auto frame = [](uint32_t number) {
        std::vector<unsigned char> packet =
            Packet(number == 1 ? kKey : kP, number, 0, 1, 40, uint8_t(number));
        packet[32 + 28] = 25;
        return packet;
    };
    device.Offer(frame(10));
    for (uint32_t number : {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15})
        ASSERT_TRUE(device.SendToClient(frame(number)));
    ASSERT_TRUE(device.WaitFor(99, 1));
    std::vector<uint32_t> rest = {16, 17, 18, 19, 21, 20};
    for (uint32_t number = 22; number <= 60; ++number)
        rest.push_back(number);
    for (uint32_t number : rest)
        ASSERT_TRUE(device.SendToClient(frame(number)));
    // Nothing before 50 packets of whole frames are ready; then one frame
    // per 40 ms of the clock, in frame order.
    ASSERT_TRUE(WaitFor(1, 0));
    for (size_t delivered = 1; delivered < 20; ++delivered) {
        clock.Advance(40);
        ASSERT_TRUE(device.SendToClient(
            {0x67, 0x45, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        ASSERT_TRUE(WaitFor(delivered + 1, 0)) << delivered;
    }
    Close(handle);
    ASSERT_TRUE(device.WaitFor(11, 1));
    // Frame 10 is asked for once (the device answered at once); frame 20 may
    // be asked for too when a pass ended between 21 and 20: a gap is asked
    // for as soon as it is seen.
    size_t forTen = 0;
    for (const auto& seen : device.Received()) {
        if (seen.command != 99)
            continue;
        forTen += seen.word8 == 10 ? 1 : 0;
        EXPECT_TRUE(seen.word8 == 10 || seen.word8 == 20) << seen.word8;
        EXPECT_EQ(seen.word12, 0u);  // index
    }
    EXPECT_EQ(forTen, 1u);
    std::lock_guard<std::mutex> guard(g_mutex);
    ASSERT_EQ(g_firstBytes.size(), 20u);
    for (size_t i = 0; i < g_firstBytes.size(); ++i)
        EXPECT_EQ(g_firstBytes[i], i + 1) << i;
}

namespace {

// The server's side of a center-mode stream, as the stream tells it.
struct RecordingHost : ICenterStreamHost {
    void OnCenterStreamClosing(CUdpPreview&, uint16_t port) override
    {
        ++closes;
        localPort = port;
        byesBeforeClose = device->CountOf(11);
    }
    void OnCenterStreamEnded(CUdpPreview&) override { ++ends; }
    bool CenterClosing() const override { return false; }

    int closes = 0, ends = 0;
    uint16_t localPort = 0;
    size_t byesBeforeClose = 99;
    CommUdpDevice* device = nullptr;
};

}  // namespace

TEST_F(UdpPreviewTest, CenterModeTellsTheServerBeforeTheByeAndWhenTheStreamEnds)
{
    CommUdpDevice device{CommUdpDevice::Script()};
    ASSERT_TRUE(device.Start(kLoopback));
    RecordingHost host;
    host.device = &device;

    _OPEN_PREVIEW_INFO_S record{};
    record.transport = 1;
    record.callback = OnData;
    auto* channel = new ClientUDP;
    auto* preview = new CUdpPreview(channel, nullptr);
    preview->SetCenterMode(true);
    preview->SetCenterHost(&host);
    channel->AddRef();
    ASSERT_EQ(preview->OpenUdp("127.0.0.1", device.Port(), "ID", "admin", "12345", record, nullptr), 0);
    const uint16_t local = channel->GetLocalPort();
    channel->Release();
    Close(preview);

    EXPECT_TRUE(device.WaitFor(11, 1));  // the bye, also in center mode
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(host.localPort, local);
    EXPECT_EQ(host.byesBeforeClose, 0u);
    EXPECT_EQ(host.ends, 1);
    std::lock_guard<std::mutex> guard(g_mutex);
    EXPECT_EQ(g_notices, 0);
}
