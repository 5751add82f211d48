#pragma once
// G.711 A-law (audio type 3) and mu-law (type 7) in the classic segment-search
// form: pure functions, no state.
#include <cstdint>

namespace vidplay {

uint8_t linearToAlaw(int16_t sample);
int16_t alawToLinear(uint8_t code);
uint8_t linearToUlaw(int16_t sample);
int16_t ulawToLinear(uint8_t code);

// Buffer forms: encoding writes len / 2 bytes from len bytes of little-endian
// 16-bit PCM and answers that count, or 0 when len is odd or not positive;
// decoding writes 2 x len bytes of PCM and answers that count (0 for len <= 0).
int G711EncodeAlaw(const uint8_t* pcm, int len, uint8_t* out);
int G711EncodeUlaw(const uint8_t* pcm, int len, uint8_t* out);
int G711DecodeAlaw(const uint8_t* in, int len, uint8_t* pcm);
int G711DecodeUlaw(const uint8_t* in, int len, uint8_t* pcm);

}  // namespace vidplay
