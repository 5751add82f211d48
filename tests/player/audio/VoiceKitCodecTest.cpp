#include "player/audio/VoiceKitCodec.h"

#include <gtest/gtest.h>

#include <cstring>

#include "player/audio/AudioCodecBank.h"
#include "tests/player/audio/SpanDspRef.h"

using namespace vidplay;

namespace {

std::vector<uint8_t> encodeWith(AudioCodec& codec, const std::vector<uint8_t>& pcm, int cap = 4096)
{
    std::vector<uint8_t> out(cap, 0xEE);
    int n = -1;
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

class VoiceKit : public ::testing::Test {
protected:
    void SetUp() override { SetVoiceFrameDuration(40); }
    void TearDown() override { SetVoiceFrameDuration(40); }
};

}  // namespace

// Each rate of type 1 against spandsp's G.726 used directly: one frame per
// 320 samples, a 4-byte head whose third byte is the payload in words.
TEST_F(VoiceKit, Type1FramesCarrySpandspG726)
{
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
        int payload = 320 * c.bits / 8;
        ASSERT_EQ(coded.size(), static_cast<size_t>(2 * (4 + payload))) << c.param;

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
    std::vector<uint8_t> frame(4 + 20, 0);
    frame[1] = 1;
    frame[2] = 10;
    EXPECT_EQ(decodeWith(dec, frame).size(), 160u);
    EXPECT_EQ(VoiceFrameDuration(), 10);
    EXPECT_EQ(encodeWith(enc, pcm).size(), 4 * (4u + 20u));
}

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

TEST_F(VoiceKit, EncoderGivesNothingPast1024Words)
{
    VoiceKitCodec enc;
    enc.Open(CodecFace::Encoder, 1, 40000);
    // 320 samples at 40 kbit/s: 102 words a frame; ten frames fit, eleven do not.
    EXPECT_EQ(encodeWith(enc, ToBytes(TestSignal(3200, 8000))).size(), 2040u);
    EXPECT_EQ(encodeWith(enc, ToBytes(TestSignal(3520, 8000))).size(), 0u);
}

TEST_F(VoiceKit, DecoderStopsAtAFrameLongerThanTheInput)
{
    VoiceKitCodec dec;
    dec.Open(CodecFace::Decoder, 1, 16000);
    std::vector<uint8_t> frames(4 + 20 + 4 + 4, 0);
    frames[2] = 10;
    frames[24 + 2] = 200;  // claims 400 bytes where 4 remain
    EXPECT_EQ(decodeWith(dec, frames).size(), 160u);
}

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
        EXPECT_EQ(coded[48 * u + 2], 22);
        EXPECT_EQ(0, std::memcmp(coded.data() + 48 * u + 4, refCoded.data() + 40 * u, 40)) << u;
    }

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
