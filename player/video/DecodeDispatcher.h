#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "player/video/Engines.h"
#include "player/video/VideoDecoder.h"

namespace vidplay::video {

// Largest picture side a frame may announce: type-2 frames 4080, others 8192.
constexpr int kMaxSideCodec2 = 4080;
constexpr int kMaxSide = 8192;

// What a frame says about itself (codec type, size, standard flag).
struct FrameInfo {
    uint16_t codecType = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t standard = 0;
};

// One video frame read from its stream packet: where its coded data lies and
// how the decoder kind is chosen for it.
struct FrameHead {
    FrameInfo info;
    const uint8_t* coded = nullptr;
    size_t codedLength = 0;
    bool headerLed = false;  // a media header of a kind other than 17
    bool kitLed = false;     // a media header of kind 17
};

// The D1 width of the resolution codes: the setting when it is 704 or 720,
// else 704.
int d1Width(int setting);
// Size and standard flag of a resolution code; false for a code without one.
bool resolutionSize(uint32_t code, int d1Width, FrameInfo& info);

// Reads a whole video packet (12-byte head, payload, optional 32-byte media
// header counted only in packets longer than 44 bytes). Answers 0, or -1
// for a null, short or wrongly started packet, a payload longer than the
// packet, a header longer than the payload, no header and no resolution
// code, a code without a size, or a size of 0 or above the cap of its
// codec type. `resolutionCode` may be null.
int ParseFrame(const uint8_t* packet, size_t length, const uint32_t* resolutionCode, int d1WidthSetting,
               FrameHead& head);

// The decoder dispatcher of a player: keeps one decoder of the kind the
// frames ask for and has it decode each frame into the player's buffer.
// Every operation holds the dispatcher's lock for its whole body.
class DecodeDispatcher {
public:
    enum class Kind { kNone, kVkH264, kVkH264W, kH264Kit, kCodec2, kMjpeg };

    // `d1WidthSetting` is "H264D1Width" of the display settings.
    explicit DecodeDispatcher(int d1WidthSetting = 704, DecoderEngines engines = {});
    ~DecodeDispatcher();
    DecodeDispatcher(const DecodeDispatcher&) = delete;
    DecodeDispatcher& operator=(const DecodeDispatcher&) = delete;

    // Decodes the frame of one whole video packet into `out` (`capacity`
    // bytes) in the output format: 0 when a picture was written, -1 when
    // none was or the frame cannot be decoded (see ParseFrame), or when
    // `out` cannot hold the announced picture at the output stride (for
    // codec type 2 in whole 16-line rows). `outSize` may be null.
    int Decode(const uint8_t* packet, size_t length, uint8_t* out, size_t capacity, int* outSize,
               const uint32_t* resolutionCode);
    // Fills `info` (cleared first): 0 when the frame's size is known, else -1.
    int GetFrameInfo(const uint8_t* packet, size_t length, const uint32_t* resolutionCode, FrameInfo* info);
    // The renderer's stride in bytes and format code; a change deletes the
    // decoder so that the next frame builds a new one. Answers 0.
    int SetOutputFormat(int stride, int format);
    // Non-zero asks for the vk_h264dec_w decoder for frames without a media
    // header, from the next decoder built on. Answers 0.
    int SelectH264(int flag);
    // Deletes the decoder. Answers 0.
    int Close();

    Kind CurrentKind();
    bool Selection();
    // The current decoder (null when none), for callers that own the
    // dispatcher and do not decode meanwhile.
    VideoDecoder* CurrentDecoder();

private:
    void Drop();
    void Build(const FrameHead& head);

    std::mutex lock_;
    DecoderEngines engines_;
    std::unique_ptr<VideoDecoder> decoder_;
    Kind kind_ = Kind::kNone;
    bool selection_ = false;  // S: vk_h264dec_w asked for
    bool currentW_ = false;   // K: the H.264 decoder is the vk_h264dec_w one
    int d1WidthSetting_;
    int stride_ = 0;
    int format_ = 0;
};

}  // namespace vidplay::video
