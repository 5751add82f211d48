// The frame builder over datagrams (UDP, multicast) behind the stream source
// rule, against the faults of the network and the device and against
// another sender (MediaFaults.h): each run is measured against a plain rule
// written here, fed the datagrams the rule lets through, which follows the
// stream's next frame or payload by the device's true step and learns
// nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "netclient/MediaFrames.h"
#include "tests/netclient/MediaBytes.h"
#include "tests/netclient/MediaFaults.h"

namespace {

using mediafaults::Bytes;
using mediafaults::Delivered;
using mediafaults::kFirstFrame;
using mediafaults::Mix;
using mediafaults::Traffic;

struct BuilderSink : MediaFrameBuilder::Sink {
    explicit BuilderSink(const Traffic& traffic) : traffic(traffic) {}
    const Traffic& traffic;
    Delivered got;
    void OnVideoFrame(const unsigned char* frame, uint32_t length) override
    {
        got.frames.push_back(mediafaults::Classify(traffic, frame, length, false));
    }
    void OnAudio(const unsigned char* payload, uint32_t length) override
    {
        got.sounds.push_back(mediafaults::Classify(traffic, payload, length, true));
    }
};

// The plain rule, told the device's steps: a frame goes on when each of its
// pieces came, in the order of the stream's frames; the stream starts at a
// key frame and starts again at the first piece of a key frame of the frame
// after it; another frame's key frame piece is held and moves the stream
// only when the next packet is the next piece of its frame or the first of
// the frame after it, and any packet of the stream drops it. Sound goes on
// when it is the payload after the last one handed on, or just before the
// one after it; a copy of the last payload handed on, or one up to kLate
// steps behind it, never does (a numbering that starts again that much
// lower loses its payloads up to the old number, as its frames do).
class NextItemRule {
public:
    explicit NextItemRule(const Traffic& traffic) : traffic_(traffic) {}
    Delivered got;

    void OnPacket(const unsigned char* data, uint32_t length)
    {
        const Bytes packet(data, data + length);
        const mediafaults::Head head = mediafaults::HeadOf(packet);
        if (head.Sound())
            return OnSound(head.number, packet);
        const mediafaults::StepOracle& steps = traffic_.frameSteps;
        if (!started_) {
            if (!head.Key())
                return;
            Start(head.number);
        }
        if (head.number == at_ || head.number == steps.Next(at_)) {
            holding_ = false;
            if (head.number != at_ && (!head.Key() || head.index != 0))
                return;
            if (head.number != at_)
                Start(head.number);
            return Take(packet, head.index, head.count);
        }
        const uint32_t behind = at_ - head.number;
        if (behind >= 1 && behind <= mediafaults::kLate * steps.StepAt(head.number))
            return;
        if (holding_ &&
            ((head.number == held_.number && head.count == held_.count && head.index == held_.index + 1) ||
             (head.number == steps.Next(held_.number) && head.index == 0 &&
              held_.index + 1 == held_.count))) {
            holding_ = false;
            Start(held_.number);
            Take(heldPacket_, held_.index, held_.count);
            return OnPacket(data, length);
        }
        if (!head.Key())
            return;
        holding_ = true;
        held_ = head;
        heldPacket_ = packet;
    }

private:
    void Start(uint32_t number)
    {
        started_ = true;
        at_ = number;
        pieces_.clear();
    }
    void Take(const Bytes& packet, uint32_t index, uint32_t count)
    {
        if (count == 0 || index >= count || (!pieces_.empty() && pieces_.size() != count))
            return;
        pieces_.resize(count);
        if (pieces_[index].empty())
            pieces_[index].assign(packet.begin() + 32, packet.end());
        for (const Bytes& piece : pieces_) {
            if (piece.empty())
                return;
        }
        Bytes frame;
        for (const Bytes& piece : pieces_)
            frame.insert(frame.end(), piece.begin(), piece.end());
        got.frames.push_back(mediafaults::Classify(traffic_, frame.data(), frame.size(), false));
        at_ = traffic_.frameSteps.Next(at_);
        pieces_.clear();
    }
    void OnSound(uint32_t number, const Bytes& packet)
    {
        const mediafaults::StepOracle& steps = traffic_.soundSteps;
        // A copy of the last handed on, or one a few behind it, came after its place.
        if (soundStarted_ && soundLast_ - number <= mediafaults::kLate * steps.StepAt(number))
            return;
        if (!soundStarted_ || number == steps.Next(soundLast_)) {
            soundStarted_ = true;
            PassSound(number, packet);
            if (soundHolding_ && soundHeld_ == steps.Next(soundLast_))
                PassSound(soundHeld_, soundHeldPacket_);
            soundHolding_ = false;
            return;
        }
        if (soundHolding_ && number == steps.Next(soundHeld_)) {
            soundHolding_ = false;
            PassSound(soundHeld_, soundHeldPacket_);
            PassSound(number, packet);
            return;
        }
        soundHolding_ = true;
        soundHeld_ = number;
        soundHeldPacket_ = packet;
    }
    void PassSound(uint32_t number, const Bytes& packet)
    {
        soundLast_ = number;
        got.sounds.push_back(mediafaults::Classify(traffic_, packet.data() + 32, packet.size() - 32, true));
    }

    const Traffic& traffic_;
    bool started_ = false, holding_ = false;
    uint32_t at_ = 0;
    mediafaults::Head held_{};
    Bytes heldPacket_;
    std::vector<Bytes> pieces_;
    bool soundStarted_ = false, soundHolding_ = false;
    uint32_t soundLast_ = 0, soundHeld_ = 0;
    Bytes soundHeldPacket_;
};

// What the builder and the plain rule hand on of the datagrams, fed through
// the source rule that was told the device's port, as an open's answer
// tells it.
mediafaults::Run RunBuilder(const Traffic& traffic, const std::vector<mediafaults::Datagram>& arrivals)
{
    MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
    BuilderSink sink(traffic);
    NextItemRule rule(traffic);
    auto onward = [&](const unsigned char* data, uint32_t length) {
        EXPECT_EQ(builder.OnPacket(data, length, sink), MediaFrameBuilder::kAccepted);
        rule.OnPacket(data, length);
    };
    mediafaults::Gate<decltype(onward)> gate(onward);
    gate.Expect(mediafaults::kDevicePort, mediafaults::kStart);
    for (const mediafaults::Datagram& datagram : arrivals)
        gate.Offer(datagram, datagram.at);
    return {sink.got, rule.got};
}

}  // namespace

// Sound numbered one by one loses only what the network lost, whatever it
// reordered: a step is learnt only where the device's packets show it
// steadily, and a payload at a number between gives it up at once.
TEST(DatagramFaultsTest, SoundNumberedOneByOneLosesNoMoreThanTheNextPayloadRule)
{
    struct Case {
        const char* name;
        Mix faults;
        uint32_t seed;
        size_t delivered;  // the builder's payloads, 0: at least the plain rule's
    };
    std::vector<Case> cases;
    Mix lost50and52;
    lost50and52.sounds = 200;
    lost50and52.soundGaps = {50, 52};
    cases.push_back({"payloads 50 and 52 lost", lost50and52, 1, 198});
    for (uint32_t seed : {1u, 2u, 3u}) {
        Mix loss;
        loss.sounds = 1000;
        loss.soundLoss = 0.05;
        cases.push_back({"5 % lost at random over 1000", loss, seed, 0});
        Mix byThree;
        byThree.sounds = 200;
        byThree.soundReorder = 0.1;
        cases.push_back({"10 % reordered by up to 3 places", byThree, seed, 0});
        Mix swapped = byThree;
        swapped.soundReorderPlaces = 1;
        cases.push_back({"10 % swapped with the next", swapped, seed, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(c.seed));
        const Traffic traffic = mediafaults::Send(c.faults, c.seed);
        const mediafaults::Run run = RunBuilder(traffic, traffic.arrivals);
        const std::vector<uint32_t> sounds = mediafaults::OwnIds(run.engine.sounds);
        EXPECT_EQ(mediafaults::FirstBehind(sounds, traffic), sounds.size());
        EXPECT_EQ(mediafaults::FirstTwice(sounds), sounds.size());
        EXPECT_EQ(mediafaults::Foreign(run.engine.sounds), 0u);
        if (c.delivered != 0) {
            EXPECT_EQ(sounds.size(), c.delivered);
        }
        EXPECT_GE(sounds.size(), mediafaults::InOrder(mediafaults::OwnIds(run.rule.sounds)));
    }
}

// While the stream waits for a key frame after a loss, a key frame ahead
// starts it where the frames that came show its place (right after the
// newest), or where the frame after it confirms it; the device's numbering
// that started again lower goes on once the frame after its key frame shows
// it; and a key frame whose last piece came first waits for the rest.
TEST(DatagramFaultsTest, AWaitingStreamStartsAtTheDevicesKeyFrameWherePacketsShowIt)
{
    using mediabytes::kKey;
    using mediabytes::kP;
    struct Frame {
        uint8_t type;
        uint32_t number, id;          // counted from kFirstFrame
        std::vector<uint32_t> order;  // its pieces as they come (none: all in order)
    };
    struct Case {
        const char* name;
        uint32_t frameBytes;
        std::vector<Frame> frames;
        std::vector<uint32_t> delivered;
    };
    std::vector<Frame> lateKey{{kKey, 0, 0, {}}};
    for (uint32_t number = 2; number <= 12; ++number)
        lateKey.push_back({kP, number, number, {}});
    lateKey.push_back({kKey, 13, 13, {2, 0, 1}});
    lateKey.push_back({kP, 14, 14, {}});
    const Case cases[] = {
        {"the device's key frame right after the newest frame that came",
         1000,
         {{kKey, 0, 0, {}}, {kP, 2, 2, {}}, {kP, 3, 3, {}}, {kKey, 4, 4, {}}, {kP, 5, 5, {}}},
         {0, 4, 5}},
        {"the device's key frame swapped with the frame after it",
         1000,
         {{kKey, 0, 0, {}}, {kP, 2, 2, {}}, {kP, 3, 3, {}}, {kP, 5, 5, {}}, {kKey, 4, 4, {}}, {kP, 6, 6, {}}},
         {0, 4}},
        {"the device's key frame confirmed by the frame after it",
         1000,
         {{kKey, 0, 0, {}}, {kP, 2, 2, {}}, {kKey, 5, 5, {}}, {kP, 6, 6, {}}, {kP, 7, 7, {}}},
         {0, 5, 6, 7}},
        {"the device's numbering started again 2 lower, and the frame after its key frame shows it",
         1000,
         {{kKey, 0, 0, {}},
          {kP, 1, 1, {}},
          {kP, 3, 3, {}},
          {kP, 4, 4, {}},
          {kKey, 3, 5, {}},
          {kP, 4, 6, {}},
          {kP, 5, 7, {}}},
         {0, 1, 5, 6, 7}},
        {"the device's key frame's last piece 12 ahead before its first", 2500, lateKey, {0, 13, 14}},
    };
    for (const Case& c : cases) {
        Traffic traffic;
        std::vector<Bytes> packets;
        for (const Frame& frame : c.frames) {
            const uint32_t id = kFirstFrame + frame.id, number = kFirstFrame + frame.number;
            traffic.Add(id, {number, (c.frameBytes + 1023) / 1024, c.frameBytes, mediafaults::kDevice, false,
                             frame.type == kKey});
            const std::vector<Bytes> pieces =
                mediafaults::ItemPackets(frame.type, number, id, c.frameBytes, mediafaults::kDevice);
            std::vector<uint32_t> order = frame.order;
            for (uint32_t index = 0; order.empty() && index < pieces.size(); ++index)
                packets.push_back(pieces[index]);
            for (uint32_t index : order)
                packets.push_back(pieces[index]);
        }
        MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
        BuilderSink sink(traffic);
        for (const Bytes& packet : packets)
            EXPECT_EQ(builder.OnPacket(packet.data(), uint32_t(packet.size()), sink),
                      MediaFrameBuilder::kAccepted);
        std::vector<uint32_t> delivered;
        for (uint32_t id : mediafaults::OwnIds(sink.got.frames))
            delivered.push_back(id - kFirstFrame);
        EXPECT_EQ(delivered, c.delivered) << c.name;
        EXPECT_EQ(mediafaults::Foreign(sink.got.frames), 0u) << c.name;
    }
}

// Random mixes of every fault (MediaFaults.h), seed by seed, through the
// source rule told the device's port: nothing corrupt, no item of the
// device's twice or behind a newer one, none of another sender's twice;
// another port's strays change nothing the builder hands on; a forger on
// the device's port costs the device no more than the items it exposed
// (ExposedToForgery); and without forgeries at least every frame a decoder
// can use and every payload in order of those the plain rule hands on, but
// for those a numbering started again lower loses by design (LostToARestart,
// JoinedWithAnother) and kStepChangeCost at each change of step. The
// totals over all seeds are printed. MEDIA_FAULT_SEEDS=5000 runs more.
TEST(DatagramFaultsTest, RandomFaultsCostNoMoreThanTheNextItemRule)
{
    const uint32_t seeds = mediafaults::SweepSeeds(400);
    mediafaults::Sweep sweep("datagrams");
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
        const Mix mix = mediafaults::RandomMix(seed, 300);
        const Traffic traffic = mediafaults::Send(mix, seed);
        const mediafaults::Run mixed = RunBuilder(traffic, traffic.arrivals);
        const mediafaults::Run clean =
            mix.Strays() ? RunBuilder(traffic, mediafaults::DeviceOnly(traffic.arrivals)) : mixed;
        sweep.CheckSeed(seed, mix, traffic, mixed, clean, {}, {});
    }
    sweep.Report(seeds);
}
