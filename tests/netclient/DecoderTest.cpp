/*
 * Checks how a decoder cuts a caller's frames into numbered packets and how it is opened, used and
 * freed. The first test calls the packet builder directly; the others open a CDecoder on a
 * simulated device over loopback and reach it through the handle functions. Start() opens the
 * decoder and checks what the device received. From then on the raw pointer serves as a handle,
 * which StopAndDestroy ends once and CheckHandle refuses afterwards. Notices are counted in a
 * global under a mutex, so that a test can wait for one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <vector>

#include "netclient/ChannelBase.h"
#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/Decoder.h"
#include "netclient/Notice.h"
#include "netclient/ObjectBase.h"
#include "tests/netclient/ChannelFixture.h"
#include "tools/commdev/CommDevice.h"

using Bytes = std::vector<unsigned char>;

namespace {

// Reads four bytes, lowest first, so 67 45 00 00 gives 0x4567. Each byte is widened before the
// shift, because a plain int could overflow at 24 bits. Nothing checks the range: at + 4 must not
// pass the end.
uint32_t Word(const Bytes& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// A frame of the caller: type word with the frame type on top, two words,
// then fill up to length bytes.
Bytes CallerFrame(uint8_t type, uint32_t length)
{
    // The three words take 12 bytes, so length must be at least 12.
    Bytes frame(length, 0x5A);
    const uint32_t words[3] = {uint32_t(type) << 24 | 0x1234, 0xAAAA, 0xBBBB};
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 4; ++i)
            frame[4 * w + i] = uint8_t(words[w] >> (8 * i));
    return frame;
}

// Guards g_notices, which the callback changes while a test may be waiting on g_changed.
std::mutex g_mutex;
std::condition_variable g_changed;
int g_notices = 0;

int OnNotice(int code, void*)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    // Other codes wake the waiter too, but it looks at the count again and goes on waiting.
    if (code == 22)
        ++g_notices;
    g_changed.notify_all();
    return 0;
}

}  // namespace

TEST(DecoderPacketsTest, FramesAreCutIntoNumberedPackets)
{
    struct Case {
        uint8_t type;
        uint32_t length;
        // For the video types the low half of the type word becomes this value plus one, within 16
        // bits: 6 gives 7 and 0xFFFF wraps to 0.
        uint32_t fourth;
        // A packet carries at most 1024 bytes of the frame, so 3000 splits into 1024, 1024 and
        // 952.
        std::vector<uint32_t> payloads;
        uint32_t typeWord;
    };
    const Case cases[] = {
        {14, 1024, 6, {1024}, 14u << 24 | 7},
        {11, 1025, 0, {1024, 1}, 11u << 24 | 1},
        {13, 12, 6, {12}, 13u << 24 | 0x1234},  // audio keeps its type word
        {11, 3000, 0xFFFF, {1024, 1024, 952}, 11u << 24 | 0},
    };
    for (const Case& c : cases) {
        const Bytes frame = CallerFrame(c.type, c.length);
        Bytes packets;
        BuildDecoderPackets(frame.data(), c.length, 9, c.fourth, packets);
        // Each packet adds a header of 32 bytes: the 3000-byte frame makes 3 * 32 + 3000 = 3096.
        ASSERT_EQ(packets.size(), c.payloads.size() * 32 + c.length) << c.length;
        size_t at = 0;
        for (uint32_t i = 0; i < c.payloads.size(); ++i) {
            EXPECT_EQ(Word(packets, at), 0x4567u);
            EXPECT_EQ(Word(packets, at + 4), 9u);
            EXPECT_EQ(Word(packets, at + 8), i);
            EXPECT_EQ(Word(packets, at + 12), uint32_t(c.payloads.size()));
            EXPECT_EQ(Word(packets, at + 16), c.typeWord) << c.length;
            EXPECT_EQ(Word(packets, at + 20), 0xAAAAu);
            EXPECT_EQ(Word(packets, at + 24), 0xBBBBu);
            EXPECT_EQ(Word(packets, at + 28), c.payloads[i]);
            // The payload is the caller's frame unchanged, its own first words included; only the
            // header carries the new type word.
            EXPECT_EQ(0, std::memcmp(packets.data() + at + 32, frame.data() + i * 1024, c.payloads[i]));
            at += 32 + c.payloads[i];
        }
    }
}

namespace {

class DecoderTest : public ChannelFixture {
protected:
    DecoderTest() : ChannelFixture(OnNotice) {}
    void Forget() override
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        // The count is global and outlives a test, so without this reset one test's notice would
        // be counted in another.
        g_notices = 0;
    }

    // NET_StartDecoder's steps; the device reads the request and the
    // open-info behind it and answers.
    static CDecoder* Start(CommDevice& device)
    {
        _OPEN_DECODER_INFO_S info{};
        info.word0 = 0x0A;
        info.format.width = 352;
        info.format.height = 288;
        info.word52 = 0x52;
        auto* channel = new ClientTCP;
        auto* decoder = new CDecoder(channel, nullptr);
        // The extra reference keeps the channel alive through Open, whatever the decoder does with
        // its own; Release gives it back.
        channel->AddRef();
        const int rc = decoder->Open("127.0.0.1", device.Port(), "ID", "admin", "12345", info, nullptr);
        channel->Release();
        EXPECT_EQ(rc, 0);
        const std::vector<CommDevice::Seen> seen = device.Requests();
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // pointer, so the cases that would make later lines read out of range are tested by hand.
        EXPECT_EQ(seen.size(), 1u);
        if (seen.empty())
            return nullptr;
        EXPECT_EQ(seen[0].texts.selector, 56u);
        const Bytes& openInfo = seen[0].openInfo;
        EXPECT_EQ(openInfo.size(), 56u);
        // Word() does not check its range, and the word at 52 is the last of the 56 bytes.
        if (openInfo.size() == 56) {
            EXPECT_EQ(Word(openInfo, 0), 0x0Au);
            EXPECT_EQ(Word(openInfo, 52), 0x52u);
        }
        return rc == 0 ? decoder : nullptr;
    }
};

// The frame number of each packet the device read.
std::vector<uint32_t> Numbers(CommDevice& device)
{
    std::vector<uint32_t> numbers;
    for (const CommDevice::DecoderPacket& packet : device.DecoderPackets())
        numbers.push_back(packet.head.number);
    return numbers;
}

}  // namespace

TEST_F(DecoderTest, VideoAndAudioAreNumberedApartAndAShortFrameIsRefused)
{
    CommDevice device(CommDevice::Script{});
    ASSERT_TRUE(device.Start());
    CDecoder* decoder = Start(device);
    ASSERT_NE(decoder, nullptr);
    // The reference keeps the decoder alive while the test uses the raw pointer. It is dropped
    // before the stop.
    HandleRef hold = CheckHandle(ObjectKind::decoder, decoder);
    ASSERT_TRUE(hold);
    const _DECODER_INFO_S info = decoder->Info();
    // The code that stands for the 352 x 288 given in Start().
    EXPECT_EQ(info.pictureSizeCode, 2u);
    // The texts in clear, the password never handed back.
    EXPECT_STREQ(info.idText, "ID");
    EXPECT_STREQ(info.user, "admin");
    EXPECT_STREQ(info.password, "");
    const Bytes key = CallerFrame(14, 1025), audio = CallerFrame(13, 100), other = CallerFrame(11, 20);
    // One byte less than the three words a frame must begin with.
    EXPECT_EQ(decoder->SendFrame(key.data(), 11, 0), -1);
    EXPECT_EQ(decoder->SendFrame(nullptr, 20, 0), -1);
    // The result is the length of the caller's frame, without the two packet headers sent along
    // with it.
    EXPECT_EQ(decoder->SendFrame(key.data(), 1025, 0), 1025);
    EXPECT_EQ(decoder->SendFrame(audio.data(), 100, 0), 100);
    EXPECT_EQ(decoder->SendFrame(other.data(), 20, 0), 20);
    EXPECT_EQ(decoder->SetScreenMode(4, 1), 0);
    // The key frame of 1025 bytes makes two packets, and the audio frame, the other frame and the
    // screen mode one each. Their numbers are 1, 1 for the key frame, 1 for audio on its own
    // count, 2 for the next video frame and 0 for the screen mode.
    ASSERT_TRUE(device.WaitForDecoderPackets(5));
    hold.Reset();
    EXPECT_TRUE(StopAndDestroy(ObjectKind::decoder, decoder));
    EXPECT_TRUE(device.WaitForPeerCloses(1));
    // Nothing of the refused frames went out: the first packet is the key
    // frame's, and the device read well-formed packets only.
    EXPECT_EQ(Numbers(device), (std::vector<uint32_t>{1, 1, 1, 2, 0}));
    // The second stop finds nothing: the decoder was freed once.
    EXPECT_FALSE(StopAndDestroy(ObjectKind::decoder, decoder));
    std::lock_guard<std::mutex> guard(g_mutex);
    // A stop asked for by the program itself brings no such notice.
    EXPECT_EQ(g_notices, 0);
}

TEST_F(DecoderTest, AStopAfterTheConnectionEndedFreesTheDecoderOnce)
{
    CommDevice device(CommDevice::Script{});
    ASSERT_TRUE(device.Start());
    CDecoder* decoder = Start(device);
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(device.CloseConnections(), 1);
    {
        // The stop must come after the notice. The lock ends with this block, so a callback during
        // the stop can still take the mutex.
        std::unique_lock<std::mutex> guard(g_mutex);
        ASSERT_TRUE(g_changed.wait_for(guard, std::chrono::seconds(5), [] { return g_notices == 1; }));
    }
    // The end of the connection does not free the decoder; the program's stop still has to, and
    // finds it.
    EXPECT_TRUE(StopAndDestroy(ObjectKind::decoder, decoder));
    EXPECT_FALSE(StopAndDestroy(ObjectKind::decoder, decoder));
    EXPECT_FALSE(CheckHandle(ObjectKind::decoder, decoder));
}

// Stops racing sends and a second stop on other threads: every call either
// works on the live decoder or finds nothing (ASan and TSan watch the frees).
TEST_F(DecoderTest, StopsRacingSendsFreeTheDecoderOnce)
{
    for (int round = 0; round < 5; ++round) {
        CommDevice device(CommDevice::Script{});
        ASSERT_TRUE(device.Start());
        CDecoder* decoder = Start(device);
        ASSERT_NE(decoder, nullptr);
        const Bytes frame = CallerFrame(11, 64);
        auto sender = std::async(std::launch::async, [&] {
            int refused = 0;
            for (int i = 0; i < 200; ++i) {
                // The handle is looked up anew for every send and held for just that one, so a
                // stop can come between two sends.
                HandleRef object = CheckHandle(ObjectKind::decoder, decoder);
                if (!object) {
                    ++refused;
                    continue;
                }
                object.As<CDecoder>()->SendFrame(frame.data(), uint32_t(frame.size()), 0);
            }
            return refused;
        });
        auto secondStop =
            std::async(std::launch::async, [&] { return StopAndDestroy(ObjectKind::decoder, decoder); });
        const bool first = StopAndDestroy(ObjectKind::decoder, decoder);
        // Exactly one of the two stops may report that it freed the decoder.
        EXPECT_NE(first, secondStop.get()) << round;
        // The sender's count is not compared, since how many of its 200 sends come too late
        // depends on timing.
        sender.get();
    }
}
