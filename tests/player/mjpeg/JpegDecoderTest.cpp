/*
 * Decodes JPEG frames built in memory and checks the planes, strides, formats and return codes
 * that come back. Picture tests encode a FrameSpec, or take a file from libavcodec, decode the
 * same bytes with the decoder under test and with a reference, and measure the difference through
 * compare. Table tests cut segments out of a frame to see which tables the decoder falls back on,
 * so the order of frames given to one decoder matters there. Failure tests patch header bytes or
 * pass null and look at what is left in the output record.
 */
#include "player/mjpeg/JpegDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "tests/player/mjpeg/JpegTestSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

using namespace vidplay::mjpeg;
using jpegtest::decode;
using jpegtest::Decoder;
using jpegtest::FrameSpec;
using jpegtest::makeDecoder;

namespace {

struct Comparison {
    // Stays at 1000 when the planes are identical, where the formula would divide by zero; a lower
    // bound on the value then still holds.
    double psnr = 1000;
    int maxError = 0;
    int flatErrors = 0;  // samples of DC-only blocks that differ
};

// Compares one decoded plane with the reference; `flatColumns` samples at
// the left of each row lie in DC-only blocks.
Comparison compare(const uint8_t* plane, int stride, const jpegtest::Plane& ref, int flatColumns)
{
    Comparison c;
    double squared = 0;
    for (int y = 0; y < ref.height; ++y) {
        for (int x = 0; x < ref.width; ++x) {
            // Decoded rows are stride bytes apart and may carry padding, while reference rows are
            // packed at the picture width. Only the visible samples are compared.
            int diff = plane[static_cast<size_t>(y) * stride + x] -
                       ref.samples[static_cast<size_t>(y) * ref.width + x];
            squared += diff * diff;
            c.maxError = std::max(c.maxError, std::abs(diff));
            if (x < flatColumns && diff != 0)
                ++c.flatErrors;
        }
    }
    double mse = squared / (static_cast<double>(ref.width) * ref.height);
    if (mse > 0)
        c.psnr = 10 * std::log10(255.0 * 255.0 / mse);
    return c;
}

// The name becomes part of the googletest test name, so it may hold only letters, digits and
// underscores and must be unique in the table.
struct QualityCase {
    const char* name;
    FrameSpec spec;
    int expectedFormat;
};

// The chroma factors keep the defaults of FrameSpec; sampled sets them where a case needs others.
FrameSpec spec(int w, int h, int lumaH, int lumaV, int dri = 0, int quality = 75)
{
    FrameSpec s;
    s.width = w;
    s.height = h;
    s.lumaH = lumaH;
    s.lumaV = lumaV;
    s.restartInterval = dri;
    s.quality = quality;
    return s;
}

// Luma lumaH x lumaV over chroma chromaH x chromaV.
FrameSpec sampled(int w, int h, int lumaH, int lumaV, int chromaH, int chromaV)
{
    FrameSpec s = spec(w, h, lumaH, lumaV);
    s.chromaH = chromaH;
    s.chromaV = chromaV;
    return s;
}

FrameSpec greySpec(int w, int h)
{
    FrameSpec s = spec(w, h, 1, 1);
    s.grey = true;
    return s;
}

// The expected format follows the ratio of luma to chroma factors, not the factors themselves. The
// sizes are picked for their edges: 176x120 in 16x16 MCUs is 11 by 7.5, so the bottom row is cut,
// and 97x61 is cut on both sides.
const QualityCase kQualityCases[] = {
    {"420", spec(128, 96, 2, 2), kChroma420},
    {"420_partial_mcus", spec(176, 120, 2, 2), kChroma420},
    {"420_odd_size", spec(97, 61, 2, 2), kChroma420},
    {"420_restart_1", spec(96, 64, 2, 2, 1), kChroma420},
    {"420_restart_5", spec(112, 80, 2, 2, 5), kChroma420},
    {"420_quality_95", spec(96, 64, 2, 2, 0, 95), kChroma420},
    {"420_quality_20", spec(96, 64, 2, 2, 0, 20), kChroma420},
    {"422", spec(128, 64, 2, 1), kChroma422},
    {"422_restart_3", spec(120, 72, 2, 1, 3), kChroma422},
    {"444", spec(64, 48, 1, 1), kChroma444},
    {"440", spec(48, 64, 1, 2), kChroma440},
    {"grey", greySpec(100, 75), kChromaGrey},
    // Other samplings of the same planes, as other encoders write them
    // (luma 2x2 over chroma 1x2 is 4:2:2, 1x2 over 1x2 is 4:4:4), and 4:1:1.
    {"422_chroma_1x2", sampled(128, 64, 2, 2, 1, 2), kChroma422},
    {"422_chroma_1x2_odd_size", sampled(97, 61, 2, 2, 1, 2), kChroma422},
    {"444_chroma_1x2", sampled(64, 48, 1, 2, 1, 2), kChroma444},
    {"444_chroma_2x1_restart_2",
     [] {
         // sampled takes no restart interval, so it is set on a local copy before the case is
         // built.
         FrameSpec s = sampled(72, 40, 2, 1, 2, 1);
         s.restartInterval = 2;
         return s;
     }(),
     kChroma444},
    {"440_chroma_2x1", sampled(48, 64, 2, 2, 2, 1), kChroma440},
    {"411", sampled(128, 64, 4, 1, 1, 1), kChroma411},
    {"411_odd_size", sampled(97, 61, 4, 1, 1, 1), kChroma411},
    {"411_restart_3",
     [] {
         FrameSpec s = sampled(160, 48, 4, 1, 1, 1);
         s.restartInterval = 3;
         return s;
     }(),
     kChroma411},
    {"422_chroma_2x1", sampled(96, 32, 4, 1, 2, 1), kChroma422},
};

class JpegQuality : public testing::TestWithParam<QualityCase> {};

// Each case runs once per transform against the same reference, so a difference between the two
// transforms shows up as a failure of one of them.
TEST_P(JpegQuality, PlanesMatchTheAccurateReferenceWithBothTransforms)
{
    const QualityCase& qc = GetParam();
    std::vector<uint8_t> jpeg = jpegtest::encodeFrame(qc.spec);
    std::vector<jpegtest::Plane> ref = jpegtest::referencePlanes(jpeg);
    for (bool scalar : {false, true}) {
        SCOPED_TRACE(scalar ? "scalar transform" : "SSE2 transform");
        // A new decoder for each pass keeps tables and pictures of the first pass out of the
        // second.
        Decoder d = makeDecoder(qc.spec.width, qc.spec.height);
        ASSERT_TRUE(d);
        // The choice has to be made before the frame is decoded.
        JpegDecUseScalarTransform(d.get(), scalar);
        JpegFrameOutput out;
        ASSERT_EQ(0, decode(d, jpeg, &out));
        EXPECT_EQ(qc.expectedFormat, out.chromaFormat);
        EXPECT_EQ(0, out.errorFlag);
        EXPECT_EQ(qc.spec.width, out.width);
        EXPECT_EQ(qc.spec.height, out.height);
        // Half of the width in whole 16-column steps, rounded down: 128 gives 64 and 97 gives 48.
        int flatLuma = (qc.spec.width / 32) * 16;
        uint8_t* planes[3] = {out.y, out.u, out.v};
        // The loop follows the planes of the reference, so a grey frame does not need u and v.
        for (size_t i = 0; i < ref.size(); ++i) {
            SCOPED_TRACE("component " + std::to_string(i));
            int stride = i == 0 ? out.lumaStride : out.chromaStride;
            // A chroma block lies in one flat tile when it spans at most 16
            // luma columns (not so for 4:1:1).
            const bool chromaFlat = 8 * qc.spec.lumaH / qc.spec.chromaH <= 16;
            // The flat width is scaled to the plane: 64 of 128 luma columns become 32 of 64 chroma
            // columns in 4:2:0. For 4:1:1 a chroma block spans 8 * 4 / 1 = 32 luma columns and can
            // cross tiles, so no column is held to an exact match.
            int flat = i == 0 ? flatLuma : chromaFlat ? flatLuma * ref[i].width / ref[0].width : 0;
            Comparison c = compare(planes[i], stride, ref[i], flat);
            // The limits complement each other. An error of 2 in every sample would give about 42
            // dB, so 45 dB demands that such errors are rare, while the maximum catches a single
            // bad sample the average would hide. A DC-only block must match exactly.
            EXPECT_GE(c.psnr, 45.0);
            EXPECT_LE(c.maxError, 2);
            EXPECT_EQ(0, c.flatErrors);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, JpegQuality, testing::ValuesIn(kQualityCases),
                         [](const testing::TestParamInfo<QualityCase>& info) {
                             // Uses the case name in place of the index, so a failure names the
                             // sampling.
                             return std::string(info.param.name);
                         });

// Strides round up to whole MCUs. A 97-wide 4:4:4 frame has 8-sample MCUs, so 13 of them give 104
// for luma and chroma alike; 176 is already 11 MCUs of 16, which leaves 176 and 88.
TEST(JpegDecoderLayout, StridesAndPlanesFollowTheMcuGrid)
{
    struct Case {
        FrameSpec spec;
        int lumaStride;
        int chromaStride;
    } cases[] = {
        {spec(704, 576, 2, 2, 0, 50), 704, 352}, {spec(704, 576, 2, 1, 0, 50), 704, 352},
        {spec(176, 120, 2, 2, 0, 50), 176, 88},  {spec(97, 61, 1, 1, 0, 50), 104, 104},
        {spec(50, 30, 1, 2, 0, 50), 56, 56},
    };
    for (const Case& c : cases) {
        Decoder d = makeDecoder(c.spec.width, c.spec.height);
        JpegFrameOutput out;
        ASSERT_EQ(0, decode(d, jpegtest::encodeFrame(c.spec), &out));
        EXPECT_EQ(c.lumaStride, out.lumaStride) << c.spec.width << "x" << c.spec.height;
        EXPECT_EQ(c.chromaStride, out.chromaStride) << c.spec.width << "x" << c.spec.height;
    }
}

TEST(JpegDecoderTables, FrameWithoutHuffmanTablesUsesTheStandardOnes)
{
    std::vector<uint8_t> jpeg = jpegtest::encodeFrame(spec(64, 48, 2, 2));
    std::vector<uint8_t> stripped = jpegtest::withoutSegments(jpeg, 0xC4);
    // findMarker gives 0 when the marker is absent, so this proves that the Huffman tables are
    // gone before the decoder is asked to do without them.
    ASSERT_EQ(0u, jpegtest::findMarker(stripped, 0xC4));
    Decoder a = makeDecoder(64, 48);
    // The second decoder has never been given the full frame, so it cannot reuse tables from it.
    Decoder b = makeDecoder(64, 48);
    JpegFrameOutput full, bare;
    ASSERT_EQ(0, decode(a, jpeg, &full));
    ASSERT_EQ(0, decode(b, stripped, &bare));
    EXPECT_EQ(0, bare.errorFlag);
    // The tables only code the coefficients, so the picture must be identical to the byte. There
    // are 48 luma rows, and 24 chroma rows because 4:2:0 halves the height.
    EXPECT_EQ(0, std::memcmp(full.y, bare.y, static_cast<size_t>(full.lumaStride) * 48));
    EXPECT_EQ(0, std::memcmp(full.u, bare.u, static_cast<size_t>(full.chromaStride) * 24));
}

TEST(JpegDecoderTables, FrameWithoutQuantisationTablesUsesTheLastSet)
{
    // The quality is not the usual 75, so that decoding with other tables gives a clearly
    // different picture.
    FrameSpec s = spec(64, 48, 2, 2, 0, 90);
    std::vector<uint8_t> jpeg = jpegtest::encodeFrame(s);
    std::vector<uint8_t> stripped = jpegtest::withoutSegments(jpeg, 0xDB);
    ASSERT_EQ(0u, jpegtest::findMarker(stripped, 0xDB));
    std::vector<jpegtest::Plane> ref = jpegtest::referencePlanes(jpeg);

    Decoder fresh = makeDecoder(64, 48);
    JpegFrameOutput out;
    ASSERT_EQ(0, decode(fresh, stripped, &out));
    // Without this check the second half would prove little: if the built-in tables suited the
    // frame, it would pass with nothing remembered.
    EXPECT_LT(compare(out.y, out.lumaStride, ref[0], 0).psnr, 40.0)
        << "a fresh decoder has only the example tables";

    Decoder d = makeDecoder(64, 48);
    // The full frame has to come first, because it leaves behind the tables that the stripped one
    // relies on.
    ASSERT_EQ(0, decode(d, jpeg, &out));
    ASSERT_EQ(0, decode(d, stripped, &out));
    Comparison c = compare(out.y, out.lumaStride, ref[0], 0);
    EXPECT_LE(c.maxError, 2);
}

// One w x h picture in `format` through libavcodec's MJPEG encoder (the
// files ffmpeg writes); empty when the encoder is missing.
std::vector<uint8_t> libavcodecJpeg(AVPixelFormat format, int w, int h)
{
    std::vector<uint8_t> jpeg;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr)
        return jpeg;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    c->width = w;
    c->height = h;
    c->pix_fmt = format;
    // An encoder does not open without a time base, even for a single picture.
    c->time_base = AVRational{1, 25};
    f->width = w;
    f->height = h;
    f->format = format;
    // Any failure skips the encoding but still reaches the frees below, and the caller gets an
    // empty vector. The frame needs its size and format set before its buffer is allocated.
    if (avcodec_open2(c, codec, nullptr) == 0 && av_frame_get_buffer(f, 0) == 0) {
        FrameSpec content = spec(w, h, 1, 1);
        const int shiftX = format == AV_PIX_FMT_YUVJ444P ? 0 : 1;
        const int shiftY = format == AV_PIX_FMT_YUVJ420P ? 1 : 0;
        for (int plane = 0; plane < 3; ++plane) {
            // Rounds up for odd sizes: 99 columns give (99 + 1) >> 1 = 50 chroma columns. Adding
            // the shift itself is right only because it is 0 or 1.
            const int pw = plane == 0 ? w : (w + shiftX) >> shiftX;
            const int ph = plane == 0 ? h : (h + shiftY) >> shiftY;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x) {
                    uint8_t px[3];
                    // Each chroma sample takes the colour at the left, upper luma position it
                    // covers, without averaging. All three components are computed and the one for
                    // this plane is kept.
                    jpegtest::samplesAt(content, plane == 0 ? x : x << shiftX, plane == 0 ? y : y << shiftY,
                                        px);
                    f->data[plane][y * f->linesize[plane] + x] = px[plane];
                }
        }
        // The null frame tells the encoder that no more input follows, so it hands out the packet
        // even if it would have held it back.
        if (avcodec_send_frame(c, f) == 0 && avcodec_send_frame(c, nullptr) == 0 &&
            avcodec_receive_packet(c, p) == 0)
            jpeg.assign(p->data, p->data + p->size);
    }
    // The bytes were copied into the vector, so the packet can go.
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return jpeg;
}

// libavcodec's encoder (ffmpeg) samples the chroma of its 4:2:2 and 4:4:4
// files 1x2, under luma 2x2 and 1x2: both decode, as libjpeg decodes them.
// They were refused once.
TEST(JpegDecoderSamplings, FilesOfLibavcodecsEncoderDecode)
{
    struct Case {
        const char* name;
        AVPixelFormat format;
        uint8_t lumaFactors, chromaFactors;  // as the SOF writes them
        int chromaFormat;
    };
    const Case cases[] = {
        {"4:2:0", AV_PIX_FMT_YUVJ420P, 0x22, 0x11, kChroma420},
        {"4:2:2", AV_PIX_FMT_YUVJ422P, 0x22, 0x12, kChroma422},
        {"4:4:4", AV_PIX_FMT_YUVJ444P, 0x12, 0x12, kChroma444},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither 99 nor 62 is a multiple of 8, so the right and bottom MCUs are only partly
        // visible.
        const std::vector<uint8_t> jpeg = libavcodecJpeg(c.format, 99, 62);
        ASSERT_FALSE(jpeg.empty()) << "libavcodec's MJPEG encoder is needed";
        const size_t sof = jpegtest::findMarker(jpeg, 0xC0);
        ASSERT_NE(sof, 0u);
        // From the marker, 11 bytes lead to the first component's factors: marker 2, length 2,
        // precision 1, height 2, width 2, count 1, identifier 1. Each component takes three bytes,
        // hence 14 and 17. The high half is horizontal, so 0x12 is one across and two down. These
        // checks make sure that the encoder really wrote the sampling the case is about.
        EXPECT_EQ(jpeg[sof + 11], c.lumaFactors);
        EXPECT_EQ(jpeg[sof + 14], c.chromaFactors);
        EXPECT_EQ(jpeg[sof + 17], c.chromaFactors);
        const std::vector<jpegtest::Plane> ref = jpegtest::referencePlanes(jpeg);
        ASSERT_EQ(ref.size(), 3u);
        Decoder d = makeDecoder(99, 62);
        JpegFrameOutput out;
        ASSERT_EQ(0, decode(d, jpeg, &out));
        EXPECT_EQ(c.chromaFormat, out.chromaFormat);
        EXPECT_EQ(99, out.width);
        EXPECT_EQ(62, out.height);
        const uint8_t* planes[3] = {out.y, out.u, out.v};
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE("component " + std::to_string(i));
            // The flat width is 0 here, so only the average and the largest error are judged.
            Comparison result = compare(planes[i], i == 0 ? out.lumaStride : out.chromaStride, ref[i], 0);
            EXPECT_GE(result.psnr, 45.0);
            EXPECT_LE(result.maxError, 2);
        }
    }
}

TEST(JpegDecoderFailures, UnsupportedFramesFailWithTheFailureRecord)
{
    FrameSpec progressive = spec(64, 48, 2, 2);
    progressive.progressive = true;
    FrameSpec arithmetic = spec(64, 48, 2, 2);
    arithmetic.arithmetic = true;
    std::vector<uint8_t> twelveBit = jpegtest::encodeFrame(spec(64, 48, 2, 2));
    size_t sof = jpegtest::findMarker(twelveBit, 0xC0);
    ASSERT_NE(0u, sof);
    // The fifth byte of the segment, counted from its marker, is the sample precision. Only the
    // header is changed, the scan still holds 8-bit data, so the refusal has to come from the
    // header.
    twelveBit[sof + 4] = 12;
    // Sampling factors the decoder does not take, written into the SOF of a
    // 4:2:0 frame: luma, Cb, Cr.
    auto sampling = [&](uint8_t luma, uint8_t cb, uint8_t cr) {
        std::vector<uint8_t> frame = jpegtest::encodeFrame(spec(64, 48, 2, 2));
        const size_t at = jpegtest::findMarker(frame, 0xC0) + 11;
        // The three factor bytes are 3 apart, one per component record. The scan still belongs to
        // a 4:2:0 frame, which does not matter as the frame must be refused.
        frame[at] = luma, frame[at + 3] = cb, frame[at + 6] = cr;
        return frame;
    };
    // The 2x2 case for all three components needs 4 + 4 + 4 = 12 blocks, above the 10 that JPEG
    // allows in an MCU. Luma 4x2 over 1x1 makes exactly 10 and must be refused all the same.
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    } cases[] = {
        {"Cb and Cr sampled differently", sampling(0x22, 0x11, 0x12)},
        {"chroma sampled above luma", sampling(0x11, 0x22, 0x22)},
        {"luma not a multiple of chroma", sampling(0x21, 0x12, 0x12)},
        {"factor 3", sampling(0x31, 0x11, 0x11)},
        {"factor 0", sampling(0x02, 0x11, 0x11)},
        {"luma 4x2 over chroma 1x1", sampling(0x42, 0x11, 0x11)},
        {"12 blocks in an MCU", sampling(0x22, 0x22, 0x22)},
        {"progressive", jpegtest::encodeFrame(progressive)},
        {"arithmetic", jpegtest::encodeFrame(arithmetic)},
        {"12-bit", twelveBit},
        {"wider than opened", jpegtest::encodeFrame(spec(80, 48, 2, 2))},
        {"taller than opened", jpegtest::encodeFrame(spec(64, 64, 2, 2))},
        {"no scan", {0xFF, 0xD8, 0xFF, 0xD9}},
        {"no marker", {1, 2, 3}},
    };
    // One decoder, opened for 64x48, takes all the cases in turn, so each refusal is also tried
    // after the earlier ones. The two larger frames are valid files that exceed only this size.
    Decoder d = makeDecoder(64, 48);
    for (const Case& c : cases) {
        JpegFrameOutput out;
        out.untouched = 77;
        EXPECT_EQ(-1, decode(d, c.data, &out)) << c.name;
        // A failed frame must leave no plane pointer, format or width that a caller could take for
        // a picture.
        EXPECT_EQ(nullptr, out.y) << c.name;
        EXPECT_EQ(kChromaNone, out.chromaFormat) << c.name;
        EXPECT_EQ(0, out.width) << c.name;
    }
}

TEST(JpegDecoderFailures, NullArgumentsLeaveTheRecordUntouched)
{
    Decoder d = makeDecoder(64, 48);
    std::vector<uint8_t> jpeg = jpegtest::encodeFrame(spec(64, 48, 2, 2));
    JpegFrameOutput out;
    // A value no decode of this frame would write, so that any store into the record shows. Null
    // arguments return -2, which sets them apart from the -1 of a bad frame.
    out.width = 1234;
    EXPECT_EQ(-2, JpegDecFrame(nullptr, jpeg.data(), jpeg.size(), 0, 0, &out));
    EXPECT_EQ(-2, JpegDecFrame(d.get(), nullptr, jpeg.size(), 0, 0, &out));
    EXPECT_EQ(-2, JpegDecFrame(d.get(), jpeg.data(), jpeg.size(), 0, 0, nullptr));
    EXPECT_EQ(1234, out.width);
    EXPECT_EQ(nullptr, JpegDecCreate(nullptr));
    // There is no result to check: the call passes by returning.
    JpegDecRelease(nullptr);
}

// Each decoder gets a frame 2048 wide. One opened for width 10 or 5000 must take it, which shows
// the replaced size, while 64 is kept as given and refuses it. 4096 is wide enough as it stands.
TEST(JpegDecoderCreate, SizesOutsideTheRangeBecome2048)
{
    struct Case {
        int width, height;
        bool accepts2048;
    } cases[] = {{10, 48, true}, {5000, 48, true}, {64, 48, false}, {4096, 4096, true}};
    // Only 16 rows high, so the height fits even the decoders opened for 48 and the width alone
    // decides.
    std::vector<uint8_t> wide = jpegtest::encodeFrame(greySpec(2048, 16));
    for (const Case& c : cases) {
        Decoder d = makeDecoder(c.width, c.height);
        ASSERT_TRUE(d);
        JpegFrameOutput out;
        EXPECT_EQ(c.accepts2048 ? 0 : -1, decode(d, wide, &out)) << c.width << "x" << c.height;
    }
}

TEST(JpegDecoderCreate, ProcessorLevelIsAtLeastSse2OnThisMachine)
{
    // This depends on the machine: on a processor below level 4 it fails whatever the decoder
    // does.
    EXPECT_GE(JpegProcessorLevel(), 4);
}

}  // namespace
