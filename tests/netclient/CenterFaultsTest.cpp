// Center mode's reordering against the faults of a device that numbers its
// frames and its sound one by one (MediaFaults.h), driven as its receive
// thread drives it: every datagram at its arrival time, a pacing step at
// every arrival and at every deadline the engine names, and the device's
// answer to every resend request a few ms later, lost as often as its
// packets are. Each run is measured against plain rules written here, fed
// the very datagrams the engine saw (answers included), which neither ask
// for packets again nor pace: what they hand on, and in which order.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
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
using mediafaults::Got;
using mediafaults::Head;
using mediafaults::Mix;

constexpr uint32_t kCenterStallMs = 1500, kCenterAhead = 20, kCenterLate = 8;
constexpr uint32_t kCenterSoundAhead = 64, kCenterSoundWaiting = 50;

// What the engine hands on, and when; the requests of its last step.
struct CenterSink : devlink::IReorderSink {
    uint32_t frameBytes = 0, strayBytes = 0, now = 0;
    Delivered got;
    std::map<uint32_t, uint32_t> handedAt;  // the device's items, by id
    std::vector<std::pair<uint32_t, uint32_t>> requests;
    void OnVideoFrame(const uint8_t* data, size_t length) override { Take(got.frames, data, length, false); }
    void OnAudio(const uint8_t* data, size_t length) override { Take(got.sounds, data, length, true); }
    void SendResend(const uint8_t* request, size_t length) override
    {
        const Bytes bytes(request, request + length);
        EXPECT_EQ(length, 28u);
        EXPECT_EQ(mediafaults::WordOf(bytes, 0), 0x4567u);
        EXPECT_EQ(mediafaults::WordOf(bytes, 4), 99u);
        requests.emplace_back(mediafaults::WordOf(bytes, 8), mediafaults::WordOf(bytes, 12));
    }
    void Take(std::vector<Got>& items, const uint8_t* data, size_t length, bool sound)
    {
        items.push_back(mediafaults::Identify(data, length, frameBytes, strayBytes, sound));
        if (items.back().from == Got::own)
            handedAt.emplace(items.back().id, now);
    }
};

// The plain rules of center mode, which neither ask for packets again nor
// pace. Video: frames in number order from a key frame whose piece the
// very next video packet confirms (its next piece, or the first of the
// frame after it); a frame goes on once each of its pieces came (the first
// copy of each kept, one announcing another count dropped); a packet up to
// 8 frames behind is late; one more than 20 ahead or more than 8 behind
// jumps: a key frame's piece is held and moves the stream only when the
// next video packet that is not late confirms it (behind, the stream
// starts again there). A frame missing is given up, the stream moving to
// the next key frame waiting whose pieces all came, once the oldest packet
// waiting behind it waited 1500 ms, or at once when a packet more than 20
// frames ahead comes. Sound: one by one, each payload once the one before
// it went on; a gap is given up once the oldest payload behind it waited
// 1500 ms or more than 50 wait; one up to 8 behind is dropped; one more
// than 64 ahead or 8 behind is held and moves the sound (what waited going
// on first) only when the next payload that is not late is its next
// number.
class CenterRule {
public:
    Delivered got;
    uint32_t frameBytes = 0, strayBytes = 0;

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

    void OnVideo(const Head& head, const Bytes& packet, uint32_t now)
    {
        if (!started_) {
            if (holding_ && Follows(head)) {
                started_ = true;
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
        if (distance < 0 && distance >= -int32_t(kCenterLate))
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
        return head.number == held_.number + 1 && head.index == 0 && held_.index + 1 == held_.count;
    }
    // A confirmed jump: the stream goes on at the held frame, ahead with
    // what waits from there, behind afresh.
    void MoveTo(uint32_t number, bool behind, const Head& head, const Bytes& packet, uint32_t now)
    {
        holding_ = false;
        if (behind)
            waiting_.clear();
        waiting_.erase(waiting_.begin(), waiting_.lower_bound(number));
        at_ = number;
        Store(held_, heldPacket_, now);
        Store(head, packet, now);
        Deliver();
    }
    void Store(const Head& head, const Bytes& packet, uint32_t now)
    {
        Frame& frame = waiting_[head.number];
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
        for (auto it = waiting_.find(at_);
             it != waiting_.end() && it->second.pieces.size() == it->second.count; it = waiting_.find(at_)) {
            Bytes frame;
            for (const auto& piece : it->second.pieces)
                frame.insert(frame.end(), piece.second.begin(), piece.second.end());
            got.frames.push_back(
                mediafaults::Identify(frame.data(), frame.size(), frameBytes, strayBytes, false));
            waiting_.erase(it);
            ++at_;
        }
    }
    bool GiveUpMissing()
    {
        for (auto it = waiting_.upper_bound(at_); it != waiting_.end(); ++it) {
            if (it->second.key && it->second.pieces.size() == it->second.count) {
                at_ = it->first;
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

    void OnSound(const Head& head, const Bytes& packet, uint32_t now)
    {
        if (!soundStarted_) {
            soundStarted_ = true;
            soundNext_ = head.number;
        }
        const int32_t distance = int32_t(head.number - soundNext_);
        if (distance >= 0 && distance <= int32_t(kCenterSoundAhead)) {
            soundHolding_ = false;
            soundWaiting_.emplace(head.number, std::make_pair(now, packet));
        } else if (distance < 0 && distance >= -int32_t(kCenterLate)) {
            return;
        } else if (soundHolding_ && head.number == soundHeld_ + 1) {
            soundHolding_ = false;
            for (auto it = soundWaiting_.begin(); it != soundWaiting_.end(); it = soundWaiting_.erase(it))
                PassSound(it->second.second);
            soundNext_ = soundHeld_;
            soundWaiting_.emplace(soundHeld_, std::make_pair(now, soundHeldPacket_));
            soundWaiting_.emplace(head.number, std::make_pair(now, packet));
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
        for (auto it = soundWaiting_.find(soundNext_); it != soundWaiting_.end();
             it = soundWaiting_.find(soundNext_)) {
            PassSound(it->second.second);
            soundWaiting_.erase(it);
            ++soundNext_;
        }
    }
    void PassSound(const Bytes& packet)
    {
        got.sounds.push_back(
            mediafaults::Identify(packet.data() + 32, packet.size() - 32, frameBytes, strayBytes, true));
    }
    void GiveUpSoundGaps(uint32_t now)
    {
        for (size_t turn = 0; turn <= kCenterSoundWaiting + 1 && !soundWaiting_.empty(); ++turn) {
            uint32_t oldest = now;
            for (const auto& waiting : soundWaiting_)
                oldest = std::min(oldest, waiting.second.first);
            if (soundWaiting_.size() <= kCenterSoundWaiting && now - oldest <= kCenterStallMs)
                return;
            soundNext_ = soundWaiting_.begin()->first;
            DeliverSound();
        }
    }

    bool started_ = false, holding_ = false;
    uint32_t at_ = 0;
    std::map<uint32_t, Frame> waiting_;  // by number: these tests' numbers do not wrap
    Head held_{};
    Bytes heldPacket_;
    bool soundStarted_ = false, soundHolding_ = false;
    uint32_t soundNext_ = 0, soundHeld_ = 0;
    std::map<uint32_t, std::pair<uint32_t, Bytes>> soundWaiting_;  // number to arrival and packet
    Bytes soundHeldPacket_;
};

// What the engine and the plain rules handed on, and the datagrams they saw.
struct CenterOutcome {
    Delivered engine, rule;
    std::map<uint32_t, uint32_t> handedAt;
    std::vector<Datagram> seen;
    size_t requests = 0, answers = 0;
};

// The receive thread: each turn wakes at the next arrival or the engine's
// deadline, whichever comes first, feeds what arrived then and paces; the
// device answers each request with the packet of that number and index it
// sent last, 5 to 20 ms later, unless the network loses it.
CenterOutcome RunCenter(const Mix& mix, const mediafaults::Traffic& traffic, uint32_t seed)
{
    std::map<std::pair<uint32_t, uint32_t>, std::vector<const mediafaults::SentPiece*>> sent;
    for (const mediafaults::SentPiece& piece : traffic.deviceVideo)
        sent[{piece.number, piece.index}].push_back(&piece);
    std::mt19937 random(seed ^ 0x5a5a5a5au);
    std::bernoulli_distribution lost(mix.loss);
    CenterSink sink;
    sink.frameBytes = mix.frameBytes;
    sink.strayBytes = mediafaults::StrayBytes(mix);
    CenterRule rule;
    rule.frameBytes = sink.frameBytes;
    rule.strayBytes = sink.strayBytes;
    std::atomic<uint32_t> counter{0};
    devlink::CReorder reorder(sink, &counter);
    CenterOutcome outcome;
    std::multimap<uint32_t, Datagram> answers;
    const std::vector<Datagram>& arrivals = traffic.arrivals;
    size_t next = 0;
    uint32_t now = mediafaults::kStart;
    auto feed = [&](const Datagram& datagram) {
        EXPECT_TRUE(reorder.OnPacket(datagram.packet.data(), datagram.packet.size(), now));
        rule.OnPacket(datagram.packet, now);
        outcome.seen.push_back({now, datagram.packet, datagram.id, datagram.sender});
    };
    for (int turn = 0; turn < 1000000; ++turn) {
        const int wait = reorder.PaceWaitMs(now);
        uint32_t arrival = UINT32_MAX;
        if (next < arrivals.size())
            arrival = arrivals[next].at;
        if (!answers.empty())
            arrival = std::min(arrival, answers.begin()->first);
        if (wait < 0 && arrival == UINT32_MAX) {
            outcome.engine = sink.got;
            outcome.rule = rule.got;
            outcome.handedAt = sink.handedAt;
            return outcome;
        }
        now = wait < 0 ? arrival : std::min(arrival, now + uint32_t(wait));
        sink.now = now;
        rule.OnTime(now);
        for (; next < arrivals.size() && arrivals[next].at == now; ++next)
            feed(arrivals[next]);
        for (auto it = answers.begin(); it != answers.end() && it->first == now; it = answers.erase(it))
            feed(it->second);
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
                answers.emplace(now + 5 + random() % 16,
                                Datagram{now, std::move(packet), last->id, mediafaults::kDevice});
            }
        }
    }
    ADD_FAILURE() << "the engine's deadline did not move: " << mediafaults::Describe(mix);
    return outcome;
}

// The device's items that another sender's packet with the same number,
// index and count came in on while the engine still held the item (before
// it handed it on, or up to 3 s after it came when it never did), or that
// came up to 3 s after such a packet when the engine handed on neither:
// which of the two is the device's cannot be told, so the item goes (a
// frame with the frames after it up to the next key frame).
std::set<uint32_t> SpoiltInCenter(const Mix& mix, const std::vector<Datagram>& seen,
                                  const std::map<uint32_t, uint32_t>& handedAt, const Delivered& engine)
{
    using Piece = std::tuple<uint32_t, uint32_t, uint32_t, bool>;
    std::map<Piece, std::pair<uint32_t, uint32_t>> kept, strays;  // the newest of each: id and arrival
    std::set<uint32_t> strayHanded;
    for (const Got& got : engine.frames)
        strayHanded.insert(got.from == Got::stray ? got.id : 0);
    for (const Got& got : engine.sounds)
        strayHanded.insert(got.from == Got::stray ? got.id : 0);
    std::set<uint32_t> spoilt;
    auto spoil = [&](uint32_t id, bool sound) {
        spoilt.insert(id);
        for (uint32_t after = id + 1; !sound && (after - mediafaults::kFirstFrame) % mix.keyEvery != 0;
             ++after)
            spoilt.insert(after);
    };
    for (const Datagram& datagram : seen) {
        const Head head = mediafaults::HeadOf(datagram.packet);
        const Piece piece = std::make_tuple(head.number, head.index, head.count, head.Sound());
        if (datagram.sender == mediafaults::kDevice) {
            kept[piece] = {datagram.id, datagram.at};
            const auto stray = strays.find(piece);
            if (stray != strays.end() && datagram.at - stray->second.second <= 3000 &&
                handedAt.count(datagram.id) == 0 && strayHanded.count(stray->second.first) == 0)
                spoil(datagram.id, head.Sound());
            continue;
        }
        strays[piece] = {datagram.id, datagram.at};
        const auto own = kept.find(piece);
        if (own == kept.end())
            continue;
        const auto [id, since] = own->second;
        const auto handed = handedAt.find(id);
        if (handed != handedAt.end() ? handed->second < datagram.at : datagram.at - since > 3000)
            continue;
        spoil(id, head.Sound());
    }
    return spoilt;
}

// The device's payloads numbered between the first three payloads that
// came where those lie one step apart, the step above one (a, a + s, a + 2s):
// at a stream's start they show the step of a device that numbers its sound
// by s, and the numbers between, reordered or lost, come too late
// (SoundNumbering.h).
std::set<uint32_t> LikeAStepAtTheStart(const std::vector<Datagram>& seen, const mediafaults::Traffic& traffic)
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
    if (first.size() < 3 || first[1] - first[0] < 2 || first[1] - first[0] >= 0x80000000u)
        return lost;
    for (const auto& [id, number] : traffic.numbers) {
        if (id >= mediafaults::kFirstSound && id < mediafaults::kFirstFrame &&
            number - first[0] < first.back() - first[0] && (number - first[0]) % (first[1] - first[0]) != 0)
            lost.insert(id);
    }
    return lost;
}

// Of two payloads of the device's that share a number (its numbering
// started again lower, and the old one came late or was reordered to meet
// the new one), whichever goes on, the other cannot: which is the older
// cannot be told.
std::set<uint32_t> SharedANumber(const std::vector<Got>& handedOn, const mediafaults::Traffic& traffic)
{
    std::set<uint32_t> lost;
    for (uint32_t handed : mediafaults::OwnIds(handedOn)) {
        const uint32_t number = traffic.numbers.at(handed);
        for (const auto& [id, itsNumber] : traffic.numbers) {
            if (id != handed && id >= mediafaults::kFirstSound && id < mediafaults::kFirstFrame &&
                itsNumber == number)
                lost.insert(id);
        }
    }
    return lost;
}

// The device's frames of a number that a numbering started again lower
// sent again, where of the frames it sent again under the old numbering's
// numbers only that one came under both within two frame intervals and
// before another sender's key frames in a row that jump (`jumps`, the
// arrivals of their last pieces, JumpsAt) (it started again one lower, or
// the others were lost, late or came after the jump on either side): the
// one frame with other bytes cannot be told from the device's own behind
// another sender's copy that completed the frame first, and goes with its
// chain, where the plain rule keeps the copy that came first. Only those
// the engine did not hand on.
std::set<uint32_t> SentAgainAlone(const mediafaults::Traffic& traffic, const std::vector<Datagram>& seen,
                                  const std::vector<uint32_t>& handed, const std::vector<size_t>& jumps)
{
    std::map<uint32_t, size_t> came;  // the device's frames, by id, to their first packet's arrival
    std::set<uint32_t> alone;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].sender == mediafaults::kDevice && seen[i].id >= mediafaults::kFirstFrame)
            came.emplace(seen[i].id, i);
    }
    const auto& numbers = traffic.numbers;
    auto own = [](uint32_t id) { return id >= mediafaults::kFirstFrame && id < mediafaults::kFirstStray; };
    for (auto it = numbers.upper_bound(mediafaults::kFirstFrame); it != numbers.end() && own(it->first);
         ++it) {
        const auto [start, number] = *it;
        const uint32_t oldNewest = numbers.at(start - 1);
        if (number > oldNewest)
            continue;
        // The old frames whose numbers the new numbering's frames up to the
        // old newest number took again, where both came: by when the new
        // one came, within the two frame intervals the engine waits for a
        // second after the first, with no jump between.
        std::vector<std::pair<size_t, uint32_t>> both;  // arrival of the new one, the old one
        for (uint32_t again = start;
             numbers.count(again) != 0 && own(again) && numbers.at(again) <= oldNewest; ++again) {
            const uint32_t old = start - 1 - (oldNewest - numbers.at(again));
            if (own(old) && numbers.at(old) == numbers.at(again) && came.count(again) != 0 &&
                came.count(old) != 0)
                both.emplace_back(came.at(again), old);
        }
        if (both.empty())
            continue;
        std::sort(both.begin(), both.end());
        const size_t first = both.front().first;
        const auto jump = std::upper_bound(jumps.begin(), jumps.end(), first);
        const auto second = std::find_if(both.begin() + 1, both.end(), [&](const auto& pair) {
            return seen[pair.first].at - seen[first].at <= 2 * mediafaults::kFrameMs &&
                   (jump == jumps.end() || pair.first < *jump);
        });
        if (second == both.end() &&
            std::find(handed.begin(), handed.end(), both.front().second) == handed.end())
            alone.insert(both.front().second);
    }
    return alone;
}

// Where another sender's key frames of two or more pieces came one right
// after the other more than 8 frames behind or 20 ahead of the frame after
// the newest of the device's that came before them: a jump, which ends
// what the engine had not decided yet (FrameNumbering.h). The arrival of
// each one's last piece, in order.
std::vector<size_t> JumpsAt(const std::vector<Datagram>& seen)
{
    std::vector<size_t> at;
    bool any = false;
    uint32_t newest = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        const Head head = mediafaults::HeadOf(seen[i].packet);
        if (head.Sound())
            continue;
        if (seen[i].sender == mediafaults::kDevice) {
            newest = !any || int32_t(head.number - newest) > 0 ? head.number : newest;
            any = true;
            continue;
        }
        if (!any || !head.Key() || head.index != 0 || head.count < 2 || i + head.count > seen.size())
            continue;
        bool together = true;
        for (uint32_t piece = 1; together && piece < head.count; ++piece)
            together = seen[i + piece].id == seen[i].id &&
                       mediafaults::HeadOf(seen[i + piece].packet).index == piece;
        const int32_t ahead = int32_t(head.number - (newest + 1));
        if (together && (ahead < -int32_t(kCenterLate) || ahead > int32_t(kCenterAhead)))
            at.push_back(i + head.count - 1);
    }
    return at;
}

// Another sender's frames the engine handed on and the plain rule did not
// that the wire cannot tell from the device's numbering that started again
// lower or jumped: key frames of two or more pieces that came one right
// after the other, more than 8 frames behind the device's frame they came
// before or more than 20 ahead of it. Such a pair moves the stream as the
// device's would (FrameNumbering.h), where the plain rule, stalled behind
// the last one, may still have been too near to take it.
std::set<uint32_t> InARow(const Mix& mix, const mediafaults::Traffic& traffic,
                          const std::vector<Datagram>& seen)
{
    std::set<uint32_t> inARow;
    if (!mix.strayKey || mix.strayPieces < 2)
        return inARow;
    for (size_t i = 0; i + 1 < seen.size(); ++i) {
        const Head head = mediafaults::HeadOf(seen[i].packet);
        if (seen[i].sender != mediafaults::kOther || head.Sound() || head.index != 0 ||
            i + head.count > seen.size())
            continue;
        bool together = true;
        for (uint32_t piece = 1; together && piece < head.count; ++piece)
            together = seen[i + piece].id == seen[i].id &&
                       mediafaults::HeadOf(seen[i + piece].packet).index == piece;
        const auto before = traffic.strayBefore.find(seen[i].id);
        if (!together || before == traffic.strayBefore.end() || traffic.numbers.count(before->second) == 0)
            continue;
        const int32_t ahead = int32_t(head.number - traffic.numbers.at(before->second));
        if (ahead < -int32_t(kCenterLate) || ahead > int32_t(kCenterAhead))
            inARow.insert(seen[i].id);
    }
    return inARow;
}

// Another sender's frames the engine handed on and the plain rule did not
// that the wire cannot tell from the device's: the first frame, where it
// is another sender's key frame (a stream starts at its first key frame,
// which on a channel that carries sound alone can only be another
// sender's; the plain rule waits for the packet after it), and those that
// took the place of the device's frame of their number: every piece of
// theirs came before any of the device's frame, or none of it came, and
// the engine did not hand it on (the first whole copy of a frame goes on,
// in the plain rule as well, which only met them elsewhere in the stream).
std::set<uint32_t> LikeTheDevices(const std::vector<Datagram>& seen, const Delivered& engine)
{
    using Frame = std::pair<uint32_t, uint32_t>;                    // number and count
    std::map<Frame, std::vector<std::pair<size_t, uint32_t>>> own;  // the device's pieces: arrival and id
    std::map<uint32_t, std::pair<Frame, size_t>> strays;  // a stray's id to its frame and completion
    std::map<uint32_t, uint32_t> strayPieces;
    for (size_t i = 0; i < seen.size(); ++i) {
        const Head head = mediafaults::HeadOf(seen[i].packet);
        if (head.Sound())
            continue;
        const Frame frame{head.number, head.count};
        if (seen[i].sender == mediafaults::kDevice)
            own[frame].emplace_back(i, seen[i].id);
        else if (++strayPieces[seen[i].id] == head.count)
            strays[seen[i].id] = {frame, i};
    }
    const std::vector<uint32_t> handedIds = mediafaults::OwnIds(engine.frames);
    const std::set<uint32_t> handed(handedIds.begin(), handedIds.end());
    std::set<uint32_t> like;
    if (!engine.frames.empty() && engine.frames.front().from == Got::stray)
        like.insert(engine.frames.front().id);
    for (const auto& [id, stray] : strays) {
        const auto& [frame, done] = stray;
        const auto pieces = own.find(frame);
        bool first = true, replaced = true;
        if (pieces != own.end()) {
            first = pieces->second.front().first > done;
            replaced = handed.count(pieces->second.front().second) == 0;
        }
        if (first && replaced)
            like.insert(id);
    }
    return like;
}

// The device's frames whose number another sender's whole frame took
// first, where the engine handed that frame on and not the device's (the
// first whole copy of a number goes on, LikeTheDevices): the device's,
// which came after it, is lost with its chain, as the preview contract
// says.
std::set<uint32_t> TakenByAnother(const std::vector<Datagram>& seen, const Delivered& engine,
                                  const std::set<uint32_t>& like)
{
    std::map<uint32_t, size_t> done;                                   // a stray's id to its completion
    std::map<uint32_t, uint32_t> numberOf, pieces;                     // a stray's number and pieces come
    std::map<uint32_t, std::vector<std::pair<size_t, uint32_t>>> own;  // by number: first arrival, id
    std::set<uint32_t> ownSeen;
    for (size_t i = 0; i < seen.size(); ++i) {
        const Head head = mediafaults::HeadOf(seen[i].packet);
        if (head.Sound())
            continue;
        if (seen[i].sender == mediafaults::kDevice) {
            if (ownSeen.insert(seen[i].id).second)
                own[head.number].emplace_back(i, seen[i].id);
        } else if (++pieces[seen[i].id] == head.count) {
            done.emplace(seen[i].id, i);
            numberOf[seen[i].id] = head.number;
        }
    }
    const std::vector<uint32_t> handedIds = mediafaults::OwnIds(engine.frames);
    const std::set<uint32_t> handed(handedIds.begin(), handedIds.end());
    std::set<uint32_t> taken;
    for (const Got& got : engine.frames) {
        if (got.from != Got::stray || like.count(got.id) == 0 || done.count(got.id) == 0)
            continue;
        const auto frames = own.find(numberOf[got.id]);
        if (frames == own.end())
            continue;
        for (const auto& [arrival, id] : frames->second) {
            if (arrival < done[got.id])
                continue;
            if (handed.count(id) == 0)
                taken.insert(id);
            break;
        }
    }
    return taken;
}

// Of the other sender's frames the engine handed on, those in `excused`
// that the plain rule did not hand on.
size_t ExcusedStrays(const Delivered& engine, const Delivered& rule, const std::set<uint32_t>& excused)
{
    std::set<uint32_t> ruleStrays;
    for (const Got& got : rule.frames) {
        if (got.from == Got::stray)
            ruleStrays.insert(got.id);
    }
    size_t count = 0;
    for (const Got& got : engine.frames)
        count +=
            got.from == Got::stray && excused.count(got.id) != 0 && ruleStrays.count(got.id) == 0 ? 1 : 0;
    return count;
}

struct CenterTotals {
    size_t usable[2] = {}, foreign[2] = {}, sounds[2] = {}, soundForeign[2] = {};
};

void CheckCenterSeed(const Mix& mix, uint32_t seed, mediafaults::Sweep& sweep, CenterTotals& totals)
{
    const mediafaults::Traffic traffic = mediafaults::Send(mix, seed);
    const CenterOutcome outcome = RunCenter(mix, traffic, seed);
    const Delivered& got = outcome.engine;
    const std::vector<uint32_t> frames = mediafaults::OwnIds(got.frames);
    const std::vector<uint32_t> sounds = mediafaults::OwnIds(got.sounds);
    auto check = [&](bool ok, const char* name, const std::string& what) {
        sweep.Check(ok, name, seed, mix, what);
    };
    sweep.CheckOnceInOrder(got, traffic, seed, mix);

    // Another sender's items: no more than the plain rules', but for frames
    // of the device's pieces of two frames of one number (LikeOneFrame).
    const size_t likeOne = mediafaults::Count(got.frames, Got::pieces);
    std::set<uint32_t> told = InARow(mix, traffic, outcome.seen);
    const std::set<uint32_t> like = LikeTheDevices(outcome.seen, got);
    told.insert(like.begin(), like.end());
    const size_t excused = likeOne - std::min(likeOne, mediafaults::Count(outcome.rule.frames, Got::pieces)) +
                           ExcusedStrays(got, outcome.rule, told);
    const size_t foreign = mediafaults::Foreign(got.frames);
    const size_t ruleForeign = mediafaults::Foreign(outcome.rule.frames);
    const std::string frameLists = mediafaults::ShowBoth(got.frames, outcome.rule.frames);
    // Another sender whose frames come one for one with the device's sends
    // a stream as whole as the device's, the wire carrying no sender: which
    // of the two goes on is no fault of a rule, and the totals alone measure
    // it, as of sound.
    const bool frameForFrame = mix.strayEvery == 1;
    check(frameForFrame || foreign - excused <= ruleForeign,
          "more of another sender's frames than the plain rule",
          std::to_string(foreign) + " (" + std::to_string(excused) +
              " like one frame, in a row or like the device's) against " + std::to_string(ruleForeign) +
              frameLists);
    // Of sound, but for payloads like the device's early one that the plain
    // rule did not take (the device's payload of such a one's number goes
    // with it), and for another sender whose payloads come one for one with
    // the device's (SoundReorder.h), which the totals alone measure.
    std::set<uint32_t> unheard = mediafaults::LostToARestart(got.sounds, traffic, 0);
    const size_t soundExcused =
        mediafaults::ExcuseEarlyPayloads(got.sounds, outcome.rule.sounds, traffic, unheard);
    const bool oneForOne = mix.soundStrayEvery == 1;
    const size_t soundForeign = mediafaults::Foreign(got.sounds);
    const size_t ruleSoundForeign = mediafaults::Foreign(outcome.rule.sounds);
    const std::string soundLists = mediafaults::ShowBoth(got.sounds, outcome.rule.sounds);
    check(oneForOne || soundForeign - soundExcused <= ruleSoundForeign,
          "more of another sender's payloads than the plain rule",
          std::to_string(soundForeign) + " (" + std::to_string(soundExcused) +
              " like an early payload) against " + std::to_string(ruleSoundForeign) + soundLists);

    // The device's items: at least the plain rules', but for those another
    // sender's copy spoilt while the engine held them and those a
    // numbering started again lower loses by design.
    const std::set<uint32_t> spoilt = SpoiltInCenter(mix, outcome.seen, outcome.handedAt, got);
    std::set<uint32_t> unusable = mediafaults::LostToARestart(got.frames, traffic, mix.keyEvery);
    const std::set<uint32_t> shared = mediafaults::LikeOneFrame(got.frames, traffic, mix.keyEvery);
    unusable.insert(shared.begin(), shared.end());
    const std::set<uint32_t> alone = SentAgainAlone(traffic, outcome.seen, frames, JumpsAt(outcome.seen));
    unusable.insert(alone.begin(), alone.end());
    const std::set<uint32_t> takenByAnother = TakenByAnother(outcome.seen, got, like);
    unusable.insert(takenByAnother.begin(), takenByAnother.end());
    unusable.insert(spoilt.begin(), spoilt.end());
    const size_t usable = mediafaults::Usable(got.frames, mix.keyEvery);
    const size_t ruleUsable = mediafaults::Usable(outcome.rule.frames, mix.keyEvery, unusable);
    check(frameForFrame || usable >= ruleUsable, "fewer usable frames than the plain rule",
          std::to_string(usable) + " against " + std::to_string(ruleUsable) + frameLists);
    unheard.insert(spoilt.begin(), spoilt.end());
    const std::set<uint32_t> started = LikeAStepAtTheStart(outcome.seen, traffic);
    unheard.insert(started.begin(), started.end());
    const std::set<uint32_t> sharedNumbers = SharedANumber(got.sounds, traffic);
    unheard.insert(sharedNumbers.begin(), sharedNumbers.end());
    const size_t inOrder = mediafaults::InOrder(mediafaults::Except(sounds, unheard));
    const size_t ruleInOrder =
        mediafaults::InOrder(mediafaults::Except(mediafaults::OwnIds(outcome.rule.sounds), unheard));
    check(oneForOne || inOrder >= ruleInOrder, "fewer payloads in order than the plain rule",
          std::to_string(inOrder) + " against " + std::to_string(ruleInOrder) + soundLists);
    totals.usable[0] += usable;
    totals.usable[1] += ruleUsable;
    totals.foreign[0] += foreign - excused;
    totals.foreign[1] += ruleForeign;
    totals.sounds[0] += inOrder;
    totals.sounds[1] += ruleInOrder;
    totals.soundForeign[0] += soundForeign - soundExcused;
    totals.soundForeign[1] += ruleSoundForeign;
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
        const mediafaults::Traffic traffic = mediafaults::Send(mix, 1);
        const CenterOutcome outcome = RunCenter(mix, traffic, 1);
        const std::vector<uint32_t> frames = mediafaults::OwnIds(outcome.engine.frames);
        EXPECT_EQ(mediafaults::Foreign(outcome.engine.frames), 0u);
        EXPECT_EQ(mediafaults::FirstTwice(frames), frames.size());
        EXPECT_EQ(mediafaults::FirstBehind(frames, {}), frames.size());
        EXPECT_GE(frames.size(), c.frames);
        EXPECT_GE(mediafaults::OwnIds(outcome.rule.frames).size(), c.rule);
        EXPECT_GE(mediafaults::Usable(outcome.engine.frames, mix.keyEvery),
                  mediafaults::Usable(outcome.rule.frames, mix.keyEvery));
        EXPECT_EQ(mediafaults::OwnIds(outcome.engine.sounds).size(), 300u);
        EXPECT_EQ(mediafaults::OwnIds(outcome.rule.sounds).size(), 300u);
        EXPECT_EQ(outcome.requests == 0, c.loss == 0);
        EXPECT_GE(outcome.answers * 10, outcome.requests * 8);
    }
}

// Random mixes of every fault (MediaFaults.h), seed by seed: the engine
// hands on no item twice and none behind a newer one (in the device's
// order, but where the numbers show no other: LikeTheirNumbers); no more of
// another sender's items than the plain rules, whose stream starts only at
// a key frame a packet confirms (a channel of sound alone hands on no
// video), but for frames made of pieces of two of the device's
// (LikeOneFrame), key frames in a row that jump (InARow) and frames like
// the device's (LikeTheDevices); and at least every frame a decoder can use and every
// payload in order of those the plain rules hand on, but for items another
// sender's copy spoilt while the engine held them (SpoiltInCenter), those
// a numbering started again lower loses by design (LostToARestart,
// LikeOneFrame, SentAgainAlone) and those whose number another sender's
// whole frame took first (TakenByAnother); another sender whose frames
// come one for one with the device's is measured by the totals alone. The
// totals over all seeds compare as well.
// MEDIA_FAULT_SEEDS=3000 runs more.
TEST(CenterFaultsTest, RandomFaultsCostNoMoreThanThePlainRules)
{
    const uint32_t seeds = mediafaults::SweepSeeds(200);
    mediafaults::Sweep sweep;
    CenterTotals totals;
    for (uint32_t seed = 1; seed <= seeds; ++seed)
        CheckCenterSeed(mediafaults::RandomMix(seed, 300), seed, sweep, totals);
    // Seeds past the default that once handed a frame on twice or behind a
    // newer one (another sender's key frames every few frames moving the
    // stream back and forth): they run whatever the count.
    uint32_t runs = seeds;
    for (uint32_t seed : {941u, 1191u}) {
        if (seed > seeds) {
            CheckCenterSeed(mediafaults::RandomMix(seed, 300), seed, sweep, totals);
            ++runs;
        }
    }
    sweep.Report(runs);
    EXPECT_GE(totals.usable[0], totals.usable[1]);
    EXPECT_LE(totals.foreign[0], totals.foreign[1]);
    EXPECT_GE(totals.sounds[0], totals.sounds[1]);
    EXPECT_LE(totals.soundForeign[0], totals.soundForeign[1]);
}
