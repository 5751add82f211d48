/*
 * Tests Talk in both directions over a virtual DirectSound backend. For capture, a test hands PCM
 * to the backend, Talk's own thread cuts it into frames, encodes them and calls back, and the
 * Collector stores the packets; tests must therefore wait for a packet count and take the lock
 * before reading. For playback, Play decodes a packet into the sound output, and the tests read
 * its write position and buffer size. The last test covers the handle table that maps numbers to
 * live Talk objects.
 */
#include "player/audio/Talk.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>

#include "platform/directsound/VirtualBackend.h"
#include "player/audio/G711.h"

using namespace vidplay;

namespace {

// Banks are numbered from 1, so entry 0 stays null and testBanks refuses that index.
AudioCodecBank* g_banks[4];
// The fixture's banks, lent without ownership.
std::shared_ptr<AudioCodecBank> testBanks(int index)
{
    if (index < 1 || index > 3)
        return nullptr;
    return std::shared_ptr<AudioCodecBank>(std::shared_ptr<AudioCodecBank>(), g_banks[index]);
}

// Collects the packets the capture thread hands to the callback.
struct Collector {
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint32_t> users;

    static void callback(const uint8_t* data, int length, uint32_t user1, uint32_t user2)
    {
        // The callback gets two numbers but no object pointer, so the current collector is found
        // through a static that SetUp sets.
        auto* self = s_current;
        std::lock_guard<std::mutex> l(self->lock);
        self->packets.emplace_back(data, data + length);
        self->users = {user1, user2};
        self->arrived.notify_all();
    }
    // Returns at once if the packets are already there, and false after ten seconds, so a missing
    // packet fails the test instead of hanging it.
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> l(lock);
        return arrived.wait_for(l, std::chrono::seconds(10), [&] { return packets.size() >= count; });
    }
    static Collector* s_current;
};
Collector* Collector::s_current = nullptr;

std::vector<uint8_t> frame(size_t n, int seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>((seed * 13 + i * 5) % 256);
    return v;
}

uint32_t u32(const std::vector<uint8_t>& p, size_t at)
{
    // The top byte is cast first, because as a plain int a value of 0x80 or more would be shifted
    // into the sign bit.
    return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}
uint16_t u16(const std::vector<uint8_t>& p, size_t at)
{
    return static_cast<uint16_t>(p[at] | p[at + 1] << 8);
}

// Talk is given pointers to the banks and calls into the collector from its thread, so it must go
// before them. TearDown resets it while the other members still exist.
class TalkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 1; i <= 3; ++i)
            g_banks[i] = &banks[i - 1];
        Collector::s_current = &collector;
        // The packet number is kept outside the Talk object, so without this reset a test would go
        // on from the count of the one before.
        Talk::ResetSequenceForTests();
    }
    void TearDown() override { talk.reset(); }

    bool open(ds::Window window = 1)
    {
        // Each call replaces the previous Talk. The callback is set even when Open fails, so tests
        // can go on to use the empty object.
        talk = std::make_unique<Talk>(testBanks);
        bool ok = talk->Open(window);
        talk->SetCallback(&Collector::callback, 11, 22);
        return ok;
    }
    int start(uint16_t captureType, uint32_t rate, const uint16_t* decodeType = nullptr)
    {
        // 16-bit mono PCM: two bytes a sample, hence twice the rate in bytes per second. A null
        // decodeType starts capture alone.
        TalkCaptureFormat format{captureType, 1, rate, 2 * rate, 2, 16, 0};
        return talk->Start(decodeType, &format);
    }

    ds::VirtualBackend backend;
    ds::ScopedBackend scoped{backend};
    AudioCodecBank banks[3];
    Collector collector;
    std::unique_ptr<Talk> talk;
};

}  // namespace

TEST_F(TalkFixture, AlawCaptureMakesPacketsOf364Bytes)
{
    ASSERT_TRUE(open());
    ASSERT_EQ(start(3, 8000), 0);
    std::vector<std::vector<uint8_t>> frames;
    // Frames arrive in pieces that do not match the frame size.
    std::vector<uint8_t> all;
    for (int i = 0; i < 30; ++i) {
        frames.push_back(frame(640, i));
        all.insert(all.end(), frames.back().begin(), frames.back().end());
    }
    // Five frames at a time: the one-second ring would lose frames to a
    // writer running more than 25 frames ahead of the thread.
    for (size_t batch = 0; batch < all.size(); batch += 5 * 640) {
        // Each batch of 3200 bytes goes in as six pieces of 500 and one of 200, so frames of 640
        // straddle the pieces and have to be joined.
        for (size_t pos = batch; pos < batch + 5 * 640; pos += 500)
            backend.Capture(all.data() + pos,
                            static_cast<uint32_t>(std::min<size_t>(500, batch + 5 * 640 - pos)));
        ASSERT_TRUE(collector.waitFor(batch / 640 + 5));
    }
    std::lock_guard<std::mutex> l(collector.lock);
    ASSERT_EQ(collector.packets.size(), 30u);
    EXPECT_EQ(collector.users, (std::vector<uint32_t>{11, 22}));
    for (size_t i = 0; i < 30; ++i) {
        const std::vector<uint8_t>& p = collector.packets[i];
        ASSERT_EQ(p.size(), 364u);
        EXPECT_EQ(u32(p, 0), 0x0D010000u);
        // The length counts what follows the first 12 bytes: 364 - 12 = 352, made of 32 more
        // header bytes and 320 of A-law.
        EXPECT_EQ(u32(p, 4), 352u);
        EXPECT_EQ(u32(p, 8), 0u);
        EXPECT_EQ(u32(p, 12), 0x06070809u);
        EXPECT_EQ(u16(p, 16), 16);
        EXPECT_EQ(u16(p, 18), 32);
        EXPECT_EQ(u16(p, 20), 3);
        EXPECT_EQ(u16(p, 22), 1);
        EXPECT_EQ(u16(p, 24), 16);
        EXPECT_EQ(u16(p, 26), 0);
        EXPECT_EQ(u32(p, 28), 8000u);
        EXPECT_EQ(u32(p, 32), 16000u);
        EXPECT_EQ(u32(p, 36), i);
        EXPECT_EQ(u32(p, 40), 0x0A0B0C0Du);
        std::vector<uint8_t> alaw(320);
        G711EncodeAlaw(frames[i].data(), 640, alaw.data());
        EXPECT_EQ(std::vector<uint8_t>(p.begin() + 44, p.end()), alaw) << "packet " << i;
    }
}

// A frame is 40 ms of PCM but not less than 640 bytes, which is why 4000 Hz gives the same size as
// 8000. At 16000 Hz the frame is 1280 bytes, which type 3 halves to 640 and type 2 codes into 240.
// Types 2, 3 and 7 get the 44-byte header; 6, 256 and 1280 go out bare, and type 6 is the PCM
// unchanged.
TEST_F(TalkFixture, FrameSizeFollowsTheRate)
{
    struct Case {
        uint16_t type;
        uint32_t rate;
        size_t packet;
    } cases[] = {{3, 16000, 44 + 640}, {6, 8000, 640},       {6, 4000, 640},   {7, 32000, 44 + 1280},
                 {2, 16000, 44 + 240}, {1280, 8000, 4 * 48}, {256, 16000, 240}};
    for (const Case& c : cases) {
        collector.packets.clear();
        ASSERT_TRUE(open());
        ASSERT_EQ(start(c.type, c.rate), 0);
        int bytes = Talk::FrameBytes(c.rate);
        std::vector<uint8_t> f = frame(bytes, 1);
        backend.Capture(f.data(), bytes);
        ASSERT_TRUE(collector.waitFor(1)) << c.type;
        std::lock_guard<std::mutex> l(collector.lock);
        EXPECT_EQ(collector.packets[0].size(), c.packet) << c.type << " at " << c.rate;
        if (c.type == 6) {
            EXPECT_EQ(collector.packets[0], f);
        }
    }
}

TEST_F(TalkFixture, RatesAbove32000AreRefused)
{
    ASSERT_TRUE(open());
    EXPECT_EQ(start(3, 32001), -1);
    EXPECT_EQ(start(3, 48000), -1);
    EXPECT_EQ(start(3, 32000), 0);
    EXPECT_EQ(Talk::FrameBytes(32000), 2560);
}

TEST_F(TalkFixture, UnknownCaptureTypeConsumesFramesSilently)
{
    ASSERT_TRUE(open());
    // Start accepts a type it cannot encode; the frames are still taken from the ring, so they do
    // not turn up as packets of the next type.
    ASSERT_EQ(start(9, 8000), 0);
    std::vector<uint8_t> f = frame(640 * 3, 1);
    backend.Capture(f.data(), 640 * 3);
    // Then a known type: its first packet comes, none of the type-9 frames do.
    ASSERT_EQ(start(6, 8000), 0);
    std::vector<uint8_t> g = frame(640, 2);
    backend.Capture(g.data(), 640);
    ASSERT_TRUE(collector.waitFor(1));
    std::lock_guard<std::mutex> l(collector.lock);
    EXPECT_EQ(collector.packets.size(), 1u);
    EXPECT_EQ(collector.packets[0], g);
}

TEST_F(TalkFixture, PlaysReceivedVoiceWithoutCapture)
{
    ASSERT_TRUE(open());
    uint16_t g726 = 1280;
    // A decode type without a capture format starts playback only, so no capture device is opened.
    ASSERT_EQ(talk->Start(&g726, nullptr), 0);
    EXPECT_EQ(backend.OpenCaptures(), 0);
    // A 192-byte packet is four 48-byte units: 640 bytes of PCM.
    std::vector<uint8_t> units(192, 0);
    EXPECT_EQ(talk->Play(units.data(), 192), 0);
    EXPECT_EQ(talk->soundOutput()->WritePosition(), 640u);
}

TEST_F(TalkFixture, HeaderChannelsSwitchTheOutputFormat)
{
    ASSERT_TRUE(open());
    uint16_t alaw = 3;
    ASSERT_EQ(talk->Start(&alaw, nullptr), 0);
    std::vector<uint8_t> p(44 + 320, 0xD5);
    // The header is built by hand in little-endian order over zeroed bytes; the 0xD5 fill remains
    // as the A-law payload.
    std::memset(p.data(), 0, 44);
    p[2] = 1, p[3] = 0x0D;
    p[4] = 0x60, p[5] = 1;  // 352
    uint8_t head[] = {0x09, 0x08, 0x07, 0x06, 16, 0, 32, 0, 3, 0, 2, 0, 16, 0, 0, 0, 0x40, 0x1F, 0, 0};
    std::memcpy(p.data() + 12, head, sizeof(head));
    p[40] = 0x0D, p[41] = 0x0C, p[42] = 0x0B, p[43] = 0x0A;
    EXPECT_EQ(talk->Play(p.data(), static_cast<int>(p.size())), 0);
    // The header names two channels, so the output is reopened with 4 bytes per sample pair: four
    // seconds at 8000 Hz are 128000 bytes. The 320 A-law bytes then decode to 640.
    EXPECT_EQ(talk->soundOutput()->BufferSize(), 4u * 8000 * 4);
    EXPECT_EQ(talk->soundOutput()->WritePosition(), 640u);
    // Input that would decode beyond the decode buffer is refused.
    std::vector<uint8_t> big(44 + 20000, 0xD5);
    std::memcpy(big.data(), p.data(), 44);
    // The length field is raised to match the longer packet, 20044 - 12 = 20032, so the refusal is
    // due to the decoded size and not to a wrong length.
    big[4] = 0x40, big[5] = 0x4E;  // 20032
    EXPECT_EQ(talk->Play(big.data(), static_cast<int>(big.size())), -1);
}

TEST_F(TalkFixture, NoDecodeTypeNoPlay)
{
    ASSERT_TRUE(open());
    std::vector<uint8_t> d(64, 0);
    // Until Start has named a decode type, Play has no way to read the data and returns -1.
    EXPECT_EQ(talk->Play(d.data(), 64), -1);
    uint16_t raw = 6;
    talk->Start(&raw, nullptr);
    EXPECT_EQ(talk->Play(d.data(), 64), 0);
    EXPECT_EQ(talk->SetVolume(-600), 0);
    int v = 0;
    EXPECT_EQ(talk->GetVolume(&v), 0);
    EXPECT_EQ(v, -600);
    EXPECT_EQ(talk->SetVolume(1), -1);
}

// Open is all or nothing: a missing microphone leaves no sound output either, so even a start for
// playback alone fails.
TEST_F(TalkFixture, NoCaptureDeviceLeavesAnEmptyTalk)
{
    backend.SetCaptureDevice(false);
    EXPECT_FALSE(open());
    EXPECT_FALSE(talk->HasCapture());
    EXPECT_FALSE(talk->HasSoundOutput());
    EXPECT_EQ(start(3, 8000), -1);
    EXPECT_EQ(talk->Stop(), -1);
    uint16_t raw = 6;
    EXPECT_EQ(talk->Start(&raw, nullptr), -1);
    EXPECT_EQ(talk->SetVolume(0), -1);
}

TEST_F(TalkFixture, HandlesAreCheckedAgainstTheLiveTable)
{
    auto t = std::make_shared<Talk>(testBanks);
    uintptr_t h = RegisterTalk(t);
    EXPECT_EQ(FindTalk(h), t);
    EXPECT_EQ(FindTalk(h + 1), nullptr);
    EXPECT_EQ(FindTalk(0), nullptr);
    EXPECT_TRUE(UnregisterTalk(h));
    EXPECT_FALSE(UnregisterTalk(h));
    // The test still holds t, so the null result comes from the table entry being gone and not
    // from the object's end.
    EXPECT_EQ(FindTalk(h), nullptr);
}
