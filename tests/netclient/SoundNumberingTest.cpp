// The sound numbering rule and the two ways sound goes on by it: as it
// comes over UDP and multicast (MediaFrameBuilder), and put in order in
// center mode (CReorder). Every payload carries its place in the device's
// stream, checked byte by byte.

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

std::string Numbers(const std::vector<uint32_t>& numbers)
{
    std::string out;
    for (uint32_t n : numbers)
        out += (out.empty() ? "" : " ") + std::to_string(n);
    return out;
}

// The step the numbering takes from the numbers of the payloads that came,
// each taken as it came (copies aside), as the two transports check it: as
// they come (UDP: the last four arrivals lie whole steps apart) and put in
// order (center mode: the last eight do, as a payload that skipped a gap
// may go on before the gap's own comes).
TEST(SoundNumbering, TheStepIsWhatTheMovesSinceTheNumberingLastTurnedBackShow)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> numbers;
        uint32_t asTheyCome, inOrder;  // the step after them
    };
    const Case cases[] = {
        {"numbered 2 apart from the start: two moves show it", {2, 4, 6}, 2, 2},
        {"numbered 10 apart, one lost", {10, 20, 40, 50, 60, 70, 80, 90, 100}, 10, 10},
        {"numbered 2 apart, the second lost", {2, 6, 8, 10, 12, 14, 16, 18}, 2, 2},
        {"one by one, one reordered", {1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11}, 1, 1},
        {"one by one, every other payload turned round", {1, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12}, 1, 1},
        {"one by one, three of every other lost in a row", {1, 2, 3, 4, 6, 8, 10}, 2, 1},
        {"numbered 2 apart, then a number between", {2, 4, 6, 8, 10, 12, 14, 16, 17}, 1, 1},
        {"given up, then learnt again", {2, 4, 6, 8, 9, 11, 13, 15}, 2, 1},
        {"one by one, then 3 apart", {1, 2, 3, 4, 5, 6, 7, 8, 11, 14, 17}, 3, 1},
        {"one by one, then 3 apart for eight",
         {1, 2, 3, 4, 5, 6, 7, 8, 11, 14, 17, 20, 23, 26, 29, 32},
         3,
         3},
        {"numbered 2 apart, a jump, on by 2", {2, 4, 6, 8, 5000, 5002, 5004}, 2, 2},
        {"numbered 4 apart across the wrap",
         {0xFFFFFFF0u, 0xFFFFFFF4u, 0xFFFFFFF8u, 0xFFFFFFFCu, 0, 4, 8, 12},
         4,
         4},
        {"numbered 20 apart: above the largest step", {20, 40, 60, 80, 100, 120, 140, 160}, 1, 1},
        {"copies teach nothing", {2, 2, 4, 4, 6, 6}, 2, 2},
        {"a turn back starts the moves again", {1, 2, 3, 4, 5, 7, 6, 8, 10}, 1, 1},
    };
    for (const Case& c : cases) {
        devlink::SoundNumbering asTheyCome(devlink::kLateFrames, 16);
        devlink::SoundNumbering inOrder(64, 16, devlink::kLateFrames);
        for (uint32_t n : c.numbers) {
            for (devlink::SoundNumbering* numbering : {&asTheyCome, &inOrder}) {
                if (numbering->Arrive(n) != devlink::SoundPlace::copy)
                    numbering->Take(n);
            }
        }
        EXPECT_EQ(asTheyCome.Step(), c.asTheyCome) << c.name;
        EXPECT_EQ(inOrder.Step(), c.inOrder) << c.name;
    }
}

// What goes on of each payload that comes over a transport that hands sound
// on as it comes, with one held back: the numbers, in the order they go on.
TEST(SoundNumbering, AsItComesAPayloadGoesOnAtOnceOrWithTheOneThatShowsItsPlace)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> arrivals;
        std::vector<uint32_t> out;
    };
    const Case cases[] = {
        {"in order", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"two swapped", {1, 3, 2, 4}, {1, 2, 3, 4}},
        {"one lost", {1, 2, 4, 5, 6}, {1, 2, 4, 5, 6}},
        {"one a few early: it goes on before the next one past it", {1, 4, 2, 3, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {"copies and late ones never", {1, 2, 2, 3, 1, 4, 3}, {1, 2, 3, 4}},
        {"a lone stray far off never", {1, 2, 9000, 3, 4}, {1, 2, 3, 4}},
        {"a jump goes on with the payload that follows it",
         {1, 2, 9000, 9001, 9002},
         {1, 2, 9000, 9001, 9002}},
        {"a numbering that starts again lower loses its payloads up to the old number",
         {10, 11, 12, 13, 9, 10, 11, 12, 13, 14},
         {10, 11, 12, 13, 14}},
        {"numbered 2 apart", {2, 4, 6, 8, 10}, {2, 4, 6, 8, 10}},
        {"numbered 10 apart, every other on at first", {10, 20, 30, 40, 50}, {10, 20, 30, 40, 50}},
        {"a step change with a payload lost", {1, 2, 3, 5, 9, 11, 13, 15}, {1, 2, 3, 5, 9, 11, 13, 15}},
        {"across the wrap", {0xFFFFFFFEu, 0xFFFFFFFFu, 1, 0, 2}, {0xFFFFFFFEu, 0xFFFFFFFFu, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        devlink::SoundNumbering numbering(devlink::kLateFrames, 0xFFFFFFFFu);
        std::vector<uint32_t> out;
        uint32_t held = 0;
        for (uint32_t n : c.arrivals) {
            const devlink::SoundMove move = numbering.AsItComes(n);
            for (devlink::SoundMove::Item item : {move.first, move.second}) {
                if (item == devlink::SoundMove::held)
                    out.push_back(held);
                else if (item == devlink::SoundMove::arrived)
                    out.push_back(n);
            }
            if (move.hold)
                held = n;
        }
        EXPECT_EQ(Numbers(out), Numbers(c.out)) << c.name;
    }
}

// Payload bytes: k (the device's payload k) in the first four, a pattern
// of it after.
uint8_t PayloadByte(uint32_t k, uint32_t at)
{
    return at < 4 ? uint8_t(k >> (8 * at)) : uint8_t(k * 29u + at * 3u);
}

constexpr uint32_t kPayloadBytes = 160;

Bytes Sound(uint32_t number, uint32_t k)
{
    Bytes packet = mediabytes::Packet(mediabytes::kAudio, number, 0, 1, kPayloadBytes, 0);
    for (uint32_t at = 0; at < kPayloadBytes; ++at)
        packet[32 + at] = PayloadByte(k, at);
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
            mine = data[at] == PayloadByte(k, at);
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

// What a network made of 200 payloads of the device's numbered by `step`
// from `first` (by `stepAfter` from the 100th), with the payloads in
// `lostAt` lost.
struct Mix {
    uint32_t step = 1, stepAfter = 0;
    uint32_t first = 5000;
    double loss = 0, reorder = 0;
    uint32_t places = 3;
    std::vector<uint32_t> lostAt;
    std::vector<uint32_t> order;  // numbers 1, 2, ... in this order instead, no step
};

std::vector<Bytes> Payloads(const Mix& mix, uint32_t seed)
{
    std::vector<Bytes> device;
    if (!mix.order.empty()) {
        for (uint32_t n : mix.order)
            device.push_back(Sound(n, n - 1));
        return device;
    }
    std::mt19937 random(seed);
    std::bernoulli_distribution lost(mix.loss), moved(mix.reorder);
    uint32_t number = mix.first;
    for (uint32_t k = 0; k < 200; ++k) {
        const bool dropped = std::count(mix.lostAt.begin(), mix.lostAt.end(), k) != 0;
        if (!lost(random) && !dropped)
            device.push_back(Sound(number, k));
        number += mix.stepAfter != 0 && k >= 99 ? mix.stepAfter : mix.step;
    }
    for (size_t i = device.size(); i-- > 0;) {
        if (moved(random)) {
            const size_t to = std::min(device.size(), i + 2 + random() % mix.places);
            std::rotate(device.begin() + std::ptrdiff_t(i), device.begin() + std::ptrdiff_t(i) + 1,
                        device.begin() + std::ptrdiff_t(to));
        }
    }
    return device;
}

// The device's own faults: loss, reordering, steps and step changes, the
// wrap. Reordering alone loses nothing in center mode; a step is learnt
// from the device's payloads whether or not one was lost between them, and
// again after it changed; each payload goes on once and in order.
TEST(SoundStreams, LossReorderingAndStepsCostOnlyWhatNeverCame)
{
    struct Case {
        const char* name;
        Mix mix;
        uint32_t seed;
        int udp, center;  // the device's payloads that go on at least (-1: not asked)
    };
    std::vector<Case> cases;
    Mix gaps;
    gaps.order = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 11, 13, 15, 16, 17, 18, 19, 20};
    cases.push_back({"1 to 10, then 12, 14, 11, 13, 15 to 20", gaps, 1, -1, 20});
    // Over UDP a payload that came more than a place late is lost where the
    // one after it went on meanwhile: these are what the stream hands on
    // holding one payload back.
    const int fifthOverUdp[] = {171, 173, 172, 173, 163};
    const int swappedOverUdp[] = {200, 200, 200, 197, 197};
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        Mix reordered;
        reordered.reorder = 0.2;
        cases.push_back(
            {"a fifth reordered by up to 3 places", reordered, seed, fifthOverUdp[seed - 1], 200});
        Mix byTwo;
        byTwo.reorder = 0.3;
        byTwo.places = 1;
        cases.push_back(
            {"three tenths reordered by up to 2 places", byTwo, seed, swappedOverUdp[seed - 1], 200});
    }
    // Center mode learns no step above maxAudioStep (16).
    for (uint32_t step : {2u, 10u, 20u}) {
        Mix stepped;
        stepped.step = step;
        stepped.loss = 0.05;
        cases.push_back({"numbered by a step, 5 % lost", stepped, 2, 185, step <= 16 ? 185 : -1});
        stepped.loss = 0;
        cases.push_back({"numbered by a step", stepped, 1, 200, step <= 16 ? 200 : -1});
    }
    Mix secondLost;
    secondLost.step = 2;
    secondLost.lostAt = {1};
    cases.push_back({"numbered 2 apart, the second lost", secondLost, 1, 198, 199});
    Mix toTwo;
    toTwo.stepAfter = 2;
    toTwo.lostAt = {101};
    cases.push_back({"one by one, then 2 apart with a payload lost", toTwo, 1, 198, 199});
    for (uint32_t seed : {1u, 2u}) {
        Mix toTen;
        toTen.stepAfter = 10;
        toTen.loss = 0.05;
        cases.push_back({"one by one, then 10 apart, 5 % lost", toTen, seed, 185, 185});
    }
    Mix toThree;
    toThree.stepAfter = 3;
    cases.push_back({"one by one, then 3 apart", toThree, 1, 200, 200});
    Mix wraps;
    wraps.first = 0xFFFFFFFFu - 100;
    wraps.step = 2;
    wraps.loss = 0.05;
    wraps.reorder = 0.1;
    cases.push_back({"numbered 2 apart across the wrap, lost and reordered", wraps, 1, 170, 185});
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
            if (least >= 0) {
                EXPECT_GE(int(heard.own.size()), least - int(early));
            }
        }
    }
}

// A sender that forges the device's address and port is the device to the
// rule: its payloads may go on and cost the device's, but none goes on
// twice or behind a newer one, and every one is whole.
TEST(SoundStreams, AForgedSenderOnTheDevicesPortCostsPayloadsButBreaksNothing)
{
    for (uint32_t past : {1u, 3u, 5u, 100000u}) {
        for (bool before : {false, true}) {
            SCOPED_TRACE("forgeries " + std::to_string(past) + " past, " + (before ? "before" : "after"));
            std::vector<Bytes> packets;
            for (uint32_t k = 0; k < 200; ++k) {
                const Bytes forged = Sound(5000 + k + past, 1000000 + k);
                if (before && k % 3 == 0)
                    packets.push_back(forged);
                packets.push_back(Sound(5000 + k, k));
                if (!before && k % 3 == 0)
                    packets.push_back(forged);
            }
            for (bool center : {false, true}) {
                Heard heard = center ? InCenterMode(packets) : OverUdp(packets);
                std::vector<uint32_t> device;
                for (uint32_t k : heard.own) {
                    if (k < 1000000)
                        device.push_back(k);
                }
                heard.own = device;
                EXPECT_TRUE(heard.InOrderOnce()) << (center ? "center" : "UDP");
                EXPECT_EQ(heard.foreign, 0) << (center ? "center" : "UDP");
            }
        }
    }
}

}  // namespace
