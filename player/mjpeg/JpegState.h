#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/mjpeg/JpegDecoder.h"
#include "player/mjpeg/JpegHuffman.h"

// The state of one JPEG decoder handle and the entropy decoding of its scans.
namespace vidplay::mjpeg {

struct FrameComponent {
    uint8_t id = 0;
    uint8_t h = 1;
    uint8_t v = 1;
    uint8_t quant = 0;
    uint8_t dcTable = 0;
    uint8_t acTable = 0;
};

// The most blocks an MCU may hold.
constexpr int kMaxBlocksPerMcu = 10;

// One block of an MCU: which component, which plane, and where in the
// component's part of the MCU.
struct McuBlock {
    int component = 0;
    int x = 0;
    int y = 0;
};

}  // namespace vidplay::mjpeg

struct vidplay::mjpeg::JpegDecoder {
    int maxWidth = 0;
    int maxHeight = 0;
    std::vector<uint8_t> entropy;
    std::vector<uint8_t> planes[2][3];
    int setIndex = 0;
    uint8_t quant[4][64] = {};  // zig-zag order
    HuffTable dcTables[2];
    HuffTable acTables[2];
    bool simd = false;

    // The last good SOF0.
    int components = 0;
    int width = 0;
    int height = 0;
    FrameComponent frameComponents[3];
    int chromaFormat = kChromaNone;
    int mcuColumns = 0;
    int mcuRows = 0;
    int mcuCount = 0;
    int mcuWidth = 8;
    int mcuHeight = 8;
    int chromaMcuWidth = 8;  // each chroma component's part of an MCU
    int chromaMcuHeight = 8;
    int lumaStride = 0;
    int chromaStride = 0;  // kept by a grey frame
    McuBlock blocks[kMaxBlocksPerMcu];
    int blockCount = 0;

    // The frame being decoded.
    int restartInterval = 0;
    int mcuPosition = 0;
    int predictors[3] = {};
    int errorFlag = 0;
};

namespace vidplay::mjpeg {

// Sets the MCU grid, strides and block order from the frame's components'
// sampling factors.
void setMcuLayout(JpegDecoder& d);

// Starts the frame's scan at MCU 0 (an interval of 0 means the whole picture).
void startScan(JpegDecoder& d);

// Copies the interval that starts at data offset `pos` and decodes its MCUs
// into the current plane set; returns the offset where the interval ended.
size_t decodeInterval(JpegDecoder& d, const uint8_t* data, size_t length, size_t pos);

}  // namespace vidplay::mjpeg
