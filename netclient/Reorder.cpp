#include "netclient/Reorder.h"

#include <algorithm>
#include <cstring>

#include "netclient/CommHead.h"

namespace devlink {

namespace {

// Frame numbers wrap at 32 bits: a frame is before another when it is less
// than half the number range behind it. Every list and map of the engine
// holds frames of one window around the stream's frame, where this order
// holds.
bool FrameBefore(uint32_t frameA, uint32_t frameB)
{
    return int32_t(frameA - frameB) < 0;
}

bool Before(uint32_t frameA, uint32_t indexA, uint32_t frameB, uint32_t indexB)
{
    return frameA != frameB ? FrameBefore(frameA, frameB) : indexA < indexB;
}

bool IsLast(uint32_t index, uint32_t count)
{
    return index + 1 == count;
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
      numbering_(limits.skipFrames, KeyNeed::behind),
      audioNumbering_(limits.audioAheadFrames, KeyNeed::never),
      intervalMs_(limits.firstIntervalMs)
{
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
    // The head is checked here once: a payload beyond the datagram, or an
    // index outside a sane packet count, is a malformed packet.
    if (size > length - kMediaHeadSize || packet.count == 0 || packet.count > limits_.maxPacketCount ||
        packet.index >= packet.count)
        return false;
    packet.stamp = now;
    packet.payload.assign(data + kMediaHeadSize, data + kMediaHeadSize + size);
    if (packet.type == kFrameTypeAudio) {
        OnAudioPacket(std::move(packet));
        return true;
    }
    OnVideoPacket(std::move(packet), now);
    return true;
}

bool CReorder::InsertSorted(std::vector<Packet>& list, Packet&& packet)
{
    auto at = std::lower_bound(list.begin(), list.end(), packet, [](const Packet& a, const Packet& b) {
        return Before(a.frame, a.index, b.frame, b.index);
    });
    // Every piece of a frame in the list announces the frame's count: a
    // second copy of a piece, or one that announces another count than the
    // pieces before it, cannot be part of the frame.
    if (at != list.end() && at->frame == packet.frame &&
        (at->index == packet.index || at->count != packet.count))
        return false;
    if (at != list.begin() && std::prev(at)->frame == packet.frame && std::prev(at)->count != packet.count)
        return false;
    list.insert(at, std::move(packet));
    return true;
}

// Sound follows the numbering rule of video, without key frames: a packet
// that jumps moves the sound's numbering only when the next sound packet
// follows it, and then what waited of the old numbering is dropped.
void CReorder::OnAudioPacket(Packet&& packet)
{
    if (!audioSynced_) {
        audioSynced_ = true;
        audioFrame_ = packet.frame;
    }
    switch (audioNumbering_.Step(audioFrame_, {packet.frame, packet.index, packet.count, false})) {
    case NumberingStep::stream: InsertSorted(audio_, std::move(packet)); break;
    case NumberingStep::late:
    case NumberingStep::ignored: return;
    case NumberingStep::held: heldAudio_ = std::move(packet); return;
    case NumberingStep::confirmed:
        audio_.clear();
        audioFrame_ = heldAudio_.frame;
        InsertSorted(audio_, std::move(heldAudio_));
        InsertSorted(audio_, std::move(packet));
        break;
    }
    DeliverAudio();
}

template <typename OnWhole>
size_t CReorder::WalkWholeFrames(const std::vector<Packet>& list, uint32_t& frame, OnWhole onWhole)
{
    size_t whole = 0;
    size_t walked = 0;
    uint32_t expectIndex = 0;
    while (walked < list.size()) {
        const Packet& p = list[walked];
        if (p.frame != frame || p.index != expectIndex)
            break;
        ++walked;
        if (!IsLast(p.index, p.count)) {
            ++expectIndex;
            continue;
        }
        onWhole(p);
        ++frame;
        expectIndex = 0;
        whole = walked;
    }
    return whole;
}

void CReorder::DeliverAudio()
{
    for (int pass = 0; pass < 2; ++pass) {
        // Only whole frames leave; a partly walked frame stays.
        const size_t whole = WalkWholeFrames(audio_, audioFrame_, [this](const Packet& p) {
            sink_.OnAudio(p.payload.data(), p.payload.size());
        });
        audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(whole));
        if (audio_.size() <= 50)
            return;
        // Many waiting behind a gap: the gap is given up.
        audioFrame_ = audio_.front().frame;
    }
    // A head frame that never completes must not let the list grow.
    while (audio_.size() > limits_.maxAudioWaiting) {
        uint32_t frame = audio_.front().frame;
        while (!audio_.empty() && audio_.front().frame == frame)
            audio_.erase(audio_.begin());
        if (!audio_.empty())
            audioFrame_ = audio_.front().frame;
    }
}

void CReorder::OnVideoPacket(Packet&& packet, uint32_t now)
{
    if (!synced_) {
        if (packet.type != kFrameTypeKey)
            return;
        SyncAt(packet.frame);
    }
    switch (
        numbering_.Step(current_, {packet.frame, packet.index, packet.count, packet.type == kFrameTypeKey})) {
    case NumberingStep::stream: Admit(std::move(packet), now); return;
    case NumberingStep::late:
    case NumberingStep::ignored: return;
    case NumberingStep::held: held_ = std::move(packet); return;
    case NumberingStep::confirmed: break;
    }
    Jump(held_.frame);
    Admit(std::move(held_), now);
    Admit(std::move(packet), now);
}

// The stream moves to a confirmed numbering: ahead, waiting frames are
// skipped up to the next key frame, as for any packet far ahead; behind
// (the device's numbering started again lower), nothing waiting belongs to
// the new numbering and the stream synchronises afresh at a key frame.
void CReorder::Jump(uint32_t frame)
{
    if (frame - current_ < 0x80000000u) {
        KeyFrameSkip();
        return;
    }
    video_.clear();
    resend_.clear();
    synced_ = false;
}

void CReorder::SyncAt(uint32_t frame)
{
    synced_ = true;
    current_ = frame;
}

// Whether the stream (synchronised at a key frame first) can take the
// packet: not of a frame before the current one.
bool CReorder::Takes(const Packet& packet)
{
    if (!synced_) {
        if (packet.type != kFrameTypeKey)
            return false;
        SyncAt(packet.frame);
    }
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
    InsertSorted(video_, std::move(packet));
    CompletionPass(now);
    scanNow_ = true;
}

void CReorder::CompletionPass(uint32_t now)
{
    // Each resynchronisation drops entries or moves to a later frame, so the
    // passes end within the waiting list's length.
    for (size_t pass = 0; pass <= limits_.maxWaiting; ++pass) {
        MoveCompleteFrames();
        if (video_.empty() || now - video_.front().stamp <= limits_.stallMs || !Resynchronise())
            return;
    }
}

void CReorder::MoveCompleteFrames()
{
    const size_t done = WalkWholeFrames(video_, current_, [](const Packet&) {});
    for (size_t i = 0; i < done; ++i) {
        resend_.erase({video_[i].frame, video_[i].index});
        ready_.push_back(std::move(video_[i]));
    }
    video_.erase(video_.begin(), video_.begin() + static_cast<std::ptrdiff_t>(done));
    TrimReady();
}

bool CReorder::Resynchronise()
{
    size_t i = 0;
    while (i < video_.size()) {
        uint32_t frame = video_[i].frame;
        size_t start = i;
        bool whole = video_[i].type == kFrameTypeKey && frame != current_;
        uint32_t expect = 0;
        for (; i < video_.size() && video_[i].frame == frame; ++i, ++expect)
            whole = whole && video_[i].index == expect;
        whole = whole && expect == video_[start].count;
        if (!whole)
            continue;
        video_.erase(video_.begin(), video_.begin() + static_cast<std::ptrdiff_t>(start));
        current_ = frame;
        ForgetRequestsBefore(current_);
        return true;
    }
    return false;
}

void CReorder::KeyFrameSkip()
{
    auto key = std::find_if(video_.begin(), video_.end(), [this](const Packet& p) {
        return p.type == kFrameTypeKey && p.frame != current_;
    });
    video_.erase(video_.begin(), key);
    synced_ = !video_.empty();
    if (!synced_) {
        resend_.clear();
        return;
    }
    current_ = video_.front().frame;
    ForgetRequestsBefore(current_);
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

void CReorder::Request(uint32_t frame, uint32_t index, bool key, Packet& from, uint32_t now)
{
    auto it = resend_.find({frame, index});
    uint32_t made = it == resend_.end() ? 0 : it->second.made;
    uint32_t since = it == resend_.end() ? 2000 : now - it->second.last;
    bool currentFrame = frame == current_;
    if (made >= limits_.maxRequests)
        return;
    if (made == 1 && since <= (currentFrame ? 450u : 500u))
        return;
    if (made >= 2 && (!key || since <= (currentFrame ? 500u : 600u)))
        return;
    if (it == resend_.end()) {
        if (resend_.size() >= limits_.maxResendEntries)
            return;
        it = resend_.emplace(Key{frame, index}, Requests{}).first;
    }
    it->second.last = now;
    it->second.made = made + 1;
    uint8_t request[kResendRequestSize];
    EncodeResendRequest(frame, index, counter_->fetch_add(1) + 1, request);
    sink_.SendResend(request, sizeof request);
    from.stamp = now;
}

void CReorder::ResendScan(uint32_t now)
{
    if (!scanNow_ && scanned_ && now - lastScan_ < limits_.scanIntervalMs)
        return;
    scanNow_ = false;
    scanned_ = true;
    lastScan_ = now;
    uint32_t expectFrame = current_;
    uint32_t expectIndex = 0;
    for (size_t i = 0; i < video_.size(); ++i) {
        Packet& p = video_[i];
        bool key = p.type == kFrameTypeKey;
        if (p.frame != expectFrame) {
            // A whole frame is missing; its packet count is unknown.
            Request(expectFrame, 0, false, p, now);
            expectFrame = p.frame;
            expectIndex = 0;
        }
        for (uint32_t missing = expectIndex; missing < p.index; ++missing)
            Request(p.frame, missing, key, p, now);
        expectIndex = p.index + 1;
        bool lastOfFrame = i + 1 == video_.size() || video_[i + 1].frame != p.frame;
        if (!lastOfFrame)
            continue;
        if (i + 1 == video_.size())
            break;  // the newest frame may still be arriving
        for (uint32_t missing = p.index + 1; missing < p.count; ++missing)
            Request(p.frame, missing, key, p, now);
        expectFrame = p.frame + 1;
        expectIndex = 0;
    }
}

void CReorder::Pace(uint32_t now)
{
    ResendScan(now);
    if (preBuffer_) {
        if (ready_.size() < limits_.preBufferPackets)
            return;
        preBuffer_ = false;
    }
    if (delivered_ && now - lastDelivery_ < intervalMs_)
        return;
    DeliverOne(now);
}

void CReorder::DeliverOne(uint32_t now)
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
            return;
        sink_.OnVideoFrame(frame_.data(), frame_.size());
        uint8_t rate = frame_.size() > 28 ? frame_[28] : 0;
        intervalMs_ = 1000u / (rate == 0 ? 25u : rate);
        delivered_ = true;
        lastDelivery_ = now;
        return;
    }
}

}  // namespace devlink
