/*
 * Feeds AAC streams built in memory to MainDecoderBounded, to the FaacDec calls and to AacCodec,
 * then checks output sizes, the printed log and the pitch heard in a channel. The codec is lossy,
 * so apart from comparing one decode with another the tests do not compare samples: they give
 * channels different tones and ask StrongestTone which one came out, which shows both channel
 * order and output rate. mainDecode gathers result, PCM and log in a Decoded, and channel takes
 * one channel out of the interleaved samples.
 */
#include "player/audio/AacFrontEnd.h"

#include <gtest/gtest.h>

#include <string>

#include "player/audio/AacCodec.h"
#include "tests/player/audio/AacStreams.h"
#include "tests/player/audio/SpanDspRef.h"

using namespace vidplay;
using namespace aactest;

namespace {

// pcm stays empty unless result is above 1, so a test that reads samples has to assert on result
// first.
struct Decoded {
    int result;
    std::vector<int16_t> pcm;
    std::string log;
};

// The decoder logs to the stderr handed to it, and the capture around the call turns that into a
// string. GoogleTest allows one stderr capture at a time, and reading the captured text ends it,
// so the decode has to sit between the two calls.
Decoded mainDecode(const std::vector<uint8_t>& stream, size_t capacity = 1 << 22)
{
    std::vector<uint8_t> out(capacity);
    int remaining = -1;
    testing::internal::CaptureStderr();
    int r = MainDecoderBounded(stream.data(), out.data(), static_cast<int>(stream.size()), capacity,
                               &remaining, stderr);
    Decoded d{r, {}, testing::internal::GetCapturedStderr()};
    // A result of 1 is the answer for a stream the decoder could not start on, not a length of one
    // byte, so only larger values are taken as a byte count.
    if (r > 1)
        d.pcm = ToSamples(out.data(), r);
    return d;
}

// Starts at sample c and steps by the channel count: for stereo, c = 1 picks samples 1, 3, 5 and
// so on.
std::vector<int16_t> channel(const std::vector<int16_t>& pcm, int channels, int c)
{
    std::vector<int16_t> out;
    for (size_t i = c; i < pcm.size(); i += channels)
        out.push_back(pcm[i]);
    return out;
}

// Takes the first stream by value, so the caller's copy stays whole and can be decoded again for
// comparison.
std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(AacFrontEnd, AdtsMonoDecodesTheTone)
{
    auto frames = EncodeFrames(1, 8000, 20, {440});
    Decoded d = mainDecode(Adts(frames, 1, 8000));
    ASSERT_GT(d.result, 1);
    // FAAD2 gives a mono stream as two equal channels (room for parametric stereo).
    EXPECT_EQ(d.result % 4096, 0);
    // One frame is 1024 samples for two channels, hence 2048 values. The bound allows fewer frames
    // than the 20 fed in, because codec delay makes the exact count a poor thing to test.
    EXPECT_GE(d.pcm.size(), 19u * 2048);
    EXPECT_EQ(channel(d.pcm, 2, 0), channel(d.pcm, 2, 1));
    EXPECT_EQ(StrongestTone(channel(d.pcm, 2, 0), {300, 440, 1000, 2000}, 8000), 440);
    // 2.688 seconds is 21 frames of 1024 samples at 8000 Hz (21504 / 8000): the encoder is given
    // 20 frames, and flushing it adds one.
    EXPECT_NE(d.log.find("aac info:\nADTS, 2.688 sec, "), std::string::npos) << d.log;
    EXPECT_NE(d.log.find(" kbps, 8000 Hz\n\n"), std::string::npos);
    EXPECT_NE(d.log.find("  ---------------------\n | Config:  2 Ch       |\n  ---------------------\n"
                         " | Ch |    Position    |\n  ---------------------\n | 00 | Left front     |\n"
                         " | 01 | Right front    |\n  ---------------------\n\n"),
              std::string::npos)
        << d.log;
}

TEST(AacFrontEnd, AdtsStereoKeepsBothChannels)
{
    auto frames = EncodeFrames(2, 16000, 12, {440, 1500});
    Decoded d = mainDecode(Adts(frames, 2, 16000));
    ASSERT_GT(d.result, 1);
    EXPECT_EQ(StrongestTone(channel(d.pcm, 2, 0), {440, 1500}, 16000), 440);
    EXPECT_EQ(StrongestTone(channel(d.pcm, 2, 1), {440, 1500}, 16000), 1500);
}

// AAC itself carries the centre channel first, so without reordering the 900 Hz tone would turn up
// in channel 0. The LFE channel gets 60 Hz because it only carries low frequencies. Encoder input
// and expected output share one order, which is why tones[c] serves as the answer for output
// channel c.
TEST(AacFrontEnd, FiveOneIsReorderedToWaveOrder)
{
    // Encoder input order: front left, front right, centre, LFE, back left, back right.
    std::vector<double> tones = {500, 700, 900, 60, 1100, 1300};
    auto frames = EncodeFrames(6, 16000, 12, tones);
    Decoded d = mainDecode(Adts(frames, 6, 16000));
    ASSERT_GT(d.result, 1);
    EXPECT_NE(d.log.find(" | Config:  5.1 Ch     | WARNING: channels are reordered according to\n"),
              std::string::npos)
        << d.log;
    EXPECT_NE(d.log.find("  MS defaults defined in WAVE_FORMAT_EXTENSIBLE\n"), std::string::npos);
    // Written as left, right, centre, LFE, left surround, right surround.
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(StrongestTone(channel(d.pcm, 6, c), tones, 16000), tones[c]) << c;
}

TEST(AacFrontEnd, Id3v2TagIsSkipped)
{
    auto stream = Adts(EncodeFrames(1, 8000, 10, {440}), 1, 8000);
    Decoded plain = mainDecode(stream);
    Decoded tagged = mainDecode(join(Id3v2Tag(1024), stream));
    ASSERT_GT(plain.result, 1);
    EXPECT_EQ(tagged.result, plain.result);
    EXPECT_EQ(tagged.pcm, plain.pcm);
}

// The same stream follows the tag a second time. A decoder that read past the tag would return
// more bytes than the plain stream does, so equal results show that it stopped there.
TEST(AacFrontEnd, TrailingTagEndsTheStream)
{
    auto frames = EncodeFrames(1, 8000, 10, {440});
    auto stream = Adts(frames, 1, 8000);
    Decoded plain = mainDecode(stream);
    Decoded tagged = mainDecode(join(join(stream, Id3v1Tag()), stream));
    ASSERT_GT(plain.result, 1);
    EXPECT_EQ(tagged.result, plain.result);
}

TEST(AacFrontEnd, AdifDecodes)
{
    auto frames = EncodeFrames(1, 8000, 10, {440});
    Decoded d = mainDecode(Adif(frames, 1, 8000, 24000));
    ASSERT_GT(d.result, 1) << d.log;
    EXPECT_NE(d.log.find("ADIF, "), std::string::npos) << d.log;
    EXPECT_EQ(StrongestTone(channel(d.pcm, 2, 0), {300, 440, 1000}, 8000), 440);
}

// Bare frames have neither a rate nor a length field. The decoder has to assume a rate, and it
// finds the next frame only from how many bytes the last one used.
TEST(AacFrontEnd, RawFramesDecodeAtTheDefaultRate)
{
    auto frames = EncodeFrames(1, 8000, 10, {440});
    std::vector<uint8_t> raw;
    for (const auto& f : frames)
        raw.insert(raw.end(), f.begin(), f.end());
    Decoded d = mainDecode(raw);
    ASSERT_GT(d.result, 1) << d.log;
    EXPECT_NE(d.log.find("aac info:\nRAW\n\n"), std::string::npos) << d.log;
    // 1024 samples, two channels and two bytes a sample make 4096 bytes a frame.
    EXPECT_EQ(d.result, 10 * 4096);
    EXPECT_EQ(StrongestTone(channel(d.pcm, 2, 0), {300, 440, 1000}, 8000), 440);
}

TEST(AacFrontEnd, StreamFaadCannotStartOnAnswersOne)
{
    auto stream = Adts(EncodeFrames(1, 8000, 4, {440}), 1, 8000);
    // Byte 2 of an ADTS header holds two profile bits, then the four bits of the rate index, which
    // the mask 0x3C covers. Only the first header is altered, and that is enough to make the start
    // fail before any stream information is logged.
    stream[2] |= 0x3C;  // sampling frequency index 15
    Decoded d = mainDecode(stream);
    EXPECT_EQ(d.result, 1);
    EXPECT_NE(d.log.find("Error initializing decoder library.\n"), std::string::npos);
    EXPECT_EQ(d.log.find("aac info:"), std::string::npos);
}

TEST(AacFrontEnd, ShortInputsAreReadWithinTheirSize)
{
    const std::vector<uint8_t> cases[] = {{0xFF},
                                          {0xFF, 0xF1, 0x50},
                                          {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F},
                                          {'A', 'D', 'I', 'F', 0x80},
                                          {'T', 'A', 'G', 0}};
    for (const auto& c : cases) {
        // A private copy of exactly the input's size: reading beyond it would be caught.
        std::vector<uint8_t> in(c);
        Decoded d = mainDecode(in);
        EXPECT_LE(d.result, 1);
    }
}

TEST(AacFrontEnd, OutputBoundEndsAtTheLastWholeFrame)
{
    auto stream = Adts(EncodeFrames(1, 8000, 20, {440}), 1, 8000);
    // A frame is 1024 samples of two channels.
    Decoded d = mainDecode(stream, 5 * 4096 + 100);
    // The 100 spare bytes cannot hold another 4096-byte frame and are not counted.
    EXPECT_EQ(d.result, 5 * 4096);
}

// Reads the fields of FaacFrameInfo after a real decode: if the struct were laid out differently
// from what the library fills in, these values would land in the wrong members. The handle goes
// through open, init, decode, reset and close in that order.
TEST(AacFrontEnd, FrameInformationKeepsItsLayout)
{
    auto stream = Adts(EncodeFrames(2, 16000, 4, {440, 900}), 2, 16000);
    void* h = FaacDecOpen();
    ASSERT_NE(h, nullptr);
    uint32_t rate = 0;
    uint8_t channels = 0;
    long skip = FaacDecInit(h, stream.data(), static_cast<uint32_t>(stream.size()), &rate, &channels);
    EXPECT_EQ(skip, 0);
    // The front end's decoders keep FAAD2's up-sampling of streams at 24 kHz
    // or less (room for implicit SBR): 16 kHz comes out at 32 kHz.
    EXPECT_EQ(rate, 32000u);
    EXPECT_EQ(channels, 2);
    FaacFrameInfo info{};
    void* samples = FaacDecDecode(h, &info, stream.data(), static_cast<uint32_t>(stream.size()));
    EXPECT_NE(samples, nullptr);
    EXPECT_EQ(info.error, 0);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 32000u);
    // An ADTS header alone takes 7 bytes, so a larger count shows that frame data was used as
    // well.
    EXPECT_GT(info.bytesconsumed, 7u);
    // In FAAD2's numbering 2 is front left and 3 is front right.
    EXPECT_EQ(info.channel_position[0], 2);
    EXPECT_EQ(info.channel_position[1], 3);
    FaacDecPostSeekReset(h, -1);
    FaacDecClose(h);
}

TEST(AacCodecTest, StereoGivesTheLeftChannelAndStopsAt32768Bytes)
{
    auto stream = Adts(EncodeFrames(2, 16000, 24, {440, 1500}), 2, 16000);
    AacCodec codec;
    codec.Open(CodecFace::Decoder, 8, 0);
    std::vector<uint8_t> out(65536);
    int n = -1;
    ASSERT_EQ(codec.Decode(stream.data(), static_cast<int>(stream.size()), out.data(), &n, 65536), 0);
    // With one channel kept, a frame gives 2048 bytes, so 16 frames fill 32768. The 24 frames
    // encoded would need 49152, which the 65536-byte buffer could hold: the limit is the codec's
    // own.
    EXPECT_EQ(n, 32768);
    std::vector<int16_t> pcm = ToSamples(out.data(), n);
    EXPECT_EQ(StrongestTone(pcm, {440, 1500}, 16000), 440);
}

TEST(AacCodecTest, LowRateStreamsKeepTheirRate)
{
    // 16 kHz mono: 1024 samples a frame at 16 kHz, as the media header says;
    // FAAD2 left alone would make 2048 at 32 kHz.
    auto frames = EncodeFrames(1, 16000, 8, {1000});
    auto stream = Adts(frames, 1, 16000);
    AacCodec codec;
    codec.Open(CodecFace::Decoder, 8, 0);
    std::vector<uint8_t> out(65536);
    int n = -1;
    ASSERT_EQ(codec.Decode(stream.data(), static_cast<int>(stream.size()), out.data(), &n, 65536), 0);
    EXPECT_EQ(n % 2048, 0);
    EXPECT_LE(n, static_cast<int>(frames.size()) * 2048);
    EXPECT_GE(n, 6 * 2048);
    // 500 Hz is among the candidates because samples made at 32 kHz but measured as 16 kHz would
    // make the 1000 Hz tone look like 500 Hz.
    EXPECT_EQ(StrongestTone(ToSamples(out.data(), n), {500, 1000, 2000}, 16000), 1000);
}

TEST(AacCodecTest, EncoderMakesNothing)
{
    AacCodec codec;
    codec.Open(CodecFace::Encoder, 5, 16000);
    std::vector<uint8_t> pcm(640), out(640);
    int n = -1;
    EXPECT_EQ(codec.Encode(pcm.data(), 640, out.data(), &n, 640), 0);
    // n starts at -1, so the 0 shows that Encode wrote the length even though it made no data.
    EXPECT_EQ(n, 0);
}
