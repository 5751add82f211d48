// A UDP preview's frames against what the network and other senders on the
// device's address add to its stream: copies of pieces, pieces that belong
// to no frame, key frames of other numberings, a numbering that starts
// again, a flood of key frames. Every frame of the device's comes whole,
// once and in order, and nothing else comes.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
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

    // Whether the UDP socket bound to `port` holds no datagram the receive
    // thread has not read (the kernel's receive queue, /proc/net/udp).
    static bool ReadAll(uint16_t port)
    {
        std::ifstream table("/proc/net/udp");
        std::string line;
        std::getline(table, line);  // the column names
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues;
            fields >> slot >> local >> remote >> state >> queues;
            const size_t colon = local.find(':');
            if (colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != port)
                continue;
            return queues.substr(queues.find(':') + 1).find_first_not_of('0') == std::string::npos;
        }
        return false;
    }

    // Waits (at most 10 s) until the receive thread has read every datagram
    // sent to `port`, and has also handed every one on: a datagram the
    // device sends once they are read is read only after the pass that
    // took the last of them ended. What the clock then says is when they
    // all came.
    static bool WaitUntilTaken(CommUdpDevice& device, uint16_t port)
    {
        for (int round = 0; round < 2; ++round) {
            if (round == 1 && !device.SendToClient(mediabytes::CommPacket(1, {})))
                return false;
            int slice = 0;
            for (; slice < 10000 && !ReadAll(port); ++slice)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (slice == 10000)
                return false;
        }
        return true;
    }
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
    std::mt19937 random(13);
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
        // buffer), and all taken before the clock moves (a receive thread
        // slowed down, by a race checker or a loaded machine, would take the
        // last of them at a later time and find a numbering that started
        // again ended): the first frame leaves once 50 packets of whole
        // frames are ready, then one every 40 ms of the clock, each pass
        // woken by a keep-alive answer of the device's.
        const auto send = Sender(device, others, LocalPort(handle));
        for (const Round& round : c.schedule) {
            for (const Datagram& datagram : round.datagrams)
                ASSERT_TRUE(send(datagram)) << c.name;
        }
        ASSERT_TRUE(WaitUntilTaken(device, LocalPort(handle))) << c.name;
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
    std::mt19937 random(17);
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
        if (k % 20 == 0)
            sent = sent && udppreview::WaitForItems(expected.size());
    }
    udppreview::ClosePreview(handle);
    EXPECT_TRUE(sent);
    std::lock_guard<std::mutex> guard(udppreview::g_mutex);
    EXPECT_EQ(udppreview::g_firstBytes, expected);
}

// Streams of one-datagram frames (a key frame every tenth, or key frames
// alone numbered 10 apart): every frame of the device's comes whole, once
// and in order, also a key frame that overtook two datagrams on the way.
TEST_F(UdpPreviewFramesTest, AnEarlyKeyFrameAndKeyFramesNumberedTenApartAllGoOn)
{
    constexpr uint32_t kFirst = 5000;
    Schedule early;
    for (uint32_t n = 0; n < 100; ++n)
        early.push_back(SmallFrame(n % 10 == 0 ? mediabytes::kKey : mediabytes::kP, kFirst + n));
    // Frame 50 leaves right behind frame 47: frames 48 and 49 come after it,
    // and it goes on once frame 51 follows.
    early[47].datagrams.push_back(early[50].datagrams.front());
    early[51].delivered = {kFirst + 50, kFirst + 51};
    early.erase(early.begin() + 50);
    Schedule tenApart;
    for (uint32_t n = 0; n < 200; ++n)
        tenApart.push_back(SmallFrame(mediabytes::kKey, kFirst + 10 * n));
    // The second goes on once the third showed the step, the others at once.
    tenApart[1].delivered.clear();
    tenApart[2].delivered = {kFirst + 10, kFirst + 20};
    const NamedSchedule cases[] = {
        {"a key frame 2 datagrams early", early},
        {"key frames alone, numbered 10 apart", tenApart},
    };
    for (const NamedSchedule& c : cases) {
        Forget();
        CommUdpDevice device{CommUdpDevice::Script()};
        ASSERT_TRUE(device.Start(kLoopback)) << c.name;
        void* handle = nullptr;
        ASSERT_EQ(udppreview::OpenUdpPreview(device.Port(), _OPEN_PREVIEW_INFO_S{}, "12345", false, handle,
                                             OnSmallFrame),
                  0)
            << c.name;
        const std::vector<OtherPort> others;
        const std::vector<Seen> seen = RunSchedule(c.schedule, Sender(device, others, LocalPort(handle)));
        Close(handle);
        EXPECT_EQ(Describe(seen), Describe(c.schedule)) << c.name;
    }
}

// A datagram with the number, index and count of one of a frame's pieces
// but other bytes, before or after the device's piece. From the device's
// own port, that frame and the frames after it up to the next key frame
// never go on, every other frame does, and none holds a byte that is not
// its own; from another port of the device's address it is shut out and
// costs nothing.
TEST_F(UdpPreviewFramesTest, APieceWithAnotherSendersBytesNeverGoesOnInsideAFrame)
{
    constexpr uint32_t kFirst = 100000;
    for (int sender : {1, 0}) {
        SCOPED_TRACE(sender == 0 ? "from the device's port" : "from another port");
        Forget();
        Schedule schedule = Stream(kFirst, 40);
        InsertAt(schedule, 12, 0,
                 {mediabytes::Packet(mediabytes::kP, kFirst + 12, 1, kPieces, 1024, 0xEE), sender});
        InsertAt(schedule, 25, 2,
                 {mediabytes::Packet(mediabytes::kP, kFirst + 25, 1, kPieces, 1024, 0xEE), sender});
        for (size_t round : {12, 13, 14, 15, 16, 17, 18, 19, 25, 26, 27, 28, 29}) {
            if (sender == 0)
                schedule[round].delivered.clear();
        }
        CommUdpDevice device{CommUdpDevice::Script()};
        ASSERT_TRUE(device.Start(kLoopback));
        void* handle = nullptr;
        ASSERT_EQ(Open(device, false, handle), 0);
        const std::vector<OtherPort> others(1);
        const std::vector<Seen> seen = RunSchedule(schedule, Sender(device, others, LocalPort(handle)));
        Close(handle);
        EXPECT_EQ(Describe(seen), Describe(schedule));
    }
}

// Sound numbered 2 apart, and copies of it: each payload of the device's
// goes on once, whole and in order. Sent 20 at a time, each batch once the
// one before it came.
TEST_F(UdpPreviewFramesTest, SoundNumberedTwoApartGoesOnPayloadByPayload)
{
    struct Heard {
        static void OnSound(void*, const unsigned char* data, uintptr_t, uintptr_t, uint32_t,
                            const _STREAM_FORMAT_S*)
        {
            bool whole = true;
            for (uint32_t at = 1; at < 320; ++at)
                whole = whole && data[at] == data[0];
            std::lock_guard<std::mutex> guard(udppreview::g_mutex);
            udppreview::g_firstBytes.push_back(whole ? data[0] : 0);
            udppreview::g_changed.notify_all();
        }
    };
    CommUdpDevice device{CommUdpDevice::Script()};
    ASSERT_TRUE(device.Start(kLoopback));
    void* handle = nullptr;
    ASSERT_EQ(udppreview::OpenUdpPreview(device.Port(), _OPEN_PREVIEW_INFO_S{}, "12345", false, handle,
                                         Heard::OnSound),
              0);
    std::vector<unsigned char> expected;
    bool sent = true;
    for (uint32_t k = 1; k <= 200 && sent; ++k) {
        const auto sound = mediabytes::Packet(mediabytes::kAudio, 7000 + 2 * k, 0, 1, 320, uint8_t(k));
        sent = device.SendToClient(sound) && (k % 7 != 0 || device.SendToClient(sound));
        expected.push_back(uint8_t(k));
        if (k % 20 == 0)
            sent = sent && udppreview::WaitForItems(expected.size());
    }
    udppreview::ClosePreview(handle);
    EXPECT_TRUE(sent);
    std::lock_guard<std::mutex> guard(udppreview::g_mutex);
    EXPECT_EQ(udppreview::g_firstBytes, expected);
}

// A one-piece key frame from another port of the device's address, or from
// the device's own, behind every seventh frame, 5 or 6 frames past the
// device's next one: every frame of the device's goes on whole, once and in
// order, and none of the other sender's.
TEST_F(UdpPreviewFramesTest, AKeyFrameFromAnotherSenderEverySevenFramesNeverTakesTheStream)
{
    constexpr uint32_t kFirst = 5000;
    for (int sender : {1, 0}) {
        for (uint32_t ahead : {5u, 6u}) {
            SCOPED_TRACE(std::string(sender == 0 ? "from the device's port, " : "from another port, ") +
                         std::to_string(ahead) + " ahead");
            Forget();
            Schedule schedule;
            for (uint32_t n = 0; n < 100; ++n)
                schedule.push_back(SmallFrame(n % 10 == 0 ? mediabytes::kKey : mediabytes::kP, kFirst + n));
            for (uint32_t n = 7; n < 100; n += 7)
                InsertAt(
                    schedule, n, 0,
                    {mediabytes::Packet(mediabytes::kKey, kFirst + n + ahead, 0, 1, 1000, 0xEE), sender});
            CommUdpDevice device{CommUdpDevice::Script()};
            ASSERT_TRUE(device.Start(kLoopback));
            void* handle = nullptr;
            ASSERT_EQ(udppreview::OpenUdpPreview(device.Port(), _OPEN_PREVIEW_INFO_S{}, "12345", false,
                                                 handle, OnSmallFrame),
                      0);
            const std::vector<OtherPort> others(1);
            const std::vector<Seen> seen = RunSchedule(schedule, Sender(device, others, LocalPort(handle)));
            Close(handle);
            EXPECT_EQ(Describe(seen), Describe(schedule));
        }
    }
}

// Sound with another sender's payloads from another port of the device's
// address, a few past the device's: every payload of the device's goes on
// once and in order, and none of the other sender's (neither their moves
// nor one confirming another across the device's payloads teaches a step
// or takes the stream). Sent 20 at a time, each batch once the one before
// it came.
TEST_F(UdpPreviewFramesTest, AnotherSendersSoundAFewPastTheDevicesNeverTakesTheStream)
{
    struct Case {
        const char* name;
        uint32_t every, past;
        bool before;  // the other sender's payload comes before the device's it is counted from
    };
    const Case cases[] = {
        {"5 past the device's, before every third from the 50th", 3, 5, true},
        {"3 past the device's, after every one", 1, 3, false},
    };
    for (const Case& c : cases) {
        Forget();
        CommUdpDevice device{CommUdpDevice::Script()};
        ASSERT_TRUE(device.Start(kLoopback)) << c.name;
        void* handle = nullptr;
        ASSERT_EQ(udppreview::OpenUdpPreview(device.Port(), _OPEN_PREVIEW_INFO_S{}, "12345", false, handle),
                  0)
            << c.name;
        const OtherPort other;
        std::vector<unsigned char> expected;
        bool sent = true;
        for (uint32_t k = 1; k <= 200 && sent; ++k) {
            const bool stray = k >= (c.every == 1 ? 1 : 50) && k < 190 && (k % c.every) == 0;
            const auto own = mediabytes::Packet(mediabytes::kAudio, 5000 + k, 0, 1, 320, uint8_t(k));
            const auto foreign = mediabytes::Packet(mediabytes::kAudio, 5000 + k + c.past, 0, 1, 320, 0xEE);
            if (stray && c.before)
                sent = other.SendTo(LocalPort(handle), foreign);
            sent = sent && device.SendToClient(own);
            if (stray && !c.before)
                sent = sent && other.SendTo(LocalPort(handle), foreign);
            expected.push_back(uint8_t(k));
            if (k % 20 == 0)
                sent = sent && udppreview::WaitForItems(expected.size());
        }
        Close(handle);
        EXPECT_TRUE(sent) << c.name;
        std::lock_guard<std::mutex> guard(udppreview::g_mutex);
        EXPECT_EQ(udppreview::g_firstBytes, expected) << c.name;
    }
}
