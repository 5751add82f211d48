#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vidplay {

// What the decode loop learns of a frame before decoding it.
struct FrameInfo {
    uint16_t codecType = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t standardFlag = 0;
};

// The player's face of its video decoding: the decode loop hands every video
// packet (head included) with its format code to this object, which decodes
// it straight into a picture buffer in the renderer's pixel format and line
// size. Calls come from the decode thread, and Close and SelectH264 also
// from the caller's threads; an implementation guards itself.
class FrameDecoder {
public:
    virtual ~FrameDecoder() = default;
    // Codec type, width and height of the frame in `packet` (`formatCode` may
    // be null). 0 when they are known, -1 otherwise.
    virtual int GetFrameInfo(const uint8_t* packet, uint32_t length, const uint32_t* formatCode,
                             FrameInfo* info) = 0;
    // The line size in bytes and pixel format code of the pictures to come.
    virtual int SetOutputFormat(uint32_t lineSize, uint32_t pixelFormat) = 0;
    // Decodes one frame into `out`, which holds `capacity` bytes. 0 when a
    // picture was written, -1 otherwise, also when the picture does not fit
    // in `capacity` (nothing is written past it); `outSize` may receive the
    // picture's size.
    virtual int Decode(const uint8_t* packet, uint32_t length, uint8_t* out, size_t capacity, int* outSize,
                       const uint32_t* formatCode) = 0;
    // 1 asks for the H.264 decoder of the second kind for the next one built.
    virtual int SelectH264(int flag) = 0;
    // Lets go of the current decoder.
    virtual int Close() = 0;
};

// The decoder the players use: the video decoder dispatcher.
std::unique_ptr<FrameDecoder> makeFrameDecoder();

}  // namespace vidplay
