// Center-mode streams end to end: the simulated device (commdev) sends its
// datagrams to a preview that puts them in order (center mode), and every
// item the data callback gets is checked byte by byte against what the
// device sent for it: sound lost on the way costs only itself, a copy with
// other bytes never goes on, delivery starts in bounded time, hands on what
// waits at a stream's end and keeps its delay along a live stream.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "netclient/base/NetClock.h"
#include "tests/netclient/ChannelFixture.h"
#include "tests/netclient/FrameSchedule.h"
#include "tests/netclient/MediaBytes.h"
#include "tests/netclient/OtherPort.h"
#include "tests/netclient/UdpPreviewSupport.h"
#include "tools/commdev/CommUdpDevice.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sound payload k: a mark that no video frame of these tests starts with
// (they start with their number, far below it), k (little-endian), then a
// pattern of k.
constexpr uint8_t kSoundMark[4] = {'S', 'N', 'D', '!'};
constexpr uint32_t kSoundBytes = 320;

uint8_t SoundByte(uint32_t k, uint32_t at)
{
    if (at < 4)
        return kSoundMark[at];
    if (at < 8)
        return uint8_t(k >> (8 * (at - 4)));
    return uint8_t(k * 29u + at * 3u);
}

std::vector<unsigned char> SoundPacket(uint32_t number, uint32_t k)
{
    std::vector<unsigned char> packet = mediabytes::Packet(mediabytes::kAudio, number, 0, 1, kSoundBytes, 0);
    for (uint32_t at = 0; at < kSoundBytes; ++at)
        packet[32 + at] = SoundByte(k, at);
    return packet;
}

// A one-piece video frame of 1024 bytes whose byte 28 is its rate (frames a
// second): the frame number in the first four bytes, a pattern of it else.
constexpr uint32_t kOnePieceBytes = 1024;

uint8_t OnePieceByte(uint32_t frame, uint32_t at, uint8_t rate)
{
    if (at < 4)
        return uint8_t(frame >> (8 * at));
    if (at == 28)
        return rate;
    return uint8_t(frame * 37u + at * 5u);
}

std::vector<unsigned char> OnePieceFrame(uint8_t type, uint32_t frame, uint8_t rate)
{
    std::vector<unsigned char> packet = mediabytes::Packet(type, frame, 0, 1, kOnePieceBytes, 0);
    for (uint32_t at = 0; at < kOnePieceBytes; ++at)
        packet[32 + at] = OnePieceByte(frame, at, rate);
    return packet;
}

// What the data callback got. Video frames are read as the case's kind:
// frameschedule's 2500-byte frames, or one-piece frames of a rate.
struct Delivered {
    std::vector<uint32_t> sound;  // k of each whole sound payload, ~0u for one with a foreign byte
    std::vector<frameschedule::Seen> frames;
    std::vector<Clock::time_point> frameTimes;
    std::vector<uint32_t> frameTicks;  // the library's clock at each frame
};

std::mutex g_mutex;
std::condition_variable g_changed;
Delivered g_got;
uint8_t g_onePieceRate = 0;  // 0: frameschedule's frames

void OnItem(void*, const unsigned char* data, uintptr_t, uintptr_t, uint32_t, const _STREAM_FORMAT_S*)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (std::memcmp(data, kSoundMark, sizeof kSoundMark) == 0) {
        const uint32_t k =
            uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
        bool whole = true;
        for (uint32_t at = 0; at < kSoundBytes && whole; ++at)
            whole = data[at] == SoundByte(k, at);
        g_got.sound.push_back(whole ? k : ~0u);
    } else {
        frameschedule::Seen seen;
        seen.frame =
            uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
        seen.whole = true;
        const uint32_t bytes = g_onePieceRate != 0 ? kOnePieceBytes : frameschedule::kFrameBytes;
        for (uint32_t at = 0; at < bytes && seen.whole; ++at) {
            seen.whole = data[at] == (g_onePieceRate != 0 ? OnePieceByte(seen.frame, at, g_onePieceRate)
                                                          : frameschedule::PatternByte(seen.frame, at));
        }
        g_got.frames.push_back(seen);
        g_got.frameTimes.push_back(Clock::now());
        g_got.frameTicks.push_back(NetTickCount());
    }
    g_changed.notify_all();
}

template <typename Done>
bool WaitFor(Done done, int realMs = 10000)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_changed.wait_for(lock, std::chrono::milliseconds(realMs), [&] { return done(g_got); });
}

Delivered Got()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_got;
}

class CenterStreamTest : public ChannelFixture {
protected:
    CenterStreamTest() : ChannelFixture(udppreview::OnNotice) {}
    void Forget() override
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_got = Delivered();
        g_onePieceRate = 0;
        udppreview::Forget();
    }
    // A center-mode preview of device, its data going to OnItem.
    static int Open(const CommUdpDevice& device, void*& handle)
    {
        return udppreview::OpenUdpPreview(device.Port(), _OPEN_PREVIEW_INFO_S{}, "12345", true, handle,
                                          OnItem);
    }
};

std::vector<uint32_t> Numbers(uint32_t from, uint32_t count, uint32_t step = 1)
{
    std::vector<uint32_t> out;
    for (uint32_t n = 0; n < count; ++n)
        out.push_back(from + n * step);
    return out;
}

std::vector<uint32_t> Join(std::vector<uint32_t> a, const std::vector<uint32_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// 200 sound payloads numbered as a device numbers them, with what the way
// lost: each payload that came goes on once, whole and in order, also those
// that waited behind the gap.
TEST_F(CenterStreamTest, SoundLosesOnlyThePayloadsLostOnTheWay)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> numbers;  // of the payloads that reach the preview, in order
    };
    const Case cases[] = {
        {"15 lost", Join(Numbers(1, 60), Numbers(76, 140))},
        {"20 lost", Join(Numbers(1, 60), Numbers(81, 140))},
        {"30 lost", Join(Numbers(1, 60), Numbers(91, 140))},
        {"40 lost", Join(Numbers(1, 60), Numbers(101, 140))},
        {"a numbering that jumps 30 ahead", Join(Numbers(1, 100), Numbers(131, 100))},
        {"numbered 2 apart", Numbers(2, 200, 2)},
    };
    for (const Case& c : cases) {
        Forget();
        CommUdpDevice device{CommUdpDevice::Script()};
        ASSERT_TRUE(device.Start(kLoopback)) << c.name;
        void* handle = nullptr;
        ASSERT_EQ(Open(device, handle), 0) << c.name;
        std::vector<uint32_t> sent;
        for (uint32_t number : c.numbers) {
            sent.push_back(uint32_t(sent.size() + 1));
            ASSERT_TRUE(device.SendToClient(SoundPacket(number, sent.back()))) << c.name;
        }
        WaitFor([&](const Delivered& got) { return got.sound.size() >= sent.size(); });
        udppreview::ClosePreview(handle);
        EXPECT_EQ(Got().sound, sent) << c.name;
        EXPECT_EQ(Got().sound.size(), sent.size()) << c.name;
    }
}

// Sends sound payload k from the device and waits until it went on: what
// was sent to the stream before it has been read.
bool SoundThrough(CommUdpDevice& device, uint32_t k)
{
    return device.SendToClient(SoundPacket(k, k)) &&
           WaitFor([k](const Delivered& got) { return !got.sound.empty() && got.sound.back() == k; });
}

// A datagram with a frame's number, index and count but other bytes from
// another port of the device's address costs nothing, and neither does one
// with the same bytes, nor other strays from there: a far key frame now and
// then, or random heads behind every frame. From the device's own port (a
// forgery) it is the device's to the library: before the device's own
// piece it completes the frame, which goes on, and the device's piece of
// that number is late, as a numbering that started again sends it. The
// stream is sent a round at a time and leaves at its 25 frames a second.
TEST_F(CenterStreamTest, ACopyWithOtherBytesOrAStrayNeverGoesOn)
{
    using frameschedule::InsertAt;
    using frameschedule::Piece;
    using frameschedule::Schedule;
    constexpr uint32_t kFirst = 100000;
    auto otherBytes = [](std::vector<unsigned char> piece) {
        for (size_t at = 32; at < piece.size(); ++at)
            piece[at] ^= 0x5A;
        return piece;
    };
    Schedule otherPort = frameschedule::Stream(kFirst, 40);
    InsertAt(otherPort, 5, 1, {otherBytes(Piece(mediabytes::kP, kFirst + 5, 1)), 1});
    Schedule ownPort = frameschedule::Stream(kFirst, 40);
    InsertAt(ownPort, 20, 2, {otherBytes(Piece(mediabytes::kKey, kFirst + 20, 2)), 0});
    Schedule sameBytes = frameschedule::Stream(kFirst, 40);
    InsertAt(sameBytes, 12, 0, {Piece(mediabytes::kP, kFirst + 12, 0), 1});
    Schedule everySeventh = frameschedule::Stream(kFirst, 40);
    for (size_t round = 3; round < 40; round += 7) {
        const uint32_t far = kFirst + 5000 + uint32_t(round);
        InsertAt(everySeventh, round, 3, {mediabytes::Packet(mediabytes::kKey, far, 0, 1, 40, 0xEE), 1});
    }
    std::mt19937 random(3);
    Schedule randomHeads = frameschedule::Stream(kFirst, 40);
    for (frameschedule::Round& round : randomHeads) {
        for (int n = 0; n < 20; ++n) {
            const uint32_t frame = uint32_t(random());
            const uint32_t count = 1 + random() % 4;
            const uint8_t type = random() % 2 == 0 ? mediabytes::kKey : mediabytes::kP;
            round.datagrams.push_back({mediabytes::Packet(type, frame, random() % count, count,
                                                          1 + random() % 1024, uint8_t(random())),
                                       1});
        }
    }
    struct Case {
        const char* name;
        Schedule schedule;
        uint32_t forged = 0;  // the frame that goes on with a forged piece
    };
    const Case cases[] = {
        {"from another port, before the device's piece 1: shut out", otherPort},
        {"from the device's port, before the last piece of key frame 20, which is whole with it", ownPort,
         kFirst + 20},
        {"the same bytes from another port", sameBytes},
        {"a far key frame of one piece from another port behind every seventh frame", everySeventh},
        {"20 media heads of random words and bytes from another port behind every frame", randomHeads},
    };
    for (const auto& c : cases) {
        Forget();
        CommUdpDevice device{CommUdpDevice::Script()};
        ASSERT_TRUE(device.Start(kLoopback)) << c.name;
        void* handle = nullptr;
        ASSERT_EQ(Open(device, handle), 0) << c.name;
        const OtherPort other;
        const uint16_t local = udppreview::PreviewLocalPort(handle);
        // A round at a time, so that no buffer on the way overflows.
        uint32_t k = 0;
        for (const frameschedule::Round& round : c.schedule) {
            for (const frameschedule::Datagram& datagram : round.datagrams) {
                ASSERT_TRUE(datagram.sender == 0 ? device.SendToClient(datagram.bytes)
                                                 : other.SendTo(local, datagram.bytes))
                    << c.name;
            }
            ASSERT_TRUE(SoundThrough(device, ++k)) << c.name;
        }
        // The stream's last frame comes last.
        WaitFor([](const Delivered& got) {
            return !got.frames.empty() && got.frames.back().frame == kFirst + 39;
        });
        udppreview::ClosePreview(handle);
        std::string expected = frameschedule::Describe(c.schedule);
        if (c.forged != 0) {
            const std::string frame = std::to_string(c.forged) + " ";
            expected.replace(expected.find(frame), frame.size(), std::to_string(c.forged) + "! ");
        }
        EXPECT_EQ(frameschedule::Describe(Got().frames), expected) << c.name;
    }
}

// Stepped on the library's clock: each step sends what is due, then two
// sound payloads one after the other. The first goes on within the pass
// that read what was sent before it, and the second, sent once the first
// came, within a pass after it: when the second came, the first pass's
// pacing has run at the step's time.
class SteppedStream {
public:
    explicit SteppedStream(CommUdpDevice& device) : device_(device) {}
    bool Pass()
    {
        sound_ += 2;
        return SoundThrough(device_, sound_ - 1) && SoundThrough(device_, sound_);
    }

private:
    CommUdpDevice& device_;
    uint32_t sound_ = 0;
};

// 2 frames a second of one piece each: the first frame goes 2 s after it
// came (the pre-buffer's bound, well short of its 50 packets), then each
// 500 ms after the one before, every frame 2 s after it came.
TEST_F(CenterStreamTest, AStreamOfTwoFramesASecondStartsAfterTwoSeconds)
{
    CFakeNetClock clock(100000);
    CScopedNetClock scoped(&clock);
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_onePieceRate = 2;
    }
    CommUdpDevice device{CommUdpDevice::Script()};
    ASSERT_TRUE(device.Start(kLoopback));
    void* handle = nullptr;
    ASSERT_EQ(Open(device, handle), 0);
    SteppedStream stream(device);
    const uint32_t start = NetTickCount();
    constexpr uint32_t kFrames = 20;
    // Every 500 ms a frame (the first a key frame), then 2 s more for the
    // frames still waiting.
    for (uint32_t step = 0; step < kFrames + 4; ++step) {
        if (step < kFrames) {
            ASSERT_TRUE(device.SendToClient(
                OnePieceFrame(step == 0 ? mediabytes::kKey : mediabytes::kP, step + 1, 2)));
        }
        ASSERT_TRUE(stream.Pass()) << step;
        clock.Advance(500);
    }
    udppreview::ClosePreview(handle);
    const Delivered got = Got();
    std::vector<uint32_t> expected, late;
    for (uint32_t n = 1; n <= kFrames; ++n)
        expected.push_back(n);
    std::vector<uint32_t> numbers;
    for (size_t i = 0; i < got.frames.size(); ++i) {
        EXPECT_TRUE(got.frames[i].whole) << got.frames[i].frame;
        numbers.push_back(got.frames[i].frame);
        late.push_back(got.frameTicks[i] - (start + 500 * (got.frames[i].frame - 1)));
    }
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(late, std::vector<uint32_t>(got.frames.size(), 2000u));
}

// The receive thread sleeps until the engine's next deadline: here the end
// of the pre-buffer, 2 s after the one frame that came. While receiving is
// off (a close under way) nothing is due.
TEST_F(CenterStreamTest, TheReceiveThreadWaitsForThePreBuffersEnd)
{
    CFakeNetClock clock(100000);
    CScopedNetClock scoped(&clock);
    CommUdpDevice device{CommUdpDevice::Script()};
    ASSERT_TRUE(device.Start(kLoopback));
    void* handle = nullptr;
    ASSERT_EQ(Open(device, handle), 0);
    auto* preview = static_cast<CUdpPreview*>(handle);
    EXPECT_EQ(preview->PaceWaitMs(NetTickCount()), kNoDeadline);
    ASSERT_TRUE(device.SendToClient(frameschedule::Piece(mediabytes::kKey, 1, 0, 1)));
    SteppedStream stream(device);
    ASSERT_TRUE(stream.Pass());
    clock.Advance(500);
    EXPECT_EQ(preview->PaceWaitMs(NetTickCount()), 1500);
    preview->SetReceiving(0);
    EXPECT_EQ(preview->PaceWaitMs(NetTickCount()), kNoDeadline);
    udppreview::ClosePreview(handle);
}

// A stream's end: 12 frames of 3 pieces at 25 a second (fewer than the
// pre-buffer's 50 packets), frame 4 without its piece 1 for good. Frames 1
// to 3 go once the pre-buffer's 2 s are over, 7 (a key frame) to 12 once
// the head has waited 1500 ms after its last request, with no packet after
// them.
TEST_F(CenterStreamTest, WhatWaitsAtAStreamsEndIsHandedOn)
{
    CFakeNetClock clock(100000);
    CScopedNetClock scoped(&clock);
    CommUdpDevice device{CommUdpDevice::Script()};
    ASSERT_TRUE(device.Start(kLoopback));
    void* handle = nullptr;
    ASSERT_EQ(Open(device, handle), 0);
    for (uint32_t frame = 1; frame <= 12; ++frame) {
        const uint8_t type = frame == 1 || frame == 7 ? mediabytes::kKey : mediabytes::kP;
        for (uint32_t index = 0; index < frameschedule::kPieces; ++index) {
            if (frame != 4 || index != 1) {
                ASSERT_TRUE(device.SendToClient(frameschedule::Piece(type, frame, index)));
            }
        }
    }
    SteppedStream stream(device);
    for (int step = 0; step < 50 && Got().frames.size() < 9; ++step) {
        ASSERT_TRUE(stream.Pass()) << step;
        clock.Advance(100);
    }
    udppreview::ClosePreview(handle);
    EXPECT_EQ(frameschedule::Describe(Got().frames), "1 2 3 7 8 9 10 11 12 ");
}

// 25 frames a second of 3 pieces for 30 s, sent at the device's own pace:
// each frame leaves after about the pre-buffer's 17 frames, and late
// wake-ups of a loaded machine do not add up. At least 95 % of the frames
// come within 1.2 s of their sending (the pre-buffer is 0.68 s of it), all
// whole, once and in order.
TEST_F(CenterStreamTest, ALiveStreamKeepsItsDelay)
{
    constexpr uint32_t kFirst = 1000;
    constexpr uint32_t kFrames = 750;
    const frameschedule::Schedule schedule = frameschedule::Stream(kFirst, kFrames);
    CommUdpDevice device{CommUdpDevice::Script()};
    ASSERT_TRUE(device.Start(kLoopback));
    void* handle = nullptr;
    ASSERT_EQ(Open(device, handle), 0);
    std::vector<Clock::time_point> sentAt;
    const Clock::time_point start = Clock::now();
    for (uint32_t n = 0; n < kFrames; ++n) {
        // The device's own frame clock.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * n));
        sentAt.push_back(Clock::now());
        for (const frameschedule::Datagram& datagram : schedule[n].datagrams)
            ASSERT_TRUE(device.SendToClient(datagram.bytes)) << n;
    }
    WaitFor([](const Delivered& got) {
        return !got.frames.empty() && got.frames.back().frame == kFirst + kFrames - 1;
    });
    udppreview::ClosePreview(handle);
    const Delivered got = Got();
    size_t inTime = 0;
    std::vector<long> delays;
    for (size_t i = 0; i < got.frames.size(); ++i) {
        const uint32_t n = got.frames[i].frame - kFirst;
        ASSERT_LT(n, kFrames);
        EXPECT_TRUE(got.frames[i].whole) << got.frames[i].frame;
        const auto delay =
            std::chrono::duration_cast<std::chrono::milliseconds>(got.frameTimes[i] - sentAt[n]).count();
        delays.push_back(long(delay));
        inTime += delay <= 1200 ? 1 : 0;
    }
    EXPECT_EQ(frameschedule::Describe(got.frames), frameschedule::Describe(schedule));
    std::sort(delays.begin(), delays.end());
    ASSERT_FALSE(delays.empty());
    RecordProperty("delay_median_ms", int(delays[delays.size() / 2]));
    RecordProperty("delay_95th_ms", int(delays[delays.size() * 95 / 100]));
    RecordProperty("delay_longest_ms", int(delays.back()));
    EXPECT_GE(inTime * 100, size_t(kFrames) * 95)
        << "delays (ms): median " << delays[delays.size() / 2] << ", 95th "
        << delays[delays.size() * 95 / 100] << ", longest " << delays.back();
}

// Sound reordered on the way, or beside another sender's payloads from
// another port of the device's address: each of the device's 200 payloads
// goes on once and in order, and nothing else (a step is never learnt from
// the reordering, and the other sender's payloads a few ahead never go on
// in place of the device's).
TEST_F(CenterStreamTest, SoundReorderedOrBesideAnotherSendersGoesOnWholeOnceAndInOrder)
{
    struct Datagram {
        uint32_t number, k;
        bool other;  // from another port, never the device's
    };
    std::vector<Datagram> reordered;
    for (uint32_t k = 1; k <= 200; ++k)
        reordered.push_back({1000 + k, k, false});
    std::mt19937 random(5);
    for (size_t i = reordered.size(); i-- > 0;) {
        if (random() % 5 == 0) {
            const size_t to = std::min(reordered.size(), i + 2 + random() % 3);
            std::rotate(reordered.begin() + std::ptrdiff_t(i), reordered.begin() + std::ptrdiff_t(i) + 1,
                        reordered.begin() + std::ptrdiff_t(to));
        }
    }
    // The first payload comes first: the stream starts at it.
    std::stable_partition(reordered.begin(), reordered.end(), [](const Datagram& d) { return d.k == 1; });
    std::vector<Datagram> beside;
    for (uint32_t k = 1; k <= 200; ++k) {
        if (k >= 50 && k < 190 && (k - 50) % 3 == 0)
            beside.push_back({1000 + k + 5, 100000 + k, true});
        beside.push_back({1000 + k, k, false});
    }
    const struct {
        const char* name;
        std::vector<Datagram> sent;
    } cases[] = {
        {"a fifth reordered by up to 3 places", reordered},
        {"another port's payload 5 past the device's before every third from the 50th", beside},
    };
    for (const auto& c : cases) {
        Forget();
        CommUdpDevice device{CommUdpDevice::Script()};
        ASSERT_TRUE(device.Start(kLoopback)) << c.name;
        void* handle = nullptr;
        ASSERT_EQ(Open(device, handle), 0) << c.name;
        const OtherPort other;
        const uint16_t local = udppreview::PreviewLocalPort(handle);
        for (const Datagram& d : c.sent) {
            const auto packet = SoundPacket(d.number, d.k);
            ASSERT_TRUE(d.other ? other.SendTo(local, packet) : device.SendToClient(packet)) << c.name;
        }
        WaitFor([](const Delivered& got) { return got.sound.size() >= 200; });
        udppreview::ClosePreview(handle);
        EXPECT_EQ(Got().sound, Numbers(1, 200)) << c.name;
    }
}
