// The frame builder over datagrams against the faults of a device that
// numbers its frames and its sound one by one: loss, reordering, copies,
// restarts a few lower, and another sender's frames and sound
// (MediaFaults.h). Each is measured against a plain rule written here,
// which follows the stream's next frame or payload and learns no step: the
// builder's step rules may cost nothing there. Every item delivered is
// checked byte by byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "netclient/FrameNumbering.h"
#include "netclient/MediaFrames.h"
#include "tests/netclient/MediaBytes.h"
#include "tests/netclient/MediaFaults.h"

namespace {

using mediafaults::Bytes;
using mediafaults::Delivered;
using mediafaults::Got;
using mediafaults::kFirstFrame;
using mediafaults::Mix;

struct BuilderSink : MediaFrameBuilder::Sink {
    uint32_t frameBytes = 0, strayBytes = 0;
    Delivered got;
    void OnVideoFrame(const unsigned char* frame, uint32_t length) override
    {
        got.frames.push_back(mediafaults::Identify(frame, length, frameBytes, strayBytes, false));
    }
    void OnAudio(const unsigned char* payload, uint32_t length) override
    {
        got.sounds.push_back(mediafaults::Identify(payload, length, frameBytes, strayBytes, true));
    }
};

// The plain rule: a frame goes on when each of its pieces came, in the
// order of the stream's frames; the stream starts at a key frame and starts
// again at the first piece of a key frame of the frame after it; another
// frame's key frame piece is held and moves the stream only when the next
// packet is the next piece of its frame or the first of the frame after
// it, and any packet of the stream drops it. Sound goes on when it is the
// payload after the last one handed on, or just before the one after it;
// a copy of one of the last payloads handed on, or one up to kLateFrames
// behind the last, never does (a numbering that starts again that much
// lower loses its payloads up to the old number, as its frames do).
class NextItemRule {
public:
    Delivered got;
    uint32_t frameBytes = 0, strayBytes = 0;

    void OnPacket(const Bytes& packet)
    {
        uint32_t word[8];
        std::memcpy(word, packet.data(), sizeof word);
        const uint32_t number = word[1], index = word[2], count = word[3];
        const uint8_t type = uint8_t(word[4] >> 24);
        if (type == mediabytes::kAudio)
            return OnSound(number, packet);
        const bool key = type == mediabytes::kKey;
        if (!started_) {
            if (!key)
                return;
            Start(number);
        }
        if (number - at_ <= 1) {
            holding_ = false;
            if (number != at_ && (!key || index != 0))
                return;
            if (number != at_)
                Start(number);
            return Take(packet, index, count);
        }
        if (at_ - number >= 1 && at_ - number <= 8)
            return;
        if (holding_ && ((number == held_[1] && count == held_[3] && index == held_[2] + 1) ||
                         (number == held_[1] + 1 && index == 0 && held_[2] + 1 == held_[3]))) {
            holding_ = false;
            Start(held_[1]);
            Take(heldPacket_, held_[2], held_[3]);
            return OnPacket(packet);
        }
        if (!key)
            return;
        holding_ = true;
        std::memcpy(held_, word, sizeof held_);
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
        got.frames.push_back(
            mediafaults::Identify(frame.data(), frame.size(), frameBytes, strayBytes, false));
        ++at_;
        pieces_.clear();
    }
    void OnSound(uint32_t number, const Bytes& packet)
    {
        // A copy of one handed on, or one a few behind it, came after its place.
        if (soundStarted_ && soundNext_ - 1 - number <= devlink::kLateFrames)
            return;
        if (!soundStarted_ || number == soundNext_) {
            soundStarted_ = true;
            PassSound(number, packet);
            if (soundHolding_ && soundHeld_ == soundNext_)
                PassSound(soundHeld_, soundHeldPacket_);
            soundHolding_ = false;
            return;
        }
        if (soundHolding_ && number == soundHeld_ + 1) {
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
        soundNext_ = number + 1;
        got.sounds.push_back(
            mediafaults::Identify(packet.data() + 32, packet.size() - 32, frameBytes, strayBytes, true));
    }

    bool started_ = false, holding_ = false;
    uint32_t at_ = 0;
    uint32_t held_[8] = {};
    Bytes heldPacket_;
    std::vector<Bytes> pieces_;
    bool soundStarted_ = false, soundHolding_ = false;
    uint32_t soundNext_ = 0, soundHeld_ = 0;
    Bytes soundHeldPacket_;
};

// What the builder and the plain rule handed on of the same datagrams, and
// when the builder completed each of the device's frames (the arrival that
// did).
struct BuilderOutcome {
    Delivered builder, rule;
    std::map<uint32_t, size_t> builtAt;
};

BuilderOutcome RunBoth(const Mix& mix, const std::vector<mediafaults::Datagram>& arrivals)
{
    MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
    BuilderSink sink;
    sink.frameBytes = mix.frameBytes;
    sink.strayBytes = mediafaults::StrayBytes(mix);
    NextItemRule rule;
    rule.frameBytes = sink.frameBytes;
    rule.strayBytes = sink.strayBytes;
    BuilderOutcome outcome;
    for (size_t i = 0; i < arrivals.size(); ++i) {
        const Bytes& packet = arrivals[i].packet;
        const size_t frames = sink.got.frames.size();
        EXPECT_EQ(builder.OnPacket(packet.data(), uint32_t(packet.size()), sink),
                  MediaFrameBuilder::kAccepted);
        for (size_t f = frames; f < sink.got.frames.size(); ++f)
            outcome.builtAt.emplace(sink.got.frames[f].id, i);
        rule.OnPacket(packet);
    }
    outcome.builder = sink.got;
    outcome.rule = rule.got;
    return outcome;
}

BuilderOutcome RunBoth(const Mix& mix, uint32_t seed)
{
    return RunBoth(mix, mediafaults::Send(mix, seed).arrivals);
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
        const BuilderOutcome outcome = RunBoth(c.faults, c.seed);
        const std::vector<uint32_t> sounds = mediafaults::OwnIds(outcome.builder.sounds);
        EXPECT_EQ(mediafaults::FirstBehind(sounds, {}), sounds.size());
        EXPECT_EQ(mediafaults::FirstTwice(sounds), sounds.size());
        EXPECT_EQ(mediafaults::Foreign(outcome.builder.sounds), 0u);
        if (c.delivered != 0)
            EXPECT_EQ(sounds.size(), c.delivered);
        EXPECT_GE(sounds.size(), mediafaults::InOrder(mediafaults::OwnIds(outcome.rule.sounds)));
    }
}

// A one-piece key frame of another sender on the device's address every 7
// frames, a few frames past the device's next one: the device's frames all
// go on, and nothing of the other sender's. The strays lie as far apart as
// the first lay past the stream, which is no step of the device's: its own
// frames came between.
TEST(DatagramFaultsTest, AKeyFrameOfAnotherSenderEverySevenFramesNeverTakesTheStream)
{
    for (uint32_t frameBytes : {1000u, 2500u}) {
        for (int32_t ahead : {5, 6}) {
            SCOPED_TRACE(std::to_string(frameBytes) + "-byte frames, " + std::to_string(ahead) + " ahead");
            Mix faults;
            faults.frames = 200;
            faults.frameBytes = frameBytes;
            faults.strayEvery = 7;
            faults.strayAhead = ahead;
            const BuilderOutcome outcome = RunBoth(faults, 1);
            EXPECT_EQ(mediafaults::OwnIds(outcome.builder.frames).size(), 200u);
            EXPECT_EQ(mediafaults::Foreign(outcome.builder.frames), 0u);
        }
    }
}

namespace {

// The packets of a frame of `bytes` (in pieces of 1024), numbered and
// counted from kFirstFrame: the device's, or another sender's (whose count
// is its own).
std::vector<Bytes> Item(uint8_t type, uint32_t number, uint32_t bytes, uint8_t sender = mediafaults::kDevice,
                        uint32_t id = ~0u)
{
    return mediafaults::ItemPackets(type, kFirstFrame + number, kFirstFrame + (id == ~0u ? number : id),
                                    bytes, sender);
}

struct Handed {
    std::vector<uint32_t> own;  // the device's frames, counted from kFirstFrame
    size_t foreign = 0;
};

// What the builder hands on of the packets, the device's frames of
// frameBytes and another sender's of strayBytes.
Handed BuildFrames(const std::vector<Bytes>& packets, uint32_t frameBytes, uint32_t strayBytes)
{
    MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
    BuilderSink sink;
    sink.frameBytes = frameBytes;
    sink.strayBytes = strayBytes;
    for (const Bytes& packet : packets)
        EXPECT_EQ(builder.OnPacket(packet.data(), uint32_t(packet.size()), sink),
                  MediaFrameBuilder::kAccepted);
    Handed handed;
    for (uint32_t id : mediafaults::OwnIds(sink.got.frames))
        handed.own.push_back(id - kFirstFrame);
    handed.foreign = mediafaults::Foreign(sink.got.frames);
    return handed;
}

}  // namespace

// While the stream waits for a key frame after a loss, a key frame a few
// ahead starts it only where a packet confirms it: the frame after it, or
// the device's frames on both sides (the one before it came, and none of
// its own). One of the frame after the one the stream waits for, after a
// packet of that frame and one of a newer frame came, came after the
// numbering went on past it: another sender's, or the device's numbering
// that started again a few frames lower, which only the frame after it
// shows.
TEST(DatagramFaultsTest, AWaitingStreamStartsAtAKeyFrameAheadOnlyWhereThePacketsConfirmIt)
{
    using mediabytes::kKey;
    using mediabytes::kP;
    auto frame = [](uint8_t type, uint32_t number, uint8_t sender = mediafaults::kDevice, uint32_t id = ~0u) {
        return Item(type, number, 1000, sender, id).front();
    };
    constexpr uint8_t kOther = mediafaults::kOther;
    struct Case {
        const char* name;
        std::vector<Bytes> packets;
        std::vector<uint32_t> delivered;
    };
    const Case cases[] = {
        {"another sender's key frame 3 ahead, the device's frame of its number after it",
         {frame(kKey, 0), frame(kP, 2), frame(kKey, 5, kOther), frame(kP, 3), frame(kP, 4), frame(kP, 5),
          frame(kP, 6), frame(kKey, 10), frame(kP, 11)},
         {0, 10, 11}},
        {"the device's key frame right after the newest frame that came",
         {frame(kKey, 0), frame(kP, 2), frame(kP, 3), frame(kKey, 4), frame(kP, 5)},
         {0, 4, 5}},
        {"the device's key frame swapped with the frame after it",
         {frame(kKey, 0), frame(kP, 2), frame(kP, 3), frame(kP, 5), frame(kKey, 4), frame(kP, 6)},
         {0, 4}},
        {"the device's key frame confirmed by the frame after it",
         {frame(kKey, 0), frame(kP, 2), frame(kKey, 5), frame(kP, 6), frame(kP, 7)},
         {0, 5, 6, 7}},
        {"another sender's key frame of the next frame's number after the device's next and a newer came",
         {frame(kKey, 0), frame(kP, 1), frame(kP, 3), frame(kP, 4), frame(kP, 5), frame(kP, 6),
          frame(kKey, 7), frame(kP, 9), frame(kP, 10), frame(kKey, 9, kOther), frame(kP, 11)},
         {0, 1, 7}},
        {"the device's numbering started again 2 lower there, and the frame after its key frame shows it",
         {frame(kKey, 0), frame(kP, 1), frame(kP, 3), frame(kP, 4), frame(kKey, 3, mediafaults::kDevice, 5),
          frame(kP, 4, mediafaults::kDevice, 6), frame(kP, 5, mediafaults::kDevice, 7)},
         {0, 1, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        const Handed handed = BuildFrames(c.packets, 1000, 1000);
        EXPECT_EQ(handed.own, c.delivered) << c.name;
        EXPECT_EQ(handed.foreign, 0u) << c.name;
    }
}

namespace {

std::vector<Bytes> Join(std::initializer_list<std::vector<Bytes>> parts)
{
    std::vector<Bytes> packets;
    for (const std::vector<Bytes>& part : parts)
        packets.insert(packets.end(), part.begin(), part.end());
    return packets;
}

// The device's one-piece frames first to last, of which frame 0 is a key
// frame.
std::vector<Bytes> Frames(uint32_t first, uint32_t last)
{
    std::vector<Bytes> packets;
    for (uint32_t number = first; number <= last; ++number)
        packets.push_back(Item(number == 0 ? mediabytes::kKey : mediabytes::kP, number, 1000).front());
    return packets;
}

}  // namespace

// A device sends a frame's pieces back to back and its frames one after the
// other: a held key frame's piece and the packet that would confirm it with
// the device's own packets between did not come in a row. Another sender's
// key frame a few frames ahead of the device's, and its next key frame or
// piece with the device's frames between them, take nothing, nor do two of
// its key frames far off with a late packet of the device's between.
TEST(DatagramFaultsTest, TwoPacketsOfAnotherSenderWithTheDevicesBetweenTakeNothing)
{
    using mediabytes::kKey;
    using mediabytes::kP;
    constexpr uint8_t kOther = mediafaults::kOther;
    struct Case {
        const char* name;
        std::vector<Bytes> packets;
        uint32_t strayBytes;
        std::vector<uint32_t> delivered;
    };
    const Case cases[] = {
        {"a key frame 7 ahead, and the next with the device's frame between",
         Join({Frames(0, 1),
               Item(kKey, 8, 40, kOther),
               Frames(2, 2),
               Item(kKey, 9, 40, kOther),
               {Item(kP, 3, 1000).front()}}),
         40,
         {0, 1, 2, 3}},
        {"a key frame's first piece 6 ahead, and its next piece with the device's frame between",
         Join({Frames(0, 1),
               {Item(kKey, 8, 1064, kOther)[0]},
               {Item(kP, 2, 1000).front()},
               {Item(kKey, 8, 1064, kOther)[1]},
               {Item(kP, 3, 1000).front()}}),
         1064,
         {0, 1, 2, 3}},
        {"a key frame 12 behind, and the next with a late copy of the device's between",
         Join({Frames(0, 12),
               Item(kKey, 1, 40, kOther),
               {Item(kP, 10, 1000).front()},
               Item(kKey, 2, 40, kOther),
               {Item(kP, 13, 1000).front()}}),
         40,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
    };
    for (const Case& c : cases) {
        const Handed handed = BuildFrames(c.packets, 1000, c.strayBytes);
        EXPECT_EQ(handed.own, c.delivered) << c.name;
        EXPECT_EQ(handed.foreign, 0u) << c.name;
    }
}

// A key frame's first piece that starts a stream that waits for one, right
// after the newest frame that came, settles what was held: a piece of
// another frame far off goes (the stream went on), a piece of its own frame
// held before it waits there for the rest of the frame, a held copy of one
// of its pieces that its frame then took goes, and a held key frame of a
// number keeps another's from starting the stream among the frames dropped.
TEST(DatagramFaultsTest, AKeyFrameThatStartsAWaitingStreamSettlesWhatWasHeld)
{
    using mediabytes::kKey;
    using mediabytes::kP;
    constexpr uint8_t kOther = mediafaults::kOther;
    const std::vector<Bytes> keyThirteen = Item(kKey, 13, 2500), strayThree = Item(kKey, 3, 2088, kOther),
                             keyThree = Item(kKey, 3, 2500);
    struct Case {
        const char* name;
        std::vector<Bytes> packets;
        uint32_t frameBytes, strayBytes;
        std::vector<uint32_t> delivered;
    };
    const Case cases[] = {
        {"another sender's key frame's first piece 19 ahead, the device's key frame, and its next piece",
         Join({{Item(kKey, 0, 1000).front(), Item(kP, 2, 1000).front(), Item(kP, 3, 1000).front()},
               {Item(kKey, 20, 1064, kOther)[0]},
               {Item(kKey, 4, 1000).front()},
               {Item(kKey, 20, 1064, kOther)[1]}}),
         1000,
         1064,
         {0, 4}},
        {"the device's key frame's last piece 12 ahead before its first",
         Join({Item(kKey, 0, 2500),
               Item(kP, 2, 2500),
               Item(kP, 3, 2500),
               Item(kP, 4, 2500),
               Item(kP, 5, 2500),
               Item(kP, 6, 2500),
               Item(kP, 7, 2500),
               Item(kP, 8, 2500),
               Item(kP, 9, 2500),
               Item(kP, 10, 2500),
               Item(kP, 11, 2500),
               Item(kP, 12, 2500),
               {keyThirteen[2], keyThirteen[0], keyThirteen[1]},
               Item(kP, 14, 2500)}),
         2500,
         2088,
         {0, 13, 14}},
        {"another sender's piece of the device's key frame before its first piece",
         Join({Item(kKey, 0, 2500), Item(kP, 2, 2500), {strayThree[1]}, keyThree, Item(kP, 4, 2500)}),
         2500,
         2088,
         {0, 3, 4}},
        {"the device's key frame 10 ahead, then another sender's of its number after newer ones",
         Join({Frames(0, 0),
               Frames(2, 9),
               {Item(kKey, 11, 1000).front()},
               Frames(13, 14),
               Item(kKey, 11, 1000, kOther)}),
         1000,
         1000,
         {0}},
    };
    for (const Case& c : cases) {
        const Handed handed = BuildFrames(c.packets, c.frameBytes, c.strayBytes);
        EXPECT_EQ(handed.own, c.delivered) << c.name;
        EXPECT_EQ(handed.foreign, 0u) << c.name;
    }
}

// A channel that carries the device's sound alone, and another sender's
// one-piece key frames every 9 frames, 18 ahead: the device's sound between
// two of them shows that they did not come in a row, and they teach no step
// of key frames; only the first starts the stream.
TEST(DatagramFaultsTest, KeyFramesOfAnotherSenderWithTheDevicesSoundBetweenTeachNoStep)
{
    Mix faults;
    faults.frames = 200;
    faults.video = false;
    faults.sounds = 200;
    faults.strayEvery = 9;
    faults.strayAhead = 18;
    const BuilderOutcome outcome = RunBoth(faults, 1);
    EXPECT_LE(mediafaults::Foreign(outcome.builder.frames), 1u);
}

namespace {

// The device's frame of a number, of the numbering it has where `place`
// lies in its frames: the one sent nearest (0: none).
uint32_t OwnFrameOf(const mediafaults::Traffic& traffic, uint32_t number, int64_t place)
{
    uint32_t own = 0;
    for (auto it = traffic.numbers.lower_bound(kFirstFrame);
         it != traffic.numbers.end() && it->first < mediafaults::kFirstStray; ++it) {
        if (it->second == number &&
            (own == 0 || std::abs(int64_t(it->first) - place) < std::abs(int64_t(own) - place)))
            own = it->first;
    }
    return own;
}

// Another sender's key frames that no rule can tell from the device's own
// key frame, with the device's frame of that number, which the builder then
// cannot take: each lands on the number of a frame of the device's none of
// whose packets came before the first packet of the device's frame after
// it, which came (the frame was lost, or came late), or before the builder
// handed it on, where the device's frame before it had come by then: it is
// the very key frame that overtook a packet or two on the way, or came in
// its place, which goes on.
std::map<uint32_t, uint32_t> LikeAnEarlyKeyFrame(const Mix& mix, const mediafaults::Traffic& traffic,
                                                 const std::map<uint32_t, size_t>& builtAt)
{
    std::map<uint32_t, uint32_t> strays;
    if (!mix.strayKey)
        return strays;
    const std::map<uint32_t, size_t> first = mediafaults::FirstArrivals(traffic.arrivals);
    const size_t never = traffic.arrivals.size();
    auto cameAt = [&first, never](uint32_t id) {
        const auto it = first.find(id);
        return it == first.end() ? never : it->second;
    };
    auto numbered = [&traffic](uint32_t id, uint32_t number) {
        const auto it = traffic.numbers.find(id);
        return it != traffic.numbers.end() && it->second == number;
    };
    for (const auto& [stray, before] : traffic.strayBefore) {
        const uint32_t number = traffic.numbers.at(stray);
        const uint32_t own = OwnFrameOf(traffic, number, int64_t(before) + mix.strayAhead);
        if (own == 0)
            continue;
        const size_t mine = cameAt(own), next = numbered(own + 1, number + 1) ? cameAt(own + 1) : never;
        const auto built = builtAt.find(stray);
        const size_t handedOn = built == builtAt.end() ? never : built->second;
        const bool inItsPlace =
            numbered(own - 1, number - 1) && cameAt(own - 1) < handedOn && mine > handedOn;
        if ((next != never && mine > next) || inItsPlace)
            strays.emplace(stray, own);
    }
    return strays;
}

// Another sender's key frames that the builder handed on as a numbering
// that started again more than kLateFrames lower, with the device's frame
// after the newest that had come, which the stream then cannot take: each
// lies more than kLateFrames frames below that frame, where a packet that
// follows it moves the stream as it would for the device's own numbering.
// The plain rule, which followed the device's frames by fewer of them, may
// have been close enough to take it for a late one.
std::map<uint32_t, uint32_t> LikeANumberingStartedAgain(const mediafaults::Traffic& traffic,
                                                        const std::map<uint32_t, size_t>& builtAt)
{
    std::map<uint32_t, uint32_t> strays;
    for (const auto& [stray, at] : builtAt) {
        if (stray < mediafaults::kFirstStray || stray >= mediafaults::kFirstStraySound)
            continue;
        uint32_t newest = 0;
        for (size_t i = 0; i < at; ++i) {
            if (traffic.arrivals[i].sender == mediafaults::kDevice && traffic.arrivals[i].id >= kFirstFrame)
                newest = std::max(newest, traffic.arrivals[i].id);
        }
        if (newest == 0)
            continue;
        const uint32_t behind = traffic.numbers.at(newest) + 1 - traffic.numbers.at(stray);
        if (behind > devlink::kLateFrames && behind < 0x80000000u)
            strays.emplace(stray, newest + 1);
    }
    return strays;
}

// Another sender's frames that the builder handed on and the plain rule
// did not, like the device's key frame (LikeAnEarlyKeyFrame) or its
// numbering that started again lower (LikeANumberingStartedAgain), and the
// device's frames that the builder did not hand on of those each took the
// place of, with the frames after them up to the next key frame.
struct Undecidable {
    size_t strays = 0;
    std::set<uint32_t> displaced;
};

Undecidable UndecidableStrays(const Mix& mix, const mediafaults::Traffic& traffic,
                              const BuilderOutcome& outcome, const std::set<uint32_t>& handedOn)
{
    const std::map<uint32_t, uint32_t> early = LikeAnEarlyKeyFrame(mix, traffic, outcome.builtAt);
    const std::map<uint32_t, uint32_t> startedAgain = LikeANumberingStartedAgain(traffic, outcome.builtAt);
    std::set<uint32_t> ruleStrays;
    for (const Got& item : outcome.rule.frames)
        ruleStrays.insert(item.from == Got::stray ? item.id : 0);
    Undecidable undecidable;
    for (const Got& item : outcome.builder.frames) {
        if (item.from != Got::stray || ruleStrays.count(item.id) != 0)
            continue;
        const auto like = early.find(item.id), again = startedAgain.find(item.id);
        if (like == early.end() && again == startedAgain.end())
            continue;
        ++undecidable.strays;
        const uint32_t place = like != early.end() ? like->second : again->second;
        for (uint32_t id = place; id == place || (id - kFirstFrame) % mix.keyEvery != 0; ++id) {
            if (handedOn.count(id) == 0)
                undecidable.displaced.insert(id);
        }
    }
    return undecidable;
}

// The device's key frames of a numbering that started again lower that
// land on a number a frame of the numbering before it came on before the
// frame after them came (with the frames after them up to the next key
// frame): the builder cannot tell such a key frame from another sender's
// on the number of a frame of the device's that came, and takes it only
// where the packet after it confirms it with none of the other numbering's
// of its number before; a numbering that starts again loses its frames up
// to the old number.
std::set<uint32_t> RestartOnANumberThatCame(const Mix& mix, const mediafaults::Traffic& traffic)
{
    const std::map<uint32_t, size_t> first = mediafaults::FirstArrivals(traffic.arrivals);
    std::set<uint32_t> lost;
    bool chain = false;
    for (auto it = traffic.numbers.lower_bound(kFirstFrame);
         it != traffic.numbers.end() && it->first < mediafaults::kFirstStray; ++it) {
        const auto [id, number] = *it;
        const bool key = (id - kFirstFrame) % mix.keyEvery == 0;
        chain = chain && !key;
        const auto next = first.find(id + 1);
        for (auto old = traffic.numbers.lower_bound(kFirstFrame); key && !chain && old->first < id; ++old) {
            const auto oldCame = first.find(old->first);
            chain = old->second == number && oldCame != first.end() &&
                    (next == first.end() || oldCame->second < next->second);
        }
        if (chain)
            lost.insert(id);
    }
    return lost;
}

// The device's frames that a piece of another sender's with the same
// number, index and count came in on while the builder still put them
// together: which of the two is the device's cannot be told, so the frame
// goes with the frames after it up to the next key frame.
std::set<uint32_t> SpoiltByAnotherSender(const Mix& mix, const std::vector<mediafaults::Datagram>& arrivals,
                                         const std::map<uint32_t, size_t>& builtAt)
{
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::pair<uint32_t, size_t>> kept;  // the device's
    std::set<uint32_t> spoilt;
    for (size_t i = 0; i < arrivals.size(); ++i) {
        const mediafaults::Head head = mediafaults::HeadOf(arrivals[i].packet);
        if (head.Sound())
            continue;
        const auto piece = std::make_tuple(head.number, head.index, head.count);
        if (arrivals[i].sender == mediafaults::kDevice) {
            kept.emplace(piece, std::make_pair(arrivals[i].id, i));
            continue;
        }
        const auto own = kept.find(piece);
        if (own == kept.end())
            continue;
        const auto built = builtAt.find(own->second.first);
        if (built == builtAt.end() || built->second > i) {
            for (uint32_t id = own->second.first;
                 id == own->second.first || (id - kFirstFrame) % mix.keyEvery != 0; ++id)
                spoilt.insert(id);
        }
    }
    return spoilt;
}

// What the sweep adds up over its seeds: the builder's and the plain rule's.
struct DatagramTotals {
    size_t usable[2] = {}, foreign[2] = {}, sounds[2] = {}, soundForeign[2] = {};
};

// The checks of one seed.
void CheckDatagramSeed(const Mix& mix, uint32_t seed, mediafaults::Sweep& sweep, DatagramTotals& totals)
{
    const mediafaults::Traffic traffic = mediafaults::Send(mix, seed);
    const BuilderOutcome outcome = RunBoth(mix, traffic.arrivals);
    const Delivered& got = outcome.builder;
    const std::vector<uint32_t> frames = mediafaults::OwnIds(got.frames);
    const std::vector<uint32_t> sounds = mediafaults::OwnIds(got.sounds);
    auto check = [&](bool ok, const char* name, const std::string& what) {
        sweep.Check(ok, name, seed, mix, what);
    };
    sweep.CheckOnceInOrder(got, traffic, seed, mix);

    // Another sender's items: no more than the plain rule's, but for key
    // frames like the device's own, or like its numbering that started
    // again lower, that the plain rule did not take.
    const std::set<uint32_t> handedOn(frames.begin(), frames.end());
    const Undecidable undecidable = UndecidableStrays(mix, traffic, outcome, handedOn);
    size_t excused = undecidable.strays;
    // And frames of the device's pieces of two frames of one number, which
    // cannot be told from one frame (LikeOneFrame).
    const size_t likeOne = mediafaults::Count(got.frames, Got::pieces);
    excused += likeOne - std::min(likeOne, mediafaults::Count(outcome.rule.frames, Got::pieces));
    const size_t foreign = mediafaults::Foreign(got.frames);
    const size_t ruleForeign = mediafaults::Foreign(outcome.rule.frames);
    const std::string frameLists = mediafaults::ShowBoth(got.frames, outcome.rule.frames);
    // Where the device sends no video, another sender's frames are the only
    // numbering there is, and the builder follows it as it would the
    // device's: a sender of a numbering of its own moves the stream.
    check(!mix.video || foreign - excused <= ruleForeign,
          "more of another sender's frames than the plain rule",
          std::to_string(foreign) + " (" + std::to_string(excused) +
              " like the device's key frame, a numbering started again or one frame) against " +
              std::to_string(ruleForeign) + frameLists);
    // Of sound, but for payloads like the device's early one that the plain
    // rule did not take; the device's payload of such a one's number goes
    // with it.
    std::set<uint32_t> unheard = mediafaults::LostToARestart(got.sounds, traffic, 0);
    const size_t soundExcused =
        mediafaults::ExcuseEarlyPayloads(got.sounds, outcome.rule.sounds, traffic, unheard);
    // Another sender whose payloads come one for one with the device's
    // (one after every one of the device's) is a numbering as good as the
    // device's: once two of its came in a row where one of the device's
    // was lost, the stream follows it, and the device's payloads never come
    // two in a row to take it back (MediaFrames.h). Those mixes are
    // measured in the totals alone.
    const bool oneForOne = mix.soundStrayEvery == 1;
    const size_t soundForeign = mediafaults::Foreign(got.sounds);
    const size_t ruleSoundForeign = mediafaults::Foreign(outcome.rule.sounds);
    const std::string soundLists = mediafaults::ShowBoth(got.sounds, outcome.rule.sounds);
    check(oneForOne || soundForeign - soundExcused <= ruleSoundForeign,
          "more of another sender's payloads than the plain rule",
          std::to_string(soundForeign) + " (" + std::to_string(soundExcused) +
              " like an early payload) against " + std::to_string(ruleSoundForeign) + soundLists);

    // The device's items: at least the plain rule's.
    const size_t usable = mediafaults::Usable(got.frames, mix.keyEvery);
    std::set<uint32_t> restarted = mediafaults::LostToARestart(got.frames, traffic, mix.keyEvery);
    const std::set<uint32_t> shared = mediafaults::LikeOneFrame(got.frames, traffic, mix.keyEvery);
    restarted.insert(shared.begin(), shared.end());
    for (uint32_t id : RestartOnANumberThatCame(mix, traffic)) {
        if (handedOn.count(id) == 0)
            restarted.insert(id);
    }
    std::set<uint32_t> unusable = SpoiltByAnotherSender(mix, traffic.arrivals, outcome.builtAt);
    unusable.insert(restarted.begin(), restarted.end());
    unusable.insert(undecidable.displaced.begin(), undecidable.displaced.end());
    const size_t ruleUsable = mediafaults::Usable(outcome.rule.frames, mix.keyEvery, unusable);
    check(usable >= ruleUsable, "fewer usable frames than the plain rule",
          std::to_string(usable) + " against " + std::to_string(ruleUsable) + frameLists);
    if (ruleForeign == 0 && foreign == 0) {
        const size_t ruleAll = mediafaults::Usable(outcome.rule.frames, mix.keyEvery, restarted);
        check(usable >= ruleAll,
              "fewer usable frames than the plain rule where neither handed on another sender's",
              std::to_string(usable) + " against " + std::to_string(ruleAll) + frameLists);
    }
    const size_t inOrder = mediafaults::InOrder(mediafaults::Except(sounds, unheard));
    const size_t ruleInOrder =
        mediafaults::InOrder(mediafaults::Except(mediafaults::OwnIds(outcome.rule.sounds), unheard));
    check(oneForOne || inOrder >= ruleInOrder, "fewer payloads in order than the plain rule",
          std::to_string(inOrder) + " against " + std::to_string(ruleInOrder) + soundLists);
    totals.usable[0] += usable;
    totals.usable[1] += ruleUsable;
    totals.foreign[0] += mix.video ? foreign - excused : 0;
    totals.foreign[1] += mix.video ? ruleForeign : 0;
    totals.sounds[0] += inOrder;
    totals.sounds[1] += ruleInOrder;
    totals.soundForeign[0] += soundForeign - soundExcused;
    totals.soundForeign[1] += ruleSoundForeign;
}

}  // namespace

// Random mixes of every fault (MediaFaults.h) on a one-by-one numbering,
// seed by seed, strays one frame ahead included: the builder hands on no
// item twice and none behind a newer one (in the device's order, but where
// the numbers show no other: LikeTheirNumbers); no more of another
// sender's items than the plain rule, but for key frames that land where
// the device's own would (LikeAnEarlyKeyFrame), or lie where its numbering
// that started again lower would (LikeANumberingStartedAgain), and frames
// made of pieces of two of the device's (LikeOneFrame); and at least every
// frame a decoder can use and every payload in order of those the plain
// rule hands on, but for frames another sender's piece spoilt while the
// builder put them together (SpoiltByAnotherSender), those such a key frame
// of another sender's took the place of, and those a numbering started
// again lower loses by design (LostToARestart, RestartOnANumberThatCame,
// LikeOneFrame). The totals over all seeds compare as well.
// MEDIA_FAULT_SEEDS=5000 runs more.
TEST(DatagramFaultsTest, RandomFaultsCostNoMoreThanTheNextItemRule)
{
    const uint32_t seeds = mediafaults::SweepSeeds(300);
    mediafaults::Sweep sweep;
    DatagramTotals totals;
    for (uint32_t seed = 1; seed <= seeds; ++seed)
        CheckDatagramSeed(mediafaults::RandomMix(seed, 300), seed, sweep, totals);
    sweep.Report(seeds);
    EXPECT_GE(totals.usable[0], totals.usable[1]);
    EXPECT_LE(totals.foreign[0], totals.foreign[1]);
    EXPECT_GE(totals.sounds[0], totals.sounds[1]);
    EXPECT_LE(totals.soundForeign[0], totals.soundForeign[1]);
}
