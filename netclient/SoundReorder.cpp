#include "netclient/SoundReorder.h"

#include <algorithm>
#include <utility>

namespace devlink {

namespace {

// Wrapping 32-bit numbers and times: a is before b when less than half the
// range behind it.
bool SoundBefore(uint32_t a, uint32_t b)
{
    return int32_t(a - b) < 0;
}

bool SoundPieceBefore(uint32_t frameA, uint32_t indexA, uint32_t frameB, uint32_t indexB)
{
    return frameA != frameB ? SoundBefore(frameA, frameB) : indexA < indexB;
}

// How long ago a time was; 0 for one after now (a pass's time is read
// before its packets, which carry later times of their own).
uint32_t SoundWaited(uint32_t time, uint32_t now)
{
    return SoundBefore(now, time) ? 0 : now - time;
}

}  // namespace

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
    Payload in{frame, index, count, now, arrival.serial, false, {payload, payload + size}};
    if (arrival.place == SoundPlace::copy || arrival.place == SoundPlace::late) {
        holding_ = false;
        return;
    }
    if (ConfirmsHeld(in)) {
        ConfirmJump(std::move(in));
        return;
    }
    holding_ = arrival.place == SoundPlace::jump;
    if (holding_) {
        held_ = std::move(in);
        return;
    }
    Place(std::move(in), arrival.place == SoundPlace::next);
    Deliver();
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
    auto at = std::lower_bound(waiting_.begin(), waiting_.end(), in, [](const Payload& a, const Payload& b) {
        return SoundPieceBefore(a.frame, a.index, b.frame, b.index);
    });
    // Every piece of a frame announces the frame's count.
    if ((at != waiting_.end() && at->frame == frame && at->count != in.count) ||
        (at != waiting_.begin() && std::prev(at)->frame == frame && std::prev(at)->count != in.count))
        return;
    waiting_.insert(at, std::move(in));
    CountPastDueHead(frame);
}

// A second copy of a waiting piece with its bytes is no arrival: the
// network's copy vouches for the first waiting one, the device's own.
bool SoundReorder::CopyOfWaiting(uint32_t frame, uint32_t index, const uint8_t* payload, size_t size)
{
    auto kept = std::find_if(waiting_.begin(), waiting_.end(), [frame, index](const Payload& p) {
        return p.frame == frame && p.index == index;
    });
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
    auto kept = std::find_if(waiting_.begin(), waiting_.end(),
                             [&in](const Payload& p) { return p.frame == in.frame && p.index == in.index; });
    if (kept == waiting_.end())
        return false;
    if (vouched && !kept->confirmed && kept->count == in.count) {
        in.confirmed = true;
        *kept = std::move(in);
    }
    return true;
}

// The payload put in order right before one numbered `frame` is the
// device's where this one follows it by the step, or lies a step before it
// (the two swapped on the way). Whether this one lies a step before it.
bool SoundReorder::VouchForPrevious(uint32_t frame)
{
    auto previous = std::find_if(waiting_.begin(), waiting_.end(),
                                 [this](const Payload& p) { return p.serial == placedSerial_; });
    if (previous == waiting_.end())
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
    if (frame == head.frame || SoundBefore(frame, head.frame) || ++dueArrivals_ < 2)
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

// Hands on every whole frame at the head that may go next.
void SoundReorder::Walk()
{
    while (!waiting_.empty()) {
        const Payload& head = waiting_.front();
        const size_t pieces = WholeAtHead();
        if (!head.confirmed || !numbering_.Due(head.frame) || pieces == 0)
            return;
        const Payload& last = waiting_[pieces - 1];
        sink_.OnAudio(last.bytes.data(), last.bytes.size());
        numbering_.Take(head.frame, last.serial);
        live_ = last.serial == arrived_;
        waiting_.erase(waiting_.begin(), waiting_.begin() + std::ptrdiff_t(pieces));
    }
}

// How many entries the head frame takes when it is whole (its pieces 0 to
// its count - 1), else 0.
size_t SoundReorder::WholeAtHead() const
{
    const Payload& head = waiting_.front();
    size_t i = 0;
    for (; i < waiting_.size() && waiting_[i].frame == head.frame; ++i) {
        if (waiting_[i].index != i)
            return 0;
    }
    return i == head.count ? i : 0;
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
    waiting_.erase(waiting_.begin(), end);
    if (!waiting_.empty())
        numbering_.SkipTo(waiting_.front().frame);
}

void SoundReorder::Pace(uint32_t now)
{
    arrived_ = 0;
    for (size_t pass = 0; pass <= maxWaiting_ && !waiting_.empty(); ++pass) {
        if (SoundWaited(OldestStamp(), now) <= stallMs_)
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

uint32_t SoundReorder::OldestStamp() const
{
    uint32_t oldest = waiting_.front().stamp;
    for (const Payload& p : waiting_) {
        if (SoundBefore(p.stamp, oldest))
            oldest = p.stamp;
    }
    return oldest;
}

}  // namespace devlink
