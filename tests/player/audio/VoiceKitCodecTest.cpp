/*
 * Checks the voice codecs by running a synthetic signal through them and comparing coded bytes,
 * decoded samples and sizes with spandsp, libavcodec or fixed values. The tests open a codec as
 * encoder or decoder, pass buffers through encodeWith and decodeWith, and run a fresh reference
 * state over the same samples. The frame duration lives outside the codec objects: constructing a
 * VoiceKitCodec, opening a decoder or decoding a frame can change it for an encoder that is
 * already open. The order of these calls within a test therefore matters, and the fixture restores
 * 40 around each one.
 */
#include "player/audio/VoiceKitCodec.h"

#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include "player/audio/AudioCodecBank.h"
#include "tests/player/audio/SpanDspRef.h"

using namespace vidplay;

namespace {

// Returns exactly the bytes the codec reports. Encode must return 0 even when it produces nothing,
// so a refused input appears here as an empty vector, which several tests rely on.
std::vector<uint8_t> encodeWith(AudioCodec& codec, const std::vector<uint8_t>& pcm, int cap = 4096)
{
    std::vector<uint8_t> out(cap, 0xEE);
    // Starting at -1 keeps an unset size apart from a genuine 0: resize would get a huge value and
    // throw instead of returning an empty result.
    int n = -1;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(codec.Encode(pcm.data(), static_cast<int>(pcm.size()), out.data(), &n, cap), 0);
    out.resize(n);
    return out;
}

std::vector<uint8_t> decodeWith(AudioCodec& codec, const std::vector<uint8_t>& coded, int cap = 65536)
{
    std::vector<uint8_t> out(cap);
    int n = -1;
    EXPECT_EQ(codec.Decode(coded.data(), static_cast<int>(coded.size()), out.data(), &n, cap), 0);
    out.resize(n);
    return out;
}

// The duration outlives the codec objects, so it is set on both sides of a test.
// FrameDurationFollowsTheFarEnd, for one, ends with it at 10.
class VoiceKit : public ::testing::Test {
protected:
    void SetUp() override { SetVoiceFrameDuration(40); }
    void TearDown() override { SetVoiceFrameDuration(40); }
};

// Codes (one per byte) packed as RFC 3551 orders them: the first code in
// the least significant bits of the first byte.
std::vector<uint8_t> packLowBitsFirst(const std::vector<uint8_t>& codes, int bits)
{
    std::vector<uint8_t> out;
    uint32_t pending = 0;
    int held = 0;
    for (uint8_t code : codes) {
        // New codes go above the bits still held. With 3-bit codes 1, 2, 3, pending becomes 1,
        // then 17, then 209; at 9 held bits the byte 0xD1 goes out and the top bit of the third
        // code stays for the next byte.
        pending |= static_cast<uint32_t>(code) << held;
        held += bits;
        for (; held >= 8; held -= 8, pending >>= 8)
            out.push_back(static_cast<uint8_t>(pending));
    }
    // Fewer than 8 leftover bits are dropped. The 320 codes used here fill whole bytes at 2, 3, 4
    // and 5 bits: 80, 120, 160 and 200.
    return out;
}

// libavcodec's adpcm_g726le encoding of `pcm` at `bits` a sample (whole
// encoder frames only).
std::vector<uint8_t> libavcodecG726le(const std::vector<int16_t>& pcm, int bits)
{
    std::vector<uint8_t> out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_ADPCM_G726LE);
    AVCodecContext* ctx = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    if (ctx == nullptr)
        return out;
    ctx->sample_rate = 8000;
    ctx->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    // The encoder derives its code size from bit rate over sample rate, so 3 bits need 24000.
    ctx->bit_rate = bits * 8000;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (avcodec_open2(ctx, codec, nullptr) == 0 && frame != nullptr && packet != nullptr) {
        frame->format = AV_SAMPLE_FMT_S16;
        frame->ch_layout = AV_CHANNEL_LAYOUT_MONO;
        // The encoder sets frame_size when it is opened, so it can't be read before avcodec_open2
        // succeeds.
        frame->nb_samples = ctx->frame_size;
        if (ctx->frame_size > 0 && av_frame_get_buffer(frame, 0) == 0) {
            for (size_t at = 0; at + ctx->frame_size <= pcm.size(); at += ctx->frame_size) {
                std::memcpy(frame->data[0], pcm.data() + at, 2 * static_cast<size_t>(ctx->frame_size));
                avcodec_send_frame(ctx, frame);
                // Waiting packets are taken out before the next frame is sent, since an encoder
                // may refuse input while output is pending.
                while (avcodec_receive_packet(ctx, packet) == 0) {
                    out.insert(out.end(), packet->data, packet->data + packet->size);
                    av_packet_unref(packet);
                }
            }
        }
    }
    // Reached after failures too; these free functions accept a pointer to null.
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}

}  // namespace

// What the voice kit header says of G.726: codes packed first in the low
// bits (RFC 3551) at every rate, a 16-bit sample coded by its top 14 bits
// (an arithmetic shift, so the two low bits never count), decoded samples
// 14-bit values times 4. The packing is checked against codes packed here
// and against libavcodec's adpcm_g726le, whose first bytes agree (its codes
// drift later: it computes G.726 differently).
TEST_F(VoiceKit, Type1PacksCodesLowBitsFirstAndCodesTheTop14Bits)
{
    // The agreeing bytes stand for 48, 32 and 24 codes at 2, 3 and 4 bits, and 12 whole codes at 5
    // bits.
    struct Case {
        int param;
        int bits;
        size_t sameAsLibavcodec;  // leading code bytes before the drift
    } cases[] = {{16000, 2, 12}, {24000, 3, 12}, {32000, 4, 12}, {40000, 5, 8}};
    const std::vector<int16_t> signal = TestSignal(4096, 8000);
    // 320 samples are 40 ms at 8000 a second, which is one codec frame; the longer signal is there
    // for libavcodec's own frame size.
    const std::vector<int16_t> first(signal.begin(), signal.begin() + 320);
    // A quiet signal, where one step of the 14-bit value changes the codes:
    // as 4v, 4v + 3 (one value v, also where v is negative) and rounded
    // toward zero (v + 1 where 4v + 3 is negative).
    std::vector<int16_t> quiet(320), lowBitsSet(320), towardZero(320);
    for (size_t i = 0; i < quiet.size(); ++i) {
        // Division comes before the mask. A sample of -400 gives -6, then -8 here, -5 with the low
        // bits set and -4 rounded toward zero; shifted right by two these are -2, -2 and -1. For
        // 400 the values are 4, 7 and 4, all 1 after the shift, so the negative samples make the
        // difference.
        quiet[i] = static_cast<int16_t>(first[i] / 64 & ~3);
        lowBitsSet[i] = static_cast<int16_t>(quiet[i] | 3);
        towardZero[i] = static_cast<int16_t>(lowBitsSet[i] / 4 * 4);
    }

    for (const Case& c : cases) {
        // Opens a new encoder each time, because G.726 adapts to what it has coded and a reused
        // one would not start from the same state. The 4-byte head is cut off; a result too short
        // to have one is returned whole, so the iterators stay in range.
        auto payloadOf = [&c](const std::vector<int16_t>& pcm) {
            VoiceKitCodec enc;
            enc.Open(CodecFace::Encoder, 1, c.param);
            std::vector<uint8_t> coded = encodeWith(enc, ToBytes(pcm));
            return coded.size() > 4 ? std::vector<uint8_t>(coded.begin() + 4, coded.end()) : coded;
        };
        const std::vector<uint8_t> payload = payloadOf(first);
        // Without packing, spandsp writes one code per byte, which leaves the bit order to
        // packLowBitsFirst instead of to the library.
        g726_state_t* unpacked = g726_init(nullptr, c.bits * 8000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
        std::vector<uint8_t> codes(first.size());
        g726_encode(unpacked, codes.data(), first.data(), static_cast<int>(first.size()));
        g726_free(unpacked);
        EXPECT_EQ(payload, packLowBitsFirst(codes, c.bits)) << c.param;
        const std::vector<uint8_t> other = libavcodecG726le(signal, c.bits);
        // Must stop the test on failure, as the ranges below would run past a short vector. An
        // empty result from a missing or unopened libavcodec encoder ends here too.
        ASSERT_GE(other.size(), c.sameAsLibavcodec) << c.param;
        EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.begin() + c.sameAsLibavcodec),
                  std::vector<uint8_t>(other.begin(), other.begin() + c.sameAsLibavcodec))
            << c.param;
        EXPECT_EQ(payloadOf(lowBitsSet), payloadOf(quiet)) << c.param;
        // Shows that the signal is quiet enough for one step of the 14-bit value to change the
        // codes, without which the equality above would prove little.
        EXPECT_NE(payloadOf(towardZero), payloadOf(quiet)) << c.param;

        VoiceKitCodec dec;
        dec.Open(CodecFace::Decoder, 1, c.param);
        // Rebuilds a head around the payload, with byte 2 counting 16-bit words: 80 bytes at 2
        // bits give 40.
        std::vector<uint8_t> frame = {0, 1, static_cast<uint8_t>(payload.size() / 2), 0};
        frame.insert(frame.end(), payload.begin(), payload.end());
        const std::vector<uint8_t> pcm = decodeWith(dec, frame);
        const std::vector<int16_t> samples = ToSamples(pcm.data(), static_cast<int>(pcm.size()));
        ASSERT_EQ(samples.size(), first.size()) << c.param;
        for (int16_t sample : samples)
            ASSERT_EQ(sample & 3, 0) << c.param;
    }
}

// Each rate of type 1 against spandsp's G.726 used directly: one frame per
// 320 samples, a 4-byte head whose third byte is the payload in words.
TEST_F(VoiceKit, Type1FramesCarrySpandspG726)
{
    // The last row shows that a rate outside the four listed ones falls back to mode 36 and 2-bit
    // codes.
    struct Case {
        int param;
        int mode;
        int bits;
    } cases[] = {{16000, 36, 2}, {24000, 37, 3}, {32000, 38, 4}, {40000, 39, 5}, {12345, 36, 2}};
    std::vector<int16_t> signal = TestSignal(640, 8000);
    for (const Case& c : cases) {
        VoiceKitCodec enc;
        enc.Open(CodecFace::Encoder, 1, c.param);
        EXPECT_EQ(enc.mode(), c.mode);
        std::vector<uint8_t> coded = encodeWith(enc, ToBytes(signal));
        // At 3 bits this is 120 bytes, so byte 2 of the head must read 60.
        int payload = 320 * c.bits / 8;
        ASSERT_EQ(coded.size(), static_cast<size_t>(2 * (4 + payload))) << c.param;

        // One reference state codes all 640 samples in a single run. The second frame matches only
        // if the codec carries its G.726 state over the frame border instead of restarting.
        g726_state_t* ref = g726_init(nullptr, c.bits * 8000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
        std::vector<uint8_t> refCoded(2 * payload);
        ASSERT_EQ(g726_encode(ref, refCoded.data(), signal.data(), 640), 2 * payload);
        g726_free(ref);
        for (int f = 0; f < 2; ++f) {
            const uint8_t* frame = coded.data() + f * (4 + payload);
            EXPECT_EQ(frame[2], payload / 2) << c.param;
            EXPECT_EQ(0, std::memcmp(frame + 4, refCoded.data() + f * payload, payload)) << c.param;
        }

        VoiceKitCodec dec;
        dec.Open(CodecFace::Decoder, 1, c.param);
        std::vector<uint8_t> pcm = decodeWith(dec, coded);
        g726_state_t* refDec = g726_init(nullptr, c.bits * 8000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
        std::vector<int16_t> refPcm(640);
        g726_decode(refDec, refPcm.data(), refCoded.data(), 2 * payload);
        g726_free(refDec);
        EXPECT_EQ(ToSamples(pcm.data(), static_cast<int>(pcm.size())), refPcm) << c.param;
    }
}

// 320 samples at 4 bits take 160 bytes, and spandsp's DVI4 variant puts 4 bytes of header before
// them: 164 bytes, or 82 words. Encoder and decoder report different modes here, 35 and 67,
// whereas type 1 at 32000 reports 38 for both.
TEST_F(VoiceKit, Type4FramesCarrySpandspImaAdpcm)
{
    std::vector<int16_t> signal = TestSignal(320, 8000);
    VoiceKitCodec enc;
    enc.Open(CodecFace::Encoder, 4, 0);
    EXPECT_EQ(enc.mode(), 35);
    std::vector<uint8_t> coded = encodeWith(enc, ToBytes(signal));
    ASSERT_EQ(coded.size(), 4u + 164u);
    EXPECT_EQ(coded[2], 82);

    ima_adpcm_state_t* ref = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
    std::vector<uint8_t> refCoded(200);
    ASSERT_EQ(ima_adpcm_encode(ref, refCoded.data(), signal.data(), 320), 164);
    ima_adpcm_free(ref);
    EXPECT_EQ(0, std::memcmp(coded.data() + 4, refCoded.data(), 164));

    VoiceKitCodec dec;
    dec.Open(CodecFace::Decoder, 4, 0);
    EXPECT_EQ(dec.mode(), 67);
    std::vector<uint8_t> pcm = decodeWith(dec, coded);
    ima_adpcm_state_t* refDec = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
    std::vector<int16_t> refPcm(320);
    ASSERT_EQ(ima_adpcm_decode(refDec, refPcm.data(), refCoded.data(), 164), 320);
    ima_adpcm_free(refDec);
    EXPECT_EQ(ToSamples(pcm.data(), static_cast<int>(pcm.size())), refPcm);
}

// The encoder is opened once and its frame size still changes between two calls, so it takes the
// duration when encoding, not when opened.
TEST_F(VoiceKit, FrameDurationFollowsTheFarEnd)
{
    VoiceKitCodec enc;
    enc.Open(CodecFace::Encoder, 1, 16000);
    std::vector<uint8_t> pcm = ToBytes(TestSignal(320, 8000));
    // 40 ms: 320 samples make one frame of 80 words.
    EXPECT_EQ(encodeWith(enc, pcm).size(), 4u + 80u);

    // A frame whose byte 2 is 10 sets the duration to 10: 80-sample frames.
    VoiceKitCodec dec;
    dec.Open(CodecFace::Decoder, 1, 16000);
    // 20 bytes of 2-bit codes are 80 samples, hence 160 bytes of PCM.
    std::vector<uint8_t> frame(4 + 20, 0);
    frame[1] = 1;
    frame[2] = 10;
    EXPECT_EQ(decodeWith(dec, frame).size(), 160u);
    EXPECT_EQ(VoiceFrameDuration(), 10);
    // 320 samples now split into four frames of 80.
    EXPECT_EQ(encodeWith(enc, pcm).size(), 4 * (4u + 20u));
}

// The low 16 bits carry the rate and the high bits a duration, which takes effect for the decoder.
// The encoder opened with 15 there still reads its rate, giving mode 37, but leaves the duration
// at 40.
TEST_F(VoiceKit, ParameterHighBitsSetTheDuration)
{
    VoiceKitCodec dec;
    dec.Open(CodecFace::Decoder, 1, (20 << 16) | 32000);
    EXPECT_EQ(dec.mode(), 38);
    EXPECT_EQ(VoiceFrameDuration(), 20);
    VoiceKitCodec other;  // every construction sets 40 again
    EXPECT_EQ(VoiceFrameDuration(), 40);
    VoiceKitCodec enc;
    enc.Open(CodecFace::Encoder, 1, (15 << 16) | 24000);
    EXPECT_EQ(enc.mode(), 37);
    EXPECT_EQ(VoiceFrameDuration(), 40);
}

// Each frame takes 4 + 200 bytes, so ten make 1020 words and eleven 1122. Past the limit the whole
// call gives nothing, not the ten frames that fit. Both sizes are below the 4096 bytes offered, so
// the buffer is not what stops it.
TEST_F(VoiceKit, EncoderGivesNothingPast1024Words)
{
    VoiceKitCodec enc;
    enc.Open(CodecFace::Encoder, 1, 40000);
    // 320 samples at 40 kbit/s: 102 words a frame; ten frames fit, eleven do not.
    EXPECT_EQ(encodeWith(enc, ToBytes(TestSignal(3200, 8000))).size(), 2040u);
    EXPECT_EQ(encodeWith(enc, ToBytes(TestSignal(3520, 8000))).size(), 0u);
}

// The first frame, 24 bytes, is still delivered as 80 samples, and the call returns 0 although the
// second one can't be read.
TEST_F(VoiceKit, DecoderStopsAtAFrameLongerThanTheInput)
{
    VoiceKitCodec dec;
    dec.Open(CodecFace::Decoder, 1, 16000);
    std::vector<uint8_t> frames(4 + 20 + 4 + 4, 0);
    frames[2] = 10;
    frames[24 + 2] = 200;  // claims 400 bytes where 4 remain
    EXPECT_EQ(decodeWith(dec, frames).size(), 160u);
}

// Types 3 and 7 give A-law and mu-law: one byte per sample with no frame head, where silence is
// 0xD5 and 0xFF. An odd byte count gives no output at all. A-law has no zero level, so 0xD5
// decodes to 8, low byte first.
TEST_F(VoiceKit, G711TypesShareTheClass)
{
    VoiceKitCodec a, u;
    a.Open(CodecFace::Encoder, 3, 16000);
    u.Open(CodecFace::Encoder, 7, 16000);
    std::vector<uint8_t> zero(4, 0);
    EXPECT_EQ(encodeWith(a, zero), (std::vector<uint8_t>{0xD5, 0xD5}));
    EXPECT_EQ(encodeWith(u, zero), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(encodeWith(a, std::vector<uint8_t>(3, 0)).size(), 0u);
    VoiceKitCodec d;
    d.Open(CodecFace::Decoder, 3, 0);
    EXPECT_EQ(decodeWith(d, {0xD5}), (std::vector<uint8_t>{8, 0}));
}

// Each unit holds 80 samples as 40 bytes of 4-bit codes behind a 4-byte head, so 640 samples make
// 8 units. The reference runs at 32000 although the codec is opened with 16000.
TEST_F(VoiceKit, G726UnitsOf48Bytes)
{
    std::vector<int16_t> signal = TestSignal(640, 8000);
    G726Codec enc;
    enc.Open(CodecFace::Encoder, 1280, 16000);
    std::vector<uint8_t> coded = encodeWith(enc, ToBytes(signal));
    ASSERT_EQ(coded.size(), 384u);

    g726_state_t* ref = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
    std::vector<uint8_t> refCoded(320);
    g726_encode(ref, refCoded.data(), signal.data(), 640);
    g726_free(ref);
    for (int u = 0; u < 8; ++u) {
        // 22 words are the 44 bytes that follow the head; the codes fill the first 40 of them.
        EXPECT_EQ(coded[48 * u + 2], 22);
        EXPECT_EQ(0, std::memcmp(coded.data() + 48 * u + 4, refCoded.data() + 40 * u, 40)) << u;
    }

    // A unit decodes to 160 bytes. Inputs of 384 and 192 bytes decode in full even with byte 2 of
    // each head overwritten, so that byte does not decide their length. 143 bytes hold two whole
    // units, and the partial third is dropped.
    struct Case {
        size_t bytes;
        bool spoilHeads;
        size_t pcm;
    } cases[] = {
        {384, true, 1280}, {192, true, 640}, {384, false, 1280}, {144, false, 480}, {143, false, 320}};
    for (const Case& c : cases) {
        std::vector<uint8_t> in(coded.begin(), coded.begin() + c.bytes);
        if (c.spoilHeads) {
            for (size_t u = 0; u < c.bytes; u += 48)
                in[u + 2] = 0xFF;
        }
        G726Codec dec;
        dec.Open(CodecFace::Decoder, 1280, 0);
        std::vector<uint8_t> pcm = decodeWith(dec, in);
        EXPECT_EQ(pcm.size(), c.pcm) << c.bytes;
    }
}
