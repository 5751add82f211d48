#include "netclient/SoundReorder.h"

#include <algorithm>
#include <utility>

namespace devlink {

SoundReorder::SoundReorder(IReorderSink& sink, const ReorderLimits& limits)
    : sink_(sink),
      stallMs_(limits.stallMs),
      maxWaiting_(limits.maxAudioWaiting),
      numbering_(limits.audioAheadFrames, limits.maxAudioStep)
{
}

void SoundReorder::OnPacket(uint32_t frame, uint32_t index, uint32_t count, const uint8_t* payload,
                            size_t size, uint32_t now)
{
    if (CopyOfWaiting(frame, index, payload, size))
        return;
    const SoundArrival arrival = numbering_.Arrive(frame);
    arrived_ = arrival.serial;
    if (arrival.place == SoundPlace::copy || arrival.place == SoundPlace::late) {
        holding_ = false;
        return;
    }
    Payload in{frame, index, count, now, arrival.serial, false, {}};
    if (ConfirmsHeld(in)) {
        in.bytes = Buffer(payload, size);
        ConfirmJump(std::move(in));
        return;
    }
    holding_ = arrival.place == SoundPlace::jump;
    if (holding_) {
        in.bytes = Buffer(payload, size);
        held_ = std::move(in);
        return;
    }
    if (waiting_.empty() && arrival.place == SoundPlace::next && count == 1 && numbering_.Due(frame)) {
        // The stream's next with nothing waiting goes on as it came, as it
        // would through the list.
        numbering_.Saw(frame, arrival.serial);
        sink_.OnAudio(payload, size);
        numbering_.Take(frame, arrival.serial);
        live_ = true;
    } else {
        in.bytes = Buffer(payload, size);
        Place(std::move(in), arrival.place == SoundPlace::next);
        Deliver();
    }
    placed_ = true;
    placedFrame_ = frame;
    placedSerial_ = arrival.serial;
}

// The payload right after a held jump follows it: the next piece of its
// frame, or a frame on by the numbering's step.
bool SoundReorder::ConfirmsHeld(const Payload& in) const
{
    if (!holding_ || in.serial != held_.serial + 1)
        return false;
    if (in.frame == held_.frame)
        return in.count == held_.count && in.index == held_.index + 1;
    return held_.index + 1 == held_.count &&
           numbering_.Follows(held_.frame, held_.serial, in.frame, in.serial);
}

// The numbering moves for good: what waited of the old one goes on in
// order (only what never came is lost), then the held payload and this one.
void SoundReorder::ConfirmJump(Payload&& in)
{
    for (size_t pass = 0; pass <= maxWaiting_ && !waiting_.empty(); ++pass)
        GiveUpGap(true);
    holding_ = false;
    numbering_.SkipTo(held_.frame);
    held_.confirmed = true;
    in.confirmed = true;
    Place(std::move(held_), true);
    Place(std::move(in), true);
    Deliver();
}

void SoundReorder::Place(Payload&& in, bool inPlace)
{
    const uint32_t frame = in.frame;
    numbering_.Saw(frame, in.serial);
    // The stream's next, or one right behind its predecessor by the step
    // (copies, late ones and jumps between are none of the stream's), or
    // one a step before it (the two swapped on the way).
    const bool swapped = placed_ && VouchForPrevious(frame);
    const bool run = swapped || (placed_ && frame - placedFrame_ == numbering_.Step());
    in.confirmed = in.confirmed || inPlace || run;
    if (SecondCopy(in, run || (inPlace && live_)))
        return;
    auto at = LowerBound(frame, in.index);
    // Every piece of a frame announces the frame's count.
    if ((at != waiting_.end() && at->frame == frame && at->count != in.count) ||
        (at != waiting_.begin() && std::prev(at)->frame == frame && std::prev(at)->count != in.count))
        return;
    if (oldestKnown_ && FrameBefore(in.stamp, oldest_))
        oldest_ = in.stamp;
    waiting_.insert(at, std::move(in));
    CountPastDueHead(frame);
}

// The first waiting piece at or after a frame's piece in order.
std::vector<SoundReorder::Payload>::iterator SoundReorder::LowerBound(uint32_t frame, uint32_t index)
{
    // Payloads come mostly in order: after every one waiting.
    if (waiting_.empty() || PieceBefore(waiting_.back().frame, waiting_.back().index, frame, index))
        return waiting_.end();
    return std::lower_bound(waiting_.begin(), waiting_.end(), std::make_pair(frame, index),
                            [](const Payload& p, const std::pair<uint32_t, uint32_t>& key) {
                                return PieceBefore(p.frame, p.index, key.first, key.second);
                            });
}

// The waiting piece of a frame and index, or end().
std::vector<SoundReorder::Payload>::iterator SoundReorder::Find(uint32_t frame, uint32_t index)
{
    auto at = LowerBound(frame, index);
    return at != waiting_.end() && at->frame == frame && at->index == index ? at : waiting_.end();
}

// A second copy of a waiting piece with its bytes is no arrival: the
// network's copy vouches for the first waiting one, the device's own.
bool SoundReorder::CopyOfWaiting(uint32_t frame, uint32_t index, const uint8_t* payload, size_t size)
{
    auto kept = Find(frame, index);
    if (kept == waiting_.end() || kept->bytes.size() != size ||
        !std::equal(kept->bytes.begin(), kept->bytes.end(), payload))
        return false;
    kept->confirmed = kept->confirmed || kept == waiting_.begin();
    Deliver();
    return true;
}

// A second copy of a waiting piece with other bytes: one of the two is
// another sender's. Where the device's numbering vouches for this one and
// did not for the waiting one, this one is the device's: it came right
// behind its predecessor, or as the next of a stream whose last payload
// went on as it came (a stream that waited at a gap has its next payloads
// waiting already, and another sender's behind them lands in its place);
// elsewhere the first stays. Whether it was one.
bool SoundReorder::SecondCopy(Payload& in, bool vouched)
{
    auto kept = Find(in.frame, in.index);
    if (kept == waiting_.end())
        return false;
    if (vouched && !kept->confirmed && kept->count == in.count) {
        in.confirmed = true;
        Recycle(std::move(kept->bytes));
        *kept = std::move(in);
        oldestKnown_ = false;
    }
    return true;
}

// The payload put in order right before one numbered `frame` is the
// device's where this one follows it by the step, or lies a step before it
// (the two swapped on the way). Whether this one lies a step before it.
bool SoundReorder::VouchForPrevious(uint32_t frame)
{
    auto previous = !waiting_.empty() && waiting_.back().serial == placedSerial_
                        ? std::prev(waiting_.end())
                        : LowerBound(placedFrame_, 0);
    while (previous != waiting_.end() && previous->frame == placedFrame_ && previous->serial != placedSerial_)
        ++previous;
    if (previous == waiting_.end() || previous->frame != placedFrame_)
        return false;
    const uint32_t step = numbering_.Step();
    const bool swapped = previous->frame == frame + step;
    previous->confirmed = previous->confirmed || swapped || frame == previous->frame + step;
    return swapped;
}

// The first waiting payload, reached but unvouched for, goes on once two
// payloads past it came since: the device's own copy of it would have come
// by then.
void SoundReorder::CountPastDueHead(uint32_t frame)
{
    if (waiting_.empty())
        return;
    const Payload& head = waiting_.front();
    if (head.confirmed || !numbering_.Due(head.frame))
        return;
    if (head.frame != dueFrame_) {
        dueFrame_ = head.frame;
        dueArrivals_ = 0;
    }
    if (frame == head.frame || FrameBefore(frame, head.frame) || ++dueArrivals_ < 2)
        return;
    ConfirmRunAtHead();
}

// Vouches for the first waiting frame and those that follow it by the step.
void SoundReorder::ConfirmRunAtHead()
{
    uint32_t frame = waiting_.front().frame;
    for (Payload& p : waiting_) {
        if (p.frame != frame && p.frame != frame + numbering_.Step())
            return;
        frame = p.frame;
        p.confirmed = true;
    }
}

void SoundReorder::Deliver()
{
    for (int pass = 0; pass < 2; ++pass) {
        Walk();
        if (waiting_.size() <= 50)
            return;
        // Many waiting behind a gap: the gap is given up.
        GiveUpGap(false);
    }
    // A head frame that never completes must not let the list grow.
    while (waiting_.size() > maxWaiting_)
        DropHeadFrame();
}

// Hands on every whole frame at the head that may go next (they leave the
// list together).
void SoundReorder::Walk()
{
    size_t done = 0;
    while (done < waiting_.size()) {
        const Payload& head = waiting_[done];
        if (!head.confirmed || !numbering_.Due(head.frame))
            break;
        const size_t pieces = WholeAt(done);
        if (pieces == 0)
            break;
        const Payload& last = waiting_[done + pieces - 1];
        sink_.OnAudio(last.bytes.data(), last.bytes.size());
        numbering_.Take(head.frame, last.serial);
        live_ = last.serial == arrived_;
        done += pieces;
    }
    if (done == 0)
        return;
    for (size_t i = 0; i < done; ++i)
        Recycle(std::move(waiting_[i].bytes));
    waiting_.erase(waiting_.begin(), waiting_.begin() + std::ptrdiff_t(done));
    oldestKnown_ = false;
}

// How many entries the frame at `first` takes when it is whole (its pieces
// 0 to its count - 1), else 0.
size_t SoundReorder::WholeAt(size_t first) const
{
    const Payload& head = waiting_[first];
    size_t i = first;
    for (; i < waiting_.size() && waiting_[i].frame == head.frame; ++i) {
        if (waiting_[i].index != i - first)
            return 0;
    }
    return i - first == head.count ? i - first : 0;
}

// The stream goes on at the first waiting frame: what waits from there on
// goes as far as it can; a first frame that lacks a piece goes too where
// the gap is given up for good.
void SoundReorder::GiveUpGap(bool dropIncomplete)
{
    const uint32_t frame = waiting_.front().frame;
    numbering_.SkipTo(frame);
    ConfirmRunAtHead();
    Walk();
    if (dropIncomplete && !waiting_.empty() && waiting_.front().frame == frame)
        DropHeadFrame();
}

void SoundReorder::DropHeadFrame()
{
    const uint32_t frame = waiting_.front().frame;
    auto end = std::find_if(waiting_.begin(), waiting_.end(),
                            [frame](const Payload& p) { return p.frame != frame; });
    for (auto p = waiting_.begin(); p != end; ++p)
        Recycle(std::move(p->bytes));
    waiting_.erase(waiting_.begin(), end);
    oldestKnown_ = false;
    if (!waiting_.empty())
        numbering_.SkipTo(waiting_.front().frame);
}

void SoundReorder::Pace(uint32_t now)
{
    arrived_ = 0;
    for (size_t pass = 0; pass <= maxWaiting_ && !waiting_.empty(); ++pass) {
        if (TimeSince(OldestStamp(), now) <= stallMs_)
            return;
        GiveUpGap(true);
    }
}

bool SoundReorder::GiveUpAt(uint32_t& at) const
{
    if (waiting_.empty())
        return false;
    at = OldestStamp() + stallMs_ + 1;
    return true;
}

// A payload's bytes in a buffer of one that left, where one is spare.
std::vector<uint8_t> SoundReorder::Buffer(const uint8_t* payload, size_t size)
{
    std::vector<uint8_t> bytes;
    if (!spare_.empty()) {
        bytes = std::move(spare_.back());
        spare_.pop_back();
    }
    bytes.assign(payload, payload + size);
    return bytes;
}

void SoundReorder::Recycle(std::vector<uint8_t>&& bytes)
{
    if (spare_.size() < maxWaiting_)
        spare_.push_back(std::move(bytes));
}

// The oldest arrival among the waiting payloads (not empty), walked again
// only after payloads left: a payload that comes is the newest.
uint32_t SoundReorder::OldestStamp() const
{
    if (oldestKnown_)
        return oldest_;
    uint32_t oldest = waiting_.front().stamp;
    for (const Payload& p : waiting_) {
        if (FrameBefore(p.stamp, oldest))
            oldest = p.stamp;
    }
    oldest_ = oldest;
    oldestKnown_ = true;
    return oldest;
}

}  // namespace devlink
