/*
 * Checks G722Codec at 48 kbit/s, using spandsp as the reference. Encoder output is compared byte
 * for byte once repack has turned the reference codes into the codec's packed layout, and decoder
 * output sample for sample apart from the lowest bit. The Codec helper pairs one decoder with one
 * encoder, both of which carry adaptive state from call to call, so a test that needs a known
 * start makes a new Codec. The other tests fix the output sizes, the handling of incomplete
 * groups, the separation of objects and the limit set by the output room.
 */
#include "player/audio/G722Codec.h"

#include <gtest/gtest.h>

#include "tests/player/audio/SpanDspRef.h"

using namespace vidplay;

namespace {

// spandsp keeps one code a byte at 48 kbit/s: upper band in bits 4-5, lower
// band in bits 0-3. Ours packs four 6-bit codes (lower band in bits 2-5,
// upper in 0-1) into three bytes.
std::vector<uint8_t> repack(const std::vector<uint8_t>& refCodes)
{
    std::vector<uint8_t> out;
    // Four codes make one group of 24 bits; a tail of fewer than four is dropped. Four codes of
    // 0x21 (lower band 1, upper band 2) each become 6, and the group packs to 0x86, 0x61, 0x18.
    for (size_t i = 0; i + 4 <= refCodes.size(); i += 4) {
        int c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = (refCodes[i + k] & 0x0F) << 2 | (refCodes[i + k] >> 4 & 0x03);
        // The part of c[1] above bit 7 is cut by the cast and comes back as the low bits of the
        // next byte.
        out.push_back(static_cast<uint8_t>(c[0] | c[1] << 6));
        out.push_back(static_cast<uint8_t>(c[1] >> 2 | c[2] << 4));
        out.push_back(static_cast<uint8_t>(c[2] >> 4 | c[3] << 2));
    }
    return out;
}

struct Codec {
    G722Codec dec, enc;
    Codec()
    {
        dec.Open(CodecFace::Decoder, 2, 0);
        enc.Open(CodecFace::Encoder, 2, 16000);
    }
    std::vector<uint8_t> encode(const std::vector<uint8_t>& pcm)
    {
        std::vector<uint8_t> out(pcm.size() + 16);
        int n = -1;
        EXPECT_EQ(enc.Encode(pcm.data(), static_cast<int>(pcm.size()), out.data(), &n,
                             static_cast<int>(out.size())),
                  0);
        out.resize(n);
        return out;
    }
    std::vector<uint8_t> decode(const std::vector<uint8_t>& coded)
    {
        // Three coded bytes become 16 PCM bytes, a factor of about 5.3, so six times the input
        // plus 16 is room enough and never the reason for a short result.
        std::vector<uint8_t> out(coded.size() * 6 + 16);
        int n = -1;
        EXPECT_EQ(dec.Decode(coded.data(), static_cast<int>(coded.size()), out.data(), &n,
                             static_cast<int>(out.size())),
                  0);
        out.resize(n);
        return out;
    }
};

}  // namespace

// Only whole groups count: 16 PCM bytes stand against 3 coded bytes. So 640 bytes make 40 groups
// or 120 bytes, 14 bytes make none, and 121 or 122 coded bytes decode like 120.
TEST(G722, Sizes)
{
    struct Case {
        bool encode;
        int inBytes;
        int outBytes;
    } cases[] = {
        {true, 640, 120},  {true, 24, 3},     {true, 26, 3},     {true, 14, 0}, {true, 0, 0},
        {false, 120, 640}, {false, 121, 640}, {false, 122, 640}, {false, 2, 0}, {false, 3, 16},
    };
    for (const Case& c : cases) {
        Codec codec;
        std::vector<uint8_t> in(c.inBytes, 0x11);
        size_t n = c.encode ? codec.encode(in).size() : codec.decode(in).size();
        EXPECT_EQ(n, static_cast<size_t>(c.outBytes)) << (c.encode ? "encode " : "decode ") << c.inBytes;
    }
}

TEST(G722, EncoderMatchesSpandspAfterRepacking)
{
    std::vector<int16_t> signal = TestSignal(16000);
    g722_encode_state_t* ref = g722_encode_init(nullptr, 48000, 0);
    std::vector<uint8_t> refCodes(signal.size() / 2);
    int n = g722_encode(ref, refCodes.data(), signal.data(), static_cast<int>(signal.size()));
    g722_encode_free(ref);
    // One code covers two samples, hence 8000 codes for 16000 samples.
    ASSERT_EQ(n, 8000);

    Codec codec;
    // Fed in 640-byte calls as the talk capture does: the state carries over.
    std::vector<uint8_t> pcm = ToBytes(signal), ours;
    // The 32000 bytes split evenly into 50 calls, and each 640 bytes fill exactly 40 groups. No
    // call ends inside a group, so the joined parts can equal the reference's single run.
    for (size_t pos = 0; pos < pcm.size(); pos += 640) {
        std::vector<uint8_t> part(pcm.begin() + pos, pcm.begin() + pos + 640);
        std::vector<uint8_t> coded = codec.encode(part);
        ours.insert(ours.end(), coded.begin(), coded.end());
    }
    EXPECT_EQ(ours, repack(refCodes));
}

// The receive filter's output is taken at 15 bits and shifted up by one, so
// each sample is spandsp's (which keeps 16 bits of the filter) with its
// lowest bit cleared.
TEST(G722, DecoderMatchesSpandspButForTheLowestBit)
{
    std::vector<int16_t> signal = TestSignal(16000);
    g722_encode_state_t* enc = g722_encode_init(nullptr, 48000, 0);
    std::vector<uint8_t> refCodes(signal.size() / 2);
    g722_encode(enc, refCodes.data(), signal.data(), static_cast<int>(signal.size()));
    g722_encode_free(enc);
    g722_decode_state_t* dec = g722_decode_init(nullptr, 48000, 0);
    std::vector<int16_t> refPcm(signal.size());
    int n = g722_decode(dec, refPcm.data(), refCodes.data(), static_cast<int>(refCodes.size()));
    g722_decode_free(dec);
    ASSERT_EQ(n, 16000);

    Codec codec;
    std::vector<int16_t> ours = ToSamples(codec.decode(repack(refCodes)).data(), 32000);
    ASSERT_EQ(ours.size(), refPcm.size());
    int differing = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        // Clearing the bit rounds towards the lower even number for negative samples too: 5
        // becomes 4 and -3 becomes -4.
        ASSERT_EQ(ours[i], refPcm[i] & ~1) << "sample " << i;
        if (ours[i] != refPcm[i])
            ++differing;
    }
    // At least one reference sample must have had its lowest bit set, or the loop above would not
    // have tested the clearing at all.
    EXPECT_GT(differing, 0);
}

TEST(G722, RoundTripFollowsTheSignal)
{
    std::vector<int16_t> signal = TestSignal(3200);
    Codec codec;
    std::vector<int16_t> back = ToSamples(codec.decode(codec.encode(ToBytes(signal))).data(), 6400);
    // The two filters delay the signal by some 20 samples: take the best match.
    double best = -100;
    for (int delay = 0; delay < 48; ++delay) {
        double err = 0, power = 0;
        // Starting at 400 leaves out the beginning, where the codec is still adapting, and keeps i
        // - delay from going below zero for delays up to 47.
        for (size_t i = 400; i < signal.size(); ++i) {
            double d = back[i] - signal[i - delay];
            err += d * d;
            power += static_cast<double>(signal[i - delay]) * signal[i - delay];
        }
        best = std::max(best, 10 * std::log10(power / err));
    }
    // 12 dB means the signal holds about 16 times the power of the error.
    EXPECT_GT(best, 12.0);
}

TEST(G722, OddSampleCountLeavesTheLastSampleUnused)
{
    std::vector<uint8_t> pcm = ToBytes(TestSignal(26));
    std::vector<uint8_t> even(pcm.begin(), pcm.begin() + 24), odd(pcm.begin(), pcm.begin() + 26);
    Codec a, b;
    // 24 bytes are 12 samples and 26 bytes are 13. Codes cover pairs, so the thirteenth sample has
    // no partner.
    EXPECT_EQ(a.encode(even), b.encode(odd));
    // Both states took in the same 12 samples: the next call codes alike.
    std::vector<uint8_t> next = ToBytes(TestSignal(64));
    EXPECT_EQ(a.encode(next), b.encode(next));
}

TEST(G722, TwoObjectsKeepSeparateStates)
{
    std::vector<uint8_t> pcm = ToBytes(TestSignal(640));
    std::vector<uint8_t> first(pcm.begin(), pcm.begin() + 640), second(pcm.begin() + 640, pcm.end());
    Codec alone;
    std::vector<uint8_t> expected = alone.encode(first);
    std::vector<uint8_t> expectedNext = alone.encode(second);
    // The calls on x and y alternate. If the two shared any state, y's first block would be coded
    // from where x had ended and differ from the expected bytes.
    Codec x, y;
    EXPECT_EQ(x.encode(first), expected);
    EXPECT_EQ(y.encode(first), expected);
    EXPECT_EQ(x.encode(second), expectedNext);
    EXPECT_EQ(y.encode(second), expectedNext);
}

// 30 coded bytes are ten groups or 160 PCM bytes, but the room is 40. Two groups of 16 fit and a
// third would end at 48, so 32 bytes are written and the fill value at index 32 must survive.
TEST(G722, OutputRoomCutsAtWholeGroups)
{
    G722Codec dec;
    dec.Open(CodecFace::Decoder, 2, 0);
    std::vector<uint8_t> in(30, 0x5A), out(40, 0xEE);
    int n = -1;
    dec.Decode(in.data(), 30, out.data(), &n, 40);
    EXPECT_EQ(n, 32);
    EXPECT_EQ(out[32], 0xEE);
}
