// The sound numbering rule and the two ways sound goes on by it: as it
// comes over UDP and multicast (MediaFrameBuilder), and put in order in
// center mode (CReorder). Every payload carries who sent it and its place
// in the device's stream, checked byte by byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "netclient/MediaFrames.h"
#include "netclient/Reorder.h"
#include "netclient/SoundNumbering.h"
#include "tests/netclient/MediaBytes.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Whether the numbering takes a step other than one from the payloads a
// stream took, each in its arrival (a gap in the arrivals: payloads that
// came between, none of them taken).
TEST(SoundNumbering, AStepIsLearntOnlyFromTheDevicesPayloadsThatCameOneRightAfterTheOther)
{
    struct Taken {
        uint32_t number;
        uint32_t between;  // arrivals before it that the stream did not take
    };
    struct Case {
        const char* name;
        std::vector<Taken> taken;
        uint32_t step;
    };
    const Case cases[] = {
        {"numbered 2 apart from the start", {{2, 0}, {4, 0}, {6, 0}}, 2},
        {"numbered 10 apart from the start", {{10, 0}, {20, 0}, {30, 0}}, 10},
        {"one by one, then every other payload lost three times in a row",
         {{10, 0}, {11, 0}, {12, 0}, {14, 0}, {16, 0}, {18, 0}},
         1},
        {"numbered 2 apart, another sender's payload between each two",
         {{2, 0}, {4, 1}, {6, 1}, {8, 1}, {10, 1}},
         1},
        {"numbered 2 apart, then one by one", {{2, 0}, {4, 0}, {6, 0}, {7, 0}, {8, 0}}, 1},
        {"one by one, a gap of three twice, no number between among the last eight",
         {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {12, 0}, {15, 0}},
         1},
    };
    for (const Case& c : cases) {
        devlink::SoundNumbering numbering(devlink::kLateFrames, 0xFFFFFFFFu);
        for (const Taken& t : c.taken) {
            for (uint32_t n = 0; n < t.between; ++n)
                numbering.Arrive(t.number + 1000000);
            numbering.Take(t.number, numbering.Arrive(t.number).serial);
        }
        EXPECT_EQ(numbering.Step(), c.step) << c.name;
    }
}

// Payload bytes: k (the device's payload k, or ~0u for another sender's)
// in the first four, the sender at 4, a pattern of both after.
uint8_t PayloadByte(uint32_t k, uint32_t at, uint8_t sender)
{
    if (at < 4)
        return uint8_t(k >> (8 * at));
    return at == 4 ? sender : uint8_t(k * 29u + at * 3u + sender * 101u);
}

constexpr uint32_t kPayloadBytes = 160;

Bytes Sound(uint32_t number, uint32_t k, uint8_t sender)
{
    Bytes packet = mediabytes::Packet(mediabytes::kAudio, number, 0, 1, kPayloadBytes, 0);
    for (uint32_t at = 0; at < kPayloadBytes; ++at)
        packet[32 + at] = PayloadByte(k, at, sender);
    return packet;
}

struct Heard {
    std::vector<uint32_t> own;  // k of each of the device's payloads, in the order they went on
    int foreign = 0;            // payloads with a byte that is not the device's

    void Note(const unsigned char* data, size_t length)
    {
        const uint32_t k =
            uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
        bool mine = length == kPayloadBytes;
        for (uint32_t at = 0; mine && at < kPayloadBytes; ++at)
            mine = data[at] == PayloadByte(k, at, 0);
        if (mine)
            own.push_back(k);
        else
            ++foreign;
    }
    bool InOrderOnce() const
    {
        return std::adjacent_find(own.begin(), own.end(), std::greater_equal<>()) == own.end();
    }
};

Heard OverUdp(const std::vector<Bytes>& packets)
{
    struct Sink : MediaFrameBuilder::Sink {
        Heard heard;
        void OnVideoFrame(const unsigned char*, uint32_t) override { ADD_FAILURE() << "no video was sent"; }
        void OnAudio(const unsigned char* payload, uint32_t length) override { heard.Note(payload, length); }
    } sink;
    MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
    for (const Bytes& packet : packets)
        EXPECT_EQ(builder.OnPacket(packet.data(), uint32_t(packet.size()), sink),
                  MediaFrameBuilder::kAccepted);
    return sink.heard;
}

// Center mode as its receive thread runs it: a payload every 20 ms, each
// pass paced at once, then time runs on until nothing waits.
Heard InCenterMode(const std::vector<Bytes>& packets)
{
    struct Sink : devlink::IReorderSink {
        Heard heard;
        void OnVideoFrame(const uint8_t*, size_t) override { ADD_FAILURE() << "no video was sent"; }
        void OnAudio(const uint8_t* data, size_t length) override { heard.Note(data, length); }
        void SendResend(const uint8_t*, size_t) override {}
    } sink;
    std::atomic<uint32_t> counter{0};
    devlink::CReorder reorder(sink, &counter);
    uint32_t now = 1000;
    for (const Bytes& packet : packets) {
        EXPECT_TRUE(reorder.OnPacket(packet.data(), packet.size(), now));
        reorder.Pace(now);
        now += 20;
    }
    for (int wake = 0; wake < 100 && reorder.PaceWaitMs(now) >= 0; ++wake) {
        now += uint32_t(reorder.PaceWaitMs(now));
        reorder.Pace(now);
    }
    return sink.heard;
}

// What a network and another sender on the device's address made of 200
// payloads numbered by `step` from 5000.
struct Mix {
    uint32_t step = 1;
    double loss = 0, reorder = 0;
    uint32_t places = 3;
    uint32_t strayEvery = 0, strayFrom = 0, strayPast = 0;
    bool strayFirst = false;      // before the device's payload rather than after it
    std::vector<uint32_t> order;  // numbers 1, 2, ... in this order instead, no step
};

std::vector<Bytes> Payloads(const Mix& mix, uint32_t seed)
{
    std::vector<Bytes> device;
    if (!mix.order.empty()) {
        for (uint32_t n : mix.order)
            device.push_back(Sound(n, n - 1, 0));
        return device;
    }
    std::mt19937 random(seed);
    std::bernoulli_distribution lost(mix.loss), moved(mix.reorder);
    for (uint32_t k = 0; k < 200; ++k) {
        if (!lost(random))
            device.push_back(Sound(5000 + k * mix.step, k, 0));
    }
    for (size_t i = device.size(); i-- > 0;) {
        if (moved(random)) {
            const size_t to = std::min(device.size(), i + 2 + random() % mix.places);
            std::rotate(device.begin() + std::ptrdiff_t(i), device.begin() + std::ptrdiff_t(i) + 1,
                        device.begin() + std::ptrdiff_t(to));
        }
    }
    std::vector<Bytes> out;
    for (const Bytes& packet : device) {
        uint32_t number = 0;
        std::memcpy(&number, packet.data() + 4, 4);
        const uint32_t k = (number - 5000) / mix.step;
        const bool stray =
            mix.strayEvery != 0 && k >= mix.strayFrom && k < 190 && (k - mix.strayFrom) % mix.strayEvery == 0;
        const Bytes other = Sound(number + mix.strayPast * mix.step, ~0u, 1);
        if (stray && mix.strayFirst)
            out.push_back(other);
        out.push_back(packet);
        if (stray && !mix.strayFirst)
            out.push_back(other);
    }
    return out;
}

// Another sender's payloads between the device's never take the stream, and
// a step is never learnt from reordering: in center mode, where payloads
// wait for the ones before them, reordering alone loses nothing. A device
// numbering its sound 2, 10 or 20 apart still goes on. Each payload goes on
// once and in order.
TEST(SoundStreams, StraysAndReorderingNeitherTeachAStepNorTakeTheStream)
{
    struct Case {
        const char* name;
        Mix mix;
        uint32_t seed;
        int udp, center;  // the device's payloads that go on at least (-1: not asked)
    };
    std::vector<Case> cases;
    Mix before;
    before.strayEvery = 3;
    before.strayFrom = 50;
    before.strayPast = 5;
    before.strayFirst = true;
    cases.push_back({"another sender's payload 5 past the device's before every third from the 50th", before,
                     1, 200, 200});
    Mix after;
    after.strayEvery = 1;
    after.strayPast = 3;
    cases.push_back({"another sender's payload 3 past the device's after every one", after, 1, 200, 200});
    Mix gaps;
    gaps.order = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 11, 13, 15, 16, 17, 18, 19, 20};
    cases.push_back({"1 to 10, then 12, 14, 11, 13, 15 to 20", gaps, 1, -1, 20});
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        Mix reordered;
        reordered.reorder = 0.2;
        cases.push_back({"a fifth reordered by up to 3 places", reordered, seed, -1, 200});
        Mix byTwo;
        byTwo.reorder = 0.3;
        byTwo.places = 1;
        cases.push_back({"three tenths reordered by up to 2 places", byTwo, seed, -1, 200});
    }
    // Center mode learns no step above maxAudioStep (16).
    for (uint32_t step : {2u, 10u, 20u}) {
        Mix stepped;
        stepped.step = step;
        stepped.loss = 0.05;
        cases.push_back({"numbered by a step, 5 % lost", stepped, 1, 185, step <= 16 ? 185 : -1});
        stepped.loss = 0;
        cases.push_back({"numbered by a step", stepped, 1, 200, step <= 16 ? 200 : -1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(c.mix.step) + ", seed " +
                     std::to_string(c.seed));
        const std::vector<Bytes> packets = Payloads(c.mix, c.seed);
        // A payload numbered before the first that came is too late for any
        // rule: the stream starts at the first.
        uint32_t early = 0;
        std::memcpy(&early, packets.front().data() + 32, 4);
        for (bool center : {false, true}) {
            SCOPED_TRACE(center ? "center mode" : "UDP");
            const Heard heard = center ? InCenterMode(packets) : OverUdp(packets);
            EXPECT_TRUE(heard.InOrderOnce());
            EXPECT_EQ(heard.foreign, 0);
            const int least = center ? c.center : c.udp;
            if (least >= 0)
                EXPECT_GE(int(heard.own.size()), least - int(early));
        }
    }
}

}  // namespace
