#pragma once
// G.722 at 48 kbit/s (audio type 2): 16 kHz PCM in pairs of samples, each
// pair one 6-bit code (lower band 4 bits in bits 2-5, upper band 2 bits in
// bits 0-1), four codes packed least significant bit first into 3 bytes.
#include <cstdint>

#include "player/audio/AudioCodec.h"

namespace vidplay {

// One sub-band ADPCM predictor with its quantiser scale.
struct G722Band {
    int s, sp, sz;
    int r[3], a[3], ap[3], p[3];
    int d[7], b[7], bp[7];
    int nb, det;
};

struct G722State {
    int x[24];  // QMF delay line
    G722Band band[2];
};

void G722Reset(G722State* state);
// Encodes whole groups of 8 samples (a trailing odd sample is not used;
// codes of a last incomplete group are lost after the state took them in).
// Answers the bytes written: 3 per group.
int G722Encode(G722State* state, const int16_t* pcm, int samples, uint8_t* out);
// Decodes whole 3-byte groups into 8 samples each; answers the samples written.
int G722Decode(G722State* state, const uint8_t* in, int len, int16_t* pcm);

class G722Codec : public AudioCodec {
public:
    int Decode(const uint8_t* in, int len, uint8_t* out, int* outLen, int cap) override;
    int Encode(const uint8_t* in, int len, uint8_t* out, int* outLen, int cap) override;

protected:
    int OpenFace() override;

private:
    G722State state_{};
};

}  // namespace vidplay
