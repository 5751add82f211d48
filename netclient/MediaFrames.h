#pragma once

#include <cstdint>
#include <memory>

#include "netclient/DevlinkTypes.h"
#include "netclient/FrameNumbering.h"
#include "netclient/SoundNumbering.h"

// The media packet of a live stream: the 32-byte media head, then the
// payload. Words are little-endian.
struct MediaHead {
    uint32_t magic;        // 0x4567
    uint32_t frameNumber;  // of the frame the packet belongs to
    uint32_t index;        // packet index within the frame, 0 first
    uint32_t count;        // packets of the frame
    uint32_t typeWord;     // top byte: frame type (kKeyFrame, kOtherFrame, kAudioFrame)
    uint32_t word20;
    uint32_t word24;
    uint32_t payloadSize;
};

constexpr uint8_t kKeyFrame = 14;
constexpr uint8_t kOtherFrame = 11;
constexpr uint8_t kAudioFrame = 13;
constexpr uint32_t kFrameSlots = 1229;     // a frame is at most this many packets
constexpr uint32_t kVideoPieceMax = 1024;  // video payload per packet, and the slot size
constexpr uint32_t kAudioPayloadMax = 1400;

// The head's words from 32 bytes.
MediaHead DecodeMediaHead(const unsigned char* bytes);
inline uint8_t FrameType(const MediaHead& head)
{
    return uint8_t(head.typeWord >> 24);
}

// The picture size code of a width and height (0xFFFF for a size without one).
uint32_t PictureSizeCode(uint32_t width, uint32_t height);
// The stream kinds a device's stream format gives: devices of types 17 to 79
// keep their record and name their own kinds (+0 video, +12 audio); for the
// others the record is rewritten to the picture size code, audio kind 256,
// one channel of 16-bit samples at 16000 Hz.
void AdjustStreamFormat(uint32_t deviceType, _STREAM_FORMAT_S& format, uint32_t& videoKind,
                        uint32_t& audioKind);

// Puts the video packets of a live stream back into frames and hands on
// every complete frame and every one-packet audio payload. Delivery starts
// at a key frame; a lost packet or frame costs every frame up to the next
// key frame. A frame goes on only when each of its pieces 0 to its count -
// 1 came once; a piece at or past the count, or one that announces another
// count or type (a key frame's or not) than the frame's first piece did,
// such as a piece of a numbering that started again on the frame's number,
// is dropped, and so is a second copy of a piece, but one whose bytes
// differ from the piece kept drops the frame (with the frames after it up
// to the next key frame): one of the two is not the device's, and no byte
// of a frame may be another sender's.
// Independent of the transport otherwise: bytes in, frames out, no
// allocation after construction. Not thread-safe: its owner feeds it under
// its receive lock.
//
// How it follows the device's numbering depends on what carries the
// packets. A connection (TCP) carries only the device's, in its order: a
// key frame's first piece of another frame starts that frame at once (a
// newer one after lost frames, or a numbering that jumped or started
// again), a piece of a newer frame that cannot start one drops the frames up
// to the next key frame, pieces of older frames are ignored, and every
// whole audio payload goes on. Datagrams (UDP, multicast) may come twice,
// out of order or from another sender on the device's address: packets of
// frames up to kLateFrames older than the stream's (for key frames numbered
// by a steady step, up to kLateFrames steps older) are ignored; a key
// frame's piece of any other frame moves the stream only when a packet
// confirms it (FrameNumbering.h), the next piece of its frame or the first
// of the frame after it that came in a row with it (for key frames numbered
// by a steady step, the first of the key frame that step on, with no other
// packet between, the device's sound included), and one that came a few
// frames (or steps) ahead waits until the stream reaches or passes it, so a
// key frame that overtook a packet or two goes on in its place. Two key
// frames with a video packet of any kind between, or a key frame's piece a
// few frames ahead and its next piece with the stream's packets between, did
// not come in a row, unless the stream reached the held frame or the frames
// it dropped lead up to it: another sender's key frames every frame or two,
// a few frames ahead or far behind, take nothing by coming between the
// device's. Other packets of such frames are ignored. A copy of a piece that
// the held frame took since it was held came early, and goes.
// A stream that waits for a key frame after a loss follows the frames of
// its numbering that it drops, and takes a key frame's first piece at once
// only where they show its place: right after the newest of them, or among
// them where none of its own came or is held; any other waits for a packet
// to confirm it, and so does one of the frame after the one it waits for
// when a packet of that frame and then one of a newer frame came (it came
// after the numbering went on past it: another sender's, or the device's
// numbering that started again a few frames lower, which only the frame
// after it shows). A key frame's first piece that starts a waiting stream
// drops what was held far off, and a held piece of its own frame waits
// there for the rest of it. Of two copies of a held piece with other bytes,
// the second is held in its place when other packets came between (the
// first came early: another sender's number ahead of the device's), and
// neither goes on otherwise.
// Where no rule can tell another sender's packets from the device's, they
// go on as the device's would, and the device's frames they take the place
// of are lost: another sender's key frame that lands on the number of a
// frame of the device's that never came, or came only after the frame after
// it, or had not come when the frame before it had (it is the very key frame
// that overtook a packet or two, or came in its place); and one that lies
// more than kLateFrames below the frame after the device's newest, where
// the packet after it follows it (the device's numbering that started again
// lower), with the device's frames after it up to the next key frame. The
// device's numbering that started again lower, whose key frame lands on the
// number of a frame of the numbering before it that came first, cannot be
// told from another sender's key frame on that number either: it goes on
// only where the frame after it confirms it (a numbering that starts again
// loses its frames up to the old number).
//
// A frame is the payloads of its pieces joined in index order, each at its
// own length (a piece before the last may be shorter than 1024 bytes).
// Audio over datagrams follows the sound numbering rule (SoundNumbering.h:
// a step learnt only from the device's own payloads that came one right
// after the other, given up at once for a payload at a number between) and
// goes on as it comes: the stream's next payload at once; a copy of one of
// the last kLateFrames handed on, or one up to kLateFrames steps behind the
// last, never. Any other (a stray, or the device's numbering that jumped,
// started again, lost a packet or steps by another step) is held, one at a
// time (a later one takes its place), and goes on:
// - with the payload after it that follows it by the step, where nothing
//   but copies and late ones came between them (for a jump: nothing);
// - right behind the stream's next where it came right before it (the two
//   swapped on the way);
// - once the stream reached it, before its successor, while any other
//   packet then drops it (the device's own payload of its number would
//   have come before another);
// - where the payload right after it lies as far past it as it lay past
//   the last handed on: before the device showed its step, both go on (a
//   numbering by that step); after, it goes on alone (every other payload
//   lost).
// It waits while the stream goes on towards it, and is dropped once the
// stream passes it or it lies further off than kLateFrames steps. One of
// the held one's number with other bytes takes its place, but goes on only
// with a successor right after it. So a lone stray, or strays that come
// between the device's payloads, never go on, a numbering that jumped loses
// nothing, and loss or reordering of a one-by-one numbering costs no more
// than taking the payload after the last one handed on. What no rule can
// tell: another sender's payload that lands on the number of one of the
// device's that never came, came only after it, or came before the one
// before it, comes where the device's own would, and goes on; another
// sender whose payloads come one for one with the device's is a numbering
// as good as the device's, and where two of its come in a row (one of the
// device's lost between) the stream follows it until two of the device's
// come in a row.
class MediaFrameBuilder {
public:
    // What carries the packets: a connection, or datagrams.
    enum Feed { kConnection, kDatagrams };
    // What a packet did to the stream.
    enum Result {
        kAccepted,   // taken, delivered or ignored by the rules
        kTooShort,   // shorter than its head or its payload: the stream is broken
        kBadPacket,  // bad magic, a size (0 included) or index out of range: the stream is broken
    };
    class Sink {
    public:
        virtual ~Sink() = default;
        // A complete frame: the payloads of its packets joined in index
        // order; length is their sum. Valid during the call.
        virtual void OnVideoFrame(const unsigned char* frame, uint32_t length) = 0;
        virtual void OnAudio(const unsigned char* payload, uint32_t length) = 0;
    };

    explicit MediaFrameBuilder(Feed feed);
    MediaFrameBuilder(const MediaFrameBuilder&) = delete;
    MediaFrameBuilder& operator=(const MediaFrameBuilder&) = delete;

    // False when the frame buffer could not be allocated.
    bool HasBuffer() const { return frame_ != nullptr && (feed_ != kConnection || lastFirst_ != nullptr); }
    // One whole packet (head and payload).
    Result OnPacket(const unsigned char* packet, uint32_t length, Sink& sink);
    // The state of a new stream: waiting for a key frame.
    void Reset();

private:
    void OnConnectionVideo(const MediaHead& head, const unsigned char* payload, bool key, Sink& sink);
    void OnVideo(const MediaHead& head, const unsigned char* payload, Sink& sink);
    void TakeNear(const MediaHead& head, const unsigned char* payload, bool key, Sink& sink);
    void StartAt(uint32_t frame);
    void Dropped(uint32_t frame);
    bool Stalled();
    void DroppedAhead(uint32_t frame, bool waiting);
    bool InPlace(uint32_t frame) const;
    void HoldUnlessSpoilt(const MediaHead& head, const unsigned char* payload);
    void Hold(const MediaHead& head, const unsigned char* payload);
    void Take(const MediaHead& head, const unsigned char* payload, Sink& sink);
    bool SameAsKept(const MediaHead& head, const unsigned char* payload) const;
    static bool SameBytes(const MediaHead& head, const unsigned char* payload, uint32_t keptLength,
                          const unsigned char* kept);
    uint32_t JoinPieces();
    void KeepFirstPiece();
    void OnSound(const MediaHead& head, const unsigned char* payload, Sink& sink);

    static constexpr uint32_t kPieceWords = (kFrameSlots + 63) / 64;

    Feed feed_;
    std::unique_ptr<unsigned char[]> frame_;
    // The frame after the one being put together still follows the stream.
    devlink::FrameNumbering numbering_{1, devlink::KeyNeed::always, devlink::NearAhead::wait};
    bool started_ = false;  // a key frame started the stream
    uint32_t at_ = 0;       // the frame being put together, or the next one due
    uint32_t count_ = 0;    // pieces of frame at_ (from its first piece), 0 before it
    uint8_t type_ = 0;      // frame at_'s type (from its first piece)
    uint32_t have_ = 0;     // pieces of frame at_ taken
    bool spoilt_ = false;   // two pieces of frame at_ with one index differ: it never goes on
    // The newest frame at or after at_ a packet of which came and could not
    // be taken (dropped_): the stream cannot go on in order from at_ and
    // waits for a key frame.
    bool dropped_ = false;
    uint32_t droppedFrame_ = 0;
    uint64_t droppedSeen_ = 0;  // bit k: a packet of frame droppedFrame_ - k was dropped
    uint32_t joined_ = 0;
    uint64_t pieces_[kPieceWords] = {};  // bit i: piece i of frame at_ came
    // Pieces 0 to joined_ - 1 of frame at_ lie back to back up to
    // joinedEnd_; any later piece waits in slot i (at i x 1024) until the
    // frame is whole. lengths_[i]: piece i's payload bytes.
    uint32_t joinedEnd_ = 0;
    uint16_t lengths_[kFrameSlots] = {};
    // Over a connection: the frame handed on last, and its first piece.
    bool handedOn_ = false;
    uint32_t lastFrame_ = 0;
    uint32_t lastFirstLength_ = 0;
    std::unique_ptr<unsigned char[]> lastFirst_;
    // The piece a jump left held, until a packet confirms it or the stream
    // drops it.
    MediaHead heldHead_{};
    unsigned char heldPayload_[kVideoPieceMax] = {};
    // Audio over datagrams: its numbering (which also says what it holds
    // back) and the bytes of the payload held back.
    devlink::SoundNumbering sound_{devlink::kLateFrames, 0xFFFFFFFFu};
    uint32_t soundHeldLength_ = 0;  // 0: not whole
    unsigned char soundHeldPayload_[kAudioPayloadMax] = {};
};

// Puts a picture of a picture channel back together from its pieces (media
// head: +4 picture number, +8 piece index, +12 piece count, +28 piece
// length). A picture starts at its piece 0; a newer picture's piece 0 gives
// up the one in progress; pieces of older pictures, pieces that belong to no
// picture in progress and pieces that do not fit the buffer (index 1230 or
// more, longer than 1024 bytes) are dropped. No allocation after construction.
class PictureBuilder {
public:
    static constexpr uint32_t kPieces = 1230;

    PictureBuilder();
    PictureBuilder(const PictureBuilder&) = delete;
    PictureBuilder& operator=(const PictureBuilder&) = delete;

    bool HasBuffer() const { return picture_ != nullptr; }
    // One whole packet; when it completes a picture, answers true and sets
    // picture and length (valid until the next call).
    bool OnPiece(const unsigned char* packet, uint32_t length, const unsigned char*& picture,
                 uint32_t& pictureLength);
    void Reset() { expected_ = 0; }

private:
    std::unique_ptr<unsigned char[]> picture_;
    uint32_t expected_ = 0;
};
