#include "netclient/SoundReorder.h"

#include <algorithm>
#include <utility>

namespace devlink {

SoundReorder::SoundReorder(IReorderSink& sink, const ReorderLimits& limits)
    : sink_(sink),
      stallMs_(limits.stallMs),
      gapWaiting_(limits.audioGapWaiting),
      maxWaiting_(limits.maxAudioWaiting),
      numbering_(limits.audioAheadFrames, limits.maxAudioStep, kLateFrames)
{
}

void SoundReorder::OnPacket(uint32_t frame, uint32_t index, uint32_t count, const uint8_t* payload,
                            size_t size, uint32_t now)
{
    const bool afterHeld = heldLast_;
    heldLast_ = false;
    if (CopyOfWaiting(frame, index, payload, size))
        return;
    const SoundPlace place = numbering_.Arrive(frame);
    if (place == SoundPlace::copy || place == SoundPlace::late)
        return;
    Payload in{frame, index, count, now, {}};
    if (afterHeld && ConfirmsHeld(in)) {
        in.bytes = Buffer(payload, size);
        ConfirmJump(std::move(in));
        return;
    }
    if (place == SoundPlace::jump) {
        holding_ = true;
        heldLast_ = true;
        in.bytes = Buffer(payload, size);
        held_ = std::move(in);
        return;
    }
    holding_ = false;
    if (waiting_.empty() && count == 1 && numbering_.Due(frame)) {
        // The stream's next with nothing waiting goes on as it came, as it
        // would through the list.
        sink_.OnAudio(payload, size);
        numbering_.Take(frame);
        return;
    }
    in.bytes = Buffer(payload, size);
    Place(std::move(in));
    Deliver();
}

// The payload right after a held jump follows it: the next piece of its
// frame, or a frame on by the numbering's step.
bool SoundReorder::ConfirmsHeld(const Payload& in) const
{
    if (!holding_)
        return false;
    if (in.frame == held_.frame)
        return in.count == held_.count && in.index == held_.index + 1;
    return held_.index + 1 == held_.count && numbering_.Follows(held_.frame, in.frame);
}

// The numbering moves for good: what waited of the old one goes on in
// order (only what never came is lost), then the held payload and this one.
void SoundReorder::ConfirmJump(Payload&& in)
{
    for (size_t pass = 0; pass <= maxWaiting_ && !waiting_.empty(); ++pass)
        GiveUpGap(true);
    holding_ = false;
    numbering_.SkipTo(held_.frame);
    Place(std::move(held_));
    Place(std::move(in));
    Deliver();
}

void SoundReorder::Place(Payload&& in)
{
    auto at = LowerBound(in.frame, in.index);
    // Every piece of a frame announces the frame's count.
    if ((at != waiting_.end() && at->frame == in.frame && at->count != in.count) ||
        (at != waiting_.begin() && std::prev(at)->frame == in.frame && std::prev(at)->count != in.count)) {
        Recycle(std::move(in.bytes));
        return;
    }
    if (oldestKnown_ && FrameBefore(in.stamp, oldest_))
        oldest_ = in.stamp;
    waiting_.insert(at, std::move(in));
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

// Whether a piece of that frame and index waits already with these bytes:
// the network's copy is no arrival. One with other bytes shows that the
// device's numbering started again on that number: what waits from it on
// is of the numbering before, and goes; this one comes in its place.
bool SoundReorder::CopyOfWaiting(uint32_t frame, uint32_t index, const uint8_t* payload, size_t size)
{
    auto at = LowerBound(frame, index);
    if (at == waiting_.end() || at->frame != frame || at->index != index)
        return false;
    if (at->bytes.size() == size && std::equal(at->bytes.begin(), at->bytes.end(), payload))
        return true;
    at = LowerBound(frame, 0);
    for (auto p = at; p != waiting_.end(); ++p)
        Recycle(std::move(p->bytes));
    waiting_.erase(at, waiting_.end());
    oldestKnown_ = false;
    return false;
}

void SoundReorder::Deliver()
{
    for (int pass = 0; pass < 2; ++pass) {
        Walk();
        if (waiting_.size() <= gapWaiting_)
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
        if (!numbering_.Due(head.frame))
            break;
        const size_t pieces = WholeAt(done);
        if (pieces == 0)
            break;
        const Payload& last = waiting_[done + pieces - 1];
        sink_.OnAudio(last.bytes.data(), last.bytes.size());
        numbering_.Take(head.frame);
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

void SoundReorder::GiveUpStale(uint32_t now)
{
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
