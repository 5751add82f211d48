// A UDP preview against datagrams a network delivers besides the stream:
// strays from the device's own address, and a flood.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "netclient/ChannelOpen.h"
#include "netclient/ClientUDP.h"
#include "netclient/Notice.h"
#include "netclient/ObjectBase.h"
#include "netclient/UdpPreview.h"
#include "tests/netclient/ChannelFixture.h"
#include "tests/netclient/MediaBytes.h"
#include "tests/netclient/UdpPreviewSupport.h"
#include "tools/commdev/CommUdpDevice.h"

using namespace udppreview;
using namespace mediabytes;

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

size_t Delivered()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_firstBytes.size();
}

// Until count items reached the callback, or the stream ended (its close
// notice), at most realMs: whether the items came.
bool DeliveredOrLost(size_t count, int realMs = 10000)
{
    std::unique_lock<std::mutex> guard(g_mutex);
    g_changed.wait_for(guard, std::chrono::milliseconds(realMs),
                       [&] { return g_firstBytes.size() >= count || g_notices > 0; });
    return g_firstBytes.size() >= count;
}

// The 28-byte keep-alive answer a device sends.
std::vector<unsigned char> KeepAliveAnswer()
{
    return CommPacket(1, {});
}

// A one-packet video frame whose payload starts with fill.
std::vector<unsigned char> OnePacketFrame(uint8_t type, uint32_t number, uint8_t fill)
{
    return Packet(type, number, 0, 1, 40, fill);
}

class UdpPreviewDatagramTest : public ChannelFixture {
protected:
    UdpPreviewDatagramTest() : ChannelFixture(OnNotice) {}
    void Forget() override { udppreview::Forget(); }

    static int Open(uint16_t port, bool centerMode, void*& handle)
    {
        return OpenUdpPreview(port, _OPEN_PREVIEW_INFO_S{}, "12345", centerMode, handle);
    }
    static void Close(void* handle)
    {
        HandleRef object = CheckHandle(ObjectKind::preview, handle);
        if (object)
            object.As<CPreview>()->Close();
    }
};

// A media head whose length word announces more than its datagram holds.
std::vector<unsigned char> AnnouncingMore(uint32_t announced)
{
    std::vector<unsigned char> packet = Packet(kKey, 2, 0, 1, 10, 0x66);
    for (int i = 0; i < 4; ++i)
        packet[28 + i] = uint8_t(announced >> (8 * i));
    return packet;
}

std::vector<std::vector<unsigned char>> RandomDatagrams()
{
    std::mt19937 random(19);
    std::vector<std::vector<unsigned char>> out;
    for (size_t length : {1, 31, 32, 33, 700, 1399}) {
        std::vector<unsigned char> bytes(length);
        for (unsigned char& byte : bytes)
            byte = uint8_t(random());
        out.push_back(bytes);
    }
    return out;
}

}  // namespace

// Every datagram stands alone, and the network may deliver one twice: one
// from the device's address that the stream cannot use is dropped, and the
// frames behind it reach the callback; the stream does not end (no close
// notice). The same on a center-mode stream, whose packets go through the
// reordering engine (its first frame leaves once 50 packets are ready).
TEST_F(UdpPreviewDatagramTest, AStrayDatagramIsDroppedAndTheStreamGoesOn)
{
    struct Case {
        const char* name;
        std::vector<std::vector<unsigned char>> strays;  // none: the device's open answer again
    };
    const Case cases[] = {
        {"a second copy of the open answer", {}},
        {"random bytes of 1 to 1399", RandomDatagrams()},
        {"a media head whose length passes the datagram and any packet", {AnnouncingMore(0xFFFFFFF0u)}},
        {"a media head whose length passes the datagram", {AnnouncingMore(2000)}},
        {"piece 0xFFFFFFFE of 0xFFFFFFFF", {Packet(kKey, 2, 0xFFFFFFFEu, 0xFFFFFFFFu, 10, 0x66)}},
        {"a video piece longer than a piece", {Packet(kKey, 2, 0, 1, 1025, 0x66)}},
        {"a piece without payload", {Packet(kKey, 2, 0, 1, 0, 0x66)}},
        {"a piece of another magic", {Packet(kKey, 2, 0, 1, 10, 0x66, 0x1234)}},
        {"a piece of a frame of no pieces (count 0)", {Packet(kP, 1, 0, 0, 10, 0x66)}},
        {"the last frame again", {OnePacketFrame(kKey, 1, 0x01)}},
    };
    for (bool centerMode : {false, true}) {
        for (const Case& c : cases) {
            const std::string name = std::string(centerMode ? "center mode: " : "") + c.name;
            Forget();
            CommUdpDevice device{CommUdpDevice::Script()};
            ASSERT_TRUE(device.Start(kLoopback));
            void* handle = nullptr;
            ASSERT_EQ(Open(device.Port(), centerMode, handle), 0) << name;
            const std::vector<std::vector<unsigned char>> strays =
                c.strays.empty() ? std::vector<std::vector<unsigned char>>{device.LastAnswer()} : c.strays;
            // Plain: frame 1, the strays, frame 2. Center mode: frames 1 to
            // 5, the strays, frames 6 to 55.
            const uint32_t before = centerMode ? 5 : 1, last = centerMode ? 55 : 2;
            for (uint32_t number = 1; number <= before; ++number)
                ASSERT_TRUE(
                    device.SendToClient(OnePacketFrame(number == 1 ? kKey : kP, number, uint8_t(number))));
            if (!centerMode) {
                ASSERT_TRUE(DeliveredOrLost(1)) << name;
            }
            for (const auto& stray : strays)
                ASSERT_TRUE(device.SendToClient(stray)) << name;
            for (uint32_t number = before + 1; number <= last; ++number)
                ASSERT_TRUE(device.SendToClient(OnePacketFrame(kKey, number, uint8_t(number))));
            EXPECT_TRUE(DeliveredOrLost(centerMode ? 1 : 2)) << name;
            Close(handle);
            std::lock_guard<std::mutex> guard(g_mutex);
            EXPECT_EQ(g_notices, 0) << name << ": the stream ended";
            if (!centerMode && g_firstBytes.size() >= 2) {
                EXPECT_EQ(g_firstBytes[0], 1) << name;
                EXPECT_EQ(g_firstBytes[1], 2) << name;
            }
        }
    }
}

// The device's socket sends keep-alive answers back to back beside the
// stream, faster than the receive thread takes them: the frames that find
// room in the socket still reach the callback while the flood goes on
// (each receive pass takes a bounded number of datagrams before they are
// handed on), and what the channel holds of received datagrams, listed or
// kept for reuse, stays within the connection's bounds.
TEST_F(UdpPreviewDatagramTest, AFloodBesideTheStreamLeavesDeliveryGoingAndMemoryBounded)
{
    CommUdpDevice device{CommUdpDevice::Script()};
    ASSERT_TRUE(device.Start(kLoopback));
    void* handle = nullptr;
    ASSERT_EQ(Open(device.Port(), false, handle), 0);
    HandleRef object = CheckHandle(ObjectKind::preview, handle);
    ASSERT_TRUE(object);
    ClientUDP* channel = object.As<CUdpPreview>()->UdpChannel();

    // The flood: rounds of two one-packet key frames and 256 keep-alive
    // answers back to back, from one thread of the device's, until the test
    // saw 20 frames or at most a million datagrams went out (a few seconds).
    // The flood loses most frames, so the stream jumps: the second frame of
    // a round is what confirms the first as the stream's.
    const std::vector<unsigned char> answer = KeepAliveAnswer();
    constexpr size_t kWanted = 20, kRounds = 4000, kPerRound = 256;
    std::atomic<bool> stop{false}, flooding{true};
    size_t rounds = 0, flooded = 0, mostPooled = 0;
    std::thread flood([&] {
        for (; rounds < kRounds && !stop; ++rounds) {
            device.SendToClient(OnePacketFrame(kKey, uint32_t(2 * rounds + 1), 0x42));
            device.SendToClient(OnePacketFrame(kKey, uint32_t(2 * rounds + 2), 0x42));
            flooded += device.FloodClient(answer, kPerRound);
            // The pool's count only: the socket's own lock would hold this
            // thread up while a receive pass runs.
            mostPooled = std::max(mostPooled, channel->PooledBuffers());
        }
        std::lock_guard<std::mutex> guard(g_mutex);
        flooding = false;
        g_changed.notify_all();
    });
    bool duringFlood = false;
    {
        std::unique_lock<std::mutex> guard(g_mutex);
        g_changed.wait_for(guard, std::chrono::seconds(60),
                           [&] { return g_firstBytes.size() >= kWanted || !flooding; });
        duringFlood = flooding && g_firstBytes.size() >= kWanted;
    }
    stop = true;
    flood.join();
    const size_t delivered = Delivered();
    EXPECT_TRUE(duringFlood) << delivered << " frames delivered, of " << 2 * rounds << " sent beside "
                             << flooded << " keep-alive answers";
    EXPECT_LE(mostPooled, CUdpSocket::kPooledBuffers);

    // The stream goes on behind the flood (a frame that arrives while the
    // socket is still full of answers is lost, so a few are sent), and the
    // buffers kept for reuse stay within their bound.
    bool after = false;
    for (uint32_t attempt = 1; attempt <= 20 && !after; ++attempt) {
        ASSERT_TRUE(device.SendToClient(OnePacketFrame(kKey, uint32_t(2 * rounds + attempt), 0x43)));
        after = DeliveredOrLost(delivered + 1, 500);
    }
    EXPECT_TRUE(after);
    EXPECT_LE(channel->PooledBuffers(), CUdpSocket::kPooledBuffers);
    EXPECT_LE(channel->Socket().ReceivedCount(), CUdpSocket::kListedDatagrams);
    object.Reset();
    Close(handle);
    std::lock_guard<std::mutex> guard(g_mutex);
    EXPECT_EQ(g_notices, 0);
}
