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

// While the stream waits for a key frame after a loss, a key frame a few
// ahead starts it only where a packet confirms it: the frame after it, or
// the device's frames on both sides (the one before it came, and none of
// its own).
TEST(DatagramFaultsTest, AWaitingStreamStartsAtAKeyFrameAheadOnlyWhereThePacketsConfirmIt)
{
    using mediabytes::kKey;
    using mediabytes::kP;
    auto frame = [](uint8_t type, uint32_t number, uint8_t sender = mediafaults::kDevice) {
        return mediafaults::ItemPackets(type, kFirstFrame + number, kFirstFrame + number, 1000, sender)
            .front();
    };
    struct Case {
        const char* name;
        std::vector<Bytes> packets;
        std::vector<uint32_t> delivered;
    };
    const Case cases[] = {
        {"another sender's key frame 3 ahead, the device's frame of its number after it",
         {frame(kKey, 0), frame(kP, 2), frame(kKey, 5, 1), frame(kP, 3), frame(kP, 4), frame(kP, 5),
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
    };
    for (const Case& c : cases) {
        MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
        BuilderSink sink;
        sink.frameBytes = 1000;
        sink.strayBytes = 1000;
        for (const Bytes& packet : c.packets)
            builder.OnPacket(packet.data(), uint32_t(packet.size()), sink);
        std::vector<uint32_t> expected;
        for (uint32_t number : c.delivered)
            expected.push_back(kFirstFrame + number);
        EXPECT_EQ(mediafaults::OwnIds(sink.got.frames), expected) << c.name;
        EXPECT_EQ(mediafaults::Foreign(sink.got.frames), 0u) << c.name;
    }
}

namespace {

// Another sender's key frames that no rule can tell from the device's own:
// each lands on the number of a frame of the device's none of whose
// packets came before the first packet of the device's frame after it,
// which came (the frame was lost, or came late), so that it is the very
// key frame that overtook a packet or two on the way, which goes on.
std::set<uint32_t> LikeAnEarlyKeyFrame(const Mix& mix, const mediafaults::Traffic& traffic)
{
    std::set<uint32_t> strays;
    if (!mix.strayKey)
        return strays;
    const std::map<uint32_t, size_t> first = mediafaults::FirstArrivals(traffic.arrivals);
    for (const auto& [stray, before] : traffic.strayBefore) {
        // The device's frame of that number: the one sent nearest.
        const uint32_t number = traffic.numbers.at(stray);
        const int64_t near = int64_t(before) + mix.strayAhead;
        uint32_t own = 0;
        for (const auto& [id, itsNumber] : traffic.numbers) {
            if (id >= kFirstFrame && id < mediafaults::kFirstStray && itsNumber == number &&
                (own == 0 || std::abs(int64_t(id) - near) < std::abs(int64_t(own) - near)))
                own = id;
        }
        if (own == 0 || traffic.numbers.count(own + 1) == 0 || traffic.numbers.at(own + 1) != number + 1)
            continue;
        const auto next = first.find(own + 1), mine = first.find(own);
        if (next != first.end() && (mine == first.end() || mine->second > next->second))
            strays.insert(stray);
    }
    return strays;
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
    const size_t twice = mediafaults::FirstTwice(frames);
    const size_t behind = mediafaults::FirstBehind(frames, traffic.numbers);
    check(twice == frames.size(), "a frame handed on twice",
          "frames " + mediafaults::ShowAround(got.frames, twice));
    check(behind == frames.size(), "a frame handed on behind a newer one",
          "frames " + mediafaults::ShowAround(got.frames, behind));
    const size_t soundTwice = mediafaults::FirstTwice(sounds);
    const size_t soundBehind = mediafaults::FirstBehind(sounds, traffic.numbers);
    check(soundTwice == sounds.size(), "a payload handed on twice",
          "payloads " + mediafaults::ShowAround(got.sounds, soundTwice));
    check(soundBehind == sounds.size(), "a payload handed on behind a newer one",
          "payloads " + mediafaults::ShowAround(got.sounds, soundBehind));

    // Another sender's items: no more than the plain rule's, but for key
    // frames like the device's early one that the plain rule did not take.
    const std::set<uint32_t> early = LikeAnEarlyKeyFrame(mix, traffic);
    std::set<uint32_t> ruleStrays;
    for (const Got& item : outcome.rule.frames)
        ruleStrays.insert(item.from == Got::stray ? item.id : 0);
    size_t excused = 0;
    for (const Got& item : got.frames)
        excused +=
            item.from == Got::stray && early.count(item.id) != 0 && ruleStrays.count(item.id) == 0 ? 1 : 0;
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
              " like an early key frame or one frame) against " + std::to_string(ruleForeign) + frameLists);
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
    std::set<uint32_t> unusable = SpoiltByAnotherSender(mix, traffic.arrivals, outcome.builtAt);
    unusable.insert(restarted.begin(), restarted.end());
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
// the device's early key frame would (LikeAnEarlyKeyFrame) and frames made
// of pieces of two of the device's (LikeOneFrame); and at least every
// frame a decoder can use and every payload in order of those the plain
// rule hands on, but for frames another sender's piece spoilt while the
// builder put them together (SpoiltByAnotherSender) and those a numbering
// started again lower loses by design (LostToARestart, LikeOneFrame). The
// totals over all seeds compare as well. MEDIA_FAULT_SEEDS=5000 runs more.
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
