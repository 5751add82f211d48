#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netclient/ChannelOpen.h"
#include "netclient/ClientUDP.h"
#include "netclient/MulticastControl.h"
#include "netclient/Notice.h"
#include "netclient/ObjectBase.h"
#include "netclient/StreamSource.h"
#include "netclient/UdpPreview.h"
#include "netclient/base/NetClock.h"
#include "tests/netclient/FrameSchedule.h"
#include "tests/netclient/MediaBytes.h"
#include "tests/netclient/TwoSenders.h"
#include "tests/netclient/UdpPreviewSupport.h"
#include "tests/netclient/base/NamespacePair.h"
#include "tests/support/ForkedChild.h"
#include "tools/commdev/CommUdpDevice.h"

using namespace mediabytes;

namespace {

constexpr uint32_t kClient = 0x0AE80001u;    // 10.232.0.1
constexpr uint32_t kDevice = 0x0AE80002u;    // 10.232.0.2
constexpr uint32_t kStranger = 0x0AE80003u;  // another host on the device's link

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<unsigned char> g_firstBytes;

void OnData(void*, const unsigned char* data, uintptr_t, uintptr_t, uint32_t, const _STREAM_FORMAT_S*)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_firstBytes.push_back(data[0]);
    g_changed.notify_all();
}

bool WaitForDeliveries(size_t count)
{
    std::unique_lock<std::mutex> guard(g_mutex);
    return g_changed.wait_for(guard, std::chrono::seconds(5), [&] { return g_firstBytes.size() >= count; });
}

// A datagram to the stream group from the stranger's address (made in the
// device's namespace).
bool SendFromStranger(uint32_t group, uint16_t port, const std::vector<unsigned char>& bytes)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(kStranger);
    const in_addr interfaceAddress{htonl(kStranger)};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(group);
    to.sin_port = htons(port);
    const bool ok =
        fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interfaceAddress, sizeof interfaceAddress) == 0 &&
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
            ssize_t(bytes.size());
    if (fd >= 0)
        close(fd);
    return ok;
}

// A multicast stream's port is the first whose datagrams pass probation:
// three that follow each other, from one frame to the next. Two one-piece
// frames that are no key frames, numbered right before `first`, go ahead of
// a stream that starts with key frame `first`: they pass it with its first
// piece, and go on nowhere (delivery starts at a key frame).
bool LeadIn(CommUdpDevice& device, uint32_t first, uint16_t portOffset)
{
    return device.SendToGroup(Packet(kP, first - 2, 0, 1, 8, 0x30), portOffset) &&
           device.SendToGroup(Packet(kP, first - 1, 0, 1, 8, 0x31), portOffset);
}

class MulticastPreviewTest : public NamespacePairTest {
protected:
    void SetUp() override
    {
        NamespacePairTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(std::system(("ip -n " + nsB + " addr add 10.232.0.3/24 dev dlb0").c_str()), 0);
        ChannelTimes::Set(-1, 2000, 2000);
        ChannelBase::SetReplyWaitMs(3000);
        std::lock_guard<std::mutex> guard(g_mutex);
        g_firstBytes.clear();
    }
    void TearDown() override
    {
        ChannelBase::SetReplyWaitMs(10000);
        NamespacePairTest::TearDown();
    }

    // NET_OpenPreviewChn's steps for transport 2, in the client's namespace.
    int Open(uint8_t channel, uint8_t subflow, void*& handle, NET_PREVIEW_CALLBACK callback = OnData)
    {
        int rc = -1;
        RunIn(nsA, [&] {
            _OPEN_PREVIEW_INFO_S record{};
            record.channel = channel;
            record.subflow = subflow;
            record.transport = 2;
            record.callback = callback;
            auto* udp = new ClientUDP;
            auto* preview = new CMultiPreview(udp, nullptr);
            udp->AddRef();
            rc = preview->OpenMulticast("10.232.0.2", 3000, "ID", "admin", "12345", record, nullptr);
            if (rc == 0)
                handle = preview;
            udp->Release();
        });
        return rc;
    }
    // Open on the fake clock, whose time moves only when the test moves it:
    // should the device's answer be lost, a watchdog moves the clock past
    // every wait of the open after a minute of real time, so that it fails the
    // test instead of waiting for ever.
    int OpenOnFakeClock(CFakeNetClock& clock, uint8_t channel, uint8_t subflow, void*& handle,
                        NET_PREVIEW_CALLBACK callback = OnData)
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(mutex);
            if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return done; }))
                clock.Advance(60000);
        });
        const int rc = Open(channel, subflow, handle, callback);
        {
            std::lock_guard<std::mutex> guard(mutex);
            done = true;
        }
        changed.notify_all();
        watchdog.join();
        return rc;
    }
    uint16_t LocalPort(void* handle) { return udppreview::PreviewLocalPort(handle); }
    // Another socket of the device's host (its own port), sending to the
    // groups through the device's interface; -1 when it could not be made.
    int OtherSocket()
    {
        int other = -1;
        RunIn(nsB, [&] {
            other = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(kDevice);
            const in_addr interfaceAddress{htonl(kDevice)};
            if (other >= 0 && (bind(other, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
                               setsockopt(other, IPPROTO_IP, IP_MULTICAST_IF, &interfaceAddress,
                                          sizeof interfaceAddress) != 0)) {
                close(other);
                other = -1;
            }
        });
        return other;
    }
    bool StrangerSends(uint32_t group, uint16_t port, const std::vector<unsigned char>& bytes)
    {
        bool sent = false;
        RunIn(nsB, [&] { sent = SendFromStranger(group, port, bytes); });
        return sent;
    }
    void Close(void* handle)
    {
        RunIn(nsA, [&] { udppreview::ClosePreview(handle); });
    }
};

}  // namespace

TEST(MulticastLocalPortTest, BasePlusChannelPlusFourForTheSecondStream)
{
    struct Case {
        uint32_t base, channel;
        uint8_t subflow;
        uint16_t port;
    };
    const Case cases[] = {
        {40100, 2, 1, 40106}, {40100, 2, 0, 40102}, {40100, 0, 0, 40100},
        {40100, 3, 7, 40107}, {65535, 1, 0, 0},     {65533, 0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulticastLocalPort(c.base, c.channel, c.subflow), c.port)
            << c.base << " + " << c.channel << " subflow " << int(c.subflow);
}

TEST(MulticastControlTest, OpenAnswerIsReadOnlyFromTheDeviceAndWhole)
{
    std::vector<unsigned char> answer(28 + 268, 0);
    answer[0] = 0x67, answer[1] = 0x45, answer[4] = 9, answer[8] = 5, answer[24] = 0x0C,
    answer[25] = 1;  // 268
    struct Case {
        const char* name;
        size_t cut;       // bytes of the answer given
        uint32_t source;  // host order
        unsigned char lengthLow;
        bool taken;
    };
    const Case cases[] = {
        {"whole, from the device", answer.size(), kDevice, 0x0C, true},
        {"from another host", answer.size(), kStranger, 0x0C, false},
        {"one byte short of its record", answer.size() - 1, kDevice, 0x0C, false},
        {"length word beyond the datagram", answer.size(), kDevice, 0x0D, false},
        {"length word below the record", answer.size(), kDevice, 0x0B, false},
        {"a head alone", 28, kDevice, 0x0C, false},
        {"less than a head", 27, kDevice, 0x0C, false},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = answer;
        bytes[24] = c.lengthLow;
        devlink::StreamOpenAnswer out;
        EXPECT_EQ(devlink::DecodeStreamOpenAnswer(bytes.data(), uint32_t(c.cut), c.source, kDevice, out),
                  c.taken)
            << c.name;
        if (c.taken) {
            EXPECT_EQ(out.a, 5u) << c.name;
        }
    }
}

TEST_F(MulticastPreviewTest, OpenedByCommandNineStreamFromTheDeviceOnlyKeptAliveAndStopped)
{
    CFakeNetClock clock(50000);
    CScopedNetClock scoped(&clock);
    CommUdpDevice::Script script;
    script.answerA = 0xA1;
    script.answerB = 0xB2;
    script.answerC = 0xC3;
    CommUdpDevice device{script};
    bool started = false;
    RunIn(nsB, [&] { started = device.Start(kDevice, 0, true); });
    ASSERT_TRUE(started);

    void* handle = nullptr;
    ASSERT_EQ(OpenOnFakeClock(clock, 2, 1, handle), 0);
    const CommUdpDevice::Seen open = device.Received().at(0);
    EXPECT_EQ(open.command, 9u);
    EXPECT_EQ(open.source, kClient);
    ASSERT_EQ(open.bytes.size(), 164u);
    EXPECT_EQ(open.bytes[48 + 4], 3000 & 0xFF);  // the device's port
    EXPECT_EQ(open.bytes[48 + 112], 2);          // channel 2
    EXPECT_EQ(open.bytes[48 + 113], 1);          // second stream
    EXPECT_EQ(LocalPort(handle), script.streamBasePort + 6);
    {
        HandleRef object = CheckHandle(ObjectKind::preview, handle);
        ASSERT_TRUE(object);
        const _PREVIEW_CHN_INFO_S info = object.As<CPreview>()->Info();
        EXPECT_EQ(info.replyWord8, 0xA1u);
        EXPECT_EQ(info.replyWord12, 0xB2u);
    }

    // The stranger's key frame comes first on the same group and port; only
    // the device's reaches the caller.
    ASSERT_TRUE(StrangerSends(script.streamGroup, script.streamBasePort + 6, Packet(kKey, 1, 0, 1, 8, 0x41)));
    ASSERT_TRUE(LeadIn(device, 2, 6));
    ASSERT_TRUE(device.SendToGroup(Packet(kKey, 2, 0, 1, 8, 0x42), 6));
    ASSERT_TRUE(WaitForDeliveries(1));
    // A datagram of the device's that is no packet of the stream is dropped:
    // the frame behind it comes.
    ASSERT_TRUE(device.SendToGroup(Packet(kKey, 3, 0xFFFFFFFEu, 0xFFFFFFFFu, 8, 0x66), 6));
    ASSERT_TRUE(device.SendToGroup(Packet(kKey, 3, 0, 1, 8, 0x43), 6));
    ASSERT_TRUE(WaitForDeliveries(2));

    // Keep-alives go to the device group as command 1 with the channel.
    clock.Advance(8000);
    ASSERT_TRUE(StrangerSends(script.streamGroup, script.streamBasePort + 6, {0x67, 0x45, 0, 0}));
    ASSERT_TRUE(device.WaitFor(1, 1));

    Close(handle);
    ASSERT_TRUE(device.WaitFor(10, 1));
    for (const auto& seen : device.Received()) {
        if (seen.command != 1 && seen.command != 10)
            continue;
        EXPECT_EQ(seen.bytes.size(), 48u) << seen.command;
        EXPECT_EQ(seen.word16, 2u) << seen.command;
        EXPECT_EQ(seen.word8, htonl(kDevice)) << seen.command;
    }
    std::lock_guard<std::mutex> guard(g_mutex);
    ASSERT_EQ(g_firstBytes.size(), 2u);
    EXPECT_EQ(g_firstBytes[0], 0x42);
    EXPECT_EQ(g_firstBytes[1], 0x43);
    device.Stop();
}

TEST_F(MulticastPreviewTest, OpenRetriesWithKeyAAndFailsWithoutAnAnswer)
{
    struct Case {
        const char* name;
        bool acceptKeyB, silent;
        int result;
        size_t opens;
    };
    const Case cases[] = {
        {"a device that knows only key A: the open again with A", false, false, 0, 2},
        {"no answer within the reply wait: 1", true, true, 1, 1},
    };
    ChannelBase::SetReplyWaitMs(500);
    for (const Case& c : cases) {
        CommUdpDevice::Script script;
        script.acceptKeyB = c.acceptKeyB;
        script.silent = c.silent;
        CommUdpDevice device{script};
        bool started = false;
        RunIn(nsB, [&] { started = device.Start(kDevice, 0, true); });
        ASSERT_TRUE(started) << c.name;
        void* handle = nullptr;
        EXPECT_EQ(Open(0, 0, handle), c.result) << c.name;
        EXPECT_EQ(device.CountOf(9), c.opens) << c.name;
        if (handle != nullptr) {
            EXPECT_EQ(LocalPort(handle), script.streamBasePort) << c.name;
            Close(handle);
            EXPECT_TRUE(device.WaitFor(10, 1)) << c.name;
        }
        device.Stop();
    }
}

// A forked child of the host closes the host's multicast stream: it tells
// the device nothing (the stream goes on for the parent), and the host's own
// close stops it.
TEST_F(MulticastPreviewTest, AForkedChildsCloseLeavesTheStreamToTheParent)
{
    CFakeNetClock clock(50000);
    CScopedNetClock scoped(&clock);
    CommUdpDevice device{CommUdpDevice::Script()};
    bool started = false;
    RunIn(nsB, [&] { started = device.Start(kDevice, 0, true); });
    ASSERT_TRUE(started);
    void* handle = nullptr;
    ASSERT_EQ(OpenOnFakeClock(clock, 1, 0, handle), 0);

    // The child enters the client's namespace itself (it starts no thread)
    // and ends without the exit's leak check, which would count what only
    // the parent's threads hold.
    const std::string clientSpace = "/run/netns/" + nsA;
    const testsupport::ForkedChildEnd child = testsupport::runForkedChild(
        [&] {
            const int space = open(clientSpace.c_str(), O_RDONLY | O_CLOEXEC);
            if (space < 0 || setns(space, CLONE_NEWNET) != 0)
                _exit(2);
            if (HandleRef object = CheckHandle(ObjectKind::preview, handle, HandleUse::close))
                object.As<CPreview>()->Close();
            _exit(0);
        },
        20000);
    EXPECT_EQ(child.exitStatus(), 0);
    // A group datagram of the test's behind whatever the child sent: once
    // the device has read it, it has read all that came before.
    RunIn(nsA, [&] {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const in_addr interfaceAddress{htonl(kClient)};
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interfaceAddress, sizeof interfaceAddress);
        std::vector<uint8_t> marker(28 + 20);
        commwire::Head head;
        head.command = 0x5A5A;
        head.length = 20;
        commwire::packHead(head, marker.data());
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(0xEAC8C8C8u);  // 234.200.200.200
        to.sin_port = htons(59125);
        sendto(fd, marker.data(), marker.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        close(fd);
    });
    ASSERT_TRUE(device.WaitFor(0x5A5A, 1));
    EXPECT_EQ(device.CountOf(10), 0u) << "stops from the child";

    Close(handle);
    EXPECT_TRUE(device.WaitFor(10, 1));
    device.Stop();
}

// What a network and other senders on the device's address do to a
// multicast stream (copies of pieces, pieces that belong to no frame, key
// frames of other numberings, a numbering that starts again): every frame
// of the device's comes whole, once and in order, and nothing else comes.
TEST_F(MulticastPreviewTest, EveryFrameOfTheDeviceComesWholeOnceAndInOrder)
{
    using namespace frameschedule;
    for (const NamedSchedule& c : NetworkFaults()) {
        Forget();
        CommUdpDevice::Script script;
        CommUdpDevice device{script};
        bool started = false;
        RunIn(nsB, [&] { started = device.Start(kDevice, 0, true); });
        ASSERT_TRUE(started) << c.name;
        void* handle = nullptr;
        ASSERT_EQ(Open(0, 0, handle, OnFrame), 0) << c.name;
        // Another socket of the device's host, sending to the same group
        // and port.
        const int other = OtherSocket();
        ASSERT_GE(other, 0) << c.name;
        sockaddr_in group{};
        group.sin_family = AF_INET;
        group.sin_addr.s_addr = htonl(script.streamGroup);
        group.sin_port = htons(script.streamBasePort);
        ASSERT_TRUE(LeadIn(device, 100000, 0)) << c.name;
        const std::vector<Seen> seen = RunSchedule(c.schedule, [&](const Datagram& datagram) {
            if (datagram.sender == 0)
                return device.SendToGroup(datagram.bytes, 0);
            return sendto(other, datagram.bytes.data(), datagram.bytes.size(), 0,
                          reinterpret_cast<const sockaddr*>(&group),
                          sizeof group) == ssize_t(datagram.bytes.size());
        });
        Close(handle);
        close(other);
        device.Stop();
        EXPECT_EQ(Describe(seen), Describe(c.schedule)) << c.name;
    }
}

// A second stream from another socket of the device's host beside the
// device's, and the device's sender moving to another socket mid-stream
// (its numbering going on, or starting again at a key frame): the stream's
// port is the first whose datagrams pass probation, and moves only with
// the device's sender once its port fell silent for the quiet time, which
// the fake clock passes. Only the device's items reach the callback, and
// the keep-alives still go to the group's control port.
TEST_F(MulticastPreviewTest, OnlyTheDevicesStreamGoesOnAndItMovesWithTheDevicesSender)
{
    struct Case {
        const char* name;
        twosenders::Plan plan;
    };
    const Case cases[] = {
        {"a second stream beside the device's", {40, 0, 0, false, 0, 0, 31}},
        {"the device's sender moves, its numbering going on", {40, 0, 23, false, 0, 0, 32}},
        {"the device's sender moves, its numbering starting again at a key frame",
         {40, 0, 23, true, 0, 0, 33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twosenders::Forget();
        CFakeNetClock clock(50000);
        CScopedNetClock scoped(&clock);
        CommUdpDevice::Script script;
        CommUdpDevice device{script};
        CommUdpDevice moved{script};
        bool started = false;
        RunIn(nsB, [&] { started = device.Start(kDevice, 0, true) && moved.Start(kDevice); });
        ASSERT_TRUE(started);
        void* handle = nullptr;
        ASSERT_EQ(OpenOnFakeClock(clock, 0, 0, handle, twosenders::OnItem), 0);
        const int other = OtherSocket();
        ASSERT_GE(other, 0);
        sockaddr_in group{};
        group.sin_family = AF_INET;
        group.sin_addr.s_addr = htonl(script.streamGroup);
        group.sin_port = htons(script.streamBasePort);
        const std::vector<twosenders::Round> rounds = twosenders::Streams(c.plan);
        const auto send = [&](const twosenders::Datagram& datagram) {
            if (datagram.sender == twosenders::kOtherSender)
                return sendto(other, datagram.bytes.data(), datagram.bytes.size(), 0,
                              reinterpret_cast<const sockaddr*>(&group),
                              sizeof group) == ssize_t(datagram.bytes.size());
            return (datagram.sender == twosenders::kMovedSocket ? moved : device)
                .SendToGroup(datagram.bytes, 0);
        };
        EXPECT_TRUE(twosenders::RunStreams(rounds, c.plan, send, true, {},
                                           [&] { clock.Advance(devlink::StreamSource::kQuietMs); }));
        const twosenders::Got expected = twosenders::Expected(rounds);
        EXPECT_TRUE(twosenders::WaitForItems(expected.frames.size(), expected.sounds.size()));

        clock.Advance(8000);
        ASSERT_TRUE(StrangerSends(script.streamGroup, script.streamBasePort, {0x67, 0x45, 0, 0}));
        EXPECT_TRUE(device.WaitFor(1, 1));
        {
            HandleRef object = CheckHandle(ObjectKind::preview, handle);
            ASSERT_TRUE(object);
            const ClientUDP* channel = object.As<CUdpPreview>()->UdpChannel();
            EXPECT_EQ(channel->StreamPort(), c.plan.moveAt != 0 ? moved.Port() : device.Port());
            EXPECT_GT(channel->OtherPortDropped(), 0u);
        }
        Close(handle);
        close(other);
        device.Stop();
        const twosenders::Got got = twosenders::GotSoFar();
        EXPECT_EQ(got.frames, expected.frames);
        EXPECT_EQ(got.sounds, expected.sounds);
    }
}
