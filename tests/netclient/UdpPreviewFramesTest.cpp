// A UDP preview's frames against what the network and other senders on the
// device's address add to its stream: copies of pieces, pieces that belong
// to no frame, key frames of other numberings, a numbering that starts
// again, a flood of key frames. Every frame of the device's comes whole,
// once and in order, and nothing else comes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

#include "netclient/ClientUDP.h"
#include "netclient/ObjectBase.h"
#include "netclient/UdpPreview.h"
#include "netclient/base/NetClock.h"
#include "tests/netclient/ChannelFixture.h"
#include "tests/netclient/FrameSchedule.h"
#include "tests/netclient/MediaBytes.h"
#include "tests/netclient/OtherPort.h"
#include "tests/netclient/UdpPreviewSupport.h"
#include "tools/commdev/CommUdpDevice.h"

using namespace frameschedule;

namespace {

class UdpPreviewFramesTest : public ChannelFixture {
protected:
    UdpPreviewFramesTest() : ChannelFixture(udppreview::OnNotice) {}
    void Forget() override
    {
        frameschedule::Forget();
        udppreview::Forget();
    }

    static int Open(const CommUdpDevice& device, bool centerMode, void*& handle)
    {
        return udppreview::OpenUdpPreview(device.Port(), _OPEN_PREVIEW_INFO_S{}, "12345", centerMode, handle,
                                          OnFrame);
    }
    static uint16_t LocalPort(void* handle) { return udppreview::PreviewLocalPort(handle); }
    static void Close(void* handle) { udppreview::ClosePreview(handle); }
    static int Notices()
    {
        std::lock_guard<std::mutex> guard(udppreview::g_mutex);
        return udppreview::g_notices;
    }

    // Sends a schedule's datagrams from the device or from one of the
    // other ports to the preview, as RunSchedule asks.
    static std::function<bool(const Datagram&)> Sender(CommUdpDevice& device,
                                                       const std::vector<OtherPort>& others, uint16_t local)
    {
        return [&device, &others, local](const Datagram& datagram) {
            if (datagram.sender == 0)
                return device.SendToClient(datagram.bytes);
            return others.at(size_t(datagram.sender - 1)).SendTo(local, datagram.bytes);
        };
    }
};

}  // namespace

TEST_F(UdpPreviewFramesTest, EveryFrameOfTheDeviceComesWholeOnceAndInOrder)
{
    for (const NamedSchedule& c : NetworkFaults()) {
        Forget();
        CommUdpDevice device{CommUdpDevice::Script()};
        ASSERT_TRUE(device.Start(kLoopback)) << c.name;
        void* handle = nullptr;
        ASSERT_EQ(Open(device, false, handle), 0) << c.name;
        const std::vector<OtherPort> others(1);
        const std::vector<Seen> seen = RunSchedule(c.schedule, Sender(device, others, LocalPort(handle)));
        Close(handle);
        EXPECT_EQ(Describe(seen), Describe(c.schedule)) << c.name;
        EXPECT_EQ(Notices(), 0) << c.name;
    }
}

// Four senders on other ports of the device's address send one-piece key
// frames behind every piece of the stream's first 60 frames: one sender the
// same frame again and again, the others numbers of their own far from the
// stream's. None of theirs reaches the callback, every frame of the device's
// does, during the flood and after it.
TEST_F(UdpPreviewFramesTest, AFloodOfKeyFramesFromOtherSendersLeavesTheStreamItsOwn)
{
    CommUdpDevice device{CommUdpDevice::Script()};
    ASSERT_TRUE(device.Start(kLoopback));
    void* handle = nullptr;
    ASSERT_EQ(Open(device, false, handle), 0);
    const std::vector<OtherPort> others(4);
    std::mt19937 random(69);
    Schedule schedule = Stream(1000, 100);
    for (size_t round = 0; round < 60; ++round) {
        std::vector<Datagram> mixed;
        for (const Datagram& piece : schedule[round].datagrams) {
            mixed.push_back(piece);
            for (int sender = 1; sender <= 4; ++sender) {
                const uint32_t number = sender == 1 ? 0x90000000u : 0x80000000u | uint32_t(random());
                mixed.push_back({mediabytes::Packet(mediabytes::kKey, number, 0, 1, 40, 0xEE), sender});
            }
        }
        schedule[round].datagrams = mixed;
    }
    const std::vector<Seen> seen = RunSchedule(schedule, Sender(device, others, LocalPort(handle)));
    Close(handle);
    EXPECT_EQ(Describe(seen), Describe(schedule));
    EXPECT_EQ(Notices(), 0);
}

// Center mode puts the packets in order before they leave at the stream's
// frame rate: a key frame's first piece far ahead (from the device's port,
// then from another) moves nothing, a numbering that starts again lower
// goes on at its key frame, and a piece that announces another count than
// its frame's is dropped.
TEST_F(UdpPreviewFramesTest, CenterModeStreamStaysItsOwnAndGoesOnWhenItsNumberingStartsAgain)
{
    Schedule strays = Join({Stream(100000, 20), Stream(1, 20)});
    InsertAt(strays, 10, 0, {Piece(mediabytes::kKey, 1100000, 0), 0});
    InsertAt(strays, 15, 1, {Piece(mediabytes::kKey, 2100000, 0), 1});
    Schedule otherCount = Stream(100000, 40);
    InsertAt(otherCount, 5, 1, {Piece(mediabytes::kP, 100005, 1, 2), 1});
    InsertAt(otherCount, 25, 2, {Piece(mediabytes::kP, 100025, 1, 2), 0});
    const NamedSchedule cases[] = {
        {"far key frames, then a numbering that starts again at 1", strays},
        {"a numbering that starts again 127 lower",
         Join({Stream(100000, 20), Stream(100000 + 20 - 127, 20)})},
        {"a copy of a piece that announces another count", otherCount},
    };
    for (const NamedSchedule& c : cases) {
        Forget();
        CFakeNetClock clock(100000);
        CScopedNetClock scoped(&clock);
        CommUdpDevice device{CommUdpDevice::Script()};
        ASSERT_TRUE(device.Start(kLoopback)) << c.name;
        void* handle = nullptr;
        ASSERT_EQ(Open(device, true, handle), 0) << c.name;
        const std::vector<OtherPort> others(1);
        // All at once (a schedule's 120 to 122 datagrams fit the socket's
        // buffer): the first frame leaves once 50 packets of whole frames
        // are ready, then one every 40 ms of the clock, each pass woken by a
        // keep-alive answer of the device's.
        const auto send = Sender(device, others, LocalPort(handle));
        for (const Round& round : c.schedule) {
            for (const Datagram& datagram : round.datagrams)
                ASSERT_TRUE(send(datagram)) << c.name;
        }
        const size_t expected = Expected(c.schedule).size();
        bool flowing = WaitForFrames(1);
        for (size_t delivered = 1; flowing && delivered < expected; ++delivered) {
            clock.Advance(40);
            ASSERT_TRUE(device.SendToClient(mediabytes::CommPacket(1, {}))) << c.name;
            flowing = WaitForFrames(delivered + 1, 5000);
        }
        Close(handle);
        EXPECT_EQ(Describe(SeenSoFar()), Describe(c.schedule)) << c.name;
        EXPECT_EQ(Notices(), 0) << c.name;
    }
}

// Audio datagrams, a tenth of them copied right behind and some a few
// packets later, a lone stray from another port of the device's address,
// and the device's numbering starting again 127 lower: each payload of the
// device's goes on once and in order. Sent 20 at a time, each batch once
// the one before it came.
TEST_F(UdpPreviewFramesTest, EachAudioPayloadGoesOnOnceWhateverIsCopiedAndAfterARestart)
{
    CommUdpDevice device{CommUdpDevice::Script()};
    ASSERT_TRUE(device.Start(kLoopback));
    void* handle = nullptr;
    ASSERT_EQ(udppreview::OpenUdpPreview(device.Port(), _OPEN_PREVIEW_INFO_S{}, "12345", false, handle), 0);
    const OtherPort other;
    std::mt19937 random(76);
    std::vector<unsigned char> expected;
    std::vector<std::vector<unsigned char>> recent;
    bool sent = true;
    for (uint32_t k = 1; k <= 200 && sent; ++k) {
        const uint32_t number = k <= 100 ? 5000 + k : 4974 + (k - 101);
        const auto sound = mediabytes::Packet(mediabytes::kAudio, number, 0, 1, 320, uint8_t(k));
        sent = device.SendToClient(sound);
        expected.push_back(uint8_t(k));
        if (random() % 10 == 0)
            sent = sent && device.SendToClient(sound);
        if (recent.size() == 3 && k != 101 && random() % 20 == 0)
            sent = sent && device.SendToClient(recent.front());
        if (k == 50)
            sent = sent && other.SendTo(udppreview::PreviewLocalPort(handle),
                                        mediabytes::Packet(mediabytes::kAudio, 5060, 0, 1, 320, 0xEE));
        recent.push_back(sound);
        if (recent.size() > 3)
            recent.erase(recent.begin());
        if (k % 20 == 0) {
            std::unique_lock<std::mutex> guard(udppreview::g_mutex);
            sent = sent && udppreview::g_changed.wait_for(guard, std::chrono::seconds(10), [&] {
                return udppreview::g_firstBytes.size() >= expected.size();
            });
        }
    }
    udppreview::ClosePreview(handle);
    EXPECT_TRUE(sent);
    std::lock_guard<std::mutex> guard(udppreview::g_mutex);
    EXPECT_EQ(udppreview::g_firstBytes, expected);
}
