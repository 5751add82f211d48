#pragma once
// AAC codec class: audio type 8 decoding through the FaacDec front end,
// type 5 encoding that produces nothing.
#include <cstdint>
#include <vector>

#include "player/audio/AudioCodec.h"

namespace vidplay {

class AacCodec : public AudioCodec {
public:
    static constexpr int kMaxOutputBytes = 32768;

    ~AacCodec() override;
    // Mono PCM of the first channel, at most 32768 bytes a call: frames
    // beyond that are dropped. A decoder error ends the call with what came
    // out so far; a second empty frame at one position ends it too.
    int Decode(const uint8_t* in, int len, uint8_t* out, int* outLen, int cap) override;
    int Encode(const uint8_t* in, int len, uint8_t* out, int* outLen, int cap) override;

protected:
    int OpenFace() override;

private:
    void close();

    void* decoder_ = nullptr;
    bool initialised_ = false;
    std::vector<uint8_t> pcm_;
    int fill_ = 0;
};

}  // namespace vidplay
