#include "netclient/MediaFrames.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>

#include "netclient/CommHead.h"

MediaHead DecodeMediaHead(const unsigned char* bytes)
{
    MediaHead head;
    head.magic = WordAt(bytes, 0);
    head.frameNumber = WordAt(bytes, 4);
    head.index = WordAt(bytes, 8);
    head.count = WordAt(bytes, 12);
    head.typeWord = WordAt(bytes, 16);
    head.word20 = WordAt(bytes, 20);
    head.word24 = WordAt(bytes, 24);
    head.payloadSize = WordAt(bytes, 28);
    return head;
}

uint32_t PictureSizeCode(uint32_t width, uint32_t height)
{
    struct Size {
        uint32_t width, height, code;
    };
    static const Size kSizes[] = {
        {704, 576, 0}, {704, 288, 1}, {352, 288, 2}, {640, 480, 3}, {640, 240, 4},  {320, 240, 5},
        {176, 144, 6}, {160, 120, 7}, {704, 480, 8}, {704, 240, 9}, {352, 240, 10}, {176, 120, 14},
    };
    for (const Size& size : kSizes) {
        if (size.width == width && size.height == height)
            return size.code;
    }
    return 0xFFFF;
}

void AdjustStreamFormat(uint32_t deviceType, _STREAM_FORMAT_S& format, uint32_t& videoKind,
                        uint32_t& audioKind)
{
    if (deviceType >= 17 && deviceType <= 79) {
        videoKind = format.videoType;
        audioKind = format.audioType;
        return;
    }
    format.videoType = PictureSizeCode(format.width, format.height);
    format.audioType = 256;
    format.audioChannels = 1;
    format.audioBitsPerSample = 16;
    format.audioSampleRate = 16000;
    videoKind = format.videoType;
    audioKind = format.audioType;
}

MediaFrameBuilder::MediaFrameBuilder(Feed feed)
    : feed_(feed),
      frame_(new (std::nothrow) unsigned char[size_t(kFrameSlots) * kVideoPieceMax]),
      lastFirst_(feed == kConnection ? new (std::nothrow) unsigned char[kVideoPieceMax] : nullptr)
{
}

void MediaFrameBuilder::Reset()
{
    numbering_.Forget();
    started_ = false;
    handedOn_ = false;
    at_ = 0;
    count_ = 0;
    have_ = 0;
    dropped_ = false;
    sound_.Forget();
}

MediaFrameBuilder::Result MediaFrameBuilder::OnPacket(const unsigned char* packet, uint32_t length,
                                                      Sink& sink)
{
    if (length < kMediaHeadSize)
        return kTooShort;
    const MediaHead head = DecodeMediaHead(packet);
    if (head.magic != kCommMagic)
        return kBadPacket;
    const bool audio = FrameType(head) == kAudioFrame;
    const uint32_t limit = audio ? kAudioPayloadMax : kVideoPieceMax;
    if (head.payloadSize == 0 || head.payloadSize > limit || (!audio && head.index >= kFrameSlots))
        return kBadPacket;
    if (length - kMediaHeadSize < head.payloadSize)
        return kTooShort;
    const unsigned char* payload = packet + kMediaHeadSize;
    if (audio) {
        OnSound(head, payload, sink);
        return kAccepted;
    }
    if (feed_ == kConnection)
        OnConnectionVideo(head, payload, FrameType(head) == kKeyFrame, sink);
    else
        OnVideo(head, payload, sink);
    return kAccepted;
}

// A connection carries the device's packets alone and in the order it sent
// them, so its numbering is followed as it comes: a key frame's first piece
// of another frame starts that frame (after lost frames, or a numbering
// that jumped or started again), a newer frame's piece that cannot start
// one means frames were lost, and an older frame's piece is left alone. A
// key frame the device sent twice goes on once: its first piece carries the
// number and the bytes of the first piece of the frame handed on last.
void MediaFrameBuilder::OnConnectionVideo(const MediaHead& head, const unsigned char* payload, bool key,
                                          Sink& sink)
{
    const uint32_t frame = head.frameNumber;
    if (!started_ || frame != at_) {
        if (!key || (started_ && head.index != 0)) {
            if (started_ && frame - at_ < 0x80000000u)
                started_ = false;
            return;
        }
        if (handedOn_ && frame == lastFrame_ && SameBytes(head, payload, lastFirstLength_, lastFirst_.get()))
            return;
        StartAt(frame);
    }
    Take(head, payload, sink);
}

void MediaFrameBuilder::OnVideo(const MediaHead& head, const unsigned char* payload, Sink& sink)
{
    const bool key = FrameType(head) == kKeyFrame;
    numbering_.See({head.frameNumber, head.index, head.count, key});
    if (!started_) {
        if (!key)
            return;
        StartAt(head.frameNumber);
    }
    // The stream's frame or the next with nothing held: the stream's own
    // rules, as the numbering would say (the common case, kept short).
    if (head.frameNumber - at_ <= 1 && !numbering_.Holding()) {
        TakeNear(head, payload, key, sink);
        return;
    }
    const bool waiting = Stalled();
    if (key && head.index == 0 && waiting && InPlace(head.frameNumber)) {
        // What was held far off goes; a held piece of this frame waits for
        // the rest of it.
        StartAt(head.frameNumber);
        numbering_.Took(at_);
        Take(head, payload, sink);
        return;
    }
    switch (numbering_.Step(at_, {head.frameNumber, head.index, head.count, key},
                            waiting ? droppedFrame_ : at_ - 1)) {
    case devlink::NumberingStep::stream: TakeNear(head, payload, key, sink); return;
    case devlink::NumberingStep::late: return;
    case devlink::NumberingStep::ignored: DroppedAhead(head.frameNumber, waiting); return;
    case devlink::NumberingStep::held: HoldUnlessSpoilt(head, payload); return;
    case devlink::NumberingStep::confirmed: break;
    }
    // The held piece goes on: into the frame being put together when it is
    // one of its pieces (it waited there for the stream), else it starts
    // its frame. This packet then goes by the rules from there (nothing is
    // held now, so it cannot confirm again).
    const MediaHead held = heldHead_;
    if (held.frameNumber != at_)
        StartAt(held.frameNumber);
    Take(held, heldPayload_, sink);
    OnVideo(head, payload, sink);
}

// A packet of the stream's frame is taken. One of a frame ahead means that
// frames were lost: the first piece of a key frame starts again from there,
// anything else waits for one.
void MediaFrameBuilder::TakeNear(const MediaHead& head, const unsigned char* payload, bool key, Sink& sink)
{
    if (head.frameNumber != at_) {
        if (!key || head.index != 0) {
            Dropped(head.frameNumber);
            return;
        }
        StartAt(head.frameNumber);
    }
    Take(head, payload, sink);
}

void MediaFrameBuilder::StartAt(uint32_t frame)
{
    started_ = true;
    at_ = frame;
    count_ = 0;
}

// A second copy of the held piece with other bytes: which of the two is
// the device's cannot be told, and neither goes on.
void MediaFrameBuilder::HoldUnlessSpoilt(const MediaHead& head, const unsigned char* payload)
{
    const bool copy = head.frameNumber == heldHead_.frameNumber && head.index == heldHead_.index &&
                      head.count == heldHead_.count;
    if (copy && !SameBytes(head, payload, heldHead_.payloadSize, heldPayload_)) {
        numbering_.Drop();
        return;
    }
    Hold(head, payload);
}

void MediaFrameBuilder::Hold(const MediaHead& head, const unsigned char* payload)
{
    heldHead_ = head;
    std::memcpy(heldPayload_, payload, head.payloadSize);
}

void MediaFrameBuilder::Take(const MediaHead& head, const unsigned char* payload, Sink& sink)
{
    // A piece that cannot belong to frame at_ (no room for its count, past
    // the count, another count or type than the frame's first piece
    // announced) is dropped; so is a second copy of one.
    if (head.count == 0 || head.count > kFrameSlots || head.index >= head.count)
        return;
    const uint8_t type = FrameType(head);
    if (count_ == 0) {
        count_ = head.count;
        type_ = type;
        have_ = 0;
        spoilt_ = false;
        joined_ = 0;
        joinedEnd_ = 0;
        std::memset(pieces_, 0, sizeof(uint64_t) * ((count_ + 63) / 64));
    }
    if (head.count != count_ || type != type_ || spoilt_)
        return;
    uint64_t& word = pieces_[head.index / 64];
    const uint64_t bit = uint64_t(1) << (head.index % 64);
    if ((word & bit) != 0) {
        // The network's copy carries the same bytes. Other bytes show that
        // one of the two is not the device's, and which cannot be told: the
        // frame never goes on, and the frames after it wait for a key frame
        // as after a lost one.
        if (!SameAsKept(head, payload))
            spoilt_ = true;
        return;
    }
    word |= bit;
    ++have_;
    lengths_[head.index] = uint16_t(head.payloadSize);
    if (head.index == joined_) {
        // Every piece before it is in place: it goes right behind them.
        std::memcpy(frame_.get() + joinedEnd_, payload, head.payloadSize);
        ++joined_;
        joinedEnd_ += head.payloadSize;
    } else {
        std::memcpy(frame_.get() + size_t(head.index) * kVideoPieceMax, payload, head.payloadSize);
    }
    if (have_ != count_)
        return;
    // A frame whose item head announces more than the frame holds is
    // dropped: the host would read past what the device sent for it.
    const uint32_t length = JoinPieces();
    if (feed_ == kConnection)
        KeepFirstPiece();
    if (!ItemHeadAnnouncesMore(frame_.get(), length))
        sink.OnVideoFrame(frame_.get(), length);
    ++at_;
    count_ = 0;
}

// The first piece of frame at_, which is whole now, and its number: a
// connection's copy of the frame carries them.
void MediaFrameBuilder::KeepFirstPiece()
{
    handedOn_ = true;
    lastFrame_ = at_;
    lastFirstLength_ = lengths_[0];
    std::memcpy(lastFirst_.get(), frame_.get(), lastFirstLength_);
}

void MediaFrameBuilder::Dropped(uint32_t frame)
{
    const uint32_t newer = frame - droppedFrame_;
    if (!dropped_ || newer < 0x80000000u) {
        droppedSeen_ = dropped_ && newer < 64 ? droppedSeen_ << newer : 0;
        droppedFrame_ = frame;
    }
    const uint32_t older = droppedFrame_ - frame;
    if (older < 64)
        droppedSeen_ |= uint64_t(1) << older;
    dropped_ = true;
}

bool MediaFrameBuilder::Stalled()
{
    if (dropped_ && droppedFrame_ - at_ >= 0x80000000u)
        dropped_ = false;
    return dropped_;
}

// A packet of a frame ahead that the stream could not take: one a few
// frames ahead of it, or, while it waits for a key frame, one at most
// kLateFrames past the frame after the newest dropped or among the dropped
// ones kept, counts as the stream's numbering going on without it.
void MediaFrameBuilder::DroppedAhead(uint32_t frame, bool waiting)
{
    const uint32_t ahead = frame - at_;
    if ((ahead >= 2 && ahead <= 1 + devlink::kLateFrames) ||
        (waiting && (frame - droppedFrame_ - 1 <= devlink::kLateFrames || droppedFrame_ - frame < 64)))
        Dropped(frame);
}

// Whether a key frame's first piece of frame starts a stream that waits for
// one at once, as the next frame's would: the frames of its numbering that
// the stream dropped show its place, right after the newest of them, or
// among them where a newer one came (it came late) and none of its own
// came or is held. Any other waits for a packet to confirm it.
bool MediaFrameBuilder::InPlace(uint32_t frame) const
{
    if (frame - at_ < 2 || frame - at_ >= 0x80000000u)
        return false;
    const uint32_t newer = droppedFrame_ - frame;
    if (frame == droppedFrame_ + 1)
        return true;
    if (newer < 1 || newer >= 64 || (numbering_.Holding() && heldHead_.frameNumber == frame))
        return false;
    return (droppedSeen_ >> newer & 1) == 0;
}

// Whether a second copy of a piece of frame at_ carries the bytes of the
// one kept: in its place behind the pieces before it, or in its slot. Only
// copies come here, so the place is summed up rather than kept.
bool MediaFrameBuilder::SameAsKept(const MediaHead& head, const unsigned char* payload) const
{
    size_t at = size_t(head.index) * kVideoPieceMax;
    if (head.index < joined_)
        at = std::accumulate(lengths_, lengths_ + head.index, size_t(0));
    return SameBytes(head, payload, lengths_[head.index], frame_.get() + at);
}

// A copy of a piece carries the kept one's bytes, at its length.
bool MediaFrameBuilder::SameBytes(const MediaHead& head, const unsigned char* payload, uint32_t keptLength,
                                  const unsigned char* kept)
{
    return head.payloadSize == keptLength && std::memcmp(kept, payload, keptLength) == 0;
}

// The frame is its pieces back to back. Those that came in order already
// are; each piece that came early and waits in its slot moves down to where
// the one before it ends, which is never past its own slot: a piece lands
// only where pieces before it were, so none is overwritten before it moved.
// Nothing moves for full pieces (every slot ends where the next begins).
uint32_t MediaFrameBuilder::JoinPieces()
{
    unsigned char* frame = frame_.get();
    uint32_t end = joinedEnd_;
    for (uint32_t i = joined_; i < count_; ++i) {
        const uint32_t slot = i * kVideoPieceMax;
        if (end != slot)
            std::memmove(frame + end, frame + slot, lengths_[i]);
        end += lengths_[i];
    }
    return end;
}

// What identifies an audio packet is its number: a second copy carries the
// number of one handed on already. Audio that spans packets is not put
// together (only a whole one goes on), but its number counts. A connection
// carries neither copies nor reordering: every whole payload goes on. Over
// datagrams the sound numbering rule says what goes on (SoundNumbering.h);
// this keeps the bytes of the payload it holds back.
void MediaFrameBuilder::OnSound(const MediaHead& head, const unsigned char* payload, Sink& sink)
{
    const bool whole = head.index == 0 && head.count == 1;
    if (feed_ == kConnection) {
        if (whole)
            sink.OnAudio(payload, head.payloadSize);
        return;
    }
    const devlink::SoundMove move = sound_.AsItComes(head.frameNumber);
    for (devlink::SoundMove::Item item : {move.first, move.second}) {
        if (item == devlink::SoundMove::held && soundHeldLength_ != 0)
            sink.OnAudio(soundHeldPayload_, soundHeldLength_);
        else if (item == devlink::SoundMove::arrived && whole)
            sink.OnAudio(payload, head.payloadSize);
    }
    if (!move.hold)
        return;
    soundHeldLength_ = whole ? head.payloadSize : 0;
    if (whole)
        std::memcpy(soundHeldPayload_, payload, head.payloadSize);
}

PictureBuilder::PictureBuilder()
    : picture_(new (std::nothrow) unsigned char[size_t(kPieces) * kVideoPieceMax])
{
}

bool PictureBuilder::OnPiece(const unsigned char* packet, uint32_t length, const unsigned char*& picture,
                             uint32_t& pictureLength)
{
    if (length < kMediaHeadSize)
        return false;
    const MediaHead head = DecodeMediaHead(packet);
    // A piece that does not fit the buffer cannot be part of a picture.
    if (head.index >= kPieces || head.payloadSize > kVideoPieceMax ||
        length - kMediaHeadSize < head.payloadSize)
        return false;
    if (expected_ == 0 || expected_ < head.frameNumber) {
        if (head.index != 0)
            return false;
        expected_ = head.frameNumber;
    }
    if (expected_ > head.frameNumber)
        return false;
    std::memcpy(picture_.get() + size_t(head.index) * kVideoPieceMax, packet + kMediaHeadSize,
                head.payloadSize);
    if (head.index + 1 != head.count)
        return false;
    picture = picture_.get();
    pictureLength = head.index * kVideoPieceMax + head.payloadSize;
    ++expected_;
    return true;
}
