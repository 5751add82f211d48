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
// to the next key frame): which of the two is the device's cannot be told.
// Independent of the transport otherwise: bytes in, frames out, no
// allocation after construction. Not thread-safe: its owner feeds it under
// its receive lock.
//
// How it follows the device's numbering depends on what carries the
// packets. A connection (TCP) carries only the device's, in its order: a
// key frame's first piece of another frame starts that frame at once (a
// newer one after lost frames, or a numbering that jumped or started
// again), but for a copy of the frame handed on last (its number and first
// piece), a piece of a newer frame that cannot start one drops the frames up
// to the next key frame, pieces of older frames are ignored, and every
// whole audio payload goes on. Datagrams (UDP, multicast) come from the
// device's address and port alone (StreamSource.h), but may come twice, out
// of order or never: packets of frames up to kLateFrames older than the
// stream's are ignored; a key frame's piece of any other frame moves the
// stream only when a packet confirms it (FrameNumbering.h): the next piece
// of its frame, or the first of the frame after it, and one that came a few
// frames ahead waits until the stream reaches or passes it, so a key frame
// that overtook a packet or two goes on in its place. Key frames alone
// numbered by a steady step go on by the step their own arrivals show
// (FrameNumbering::See), late and early counted in that step. A stream that
// waits for a key frame after a loss takes a key frame's first piece at
// once where the frames of its numbering that it dropped show its place:
// right after the newest of them, or among them where none of its own came
// or is held; any other waits for a packet to confirm it. A second copy of
// a held piece with other bytes drops both. A sender that forges the
// device's address and port is the device here: its packets may go on and
// cost the device's frames, but every frame is whole pieces as they came.
//
// A frame is the payloads of its pieces joined in index order, each at its
// own length (a piece before the last may be shorter than 1024 bytes).
// Audio over datagrams goes on by the sound numbering rule
// (SoundNumbering::AsItComes): the stream's next payload at once, a copy or
// one a few steps behind never, and any other held back (one at a time)
// until the payload that shows its place comes.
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
