#pragma once
// The AAC decoding front end over FAAD2, exported under these names by the
// stream play library: MainDecoder decodes a whole stream held in memory,
// the FaacDec functions hand out FAAD2's decoder one frame at a time.
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Frame information of FaacDecDecode, laid out as FAAD2 fills it on LP64
// (checked at compile time): offsets 0 bytes consumed (u64), 8 samples
// (u64), 16 channels, 17 error code, 24 sample rate (u64), 32 SBR,
// 33 object type, 34 header type, 35-38 front, side, back and LFE channel
// counts, 39-102 channel positions (1 centre front, 2 left front, 3 right
// front, 4 left side, 5 right side, 6 left back, 7 right back, 8 centre back,
// 9 LFE), 103 PS; 104 bytes in all.
struct FaacFrameInfo {
    uint64_t bytesconsumed;
    uint64_t samples;
    uint8_t channels;
    uint8_t error;
    uint64_t samplerate;
    uint8_t sbr;
    uint8_t object_type;
    uint8_t header_type;
    uint8_t num_front_channels;
    uint8_t num_side_channels;
    uint8_t num_back_channels;
    uint8_t num_lfe_channels;
    uint8_t channel_position[64];
    uint8_t ps;
};
static_assert(sizeof(FaacFrameInfo) == 104, "frame information record is 104 bytes");
static_assert(offsetof(FaacFrameInfo, samplerate) == 24, "sample rate at offset 24");
static_assert(offsetof(FaacFrameInfo, channel_position) == 39, "channel positions at offset 39");
static_assert(offsetof(FaacFrameInfo, ps) == 103, "PS flag at offset 103");

extern "C" {

// Decodes the whole AAC stream (ADTS, ADIF or raw; an ID3v2 tag in front is
// skipped) into output as interleaved 16-bit PCM. Answers the PCM bytes
// written, 0 when memory runs out or nothing was written, 1 when FAAD2
// cannot initialise on the stream. *remaining receives the bytes in the
// working window when the last frame decode started. The output must hold
// the whole decoded stream; MainDecoderBounded is the form with a bound.
int MainDecoder(const uint8_t* input, uint8_t* output, int size, int* remaining);

// Opens a FAAD2 decoder with the library's configuration; null on failure.
void* FaacDecOpen();
// Initialises from the stream head; answers the bytes to skip, negative on
// failure. The sample rate and channel count go through the two addresses.
long FaacDecInit(void* handle, uint8_t* data, uint32_t length, uint32_t* samplerate, uint8_t* channels);
// Decodes one frame; answers FAAD2's sample buffer (valid until the next call
// on the handle) or null, and fills *info.
void* FaacDecDecode(void* handle, FaacFrameInfo* info, uint8_t* data, uint32_t length);
void FaacDecPostSeekReset(void* handle, long frame);
void FaacDecClose(void* handle);

}  // extern "C"

namespace vidplay {

// MainDecoder that never writes more than capacity bytes: decoding ends
// before the first frame that would not fit. Its texts go to log (standard
// error for MainDecoder; null drops them).
int MainDecoderBounded(const uint8_t* input, uint8_t* output, int size, size_t capacity, int* remaining,
                       std::FILE* log);

// Keeps a FaacDecOpen decoder at the stream's own sample rate: without it
// FAAD2 doubles the rate of streams at 24 kHz or less (room for implicit
// SBR), which a player that plays at the header's rate would slow down.
void FaacKeepCoreRate(void* handle);

// FAAD2's error text of a frame error code.
const char* FaacErrorText(uint8_t code);

}  // namespace vidplay
