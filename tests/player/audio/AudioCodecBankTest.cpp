/*
 * Checks how AudioCodecBank chooses a codec, keeps or restarts its state, and limits what it reads
 * and writes. Input is either a packet, whose media header names the audio type, or head-less
 * bytes, for which the caller's AudioTypeRecord is consulted. packet builds the first kind, and
 * tests then overwrite single fields to make them lie. Decoded lengths are mostly worked out from
 * the codec's ratio: G.711 gives 2 bytes of PCM for one byte, G.722 gives 16 for 3.
 */
#include "player/audio/AudioCodecBank.h"

#include <gtest/gtest.h>

#include <cstring>

#include "player/audio/G711.h"
#include "tests/player/audio/AacStreams.h"
#include "tests/player/audio/SpanDspRef.h"

using namespace vidplay;

namespace {

// Header fields are little-endian, so the low byte goes first. The vector must already reach past
// the field, as nothing grows it here.
void put16(std::vector<uint8_t>& p, size_t at, uint16_t v)
{
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& p, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A stream packet with a 32-byte audio media header around the payload.
std::vector<uint8_t> packet(int type, const std::vector<uint8_t>& payload, uint32_t bitRate = 16000,
                            uint16_t channels = 1, uint32_t rate = 8000)
{
    // 12 bytes of packet head and 32 of media header. The length at offset 4 counts what follows
    // the head, so it is the payload plus 32. Offset 18 holds the media header's own length, which
    // says where the payload begins.
    std::vector<uint8_t> p(44, 0);
    p[2] = 1;
    p[3] = 0x0D;
    put32(p, 4, static_cast<uint32_t>(payload.size() + 32));
    put32(p, 12, 0x06070809);
    put16(p, 16, 16);
    put16(p, 18, 32);
    put16(p, 20, static_cast<uint16_t>(type));
    put16(p, 22, channels);
    put16(p, 24, 16);
    put32(p, 28, rate);
    put32(p, 32, bitRate);
    put32(p, 40, 0x0A0B0C0D);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

struct Result {
    int status;
    int length;
    std::vector<uint8_t> pcm;
};

// n starts at -1 so that a call which leaves the length unset can be told from one that sets 0. In
// both cases pcm ends up empty, so check length before indexing it.
Result decode(AudioCodecBank& bank, const std::vector<uint8_t>& in, const AudioTypeRecord* record)
{
    std::vector<uint8_t> out(65536, 0);
    int n = -1;
    int r = bank.Decode(in.data(), static_cast<int>(in.size()), out.data(), &n, record, 65536);
    out.resize(n > 0 ? n : 0);
    return {r, n, out};
}

}  // namespace

// The same A-law bytes are decoded twice. Without a header the record's type 3 is ignored and
// G.722 is used; inside a packet, type 3 is honoured. Type 1280 is the exception that a record can
// select for head-less input.
TEST(AudioCodecBank, HeadlessInputIsG722WhateverTheType)
{
    std::vector<uint8_t> alaw(120, 0xD5);
    AudioCodecBank bank;
    AudioTypeRecord type3{3, 16000};
    Result raw = decode(bank, alaw, &type3);
    EXPECT_EQ(raw.length, 640);  // G.722: 16 bytes of PCM from 3
    int type = 0, param = -1;
    ASSERT_TRUE(bank.DecoderIdentity(&type, &param));
    EXPECT_EQ(type, 2);

    Result packed = decode(bank, packet(3, alaw), &type3);
    EXPECT_EQ(packed.length, 240);  // A-law: one sample a byte
    // A-law 0xD5 decodes to the sample 8, whose low byte comes first.
    EXPECT_EQ(packed.pcm[0], 8);
    ASSERT_TRUE(bank.DecoderIdentity(&type, &param));
    EXPECT_EQ(type, 3);
    EXPECT_EQ(param, 16000);

    AudioTypeRecord g726{1280, 0};
    decode(bank, std::vector<uint8_t>(384, 0), &g726);
    ASSERT_TRUE(bank.DecoderIdentity(&type, &param));
    EXPECT_EQ(type, 1280);
}

TEST(AudioCodecBank, PacketHeadWithoutMediaHeaderUsesItsLengthField)
{
    // The 0x11 bytes after the 12-byte head are not taken for a media header, so the payload
    // starts right there. A length of 24 gives 8 G.722 groups of 3 bytes; once the length is cut
    // to the 30 bytes present, there are 10.
    std::vector<uint8_t> p(12 + 30, 0x11);
    p[0] = 0, p[1] = 0, p[2] = 1, p[3] = 0x0D;
    put32(p, 4, 24);
    AudioCodecBank bank;
    AudioTypeRecord type2{2, 0};
    EXPECT_EQ(decode(bank, p, &type2).length, 8 * 16);
    put32(p, 4, 0x7FFFFFFF);  // longer than what was handed in: cut to the bytes given
    EXPECT_EQ(decode(bank, p, &type2).length, 10 * 16);
}

TEST(AudioCodecBank, HeaderAudioTypeWinsOverTheCaller)
{
    auto stream = aactest::Adts(aactest::EncodeFrames(1, 8000, 6, {440}), 1, 8000);
    AudioCodecBank bank;
    AudioTypeRecord type2{2, 0};
    Result r = decode(bank, packet(8, stream), &type2);
    EXPECT_EQ(r.status, 0);
    EXPECT_GT(r.length, 0);
    int type = 0, param = 0;
    ASSERT_TRUE(bank.DecoderIdentity(&type, &param));
    EXPECT_EQ(type, 8);
}

// G.722 adapts to what it has decoded, so the same bytes give other samples the second time.
// Output equal to first therefore proves that the decoder began from a fresh state.
TEST(AudioCodecBank, NewTypeOrParameterRestartsTheCodec)
{
    std::vector<uint8_t> pcm = ToBytes(TestSignal(320));
    std::vector<uint8_t> coded(200);
    int n = 0;
    AudioCodecBank enc;
    enc.Encode(pcm.data(), 640, coded.data(), &n, {2, 16000}, 200);
    coded.resize(n);
    AudioTypeRecord g722{2, 0};

    AudioCodecBank fresh, alternating;
    std::vector<uint8_t> first = decode(fresh, coded, &g722).pcm;
    std::vector<uint8_t> second = decode(fresh, coded, &g722).pcm;
    EXPECT_NE(first, second);  // the state carried over

    EXPECT_EQ(decode(alternating, coded, &g722).pcm, first);
    decode(alternating, packet(3, std::vector<uint8_t>(10, 0xD5)), nullptr);
    EXPECT_EQ(decode(alternating, coded, &g722).pcm, first);  // restarted
    // The type stays 2 here and only the header's bit rate differs, so the restart seen next comes
    // from the parameter alone.
    decode(alternating, packet(2, std::vector<uint8_t>(3, 0), 24000), nullptr);
    EXPECT_EQ(decode(alternating, coded, &g722).pcm, first);  // a new parameter restarts too
}

TEST(AudioCodecBank, RefusedInputs)
{
    AudioCodecBank bank;
    AudioTypeRecord g722{2, 0};
    std::vector<uint8_t> twelve(12, 0), thirteen(13, 0);
    // Twelve bytes are refused and thirteen accepted, so input must be longer than a bare packet
    // head. Head-less input also needs a record, even when its length is fine.
    EXPECT_EQ(decode(bank, twelve, &g722).status, -1);
    EXPECT_EQ(decode(bank, thirteen, &g722).status, 0);
    EXPECT_EQ(decode(bank, thirteen, nullptr).status, -1);

    // The packets carry 8 payload bytes, so 40 is the true length after the head and a header
    // length must lie between 32 and 40. In the last case the two false lengths agree with each
    // other, and only the count of bytes handed in shows them to be wrong. A valid record is
    // passed throughout and does not rescue a bad header.
    struct Case {
        const char* what;
        int type;
        uint16_t headerLength;
        uint32_t packetLength;
    } cases[] = {
        {"type 5 has no decoder", 5, 32, 40},
        {"type 6 has no decoder", 6, 32, 40},
        {"unknown type", 9, 32, 40},
        {"header length below 32", 3, 31, 40},
        {"header length beyond the packet", 3, 41, 40},
        {"header length beyond the bytes given", 3, 0xFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> p = packet(c.type, std::vector<uint8_t>(8, 0xD5));
        put16(p, 18, c.headerLength);
        put32(p, 4, c.packetLength);
        Result r = decode(bank, p, &g722);
        EXPECT_EQ(r.status, -1) << c.what;
        EXPECT_EQ(r.length, 0) << c.what;
    }
}

TEST(AudioCodecBank, PayloadIsCutToTheBytesGiven)
{
    std::vector<uint8_t> p = packet(3, std::vector<uint8_t>(8, 0xD5));
    put32(p, 4, 5000);  // claims far more than was handed in
    AudioCodecBank bank;
    // The 8 A-law bytes really present give 16 bytes of PCM.
    EXPECT_EQ(decode(bank, p, nullptr).length, 16);
}

// The input is 320 samples. G.711 gives a byte for each, G.722 gives 3 bytes for every 16 of PCM,
// or 120, and type 1 gives 80 bytes at 2 bits a sample plus a 4-byte frame head. Type 0x10003
// gives the same as type 3. Type 5 succeeds with no output, whereas 8 and 6 are refused. One bank
// runs the whole table, so it also has to change codec between rows.
TEST(AudioCodecBank, EncodeByType)
{
    std::vector<uint8_t> pcm = ToBytes(TestSignal(320, 8000));
    struct Case {
        int type;
        int param;
        int status;
        int length;
    } cases[] = {
        {3, 16000, 0, 320}, {7, 16000, 0, 320},       {0x10003, 16000, 0, 320}, {2, 16000, 0, 120},
        {5, 16000, 0, 0},   {8, 16000, -1, 0},        {6, 16000, -1, 0},        {1, 16000, 0, 84},
        {4, 0, 0, 168},     {1280, 16000, 0, 4 * 48},
    };
    AudioCodecBank bank;
    for (const Case& c : cases) {
        std::vector<uint8_t> out(4096);
        int n = -1;
        EXPECT_EQ(bank.Encode(pcm.data(), 640, out.data(), &n, {c.type, c.param}, 4096), c.status) << c.type;
        EXPECT_EQ(n, c.length) << c.type;
    }
    int n = -1;
    EXPECT_EQ(bank.Encode(nullptr, 640, pcm.data(), &n, {3, 0}, 100), -1);
}

// A packet answers with the fields of its header. Head-less input has none, so fixed values are
// reported: type 1 for a 1280 record, and type 2 for a type 3 record, in line with its being
// decoded as G.722.
TEST(AudioCodecBank, GetFormat)
{
    AudioCodecBank bank;
    AudioFormat f{};
    EXPECT_EQ(bank.GetFormat(packet(7, std::vector<uint8_t>(4), 64000, 2, 16000).data(), 48, nullptr, &f), 0);
    EXPECT_EQ(f.type, 7);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_EQ(f.sampleRate, 16000u);
    EXPECT_EQ(f.bitRate, 64000u);

    std::vector<uint8_t> raw(100, 0);
    AudioTypeRecord g726{1280, 0}, other{3, 0};
    EXPECT_EQ(bank.GetFormat(raw.data(), 100, &g726, &f), 0);
    EXPECT_EQ(f.type, 1);
    EXPECT_EQ(f.sampleRate, 8000u);
    EXPECT_EQ(bank.GetFormat(raw.data(), 100, &other, &f), 0);
    EXPECT_EQ(f.type, 2);
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(bank.GetFormat(raw.data(), 100, nullptr, &f), -1);
    EXPECT_EQ(bank.GetFormat(nullptr, 100, &other, &f), -1);
    EXPECT_EQ(bank.GetFormat(raw.data(), 100, &other, nullptr), -1);
}

// 100 A-law bytes would make 200 bytes of PCM, but only 100 are allowed. The buffer is 20 bytes
// longer, and its 0xEE filler shows whether anything was written past the limit.
TEST(AudioCodecBank, OutputRoomIsRespected)
{
    AudioCodecBank bank;
    std::vector<uint8_t> p = packet(3, std::vector<uint8_t>(100, 0xD5));
    std::vector<uint8_t> out(120, 0xEE);
    int n = -1;
    ASSERT_EQ(bank.Decode(p.data(), static_cast<int>(p.size()), out.data(), &n, nullptr, 100), 0);
    EXPECT_EQ(n, 100);
    EXPECT_EQ(out[100], 0xEE);
    // DecodeBound knows only the input size, so it has to cover the most demanding codec: AAC can
    // fill 32768 bytes from a short input. For 10000 bytes the sum asked for is 20000 + 53333.
    EXPECT_GE(AudioCodecBank::DecodeBound(120), 32768);
    EXPECT_GE(AudioCodecBank::DecodeBound(10000), 2 * 10000 + 16 * 10000 / 3);
}

// DecodedBound looks into the input, so it can be tighter than DecodeBound. Every row is then
// decoded by a new bank, to show that the real output stays within the promised size; a buffer
// sized from a lower bound would lose sound.
TEST(AudioCodecBank, DecodedBoundByType)
{
    AudioTypeRecord g722{2, 0}, g726{1280, 0};
    std::vector<uint8_t> voice(4 + 80, 0);
    // The frame head holds half the payload size: 40 for 80 bytes here, and 82 for 164 in the IMA
    // frame below.
    voice[2] = 40;  // one 16 kbit/s frame of 80 payload bytes: 320 samples
    std::vector<uint8_t> ima(4 + 164, 0);
    ima[2] = 82;
    struct Case {
        const char* what;
        std::vector<uint8_t> in;
        const AudioTypeRecord* record;
        int bound;
    } cases[] = {
        {"A-law packet", packet(3, std::vector<uint8_t>(320)), nullptr, 640},
        {"mu-law packet", packet(7, std::vector<uint8_t>(100)), nullptr, 200},
        {"head-less G.722", std::vector<uint8_t>(121), &g722, 640},
        {"AAC", packet(8, std::vector<uint8_t>(10)), nullptr, 32768},
        {"framed G.726", packet(1, voice, 16000), nullptr, 640},
        {"framed IMA ADPCM", packet(4, ima, 0), nullptr, 640},
        {"G.726 units", std::vector<uint8_t>(384), &g726, 1280},
        {"refused", std::vector<uint8_t>(12), &g722, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioCodecBank::DecodedBound(c.in.data(), static_cast<int>(c.in.size()), c.record), c.bound)
            << c.what;
        AudioCodecBank bank;
        Result r = decode(bank, c.in, c.record);
        EXPECT_LE(r.length, c.bound) << c.what;
    }
}
