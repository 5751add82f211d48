#pragma once
// The voice codec kit: frame encoder and decoder with their resets, under the
// kit's own VK_VOICE_ names (exported as they are by the stream play library).
//
// A voice frame is a 4-byte head of two little-endian 16-bit words (0x0100,
// then the payload length in 16-bit words; the decoder reads its low byte,
// frame byte 2) followed by the payload. The next frame starts (payload + 2)
// words later. Modes:
//   36, 37, 38, 39  G.726 at 16, 24, 32, 40 kbit/s
//   4               G.726 at 32 kbit/s in units of 80 samples: 40 code bytes
//                   and 4 zero bytes of padding (a 48-byte unit with its head)
// G.726 in every mode: the codes are packed in RFC 3551's order, the first
// in the least significant bits of the first byte, at every rate (a 5-bit
// code may span two bytes); a 16-bit sample is coded by its top 14 bits (an
// arithmetic shift right by 2: its two low bits never count, and -1 is the
// 14-bit -1), and a decoded sample is the 14-bit value times 4. The coding
// is spandsp's G.726, which stored files and peers of these frames rely on.
// Other G.726 coders that pack the same way need not compute the same:
// libavcodec 5.1's adpcm_g726le, for one, gives the same first codes and
// then drifts (its 32 kbit/s bytes decode here at about 25 dB SNR, where its
// own decoder gets 37; its 40 kbit/s bytes decode here to noise).
//   35, 67          IMA ADPCM: 4 bytes of predictor state (value high byte,
//                   value low byte, step index, 0), then two samples a byte
// A state is an untyped block of VK_VOICE_STATE_BYTES bytes, 8-byte aligned,
// owned by the caller; it is valid after a reset and carries the codec's
// memory from frame to frame.
#include <stdint.h>

#define VK_VOICE_STATE_BYTES 1024
// Most samples one frame can decode to (255 payload words at 2 bits a sample).
#define VK_VOICE_MAX_FRAME_SAMPLES 2040
#define VK_VOICE_BANNER "VK_VOICE_VERSION=Hi3511_VOICELIB_V1.0.0.0"

#ifdef __cplusplus
extern "C" {
#endif

// Copies the banner with its terminating zero into text (at least 64 bytes);
// answers 0, or -1 for a null buffer.
int VK_VOICE_GetVersion(char* text);
// Reset an encoder, decoder or transcoder state for a mode; 0, or -1 for a
// null state or an unknown mode (the state is then unusable).
int VK_VOICE_EncReset(void* state, int mode);
int VK_VOICE_DecReset(void* state, int mode);
int VK_VOICE_TransCodeReset(void* state, int mode);
// Encodes samples (count len) into one frame at out (head included). Room at
// out: 4 bytes plus len bytes suffice for every mode. Answers 0, or -1 for a
// bad state or a count the mode cannot frame (mode 4 takes exactly 80; the
// head's word count is at most 255).
int VK_VOICE_EncodeFrame(void* state, const int16_t* in, int16_t* out, int len);
// Decodes the frame at in (its head says how long it is: the caller makes
// sure the whole frame is readable) into out, which has room for
// VK_VOICE_MAX_FRAME_SAMPLES samples; the sample count goes to *len.
// Answers 0, or -1 for a bad state or null arguments.
int VK_VOICE_DecodeFrame(void* state, const int16_t* in, int16_t* out, int16_t* len);
// Checks a frame head against the transcoder's mode: answers the frame's
// length in 16-bit words (head included), or -1.
int VK_VOICE_TransCodeFrame(void* state, int16_t* frame);

#ifdef __cplusplus
}
#endif
