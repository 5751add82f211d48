/*
 * Turns coded voice into 16-bit little-endian PCM and back through the voice codec kit, and hands
 * A-law and mu-law straight to the G.711 routines. A coded frame is a 4-byte head, whose third
 * byte counts the payload in 16-bit words, followed by that payload. Both Decode methods walk such
 * frames and pass each to decodeFrame, while both Encode methods share encodeFrames. OpenFace must
 * run before framed data is coded, since it sets up the kit state. That state carries over from
 * frame to frame, so frames must arrive in order. One frame duration is shared by the whole
 * process, so a VoiceKitCodec decoder steers the frame size of its encoders.
 */
#include "player/audio/VoiceKitCodec.h"

#include <atomic>
#include <cstring>

#include "player/audio/G711.h"

namespace vidplay {
namespace {

// Relaxed access is enough because the value stands alone and publishes no other data.
std::atomic<int> g_frameDuration{40};

constexpr int kHeadBytes = 4;
constexpr int kMaxWords = 1024;

// Decoder and encoder mode of a type-1 parameter: the rate in its low 16 bits.
int modeFromRate(int param)
{
    // An unlisted rate falls back to mode 36. The modes are consecutive, and VoiceDecodedBound
    // relies on that when it subtracts 34 to get the bits per sample.
    switch (param & 0xFFFF) {
    case 24000: return 37;
    case 32000: return 38;
    case 40000: return 39;
    default: return 36;
    }
}

void durationFromParam(int param)
{
    // The unsigned cast keeps the shift from spreading a sign bit. For example, 0x00147D00 gives
    // 20 here and the rate 32000 in modeFromRate. Other high halves leave the shared duration as
    // it was.
    int high = static_cast<int>(static_cast<uint32_t>(param) >> 16);
    if (high == 10 || high == 20 || high == 40)
        SetVoiceFrameDuration(high);
}

void writeSamples(uint8_t* out, const int16_t* pcm, int n)
{
    for (int i = 0; i < n; ++i) {
        // Going through uint16_t and single bytes fixes the order as low byte first on any host,
        // and lets out be unaligned.
        auto v = static_cast<uint16_t>(pcm[i]);
        out[2 * i] = static_cast<uint8_t>(v);
        out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
}

void readSamples(const uint8_t* in, int16_t* pcm, int n)
{
    for (int i = 0; i < n; ++i)
        pcm[i] = static_cast<int16_t>(in[2 * i] | in[2 * i + 1] << 8);
}

// Decodes one frame whose bytes [frame, frame + bytes) are all readable into
// out at *written, as far as cap allows; false when it did not fit.
bool decodeFrame(void* state, const uint8_t* frame, int bytes, uint8_t* out, int* written, int cap)
{
    // The payload count is one byte, so the largest frame is 2 + 255 words and just fits. Callers
    // must not pass more than 514 bytes.
    alignas(8) int16_t head[2 + 255];  // the frame copied to aligned words
    std::memcpy(head, frame, bytes);
    int16_t pcm[VK_VOICE_MAX_FRAME_SAMPLES];
    int16_t samples = 0;
    // A frame the kit rejects counts as handled: nothing is written and the caller moves on to the
    // next one. Only lack of room ends the caller's loop.
    if (VK_VOICE_DecodeFrame(state, head, pcm, &samples) != 0 || samples < 0)
        return true;
    if (*written + 2 * samples > cap)
        return false;
    writeSamples(out + *written, pcm, samples);
    *written += 2 * samples;
    return true;
}

// Encodes the input in frames of `samples`; answers the coded bytes, 0 when
// the output would pass 1024 words (or the room given).
int encodeFrames(void* state, const uint8_t* in, int len, int samples, uint8_t* out, int cap)
{
    std::memset(out, 0, cap < 256 ? cap : 256);
    // Samples that do not fill a whole frame are dropped, not kept for the next call. With 320
    // samples a frame, 1500 input bytes make two frames and leave 220 bytes unused.
    int frames = len / 2 / samples;
    int words = 0;
    alignas(8) int16_t pcm[320];
    alignas(8) int16_t frame[2 + 2 * 320];
    for (int f = 0; f < frames; ++f) {
        readSamples(in + 2 * samples * f, pcm, samples);
        if (VK_VOICE_EncodeFrame(state, pcm, frame, samples) != 0)
            return 0;
        // The kit's own head gives the size of the frame it made: two head words plus the payload
        // count in byte 2.
        int frameWords = 2 + reinterpret_cast<const uint8_t*>(frame)[2];
        // Running out of room discards the whole result, although earlier frames are already in
        // out and the codec state has advanced.
        if (words + frameWords > kMaxWords || 2 * (words + frameWords) > cap)
            return 0;
        std::memcpy(out + 2 * words, frame, 2 * frameWords);
        words += frameWords;
    }
    return 2 * words;
}

}  // namespace

int VoiceDecodedBound(int type, int param, const uint8_t* in, int len)
{
    if (in == nullptr || len <= 0)
        return 0;
    // Must mirror the fixed-stride case of G726Codec::Decode, which ignores the counts in the
    // heads. For 384 bytes this gives 8 units of 80 samples, or 1280 bytes.
    if (type == 1280 && (len == 8 * G726Codec::kUnitBytes || len == 4 * G726Codec::kUnitBytes))
        return len / G726Codec::kUnitBytes * G726Codec::kUnitSamples * 2;
    int bits = 4;
    if (type == 1)
        bits = modeFromRate(param) - 34;  // modes 36-39: 2-5 bits a sample
    long total = 0;
    // Walks the heads as the decoders do and stops at the first incomplete frame, so the bound
    // covers the same frames they would take.
    for (int pos = 0; pos + kHeadBytes <= len;) {
        int payload = 2 * in[pos + 2];
        if (pos + kHeadBytes + payload > len)
            break;
        if (type == 1) {
            // Payload bits divided by bits per sample, times two bytes of PCM. An 80-byte payload
            // at 2 bits gives 320 samples, or 640 bytes.
            total += 16L * payload / bits;
        } else if (type == 4) {
            // The first four payload bytes yield no samples; each later byte holds two 4-bit
            // samples, hence four PCM bytes.
            total += payload > 4 ? 4L * (payload - 4) : 0;
        } else {
            // At 4 bits a sample, 40 bytes already fill a unit of 80 samples, so longer payloads
            // add nothing.
            total += 4L * (payload < 40 ? payload : 40);
        }
        pos += kHeadBytes + payload;
    }
    // The sum may exceed an int because decoding expands the data, so it is clamped before the
    // cast.
    return total > 0x7FFFFFF0L ? 0x7FFFFFF0 : static_cast<int>(total);
}

int VoiceFrameDuration()
{
    return g_frameDuration.load(std::memory_order_relaxed);
}
void SetVoiceFrameDuration(int value)
{
    g_frameDuration.store(value, std::memory_order_relaxed);
}

int VoiceFrameSamples()
{
    switch (VoiceFrameDuration()) {
    case 10: return 80;
    case 20: return 160;
    // Any stored value other than 10 or 20 means 320 samples, which keeps encodeFrames within its
    // 320-sample buffer.
    default: return 320;
    }
}

VoiceKitCodec::VoiceKitCodec()
{
    std::memset(state_, 0, sizeof(state_));
    std::memset(transcoder_, 0, sizeof(transcoder_));
    // Creating a codec resets the duration for the whole process, including codecs already in use.
    SetVoiceFrameDuration(40);
}

int VoiceKitCodec::OpenFace()
{
    int t = type();
    // G.711 codes each sample by itself, so there is no kit state to set up.
    if (t == 3 || t == 7)
        return 0;
    if (face() == CodecFace::Decoder) {
        mode_ = t == 4 ? 67 : 36;
        if (t == 1) {
            mode_ = modeFromRate(param());
            durationFromParam(param());
        }
        std::memset(state_, 0, sizeof(state_));
        VK_VOICE_DecReset(state_, mode_);
        VK_VOICE_TransCodeReset(transcoder_, mode_);
        return 0;
    }
    if (t == 4) {
        mode_ = 35;
    } else {
        mode_ = modeFromRate(param());
        durationFromParam(param());
    }
    VK_VOICE_EncReset(state_, mode_);
    return 0;
}

int VoiceKitCodec::Decode(const uint8_t* in, int len, uint8_t* out, int* outLen, int cap)
{
    *outLen = 0;
    if (in == nullptr || len <= 0)
        return 0;
    if (type() == 3 || type() == 7) {
        // Each coded byte becomes two PCM bytes, so input beyond half the room is cut off.
        if (len > cap / 2)
            len = cap / 2;
        *outLen = type() == 3 ? G711DecodeAlaw(in, len, out) : G711DecodeUlaw(in, len, out);
        return 0;
    }
    if (len < 2)
        return 0;
    int written = 0;
    int pos = 0;
    // Frames are taken while a whole head and its payload lie within the input.
    while (pos + kHeadBytes <= len) {
        int payloadWords = in[pos + 2];
        int frameBytes = kHeadBytes + 2 * payloadWords;
        if (pos + frameBytes > len)
            break;
        if (!decodeFrame(state_, in + pos, frameBytes, out, &written, cap))
            break;
        // The encoders follow the last frame received: at 2 bits a sample, 20 payload words are
        // 160 samples, which is 20 ms at 8 kHz.
        SetVoiceFrameDuration(payloadWords);
        pos += frameBytes;
    }
    *outLen = written;
    return 0;
}

int VoiceKitCodec::Encode(const uint8_t* in, int len, uint8_t* out, int* outLen, int cap)
{
    *outLen = 0;
    if (in == nullptr || out == nullptr)
        return 0;
    if (type() == 3 || type() == 7) {
        // Two PCM bytes become one coded byte. Unlike Decode, which shortens its input, this
        // produces nothing when the result would not fit.
        if (len > 2 * cap)
            return 0;
        *outLen = type() == 3 ? G711EncodeAlaw(in, len, out) : G711EncodeUlaw(in, len, out);
        return 0;
    }
    *outLen = encodeFrames(state_, in, len, VoiceFrameSamples(), out, cap);
    return 0;
}

int G726Codec::OpenFace()
{
    std::memset(state_, 0, sizeof(state_));
    if (face() == CodecFace::Decoder) {
        VK_VOICE_DecReset(state_, 4);
    } else {
        VK_VOICE_EncReset(state_, 4);
    }
    return 0;
}

int G726Codec::Decode(const uint8_t* in, int len, uint8_t* out, int* outLen, int cap)
{
    *outLen = 0;
    if (in == nullptr || len <= 0)
        return 0;
    int written = 0;
    // Whole packets of eight (or four) units are read at the fixed unit
    // stride, whatever their heads say.
    if (len == 8 * kUnitBytes || len == 4 * kUnitBytes) {
        uint8_t unit[kUnitBytes];
        for (int pos = 0; pos < len; pos += kUnitBytes) {
            std::memcpy(unit, in + pos, kUnitBytes);
            // The copy's count is forced to 22 words, so the kit sees a head that matches the
            // 48-byte stride. The caller's input stays untouched.
            unit[2] = (kUnitBytes - kHeadBytes) / 2;
            if (!decodeFrame(state_, unit, kUnitBytes, out, &written, cap))
                break;
        }
        *outLen = written;
        return 0;
    }
    int pos = 0;
    while (pos + kHeadBytes <= len) {
        int frameBytes = kHeadBytes + 2 * in[pos + 2];
        if (pos + frameBytes > len)
            break;
        if (!decodeFrame(state_, in + pos, frameBytes, out, &written, cap))
            break;
        pos += frameBytes;
    }
    *outLen = written;
    return 0;
}

int G726Codec::Encode(const uint8_t* in, int len, uint8_t* out, int* outLen, int cap)
{
    *outLen = 0;
    if (in == nullptr || out == nullptr)
        return 0;
    *outLen = encodeFrames(state_, in, len, kUnitSamples, out, cap);
    return 0;
}

}  // namespace vidplay
