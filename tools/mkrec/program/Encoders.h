#pragma once

// The coded pictures of mkrec's files: a moving test picture, coded so that
// the player decodes it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/t2enc/T2Picture.h"

namespace mkrec {

enum class Video { H264, Type2, Mjpeg };

// The video kind a command line names ("h264", "type2", "mjpeg"); false for
// another name.
bool videoByName(const std::string& name, Video& video);
const char* videoName(Video video);
// The codec type a media header carries for the kind: 1 H.264, 2 type 2,
// 3 MJPEG.
uint16_t codecType(Video video);

struct CodedPicture {
    std::vector<uint8_t> bytes;  // empty when the encoder failed
    bool key = false;
};

class PictureEncoder {
public:
    virtual ~PictureEncoder() = default;
    // Codes the next picture of the stream; `key` asks for a key frame (a
    // picture that needs no earlier one). The answer says what it is.
    virtual CodedPicture encode(const t2enc::Picture& picture, bool key) = 0;
};

// Null when the kind's encoder cannot start (libx264 missing).
std::unique_ptr<PictureEncoder> makeEncoder(Video video, int width, int height);

}  // namespace mkrec
