#pragma once

#include <cstdint>
#include <vector>

#include "player/mjpeg/JpegDecoder.h"

// A decoded frame in the 4:2:0 layout that the output conversion takes:
// 4:2:0 planes are passed through; 4:2:2, 4:4:4 and 1x2 chroma are averaged
// down to half width and half height, 4:1:1 chroma (a quarter of the width)
// is averaged down to half height and each sample taken for two columns; a
// grey picture gets neutral chroma.
namespace vidplay::mjpeg {

class Planes420 {
public:
    // Room for pictures up to maxWidth x maxHeight, allocated here once.
    Planes420(int maxWidth, int maxHeight);

    // Takes the planes of `frame` (which must stay valid while these are
    // used). False for a frame without a picture or larger than the room.
    bool assign(const JpegFrameOutput& frame);

    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int width = 0;
    int height = 0;
    int lumaStride = 0;
    int chromaStride = 0;

private:
    int maxWidth_;
    int maxHeight_;
    std::vector<uint8_t> u_;
    std::vector<uint8_t> v_;
};

}  // namespace vidplay::mjpeg
