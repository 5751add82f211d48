#pragma once

#include <memory>

#include "player/video/Engines.h"
#include "player/video/VideoDecoder.h"

namespace vidplay::video {

// Codec type 2: the type-2 video engine writes its pictures itself. Without
// an engine maker Open fails and every Decode answers -1.
class Codec2Decoder final : public VideoDecoder {
public:
    explicit Codec2Decoder(Codec2EngineMaker maker) : VideoDecoder(2), maker_(std::move(maker)) {}
    int Open(int codecType) override;
    // 0 with stride x height stored in *outSize when a picture was written.
    int Decode(const uint8_t* data, int length, uint8_t* out, size_t capacity, int* outSize) override;

private:
    Codec2EngineMaker maker_;
    std::unique_ptr<Codec2Engine> engine_;
};

// Codec types 3 and 4 (the type the decoder was opened for is its own). The
// engine's planes are converted here. Without an engine maker Open fails and
// every Decode answers -1.
class MjpegDecoder final : public VideoDecoder {
public:
    explicit MjpegDecoder(MjpegEngineMaker maker) : VideoDecoder(3), maker_(std::move(maker)) {}
    int Open(int codecType) override;
    // 0 with 0 stored in *outSize when a picture was written.
    int Decode(const uint8_t* data, int length, uint8_t* out, size_t capacity, int* outSize) override;

private:
    MjpegEngineMaker maker_;
    std::unique_ptr<MjpegEngine> engine_;
};

}  // namespace vidplay::video
