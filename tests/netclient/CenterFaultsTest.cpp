// Center mode's reordering behind the stream source rule, against the
// faults of the network and the device and against another sender
// (MediaFaults.h), driven as its receive thread drives it: every datagram
// through the source rule (which finds the device's port by probation) at
// its arrival time, a pacing step at every arrival and at every deadline
// the engine names, and the device's answer to every resend request a few
// ms later, lost as often as its packets are. Each run is measured against
// plain rules written here, told the device's steps and fed the very
// datagrams the engine got (answers included), which neither ask for
// packets again nor pace.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "netclient/Reorder.h"
#include "tests/netclient/MediaBytes.h"
#include "tests/netclient/MediaFaults.h"

namespace {

using mediafaults::Bytes;
using mediafaults::Datagram;
using mediafaults::Delivered;
using mediafaults::Head;
using mediafaults::Mix;
using mediafaults::Traffic;

constexpr uint32_t kCenterStallMs = 1500, kCenterAhead = 20;
constexpr uint32_t kCenterSoundAhead = 64, kCenterSoundWaiting = 50;

// What the engine hands on; the requests of its last step.
struct CenterSink : devlink::IReorderSink {
    explicit CenterSink(const Traffic& traffic) : traffic(traffic) {}
    const Traffic& traffic;
    Delivered got;
    std::vector<std::pair<uint32_t, uint32_t>> requests;
    void OnVideoFrame(const uint8_t* data, size_t length) override
    {
        got.frames.push_back(mediafaults::Classify(traffic, data, length, false));
    }
    void OnAudio(const uint8_t* data, size_t length) override
    {
        got.sounds.push_back(mediafaults::Classify(traffic, data, length, true));
    }
    void SendResend(const uint8_t* request, size_t length) override
    {
        const Bytes bytes(request, request + length);
        EXPECT_EQ(length, 28u);
        EXPECT_EQ(mediafaults::WordOf(bytes, 0), 0x4567u);
        EXPECT_EQ(mediafaults::WordOf(bytes, 4), 99u);
        requests.emplace_back(mediafaults::WordOf(bytes, 8), mediafaults::WordOf(bytes, 12));
    }
};

// The plain rules of center mode, told the device's steps, which neither
// ask for packets again nor pace. Video: frames in number order from a key
// frame whose piece the very next video packet confirms (its next piece,
// or the first of the frame after it); a frame goes on once each of its
// pieces came (the first copy of each kept, one announcing another count
// dropped); a packet up to kLate frames behind is late; one more than 20
// ahead or more than kLate behind jumps: a key frame's piece is held and
// moves the stream only when the next video packet that is not late
// confirms it (behind, the stream starts again there). A frame missing is
// given up, the stream moving to the next key frame waiting whose pieces
// all came, once the oldest packet waiting behind it waited 1500 ms, or at
// once when a packet more than 20 frames ahead comes. Sound: in order, each
// payload once the one before it went on; a gap is given up once the
// oldest payload behind it waited 1500 ms or more than 50 wait; one up to
// kLate steps behind is dropped; one more than 64 steps ahead or kLate
// behind is held and moves the sound (what waited going on first) only
// when the next payload that is not late is its next number.
class CenterRule {
public:
    explicit CenterRule(const Traffic& traffic) : traffic_(traffic) {}
    Delivered got;

    // What waited long enough is given up on time alone, as at a
    // stream's end.
    void OnTime(uint32_t now)
    {
        GiveUpStalled(now);
        GiveUpSoundGaps(now);
    }
    void OnPacket(const Bytes& packet, uint32_t now)
    {
        const Head head = mediafaults::HeadOf(packet);
        OnTime(now);
        if (head.Sound())
            OnSound(head, packet, now);
        else
            OnVideo(head, packet, now);
    }

private:
    struct Frame {
        uint32_t count = 0, since = 0;
        bool key = false;
        std::map<uint32_t, Bytes> pieces;
    };

    // Numbers as keys of the ordered lists: from a point far behind the
    // first, so that they keep their order where the numbering wraps.
    uint32_t Key(uint32_t number) const { return number - origin_; }

    void OnVideo(const Head& head, const Bytes& packet, uint32_t now)
    {
        if (!started_) {
            if (holding_ && Follows(head)) {
                started_ = true;
                origin_ = held_.number - 0x40000000u;
                at_ = held_.number;
                return MoveTo(held_.number, false, head, packet, now);
            }
            Hold(head, packet);
            return;
        }
        if (int32_t(head.number - at_) > int32_t(kCenterAhead))
            GiveUpMissing();
        const int32_t distance = int32_t(head.number - at_);
        if (distance >= 0 && distance <= int32_t(kCenterAhead)) {
            holding_ = false;
            Store(head, packet, now);
            return Deliver();
        }
        if (distance < 0 && distance >= -int32_t(mediafaults::kLate))
            return;
        if (holding_ && Follows(head))
            return MoveTo(held_.number, distance < 0, head, packet, now);
        if (head.Key())
            Hold(head, packet);
    }
    void Hold(const Head& head, const Bytes& packet)
    {
        holding_ = head.Key();
        held_ = head;
        heldPacket_ = packet;
    }
    bool Follows(const Head& head) const
    {
        if (head.number == held_.number)
            return head.count == held_.count && head.index == held_.index + 1;
        return head.number == traffic_.frameSteps.Next(held_.number) && head.index == 0 &&
               held_.index + 1 == held_.count;
    }
    // A confirmed jump: the stream goes on at the held frame, ahead with
    // what waits from there, behind afresh.
    void MoveTo(uint32_t number, bool behind, const Head& head, const Bytes& packet, uint32_t now)
    {
        holding_ = false;
        if (behind) {
            waiting_.clear();
            origin_ = number - 0x40000000u;
        }
        waiting_.erase(waiting_.begin(), waiting_.lower_bound(Key(number)));
        at_ = number;
        Store(held_, heldPacket_, now);
        Store(head, packet, now);
        Deliver();
    }
    void Store(const Head& head, const Bytes& packet, uint32_t now)
    {
        Frame& frame = waiting_[Key(head.number)];
        if (frame.pieces.empty()) {
            frame.count = head.count;
            frame.key = head.Key();
            frame.since = now;
        }
        if (head.count == frame.count && head.index < head.count)
            frame.pieces.emplace(head.index, Bytes(packet.begin() + 32, packet.end()));
    }
    void Deliver()
    {
        for (auto it = waiting_.find(Key(at_));
             it != waiting_.end() && it->second.pieces.size() == it->second.count;
             it = waiting_.find(Key(at_))) {
            Bytes frame;
            for (const auto& piece : it->second.pieces)
                frame.insert(frame.end(), piece.second.begin(), piece.second.end());
            got.frames.push_back(mediafaults::Classify(traffic_, frame.data(), frame.size(), false));
            waiting_.erase(it);
            at_ = traffic_.frameSteps.Next(at_);
        }
    }
    bool GiveUpMissing()
    {
        for (auto it = waiting_.upper_bound(Key(at_)); it != waiting_.end(); ++it) {
            if (it->second.key && it->second.pieces.size() == it->second.count) {
                at_ = it->first + origin_;
                waiting_.erase(waiting_.begin(), it);
                Deliver();
                return true;
            }
        }
        return false;
    }
    void GiveUpStalled(uint32_t now)
    {
        for (size_t turn = 0; turn < 64 && !waiting_.empty(); ++turn) {
            uint32_t oldest = now;
            for (const auto& waiting : waiting_)
                oldest = std::min(oldest, waiting.second.since);
            if (now - oldest <= kCenterStallMs || !GiveUpMissing())
                return;
        }
    }

    uint32_t SoundKey(uint32_t number) const { return number - soundOrigin_; }
    void OnSound(const Head& head, const Bytes& packet, uint32_t now)
    {
        const mediafaults::StepOracle& steps = traffic_.soundSteps;
        if (!soundStarted_) {
            soundStarted_ = true;
            soundNext_ = head.number;
            soundOrigin_ = head.number - 0x40000000u;
        }
        const uint32_t step = steps.StepAt(head.number);
        const int32_t distance = int32_t(head.number - soundNext_);
        if (distance >= 0 && distance <= int32_t(kCenterSoundAhead * step)) {
            soundHolding_ = false;
            soundWaiting_.emplace(SoundKey(head.number), std::make_pair(now, packet));
        } else if (distance < 0 && distance >= -int32_t(mediafaults::kLate * step)) {
            return;
        } else if (soundHolding_ && head.number == steps.Next(soundHeld_)) {
            soundHolding_ = false;
            for (auto it = soundWaiting_.begin(); it != soundWaiting_.end(); it = soundWaiting_.erase(it))
                PassSound(it->second.second);
            soundNext_ = soundHeld_;
            soundOrigin_ = soundHeld_ - 0x40000000u;
            soundWaiting_.emplace(SoundKey(soundHeld_), std::make_pair(now, soundHeldPacket_));
            soundWaiting_.emplace(SoundKey(head.number), std::make_pair(now, packet));
        } else {
            soundHolding_ = true;
            soundHeld_ = head.number;
            soundHeldPacket_ = packet;
            return;
        }
        DeliverSound();
        GiveUpSoundGaps(now);
    }
    void DeliverSound()
    {
        for (auto it = soundWaiting_.find(SoundKey(soundNext_)); it != soundWaiting_.end();
             it = soundWaiting_.find(SoundKey(soundNext_))) {
            PassSound(it->second.second);
            soundWaiting_.erase(it);
            soundNext_ = traffic_.soundSteps.Next(soundNext_);
        }
    }
    void PassSound(const Bytes& packet)
    {
        got.sounds.push_back(mediafaults::Classify(traffic_, packet.data() + 32, packet.size() - 32, true));
    }
    void GiveUpSoundGaps(uint32_t now)
    {
        for (size_t turn = 0; turn <= kCenterSoundWaiting + 1 && !soundWaiting_.empty(); ++turn) {
            uint32_t oldest = now;
            for (const auto& waiting : soundWaiting_)
                oldest = std::min(oldest, waiting.second.first);
            if (soundWaiting_.size() <= kCenterSoundWaiting && now - oldest <= kCenterStallMs)
                return;
            soundNext_ = soundWaiting_.begin()->first + soundOrigin_;
            DeliverSound();
        }
    }

    const Traffic& traffic_;
    bool started_ = false, holding_ = false;
    uint32_t at_ = 0, origin_ = 0;
    std::map<uint32_t, Frame> waiting_;  // by Key
    Head held_{};
    Bytes heldPacket_;
    bool soundStarted_ = false, soundHolding_ = false;
    uint32_t soundNext_ = 0, soundHeld_ = 0, soundOrigin_ = 0;
    std::map<uint32_t, std::pair<uint32_t, Bytes>> soundWaiting_;  // by SoundKey: arrival and packet
    Bytes soundHeldPacket_;
};

// What the engine and the plain rules handed on, and the datagrams the
// engine got, each with the time it got it.
struct CenterOutcome {
    mediafaults::Run run;
    std::vector<Datagram> seen;
    size_t requests = 0, answers = 0;
};

// The receive thread: each turn wakes at the next arrival or the engine's
// deadline, whichever comes first, feeds what arrived then through the
// source rule and paces; the device answers each request from its port
// with the packet of that number and index it sent last, 5 to 20 ms later,
// unless the network loses it.
CenterOutcome RunCenter(const Mix& mix, const Traffic& traffic, const std::vector<Datagram>& arrivals,
                        uint32_t seed)
{
    std::map<std::pair<uint32_t, uint32_t>, std::vector<const mediafaults::SentPiece*>> sent;
    for (const mediafaults::SentPiece& piece : traffic.deviceVideo)
        sent[{piece.number, piece.index}].push_back(&piece);
    std::mt19937 random(seed ^ 0x5a5a5a5au);
    std::bernoulli_distribution lost(mix.loss);
    CenterSink sink(traffic);
    CenterRule rule(traffic);
    std::atomic<uint32_t> counter{0};
    devlink::CReorder reorder(sink, &counter, devlink::ReorderLimits());
    CenterOutcome outcome;
    uint32_t now = mediafaults::kStart;
    auto onward = [&](const unsigned char* data, uint32_t length) {
        EXPECT_TRUE(reorder.OnPacket(data, length, now));
        const Bytes packet(data, data + length);
        rule.OnPacket(packet, now);
        outcome.seen.push_back({now, packet});
    };
    mediafaults::Gate<decltype(onward)> gate(onward);
    std::multimap<uint32_t, Datagram> answers;
    size_t next = 0;
    for (int turn = 0; turn < 1000000; ++turn) {
        const int wait = reorder.PaceWaitMs(now);
        uint32_t arrival = UINT32_MAX;
        if (next < arrivals.size())
            arrival = arrivals[next].at;
        if (!answers.empty())
            arrival = std::min(arrival, answers.begin()->first);
        if (wait < 0 && arrival == UINT32_MAX) {
            outcome.run = {sink.got, rule.got};
            return outcome;
        }
        now = wait < 0 ? arrival : std::min(arrival, now + uint32_t(wait));
        rule.OnTime(now);
        for (; next < arrivals.size() && arrivals[next].at == now; ++next)
            gate.Offer(arrivals[next], now);
        for (auto it = answers.begin(); it != answers.end() && it->first == now; it = answers.erase(it))
            gate.Offer(it->second, now);
        sink.requests.clear();
        reorder.Pace(now);
        for (const auto& [frame, index] : sink.requests) {
            ++outcome.requests;
            const auto packets = sent.find({frame, index});
            if (packets == sent.end() || lost(random))
                continue;
            const mediafaults::SentPiece* last = nullptr;
            for (const mediafaults::SentPiece* piece : packets->second)
                last = piece->at <= now ? piece : last;
            if (last != nullptr) {
                ++outcome.answers;
                Bytes packet =
                    mediafaults::ItemPackets(last->key ? mediabytes::kKey : mediabytes::kP, last->number,
                                             last->id, mix.frameBytes, mediafaults::kDevice)[last->index];
                answers.emplace(now + 5 + random() % 16, Datagram{now, std::move(packet), last->id});
            }
        }
    }
    ADD_FAILURE() << "the engine's deadline did not move: " << mediafaults::Describe(mix);
    return outcome;
}

// The device's payloads numbered between the first three payloads that
// came where those lie one step apart, the step above one (a, a + s, a + 2s),
// in a numbering one by one: at a stream's start they show the step of a
// device that numbers its sound by s, and the numbers between, reordered
// or lost, come too late (SoundNumbering.h).
std::set<uint32_t> LikeAStepAtTheStart(const std::vector<Datagram>& seen, const Traffic& traffic)
{
    std::vector<uint32_t> first;  // the first payloads that came, while they lie one step apart
    for (const Datagram& datagram : seen) {
        const Head head = mediafaults::HeadOf(datagram.packet);
        if (!head.Sound())
            continue;
        if (first.size() >= 2 && head.number - first.back() != first[1] - first[0])
            break;
        first.push_back(head.number);
    }
    std::set<uint32_t> lost;
    const uint32_t step = first.size() < 3 ? 0 : first[1] - first[0];
    if (step < 2 || step >= 0x80000000u || step == traffic.soundSteps.StepAt(first[0]))
        return lost;
    for (const auto& [id, item] : traffic.items) {
        const uint32_t past = item.number - first[0];
        if (mediafaults::DeviceSound(id) && past < first.back() - first[0] && past % step != 0)
            lost.insert(id);
    }
    return lost;
}

// Of two payloads of the device's that share a number (its numbering
// started again lower, and the old one came late or was reordered to meet
// the new one), whichever goes on, the other cannot: which is the older
// cannot be told.
std::set<uint32_t> SharedANumber(const std::vector<mediafaults::Got>& handedOn, const Traffic& traffic)
{
    std::map<uint32_t, std::vector<uint32_t>> byNumber;
    for (const auto& [id, item] : traffic.items) {
        if (mediafaults::DeviceSound(id))
            byNumber[item.number].push_back(id);
    }
    std::set<uint32_t> lost;
    for (uint32_t handed : mediafaults::OwnIds(handedOn)) {
        for (uint32_t id : byNumber[traffic.NumberOf(handed)]) {
            if (id != handed)
                lost.insert(id);
        }
    }
    return lost;
}

// The device's frames of a number that a numbering started again lower
// sent again, where of the frames it sent again under the old numbering's
// numbers only that one came under both within two frame intervals (it
// started again one lower, or the others were lost or late on either side):
// the one frame with other bytes cannot be told from the device's own
// behind a copy with other bytes that completed the frame first (Reorder.h),
// and goes with its chain. Only those the engine did not hand on.
std::set<uint32_t> SentAgainAlone(const Traffic& traffic, const std::vector<Datagram>& seen,
                                  const std::vector<mediafaults::Got>& handedOn)
{
    std::map<uint32_t, size_t> cameById;  // the device's frames, by id, to their first packet's arrival
    for (size_t i = 0; i < seen.size(); ++i) {
        const Head head = mediafaults::HeadOf(seen[i].packet);
        const auto candidates =
            traffic.pieces.find(std::make_tuple(false, head.number, head.index, head.count));
        if (head.Sound() || candidates == traffic.pieces.end())
            continue;
        // Which frame a packet is of: the device's frames of a number differ
        // in their bytes.
        for (uint32_t id : candidates->second) {
            if (mediafaults::DeviceFrame(id) &&
                mediafaults::IsPiece(seen[i].packet.data() + 32, uint32_t(seen[i].packet.size() - 32), id,
                                     traffic.items.at(id), head.index))
                cameById.emplace(id, i);
        }
    }
    const std::vector<uint32_t> handedIds = mediafaults::OwnIds(handedOn);
    const std::set<uint32_t> handed(handedIds.begin(), handedIds.end());
    std::set<uint32_t> alone;
    const auto& items = traffic.items;
    for (auto it = items.upper_bound(mediafaults::kFirstFrame);
         it != items.end() && mediafaults::DeviceFrame(it->first); ++it) {
        const uint32_t start = it->first, number = it->second.number;
        const uint32_t oldNewest = traffic.NumberOf(start - 1);
        if (mediafaults::Before(oldNewest, number))
            continue;
        // The old frames whose numbers the new numbering's frames up to the
        // old newest number took again, where both came: by when the new
        // one came, within the two frame intervals the engine waits for a
        // second after the first.
        std::vector<std::pair<size_t, uint32_t>> both;  // arrival of the new one, the old one
        for (uint32_t again = start; items.count(again) != 0 && mediafaults::DeviceFrame(again) &&
                                     !mediafaults::Before(oldNewest, traffic.NumberOf(again));
             ++again) {
            const uint32_t old = start - 1 - (oldNewest - traffic.NumberOf(again));
            if (mediafaults::DeviceFrame(old) && traffic.NumberOf(old) == traffic.NumberOf(again) &&
                cameById.count(again) != 0 && cameById.count(old) != 0)
                both.emplace_back(cameById.at(again), old);
        }
        if (both.empty())
            continue;
        std::sort(both.begin(), both.end());
        const size_t first = both.front().first;
        const auto second = std::find_if(both.begin() + 1, both.end(), [&](const auto& pair) {
            return seen[pair.first].at - seen[first].at <= 2 * mediafaults::kFrameMs;
        });
        if (second == both.end() && handed.count(both.front().second) == 0)
            mediafaults::AddChain(both.front().second, traffic, alone);
    }
    return alone;
}

// The device's items center mode loses by design, beside those of every
// engine: a numbering started again lower that sent one frame again alone
// (SentAgainAlone), payloads like a step at the stream's start
// (LikeAStepAtTheStart) or that share a number with one handed on
// (SharedANumber); and every frame of a numbering by a step above one,
// which center mode walks by a step it learns from key frames in the order
// they come (one reordered past the window is late once the next a step on
// moved the stream), measured by the totals alone.
std::pair<std::set<uint32_t>, std::set<uint32_t>> CenterExempt(const Mix& mix, const Traffic& traffic,
                                                               const CenterOutcome& outcome)
{
    std::set<uint32_t> frames = SentAgainAlone(traffic, outcome.seen, outcome.run.engine.frames);
    for (const auto& [id, item] : traffic.items) {
        if (mediafaults::DeviceFrame(id) && mix.frameNumbers.Changes() != 0)
            frames.insert(id);
    }
    std::set<uint32_t> sounds = LikeAStepAtTheStart(outcome.seen, traffic);
    const std::set<uint32_t> shared = SharedANumber(outcome.run.engine.sounds, traffic);
    sounds.insert(shared.begin(), shared.end());
    return {frames, sounds};
}

// Runs a seed's mix through the engine, with and without its strays, and
// the sweep's checks on it.
void CheckSeed(mediafaults::Sweep& sweep, uint32_t seed)
{
    const Mix mix = mediafaults::RandomMix(seed, 300);
    const Traffic traffic = mediafaults::Send(mix, seed);
    const CenterOutcome mixed = RunCenter(mix, traffic, traffic.arrivals, seed);
    const CenterOutcome clean =
        mix.Strays() ? RunCenter(mix, traffic, mediafaults::DeviceOnly(traffic.arrivals), seed) : mixed;
    const auto [frames, sounds] = CenterExempt(mix, traffic, mixed);
    sweep.CheckSeed(seed, mix, traffic, mixed.run, clean.run, frames, sounds);
}

}  // namespace

// The harness itself: without faults the engine and the plain rules hand
// on every item of the device's, and nothing is asked for again; with 5 %
// lost, each packet the network lost is asked for and answered (the
// answers lost as often), and both hand on nearly every frame, whole, in
// order and once.
TEST(CenterFaultsTest, TheDeviceAnswersRequestsWithThePacketsItSent)
{
    struct Case {
        const char* name;
        double loss;
        size_t frames, rule;  // frames the engine and the rules hand on at least
    };
    const Case cases[] = {{"no faults", 0, 300, 300}, {"5 % lost", 0.05, 295, 295}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mix mix;
        mix.frames = mix.sounds = 300;
        mix.frameBytes = 2500;
        mix.loss = c.loss;
        const Traffic traffic = mediafaults::Send(mix, 1);
        const CenterOutcome outcome = RunCenter(mix, traffic, traffic.arrivals, 1);
        const std::vector<uint32_t> frames = mediafaults::OwnIds(outcome.run.engine.frames);
        EXPECT_EQ(mediafaults::Foreign(outcome.run.engine.frames), 0u);
        EXPECT_EQ(mediafaults::FirstTwice(frames), frames.size());
        EXPECT_EQ(mediafaults::FirstBehind(frames, traffic), frames.size());
        EXPECT_GE(frames.size(), c.frames);
        EXPECT_GE(mediafaults::OwnIds(outcome.run.rule.frames).size(), c.rule);
        EXPECT_GE(mediafaults::Usable(outcome.run.engine.frames, traffic),
                  mediafaults::Usable(outcome.run.rule.frames, traffic));
        EXPECT_EQ(mediafaults::OwnIds(outcome.run.engine.sounds).size(), 300u);
        EXPECT_EQ(mediafaults::OwnIds(outcome.run.rule.sounds).size(), 300u);
        EXPECT_EQ(outcome.requests == 0, c.loss == 0);
        EXPECT_GE(outcome.answers * 10, outcome.requests * 8);
    }
}

// Mixes where a forged key frame far behind moved the stream back, the
// device's next frames jumped it ahead with no key frame waiting to go on
// at, and another forged key frame synchronised it below the frames it had
// handed on: the frames it passed were asked for again, and the device's
// answers went on behind newer frames. The sweep's checks hold on each.
TEST(CenterFaultsTest, AForgedMoveBackAndAJumpAheadBringNoFrameBackBehindNewerOnes)
{
    mediafaults::Sweep sweep("center, forged moves back");
    const uint32_t seeds[] = {1191, 2201, 2265, 2623};
    for (uint32_t seed : seeds)
        CheckSeed(sweep, seed);
    sweep.Report(uint32_t(std::size(seeds)));
}

// Mixes of a device that numbers each key frame as the frame before it (its
// numbering starts again one lower there), with loss: where the stream
// waited for a key frame after a frame it lost, the new numbering's key
// frame met the old frame of its number still waiting, and its next frame
// came after the frames the new numbering sends again. The stream goes on
// at that key frame once the next packet follows it, as the plain rule
// does, instead of losing every frame up to a key frame that may not come.
TEST(CenterFaultsTest, ANumberingThatStartsAgainOneLowerAtEachKeyFrameGoesOnAtTheKeyFrame)
{
    mediafaults::Sweep sweep("center, one lower at key frames");
    const uint32_t seeds[] = {863, 1875};
    for (uint32_t seed : seeds)
        CheckSeed(sweep, seed);
    sweep.Report(uint32_t(std::size(seeds)));
}

// Random mixes of every fault (MediaFaults.h), seed by seed, through the
// source rule: nothing corrupt, no item of the device's twice or behind a
// newer one, none of another sender's twice; another port's strays change
// nothing the engine hands on; a forger on the device's port costs the
// device no more than the items it exposed (ExposedToForgery); and without
// forgeries at least every frame a decoder can use and every payload in
// order of those the plain rules hand on, but for those a numbering
// started again lower loses by design (LostToARestart, JoinedWithAnother,
// CenterExempt) and kStepChangeCost at each change of sound step. The
// totals over all seeds are printed. MEDIA_FAULT_SEEDS=3000 runs more.
TEST(CenterFaultsTest, RandomFaultsCostNoMoreThanThePlainRules)
{
    const uint32_t seeds = mediafaults::SweepSeeds(400);
    mediafaults::Sweep sweep("center");
    for (uint32_t seed = 1; seed <= seeds; ++seed)
        CheckSeed(sweep, seed);
    sweep.Report(seeds);
}
