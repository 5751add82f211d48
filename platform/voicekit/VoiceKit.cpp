/*
 * Frames voice samples around spandsp's G.726 and IMA ADPCM coders behind a C interface. A reset
 * picks the coder from the mode and builds its state inside the caller's block; the encode, decode
 * and transcode calls then accept the block by its mark. Encoding writes the payload behind the
 * 4-byte head first and fills in the head once the length is known, while decoding starts from the
 * length in the head. The coder's state carries over between calls, so frames of one stream go
 * through one state in order.
 */
#include "platform/voicekit/VoiceKit.h"

#include <cstring>
#include <new>

#include "platform/voicekit/SpanDsp.h"

namespace {

constexpr uint32_t kStateMark = 0x564B5631;  // set by a successful reset
constexpr int kHeadWords = 2;
constexpr uint16_t kHeadFirstWord = 0x0100;
constexpr int kMaxPayloadWords = 255;  // the head's length is read as one byte
constexpr int kUnitSamples = 80;       // mode 4
constexpr int kUnitCodeBytes = 40;
constexpr int kUnitPadBytes = 4;
constexpr int kImaStateBytes = 4;

enum class Kind { G726, Unit, Ima };

// Laid directly over the caller's block, without allocation. kind tells which union member is
// live.
struct VoiceState {
    uint32_t mark;
    int32_t mode;
    Kind kind;
    union {
        g726_state_t g726;
        ima_adpcm_state_t ima;
    } codec;
};
static_assert(sizeof(VoiceState) <= VK_VOICE_STATE_BYTES, "voice state must fit the caller's block");
static_assert(alignof(VoiceState) <= 8, "voice state blocks are 8-byte aligned");

// Bits a sample of the G.726 modes, 0 for every other mode.
int g726Bits(int mode)
{
    switch (mode) {
    case 36: return 2;
    case 37: return 3;
    case 38:
    case 4: return 4;
    case 39: return 5;
    default: return 0;
    }
}

bool isIma(int mode)
{
    return mode == 35 || mode == 67;
}

VoiceState* stateOf(void* state)
{
    auto* s = static_cast<VoiceState*>(state);
    if (s == nullptr || s->mark != kStateMark)
        return nullptr;
    return s;
}

int reset(void* state, int mode)
{
    if (state == nullptr)
        return -1;
    auto* s = static_cast<VoiceState*>(state);
    // Also wipes an earlier mark, so a block whose reset fails is refused by stateOf() even if it
    // was usable before.
    std::memset(s, 0, sizeof(VoiceState));
    s->mode = mode;
    if (isIma(mode)) {
        s->kind = Kind::Ima;
        if (ima_adpcm_init(&s->codec.ima, IMA_ADPCM_DVI4, 0) == nullptr)
            return -1;
    } else if (int bits = g726Bits(mode); bits != 0) {
        s->kind = mode == 4 ? Kind::Unit : Kind::G726;
        // The rate is bits a sample times 8000 samples a second: mode 36 gives 2 * 8000 = 16000
        // bit/s.
        if (g726_init(&s->codec.g726, bits * 8000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT) == nullptr)
            return -1;
    } else {
        return -1;
    }
    // Written last, after the coder has been set up.
    s->mark = kStateMark;
    return 0;
}

void putWord(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

extern "C" {

int VK_VOICE_GetVersion(char* text)
{
    if (text == nullptr)
        return -1;
    std::memcpy(text, VK_VOICE_BANNER, sizeof(VK_VOICE_BANNER));
    return 0;
}

int VK_VOICE_EncReset(void* state, int mode)
{
    return reset(state, mode);
}
int VK_VOICE_DecReset(void* state, int mode)
{
    return reset(state, mode);
}
int VK_VOICE_TransCodeReset(void* state, int mode)
{
    return reset(state, mode);
}

int VK_VOICE_EncodeFrame(void* state, const int16_t* in, int16_t* out, int len)
{
    VoiceState* s = stateOf(state);
    if (s == nullptr || in == nullptr || out == nullptr || len <= 0)
        return -1;
    auto* head = reinterpret_cast<uint8_t*>(out);
    uint8_t* payload = head + 2 * kHeadWords;
    int bytes = 0;
    switch (s->kind) {
    case Kind::Unit:
        // 80 samples of 4 bits make 40 code bytes; the 4 bytes of padding bring the payload to 44
        // bytes, or 22 words.
        if (len != kUnitSamples)
            return -1;
        bytes = g726_encode(&s->codec.g726, payload, in, len);
        std::memset(payload + bytes, 0, kUnitPadBytes);
        bytes += kUnitPadBytes;
        break;
    case Kind::G726:
        // Counted in bits: 255 words hold 4080, enough for 2040 samples at 2 bits or 816 at 5
        // bits.
        if (len * g726Bits(s->mode) > kMaxPayloadWords * 16)
            return -1;
        bytes = g726_encode(&s->codec.g726, payload, in, len);
        break;
    case Kind::Ima:
        // An odd last sample takes a byte of its own. The limit is 1012 samples: 4 + 506 = 510
        // bytes, exactly 255 words.
        if (kImaStateBytes + (len + 1) / 2 > kMaxPayloadWords * 2)
            return -1;
        bytes = ima_adpcm_encode(&s->codec.ima, payload, in, len);
        break;
    }
    if (bytes % 2 != 0)
        payload[bytes++] = 0;  // frames are whole words
    putWord(head, kHeadFirstWord);
    // The limits above keep the count within 255, so the low byte that the decoder reads holds all
    // of it.
    putWord(head + 2, static_cast<uint16_t>(bytes / 2));
    return 0;
}

int VK_VOICE_DecodeFrame(void* state, const int16_t* in, int16_t* out, int16_t* len)
{
    VoiceState* s = stateOf(state);
    if (s == nullptr || in == nullptr || out == nullptr || len == nullptr)
        return -1;
    const auto* head = reinterpret_cast<const uint8_t*>(in);
    int bytes = 2 * head[2];
    const uint8_t* payload = head + 2 * kHeadWords;
    int samples = 0;
    switch (s->kind) {
    case Kind::Unit:
        // A 44-byte unit is cut to 40; decoding its padding would add 8 samples and disturb the
        // coder's state for the next frame.
        if (bytes > kUnitCodeBytes)
            bytes = kUnitCodeBytes;  // the rest is padding
        samples = g726_decode(&s->codec.g726, out, payload, bytes);
        break;
    case Kind::G726: samples = g726_decode(&s->codec.g726, out, payload, bytes); break;
    case Kind::Ima:
        // A payload too short for the predictor bytes gives 0 samples and still counts as success.
        samples = bytes < kImaStateBytes ? 0 : ima_adpcm_decode(&s->codec.ima, out, payload, bytes);
        break;
    }
    *len = static_cast<int16_t>(samples);
    return 0;
}

int VK_VOICE_TransCodeFrame(void* state, int16_t* frame)
{
    VoiceState* s = stateOf(state);
    if (s == nullptr || frame == nullptr)
        return -1;
    const auto* head = reinterpret_cast<const uint8_t*>(frame);
    // A mode 4 frame answers 2 + 22 = 24 words, the distance to the next frame.
    return kHeadWords + head[2];
}

}  // extern "C"
