#include "netclient/Reorder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "netclient/CommHead.h"
#include "netclient/SoundReorder.h"

namespace devlink {

namespace {

bool IsLast(uint32_t index, uint32_t count)
{
    return index + 1 == count;
}

// How many ms from now until time; times past give 0. Waits stay well within
// half the tick's range.
int WaitFrom(uint32_t time, uint32_t now)
{
    const int32_t wait = int32_t(time - now);
    return wait < 0 ? 0 : wait;
}

}  // namespace

std::atomic<uint32_t>& SharedResendCounter()
{
    static std::atomic<uint32_t> counter{0};
    return counter;
}

void EncodeResendRequest(uint32_t frame, uint32_t index, uint32_t counter, uint8_t out[kResendRequestSize])
{
    std::memset(out, 0, kResendRequestSize);
    PutWord(out, 0, kMediaMagic);
    PutWord(out, 4, kResendCommand);
    PutWord(out, 8, frame);
    PutWord(out, 12, index);
    PutWord(out, 16, counter);
}

CReorder::CReorder(IReorderSink& sink, std::atomic<uint32_t>* counter, ReorderLimits limits)
    : sink_(sink),
      counter_(counter ? counter : &SharedResendCounter()),
      limits_(limits),
      sound_(std::make_unique<SoundReorder>(sink, limits)),
      follow_(limits.skipFrames),
      intervalMs_(limits.firstIntervalMs)
{
    taken_.reserve(TakenLimit());
}

CReorder::~CReorder() = default;

uint32_t CReorder::AudioFrame() const
{
    return sound_->NextFrame();
}

bool CReorder::OnPacket(const uint8_t* data, size_t length, uint32_t now)
{
    if (data == nullptr || length < kMediaHeadSize || WordAt(data, 0) != kMediaMagic)
        return false;
    Packet packet;
    packet.frame = WordAt(data, 4);
    packet.index = WordAt(data, 8);
    packet.count = WordAt(data, 12);
    packet.type = data[19];
    uint32_t size = WordAt(data, 28);
    // The head is checked here once: an empty payload, one beyond the
    // datagram, or an index outside a sane packet count, is a malformed
    // packet.
    if (size == 0 || size > length - kMediaHeadSize || packet.count == 0 ||
        packet.count > limits_.maxPacketCount || packet.index >= packet.count)
        return false;
    if (packet.type == kFrameTypeAudio) {
        sound_->OnPacket(packet.frame, packet.index, packet.count, data + kMediaHeadSize, size, now);
        return true;
    }
    packet.stamp = now;
    packet.payload.assign(data + kMediaHeadSize, data + kMediaHeadSize + size);
    OnVideoPacket(std::move(packet), now);
    return true;
}

void CReorder::Soonest::Take(uint32_t time, uint32_t now)
{
    if (!set || int32_t(time - now) < int32_t(at - now))
        at = time;
    set = true;
}

CReorder::Insert CReorder::InsertSorted(std::vector<Packet>& list, Packet&& packet)
{
    auto at = std::lower_bound(list.begin(), list.end(), packet, [](const Packet& a, const Packet& b) {
        return PieceBefore(a.frame, a.index, b.frame, b.index);
    });
    // Every piece of a frame in the list announces the frame's count, and a
    // second copy of a piece carries the piece's bytes (and is dropped): one
    // that announces another count, or carries other bytes, is of another
    // frame of that number (a numbering that started again on it).
    if (at != list.end() && at->frame == packet.frame && at->count != packet.count)
        return Insert::otherCount;
    if (at != list.end() && at->frame == packet.frame && at->index == packet.index)
        return at->payload == packet.payload ? Insert::dropped : Insert::otherBytes;
    if (at != list.begin() && std::prev(at)->frame == packet.frame && std::prev(at)->count != packet.count)
        return Insert::otherCount;
    list.insert(at, std::move(packet));
    return Insert::added;
}

template <typename OnWhole>
size_t CReorder::WalkWholeFrames(const std::vector<Packet>& list, uint32_t& frame, uint32_t span,
                                 OnWhole onWhole)
{
    size_t whole = 0;
    size_t walked = 0;
    uint32_t expectIndex = 0;
    uint32_t at = frame;  // the frame being walked
    while (walked < list.size()) {
        const Packet& p = list[walked];
        const bool next = expectIndex == 0 ? p.frame - frame < span : p.frame == at;
        if (!next || p.index != expectIndex)
            break;
        at = p.frame;
        ++walked;
        if (!IsLast(p.index, p.count)) {
            ++expectIndex;
            continue;
        }
        onWhole(p);
        frame = p.frame + 1;
        expectIndex = 0;
        whole = walked;
    }
    return whole;
}

void CReorder::OnVideoPacket(Packet&& packet, uint32_t now)
{
    if (!synced_) {
        if (packet.type != kFrameTypeKey)
            return;
        SyncAt(packet.frame);
    }
    // A late packet with another count or other bytes than a frame that is
    // whole but not handed on yet: the numbering started again lower.
    const bool late = FrameBefore(packet.frame, current_) && current_ - packet.frame <= kLateFrames;
    if (late && !follow_.SentAgain(packet.frame) && ConflictsWithReady(packet))
        StartedAgain(packet.frame, now, false);
    // Most packets come while the stream needs no key frame and no
    // numbering before completes its frames.
    if (!keyNeeded_)
        lateKeyHeld_ = false;
    else if (TakesLateKeyFrame(packet, now))
        return;
    if (completing_.on && Completes(packet, now)) {
        Admit(std::move(packet), now);
        return;
    }
    const VideoPacketId id{packet.frame, packet.index, packet.count, packet.type == kFrameTypeKey};
    switch (follow_.Step(current_, id)) {
    case CenterNumbering::Verdict::stream: Admit(std::move(packet), now); return;
    case CenterNumbering::Verdict::late: return;
    case CenterNumbering::Verdict::held: held_ = std::move(packet); return;
    case CenterNumbering::Verdict::jumped: break;
    }
    Jump(held_.frame);
    Admit(std::move(held_), now);
    Admit(std::move(packet), now);
}

// While the stream waits for a key frame after a numbering that started
// again lower broke its chain, a key frame of the new numbering a few
// behind it, or among the frames it sends again (the key frame whose other
// bytes showed the new numbering among them), is where the new numbering
// starts: once the next packet follows it (its next piece, or the first of
// the frame after it, whatever its number), the stream goes back to it,
// and the new numbering's frames go on from there. Whether the packet was
// taken so (or held for it).
bool CReorder::TakesLateKeyFrame(Packet& packet, uint32_t now)
{
    const bool late = FrameBefore(packet.frame, current_) && current_ - packet.frame <= kLateFrames;
    const bool follows =
        lateKeyHeld_ &&
        (packet.frame == lateKey_.frame ? packet.count == lateKey_.count && packet.index == lateKey_.index + 1
                                        : packet.frame == lateKey_.frame + 1 && packet.index == 0 &&
                                              IsLast(lateKey_.index, lateKey_.count));
    if (!keyNeeded_ || !(late || follows || follow_.SentAgain(packet.frame)) ||
        !FrameBefore(keyAfter_, packet.frame)) {
        lateKeyHeld_ = false;
        return false;
    }
    if (!follows) {
        lateKeyHeld_ = packet.type == kFrameTypeKey;
        if (lateKeyHeld_)
            lateKey_ = std::move(packet);
        return true;
    }
    lateKeyHeld_ = false;
    video_.clear();
    resend_.clear();
    follow_.Forget();
    keyNeeded_ = false;
    current_ = lateKey_.frame;
    Admit(std::move(lateKey_), now);
    Admit(std::move(packet), now);
    return true;
}

// The stream moves to a confirmed numbering: ahead, waiting frames are
// skipped up to the next key frame, as for any packet far ahead; behind
// (the device's numbering started again lower), nothing waiting belongs to
// the new numbering and the stream synchronises afresh at a key frame,
// while packets of the numbering before that were on their way are late.
void CReorder::Jump(uint32_t frame)
{
    if (frame - current_ < 0x80000000u) {
        // Frames a move back passed that wait are the numbering before's:
        // the stream does not go on at one of them.
        video_.erase(std::remove_if(video_.begin(), video_.end(),
                                    [this](const Packet& p) { return follow_.PassedBefore(p.frame); }),
                     video_.end());
        follow_.JumpedAhead();
        KeyFrameSkip();
        return;
    }
    follow_.Forget();
    uint32_t newest = current_ - 1;
    if (!video_.empty() && FrameBefore(newest, video_.back().frame))
        newest = video_.back().frame;
    if (!taken_.empty() && FrameBefore(newest, newestTaken_))
        newest = newestTaken_;
    follow_.MovedBack(frame, newest);
    video_.clear();
    resend_.clear();
    synced_ = false;
    keyNeeded_ = false;
}

void CReorder::SyncAt(uint32_t frame)
{
    synced_ = true;
    current_ = frame;
    keyNeeded_ = false;
}

// Whether the stream (synchronised at a key frame first) can take the
// packet: not of a frame before the current one, nor of a frame dropped for
// its differing copies.
bool CReorder::Takes(const Packet& packet)
{
    if (!synced_) {
        if (packet.type != kFrameTypeKey)
            return false;
        SyncAt(packet.frame);
    }
    if (keyNeeded_ && packet.frame == keyAfter_)
        return false;
    return !FrameBefore(packet.frame, current_);
}

void CReorder::Admit(Packet&& packet, uint32_t now)
{
    if (!Takes(packet))
        return;
    if (video_.size() >= limits_.maxWaiting) {
        KeyFrameSkip();
        if (!Takes(packet))
            return;
    }
    const uint32_t frame = packet.frame;
    const Insert inserted = InsertSorted(video_, std::move(packet));
    // A piece with another count or other bytes than those waiting: a
    // numbering that started again lower reaches the frames not whole yet
    // too, and those waiting behind a missing one.
    if (inserted == Insert::otherCount || inserted == Insert::otherBytes) {
        StartedAgain(frame, now, inserted == Insert::otherBytes);
        // The new numbering's key frame, where a stream that waits for one
        // may go on (the packet was not taken into the list).
        if (packet.type == kFrameTypeKey && !lateKeyHeld_)
            TakesLateKeyFrame(packet, now);
        return;
    }
    if (inserted == Insert::added)
        stallArmed_ = true;
    CompletionPass(now);
    scanNow_ = true;
}

void CReorder::CompletionPass(uint32_t now)
{
    // Each resynchronisation drops entries or moves to a later frame, so the
    // passes end within the waiting list's length.
    for (size_t pass = 0; pass <= limits_.maxWaiting; ++pass) {
        MoveCompleteFrames(now);
        if (video_.empty() || TimeSince(video_.front().stamp, now) <= limits_.stallMs)
            return;
        if (!Resynchronise()) {
            // Nothing to go on at until another packet comes.
            stallArmed_ = false;
            return;
        }
    }
}

void CReorder::MoveCompleteFrames(uint32_t now)
{
    SkipBrokenChain();
    WalkVideo(now);
    if (SkipBrokenChain())
        WalkVideo(now);
}

void CReorder::WalkVideo(uint32_t now)
{
    // Key frames alone numbered by a step follow each other that far apart.
    const size_t done = WalkWholeFrames(video_, current_, follow_.KeyStep(), [](const Packet&) {});
    if (done == 0)
        return;
    if (ready_.empty()) {
        // The pre-buffer's time starts with the first whole frame; afterwards
        // a frame that finds nothing waiting before it is due at once, as the
        // stream's clock had nothing to catch up.
        if (preBuffer_)
            readySince_ = now;
        else if (int32_t(now - due_) > 0)
            due_ = now;
    }
    for (size_t first = 0; first < done;) {
        const uint32_t frame = video_[first].frame;
        const uint32_t count = video_[first].count;
        const uint64_t print = Fingerprint(&video_[first], count);
        // A frame taken already with these bytes goes on once: after the
        // stream moved back, the device answers the requests for the frames
        // between with the frames it sent before.
        const bool again = TakenBefore(frame, print);
        if (!again)
            NoteTaken(frame, print);
        for (size_t i = first; i < first + count; ++i) {
            resend_.erase({video_[i].frame, video_[i].index});
            if (!again)
                ready_.push_back(std::move(video_[i]));
        }
        first += count;
    }
    video_.erase(video_.begin(), video_.begin() + static_cast<std::ptrdiff_t>(done));
    TrimReady();
}

// What tells a frame from another under its number: its pieces' sizes and
// their first and last 16 bytes. A copy carries every byte of the frame
// taken; two frames of a stream differ in these with next to certainty,
// and hashing every byte would cost about as much as the reordering.
uint64_t CReorder::Fingerprint(const Packet* first, uint32_t count)
{
    // Each piece's words are weighed apart (independent multiplications),
    // and only the piece's sum enters the frame's chain: a difference in any
    // one word still changes the print, as every weight is odd.
    uint64_t print = 0xCBF29CE484222325u;
    for (const Packet* p = first; p != first + count; ++p) {
        const size_t size = p->payload.size();
        uint64_t words[4] = {};
        if (size >= 16) {
            // Copies of a known length: plain loads.
            std::memcpy(words, p->payload.data(), 16);
            std::memcpy(words + 2, p->payload.data() + size - 16, 16);
        } else if (size != 0) {
            std::memcpy(words, p->payload.data(), size);
            std::memcpy(words + 2, p->payload.data(), size);
        }
        const uint64_t piece = size + words[0] * 0x9E3779B97F4A7C15u + words[1] * 0xC2B2AE3D27D4EB4Fu +
                               words[2] * 0x165667B19E3779F9u + words[3] * 0xD6E8FEB86659FD93u;
        print = (print ^ piece) * 0x100000001B3u;
    }
    return print;
}

bool CReorder::TakenBefore(uint32_t frame, uint64_t print) const
{
    // A frame after every one taken comes for the first time.
    if (taken_.empty() || FrameBefore(newestTaken_, frame))
        return false;
    return std::any_of(taken_.begin(), taken_.end(),
                       [&](const Taken& t) { return t.frame == frame && t.print == print; });
}

// A copy still on its way, or the answer to a request made before the
// stream moved, brings again only a frame taken lately: one of the window
// ahead of where the stream was, or of the late frames behind it (the
// frames a move back passed are not asked for again). Twice that many
// cover the stream before a move and after it.
size_t CReorder::TakenLimit() const
{
    return 2 * (size_t(limits_.skipFrames) + kLateFrames);
}

void CReorder::NoteTaken(uint32_t frame, uint64_t print)
{
    if (taken_.empty() || FrameBefore(newestTaken_, frame))
        newestTaken_ = frame;
    if (taken_.size() < TakenLimit()) {
        taken_.push_back({frame, print});
        return;
    }
    taken_[takenAt_] = {frame, print};
    if (++takenAt_ == taken_.size())
        takenAt_ = 0;
}

// Once the stream reaches a frame dropped (not whole when its numbering
// started again), the frames after it that are no key frame are dropped as
// they come: they need the frame before them. The stream passes them one by
// one, and the frames the new numbering sends again (which cannot come),
// and stops at a frame that has not come yet: it may be the device's key
// frame, which a key frame waiting further ahead must not skip (one that
// never comes is given up as any missing frame is). Whether the stream now
// stands at a key frame after it.
bool CReorder::SkipBrokenChain()
{
    if (!keyNeeded_ || FrameBefore(current_, keyAfter_))
        return false;
    if (current_ == keyAfter_)
        ++current_;
    size_t drop = 0;
    for (;;) {
        const bool waits = drop < video_.size() && video_[drop].frame == current_;
        // A frame that a numbering that started again sends again cannot
        // come: it is passed as well.
        if (waits ? video_[drop].type == kFrameTypeKey : !follow_.SentAgain(current_))
            break;
        while (drop < video_.size() && video_[drop].frame == current_)
            ++drop;
        ++current_;
    }
    video_.erase(video_.begin(), video_.begin() + static_cast<std::ptrdiff_t>(drop));
    ForgetRequestsBefore(current_);
    if (video_.empty() || video_.front().frame != current_)
        return false;
    keyNeeded_ = false;
    return true;
}

bool CReorder::ConflictsWithReady(const Packet& packet) const
{
    // The ready list holds whole frames one after the other, so it is walked
    // from its newest frame back a frame at a time: copies come mostly of
    // the frames that completed last. Most packets behind the stream are of
    // frames handed on already.
    if (ready_.empty() || FrameBefore(packet.frame, ready_.front().frame))
        return false;
    size_t end = ready_.size();
    while (end != 0) {
        const Packet& last = ready_[end - 1];
        if (FrameBefore(last.frame, packet.frame) || last.count > end)
            return false;
        const size_t first = end - last.count;
        if (last.frame != packet.frame) {
            end = first;
            continue;
        }
        return packet.count != last.count || ready_[first + packet.index].payload != packet.payload;
    }
    return false;
}

// The device's numbering started again at or below `frame`, the frame of
// a packet that conflicts with one waiting: the frames of the numbering
// before that came whole go on, and the frames the new numbering sends
// again up to the newest that came are late (CenterNumbering). Pieces of
// the numbering before that are on their way complete its frames not whole
// yet for one frame interval (the new numbering sends the first of those
// frames again an interval after the frame it started at, at the soonest),
// but for the frame of a piece with other bytes (`ambiguous`): which of its
// pieces are whose cannot be told, and it goes unless it is whole. From the
// first frame there that is not whole then, nothing in the window can be
// completed (its other pieces may as well be the new numbering's, and the
// device would answer a request with those): its frames not whole go, and
// the stream goes on at a key frame after it.
void CReorder::StartedAgain(uint32_t frame, uint32_t now, bool ambiguous)
{
    uint32_t newest = current_ - 1;
    if (!video_.empty() && FrameBefore(newest, video_.back().frame))
        newest = video_.back().frame;
    uint32_t from = follow_.StartedAgain(frame, newest);
    if (FrameBefore(from, current_))
        from = current_;
    if (FrameBefore(newest, FirstUnwhole(from, newest)))
        return;
    for (auto it = resend_.begin(); it != resend_.end();)
        it = follow_.SentAgain(it->first.first) ? resend_.erase(it) : std::next(it);
    if (ambiguous && FirstUnwhole(frame, frame) == frame) {
        DropUnwhole(frame, frame);
        if (!keyNeeded_ || FrameBefore(frame, keyAfter_))
            keyAfter_ = frame;
        keyNeeded_ = true;
        CompletionPass(now);
    }
    if (!completing_.on)
        completing_ = {true, from, newest, now + intervalMs_};
    if (FrameBefore(from, completing_.from))
        completing_.from = from;
    if (FrameBefore(completing_.to, newest))
        completing_.to = newest;
}

// Whether a packet comes in time to complete a frame of the numbering
// before that waits not whole after the numbering started again.
bool CReorder::Completes(const Packet& packet, uint32_t now) const
{
    if (!completing_.on || !FrameBefore(now, completing_.until) ||
        FrameBefore(packet.frame, completing_.from) || FrameBefore(completing_.to, packet.frame))
        return false;
    const auto at =
        std::lower_bound(video_.begin(), video_.end(), packet.frame,
                         [](const Packet& p, uint32_t frame) { return FrameBefore(p.frame, frame); });
    return at != video_.end() && at->frame == packet.frame;
}

// The frames of the numbering before had their interval to complete: from
// the first that is not whole, the window's frames not whole go.
void CReorder::EndCompleting(uint32_t now)
{
    completing_.on = false;
    uint32_t from = completing_.from;
    if (FrameBefore(from, current_))
        from = current_;
    const uint32_t broken = FirstUnwhole(from, completing_.to);
    if (FrameBefore(completing_.to, broken))
        return;
    DropUnwhole(broken, completing_.to);
    if (!keyNeeded_ || FrameBefore(broken, keyAfter_))
        keyAfter_ = broken;
    keyNeeded_ = true;
    CompletionPass(now);
}

// The end of the packets of the frame whose first packet waits at `i` of
// a list sorted by frame and piece, and whether they are its whole count of
// pieces.
size_t CReorder::FrameRun(const std::vector<Packet>& list, size_t i, bool& whole)
{
    const uint32_t frame = list[i].frame;
    size_t end = i;
    whole = true;
    for (uint32_t index = 0; end < list.size() && list[end].frame == frame; ++end, ++index)
        whole = whole && list[end].index == index;
    whole = whole && end - i == list[i].count;
    return end;
}

// The first frame from `from` to `to` that is not whole waiting, or the
// one after `to` where each is.
uint32_t CReorder::FirstUnwhole(uint32_t from, uint32_t to) const
{
    uint32_t expect = from;
    for (size_t i = 0; i < video_.size();) {
        const uint32_t frame = video_[i].frame;
        bool whole = false;
        i = FrameRun(video_, i, whole);
        if (FrameBefore(frame, from))
            continue;
        if (frame != expect || !whole || FrameBefore(to, frame))
            return expect;
        expect = frame + 1;
    }
    return expect;
}

// Drops the packets of every frame from `from` to `to` that is not whole.
void CReorder::DropUnwhole(uint32_t from, uint32_t to)
{
    std::vector<Packet> kept;
    kept.reserve(video_.size());
    for (size_t i = 0; i < video_.size();) {
        const uint32_t frame = video_[i].frame;
        bool whole = false;
        const size_t end = FrameRun(video_, i, whole);
        const bool inside = !FrameBefore(frame, from) && !FrameBefore(to, frame);
        if (whole || !inside)
            kept.insert(kept.end(), std::make_move_iterator(video_.begin() + std::ptrdiff_t(i)),
                        std::make_move_iterator(video_.begin() + std::ptrdiff_t(end)));
        i = end;
    }
    video_ = std::move(kept);
}

// The stream goes on at a whole key frame that a packet of the frame after
// it (by the key frames' step) follows: one that nothing follows is no
// stream to go on with.
bool CReorder::Resynchronise()
{
    size_t i = 0;
    while (i < video_.size()) {
        const uint32_t frame = video_[i].frame;
        const size_t start = i;
        bool whole = false;
        i = FrameRun(video_, start, whole);
        whole = whole && video_[start].type == kFrameTypeKey && frame != current_;
        if (!whole || i == video_.size() || video_[i].frame != frame + follow_.KeyStep())
            continue;
        video_.erase(video_.begin(), video_.begin() + static_cast<std::ptrdiff_t>(start));
        current_ = frame;
        MovedToKeyFrame();
        return true;
    }
    return false;
}

void CReorder::KeyFrameSkip(std::vector<Packet>* skipped)
{
    auto key = std::find_if(video_.begin(), video_.end(), [this](const Packet& p) {
        return p.type == kFrameTypeKey && p.frame != current_;
    });
    if (skipped != nullptr)
        skipped->assign(std::make_move_iterator(video_.begin()), std::make_move_iterator(key));
    video_.erase(video_.begin(), key);
    synced_ = !video_.empty();
    if (!synced_) {
        resend_.clear();
        keyNeeded_ = false;
        return;
    }
    current_ = video_.front().frame;
    MovedToKeyFrame();
}

// The stream stands at a key frame: what was asked for before it is no
// longer wanted, and a key frame after a dropped one ends its chain.
void CReorder::MovedToKeyFrame()
{
    ForgetRequestsBefore(current_);
    if (keyNeeded_ && FrameBefore(keyAfter_, current_))
        keyNeeded_ = false;
}

void CReorder::ForgetRequestsBefore(uint32_t frame)
{
    // The map's own order does not wrap; the few entries are walked.
    for (auto it = resend_.begin(); it != resend_.end();)
        it = FrameBefore(it->first.first, frame) ? resend_.erase(it) : std::next(it);
}

void CReorder::TrimReady()
{
    // Delivery is paced; a stream faster than its own frame rate loses its
    // oldest complete frames rather than growing without end.
    while (ready_.size() > limits_.maxReady) {
        uint32_t frame = ready_.front().frame;
        while (!ready_.empty() && ready_.front().frame == frame)
            ready_.pop_front();
    }
}

// Asks for a missing packet again when its schedule allows, and notes when
// a later scan may ask for it next.
void CReorder::Request(uint32_t frame, uint32_t index, bool key, Packet& from, uint32_t now)
{
    auto it = resend_.find({frame, index});
    const bool currentFrame = frame == current_;
    const uint32_t secondWait = currentFrame ? 450u : 500u;
    const uint32_t laterWait = currentFrame ? 500u : 600u;
    if (it == resend_.end()) {
        if (resend_.size() >= limits_.maxResendEntries)
            return;
        it = resend_.emplace(Key{frame, index}, Requests{}).first;
    }
    Requests& made = it->second;
    const uint32_t since = TimeSince(made.last, now);
    const bool due = made.made == 0 || (made.made == 1 && since > secondWait) ||
                     (made.made >= 2 && key && since > laterWait);
    if (due && made.made < limits_.maxRequests) {
        made.last = now;
        ++made.made;
        uint8_t request[kResendRequestSize];
        EncodeResendRequest(frame, index, counter_->fetch_add(1) + 1, request);
        sink_.SendResend(request, sizeof request);
        from.stamp = now;
    }
    if (made.made >= limits_.maxRequests || (made.made >= 2 && !key))
        return;
    nextRequest_.Take(made.last + (made.made == 1 ? secondWait : laterWait) + 1, now);
}

void CReorder::ResendScan(uint32_t now)
{
    if (!scanNow_ && scanned_ && TimeSince(lastScan_, now) < limits_.scanIntervalMs)
        return;
    scanNow_ = false;
    scanned_ = true;
    lastScan_ = now;
    nextRequest_ = Soonest();
    uint32_t expectFrame = current_;
    uint32_t expectIndex = 0;
    for (size_t i = 0; i < video_.size(); ++i) {
        Packet& p = video_[i];
        bool key = p.type == kFrameTypeKey;
        // Key frames alone numbered by a step come that far apart.
        if (p.frame != expectFrame && p.frame - expectFrame < follow_.KeyStep())
            expectFrame = p.frame;
        if (p.frame != expectFrame) {
            // A whole frame is missing; its packet count is unknown. Of key
            // frames alone numbered by a step it is the one a step past the
            // last (the numbers between were never sent). One that a
            // numbering that started again sends again is not wanted, nor
            // one the stream passed before it moved back.
            const uint32_t missing = expectFrame + follow_.KeyStep() - 1;
            if ((!keyNeeded_ || missing != keyAfter_) && follow_.AskFor(missing))
                Request(missing, 0, false, p, now);
            expectFrame = p.frame;
            expectIndex = 0;
        }
        for (uint32_t missing = expectIndex; missing < p.index && follow_.AskFor(p.frame); ++missing)
            Request(p.frame, missing, key, p, now);
        expectIndex = p.index + 1;
        bool lastOfFrame = i + 1 == video_.size() || video_[i + 1].frame != p.frame;
        if (!lastOfFrame)
            continue;
        if (i + 1 == video_.size())
            break;  // the newest frame may still be arriving
        for (uint32_t missing = p.index + 1; missing < p.count && follow_.AskFor(p.frame); ++missing)
            Request(p.frame, missing, key, p, now);
        expectFrame = p.frame + 1;
        expectIndex = 0;
    }
}

void CReorder::Pace(uint32_t now)
{
    if (completing_.on && !FrameBefore(now, completing_.until))
        EndCompleting(now);
    ResendScan(now);
    sound_->Pace(now);
    // The head's stall runs on time alone: at a stream's end no packet
    // comes to start it.
    if (stallArmed_ && !video_.empty() && TimeSince(video_.front().stamp, now) > limits_.stallMs)
        CompletionPass(now);
    if (ready_.empty())
        return;
    if (preBuffer_) {
        if (ready_.size() < limits_.preBufferPackets && TimeSince(readySince_, now) < limits_.preBufferMs)
            return;
        preBuffer_ = false;
        due_ = now;
    }
    // Each frame is due one interval after the one before it, so a step
    // that comes late hands on every frame due by now and the delay does
    // not grow with late wake-ups.
    while (!ready_.empty() && int32_t(now - due_) >= 0) {
        if (DeliverOne())
            due_ += intervalMs_;
    }
}

int CReorder::PaceWaitMs(uint32_t now) const
{
    Soonest soonest;
    if (scanNow_)
        soonest.Take(now, now);
    if (nextRequest_.set) {
        const uint32_t scan = lastScan_ + limits_.scanIntervalMs;
        soonest.Take(int32_t(nextRequest_.at - scan) > 0 ? nextRequest_.at : scan, now);
    }
    if (stallArmed_ && !video_.empty())
        soonest.Take(video_.front().stamp + limits_.stallMs + 1, now);
    if (completing_.on)
        soonest.Take(completing_.until, now);
    uint32_t soundAt = 0;
    if (sound_->GiveUpAt(soundAt))
        soonest.Take(soundAt, now);
    if (!ready_.empty()) {
        if (!preBuffer_)
            soonest.Take(due_, now);
        else if (ready_.size() >= limits_.preBufferPackets)
            soonest.Take(now, now);
        else
            soonest.Take(readySince_ + limits_.preBufferMs, now);
    }
    return soonest.set ? WaitFrom(soonest.at, now) : -1;
}

// Hands on the frame at the head of the ready list: whether it went to the
// sink (a frame too large or announcing more than it holds is dropped).
bool CReorder::DeliverOne()
{
    frame_.clear();
    bool overflow = false;
    while (!ready_.empty()) {
        Packet p = std::move(ready_.front());
        ready_.pop_front();
        if (frame_.size() + p.payload.size() > limits_.maxFrameBytes)
            overflow = true;
        if (!overflow)
            frame_.insert(frame_.end(), p.payload.begin(), p.payload.end());
        if (!IsLast(p.index, p.count))
            continue;
        // A frame too large for any buffer is dropped, and so is one whose
        // item head announces more bytes than the frame holds: a host
        // trusts that length.
        if (overflow || ItemHeadAnnouncesMore(frame_.data(), frame_.size()))
            return false;
        sink_.OnVideoFrame(frame_.data(), frame_.size());
        uint8_t rate = frame_.size() > 28 ? frame_[28] : 0;
        intervalMs_ = 1000u / (rate == 0 ? 25u : rate);
        return true;
    }
    return false;
}

}  // namespace devlink
