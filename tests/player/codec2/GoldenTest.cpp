// The decoder against the golden model and the source pictures, over sequences
// the test encoder makes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "player/codec2/Vdec2.h"
#include "tests/player/codec2/Codec2TestSupport.h"
#include "tools/t2enc/T2Enc.h"

using namespace codec2test;
using t2enc::AcChoice;

namespace {

struct Sequence {
    const char* name;
    int width, height, frames, iEvery, q;
    bool wordOrder;
    int intraEvery, searchRange;
    AcChoice ac;
    bool scalar;
};

}  // namespace

TEST(Codec2Golden, InternalLayoutEqualsTheGoldenModelOverSequences)
{
    // Each row has more frames than one and an iEvery of at least 2, so each sequence decodes at
    // least one P picture. The 160x120 row has a height that is not a multiple of 16, which
    // exercises a partly filled bottom macroblock row.
    const Sequence cases[] = {
        {"QCIF Q4", 176, 144, 6, 4, 4, false, 0, 7, AcChoice::Cheaper, false},
        {"160x120 Q9 word order, intra in P", 160, 120, 5, 5, 9, true, 7, 5, AcChoice::Cheaper, false},
        {"CIF Q16", 352, 288, 3, 3, 16, false, 0, 4, AcChoice::Cheaper, false},
        {"D1 Q6", 704, 576, 2, 2, 6, false, 0, 2, AcChoice::Cheaper, false},
        {"64x48 Q1 AC always", 64, 48, 4, 2, 1, false, 3, 7, AcChoice::Always, false},
        {"48x32 Q31 AC never, scalar kernels", 48, 32, 4, 4, 31, true, 0, 7, AcChoice::Never, true},
        {"QCIF Q2 scalar kernels", 176, 144, 3, 3, 2, false, 5, 7, AcChoice::Cheaper, true},
    };
    // The statistics are summed over the whole table because no single sequence has to use every
    // syntax element. When a row is dropped or changed, the checks after the loop tell whether the
    // rest still cover it.
    t2enc::Stats total;
    int intraInP = 0;
    for (const Sequence& s : cases) {
        SCOPED_TRACE(s.name);
        // Encoder and decoder live as long as the sequence. Both carry the previous picture as the
        // reference for the next P picture, so creating either inside the frame loop would break
        // the prediction.
        t2enc::Encoder enc(s.width, s.height);
        DecoderPtr d = makeDecoder(s.width, s.height, Vdec2KernelSet::Sse, s.scalar);
        for (int t = 0; t < s.frames; ++t) {
            t2enc::Options o;
            o.q = s.q;
            o.predicted = t % s.iEvery != 0;
            o.wordOrder = s.wordOrder;
            o.intraEvery = s.intraEvery;
            o.searchRange = s.searchRange;
            o.ac = s.ac;
            t2enc::Stats st;
            std::vector<uint8_t> frame = enc.encode(t2enc::testPicture(s.width, s.height, t), o, &st);
            ASSERT_FALSE(frame.empty());
            // The frame comes out in the decoder's internal layout, so no colour conversion stands
            // between the decoded samples and the comparison.
            std::vector<uint8_t> out = decodeInternal(d.get(), frame);
            ASSERT_FALSE(out.empty()) << "frame " << t;
            // The encoder's reconstruction is that of its latest encode call, so it has to be
            // compared before the next one. The test stops at the first picture that differs,
            // since later P pictures would inherit the error and hide where it began.
            ASSERT_TRUE(samePicture(fromInternal(d.get(), out), enc.reconstruction())) << "frame " << t;
            total.skipped += st.skipped;
            total.inter += st.inter;
            total.acPredicted += st.acPredicted;
            total.acPlain += st.acPlain;
            for (int i = 0; i < 3; ++i) {
                total.escapes[i] += st.escapes[i];
            }
            total.largestVector = std::max(total.largestVector, st.largestVector);
            intraInP += o.predicted ? st.intra : 0;
        }
    }
    // The sequences reach every part of the syntax.
    EXPECT_GT(total.skipped, 0);
    EXPECT_GT(total.inter, 0);
    EXPECT_GT(intraInP, 0);
    EXPECT_GT(total.acPredicted, 0);
    EXPECT_GT(total.acPlain, 0);
    EXPECT_GT(total.escapes[0], 0);
    EXPECT_GT(total.escapes[1], 0);
    EXPECT_GT(total.escapes[2], 0);
    // A minimum on the largest vector keeps the inter check honest, as a run of zero or tiny
    // vectors would also count as inter.
    EXPECT_GE(total.largestVector, 6);
}

// Bright blocks: quantised DCs whose products pass 2047, which the transform
// takes saturated. The next blocks choose their prediction direction from the
// whole products, as the golden model does; a saturated product chooses the
// wrong neighbour and the error spreads over the picture.
TEST(Codec2Golden, IntraDcsPastTheSaturatedRangePredictAsTheGoldenModel)
{
    struct Case {
        const char* name;
        int width, height, q;
        std::vector<int> dcs;  // empty: random DCs of least..most
        int least, most;
    };
    // One macroblock at Q 8 (luma scaler 16): block 3 predicts from above,
    // since |2400 - 1600| < |2400 - 4000|; with 2047 in place of 2400 and 4000
    // it would predict from the left and decode 90 in place of 240.
    const std::vector<int> oneMacroblock = {150, 250, 100, 240, 100, 100};
    // In the first row block 3 is coded as a difference from block 1, 240 - 250 = -10. Taken from
    // block 2 on the left instead, the same -10 gives 100 - 10 = 90. The row around 127 straddles
    // the limit at scaler 16: 127 x 16 = 2032 still fits, 128 x 16 = 2048 does not.
    const Case cases[] = {
        {"one macroblock Q8", 16, 16, 8, oneMacroblock, 0, 0},
        {"64x48 Q8 bright", 64, 48, 8, {}, 100, 255},
        {"64x48 Q8 around 127", 64, 48, 8, {}, 120, 135},
        {"QCIF Q5 bright", 176, 144, 5, {}, 150, 255},
        {"48x32 Q16 any", 48, 32, 16, {}, 1, 255},
        {"48x32 Q31 bright", 48, 32, 31, {}, 30, 178},
    };
    struct Kernels {
        Vdec2KernelSet set;
        bool scalar;
    };
    // Both rule sets run with vector and scalar kernels. All four must give the same picture here,
    // because the choice of the DC predictor does not depend on the kernels.
    const Kernels kernelSets[] = {{Vdec2KernelSet::Sse, false},
                                  {Vdec2KernelSet::Sse, true},
                                  {Vdec2KernelSet::Mmx, false},
                                  {Vdec2KernelSet::Mmx, true}};
    // The seed is fixed and the generator is shared by the whole table, so the values of a random
    // row depend on the rows before it. Adding or moving a row changes the pictures of those that
    // follow.
    std::mt19937 rng(44);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> dcs = c.dcs;
        if (dcs.empty()) {
            std::uniform_int_distribution<int> dc(c.least, c.most);
            // One DC for each of the six blocks of a macroblock, four luma and two chroma, with
            // the dimensions rounded up to whole macroblocks. 64x48 gives 4 x 3 x 6 = 72 values.
            dcs.resize(static_cast<size_t>((c.width + 15) / 16) * ((c.height + 15) / 16) * 6);
            for (int& v : dcs) {
                v = dc(rng);
            }
        }
        t2enc::Encoder enc(c.width, c.height);
        t2enc::Options o;
        o.q = c.q;
        // The frame is encoded once and then decoded by each of the four kernel choices, so they
        // all face the same bits and the same expected picture.
        std::vector<uint8_t> frame = enc.encodeDcs(dcs, o);
        ASSERT_FALSE(frame.empty());
        for (const Kernels& k : kernelSets) {
            SCOPED_TRACE(testing::Message()
                         << (k.set == Vdec2KernelSet::Sse ? "SSE" : "MMX") << (k.scalar ? " scalar" : ""));
            // A fresh decoder for each choice, so nothing one kernel set leaves behind reaches the
            // next.
            DecoderPtr d = makeDecoder(c.width, c.height, k.set, k.scalar);
            std::vector<uint8_t> out = decodeInternal(d.get(), frame);
            ASSERT_FALSE(out.empty());
            EXPECT_TRUE(samePicture(fromInternal(d.get(), out), enc.reconstruction()));
        }
    }
    // The golden model itself: block 3 of the single macroblock took 240 from
    // above, a flat 255 after the transform's clamp.
    t2enc::Encoder enc(16, 16);
    t2enc::Options o;
    o.q = 8;
    ASSERT_FALSE(enc.encodeDcs(oneMacroblock, o).empty());
    // Sample (12, 12) lies in block 3, whose value before the clamp is 240 x 16 / 8 = 480.
    // Prediction from the left would have left 90 x 16 / 8 = 180 here, so 255 tells the two
    // directions apart.
    EXPECT_EQ(enc.reconstruction().Y(12, 12), 255);
    EXPECT_EQ(enc.reconstruction().Y(4, 12), 200);  // block 2: 100 x 16 / 8
}

TEST(Codec2Golden, PsnrAgainstTheSource)
{
    struct Case {
        int q;
        double least;
    };
    // Lower limits in dB for each quantiser. The coarser Q 16 loses more detail, hence its lower
    // limit.
    const Case cases[] = {{4, 32.0}, {16, 26.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q);
        t2enc::Encoder enc(352, 288);
        DecoderPtr d = makeDecoder(352, 288);
        for (int t = 0; t < 4; ++t) {
            t2enc::Options o;
            o.q = c.q;
            o.predicted = t != 0;
            o.searchRange = 4;
            // The source is kept in a variable because it is needed twice, for the encoder and
            // again for the comparison after decoding.
            t2enc::Picture source = t2enc::testPicture(352, 288, t);
            std::vector<uint8_t> out = decodeInternal(d.get(), enc.encode(source, o));
            ASSERT_FALSE(out.empty());
            // This compares with the source, not with the encoder's reconstruction, so the
            // quantisation loss is part of the figure and a limit replaces equality. The limit
            // holds for each picture, including the P pictures, where errors could build up along
            // the prediction chain.
            EXPECT_GE(t2enc::psnr(source, fromInternal(d.get(), out)), c.least) << "frame " << t;
        }
    }
}

namespace {

// An I picture and two P pictures of one source sequence.
struct ThreeFrames {
    // The frames have to be decoded in this order by one decoder, as p1 predicts from i and p2
    // from p1. Only the last picture is kept: a wrong reference after i or p1 carries over into
    // p2.
    std::vector<uint8_t> i, p1, p2;
    t2enc::Picture expected;  // the golden picture after p2
};

// Encodes pictures 0, 1 and 2 of the test pattern at Q 5 with one encoder. The same Options object
// serves all three; predicted is switched on after the first frame and stays on for both P
// pictures.
ThreeFrames threeFrames(int w, int h, bool wordOrder)
{
    t2enc::Encoder enc(w, h);
    ThreeFrames f;
    t2enc::Options o;
    o.q = 5;
    o.wordOrder = wordOrder;
    f.i = enc.encode(t2enc::testPicture(w, h, 0), o);
    o.predicted = true;
    f.p1 = enc.encode(t2enc::testPicture(w, h, 1), o);
    f.p2 = enc.encode(t2enc::testPicture(w, h, 2), o);
    f.expected = enc.reconstruction();
    return f;
}

}  // namespace

TEST(Codec2Golden, WordOrderAndByteOrderDecodeAlike)
{
    ThreeFrames words = threeFrames(96, 64, true), bytes = threeFrames(96, 64, false);
    // If both settings gave the same bytes, the comparison below would only test a decoder against
    // itself.
    ASSERT_NE(words.i, bytes.i);
    // Each byte order needs a decoder of its own, since each keeps its own reference through the
    // three frames.
    DecoderPtr a = makeDecoder(96, 64), b = makeDecoder(96, 64);
    // Only the first element names std::pair; the element type is deduced from it and the other
    // two follow. Pointers avoid copying the frames.
    for (auto [fw, fb] : {std::pair{&words.i, &bytes.i}, {&words.p1, &bytes.p1}, {&words.p2, &bytes.p2}}) {
        std::vector<uint8_t> oa = decodeInternal(a.get(), *fw), ob = decodeInternal(b.get(), *fb);
        ASSERT_FALSE(oa.empty());
        EXPECT_TRUE(samePicture(fromInternal(a.get(), oa), fromInternal(b.get(), ob)));
    }
}

TEST(Codec2Golden, FramesBetweenThatLeaveTheReferenceAlone)
{
    ThreeFrames f = threeFrames(96, 64, false);
    struct Case {
        const char* name;
        std::vector<uint8_t> between;
        uint8_t* output;
        unsigned flags;
    };
    // Room for 64 rows of 96 four-byte pixels. The cases share it and its content is never looked
    // at; it only gives the frame in between somewhere to write.
    std::vector<uint8_t> rgb(96 * 4 * 64);
    std::vector<uint8_t> noMarker = f.p1;
    // The header is a big-endian word in byte order, so bit 0 of the word sits in the fourth byte.
    noMarker[3] &= 0xFE;  // byte order without its marker bit
    const Case cases[] = {
        {"blank picture", t2enc::blankFrame(16, false), rgb.data(), 1},
        {"blank picture, word order", t2enc::blankFrame(235, true), rgb.data(), 0},
        {"refused frame", noMarker, rgb.data(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderPtr d = makeDecoder(96, 64);
        VDEC2_SetOutput(d.get(), 96 * 4, 0x0204);
        ASSERT_FALSE(decodeInternal(d.get(), f.i).empty());
        ASSERT_FALSE(decodeInternal(d.get(), f.p1).empty());
        // The result is not checked, as the cases include a frame that is meant to be refused.
        // What counts is the state the call leaves behind, and the next decode shows it.
        VDEC2_DecodeFrame(d.get(), c.between.data(), c.between.size(), c.output, c.flags);
        // p2 was encoded against p1. If the frame in between had replaced or altered the
        // reference, this picture would no longer equal f.expected.
        std::vector<uint8_t> out = decodeInternal(d.get(), f.p2);
        ASSERT_FALSE(out.empty());
        EXPECT_TRUE(samePicture(fromInternal(d.get(), out), f.expected));
    }
}

TEST(Codec2Golden, OutputChoiceNeverChangesTheNextReference)
{
    ThreeFrames f = threeFrames(96, 64, false);
    struct Case {
        const char* name;
        int format;
        unsigned flags;
        bool output;
    };
    // The rows vary what happens to a picture after it is decoded: filter on or off, the converted
    // format, and whether there is a buffer at all. None of this may reach the stored reference,
    // or the next P picture would predict from filtered samples.
    const Case cases[] = {
        {"post filter, RGB32", 0x0204, 0, true},
        {"no filter, RGB32", 0x0204, 1, true},
        {"post filter, YUY2", 0x0102, 0, true},
        {"post filter, planar", 0x0601, 0, true},  // pitch 384: 1.5 x 384 x 64 bytes
        {"no output buffer", 0x0204, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderPtr d = makeDecoder(96, 64);
        VDEC2_SetOutput(d.get(), 96 * 4, c.format);
        // Sized for the largest case, planar at pitch 384: 384 x 64 x 3 / 2 = 36864 bytes. RGB32
        // at the same pitch needs 384 x 64 = 24576.
        std::vector<uint8_t> out(96 * 4 * 64 * 3 / 2);
        for (const auto* frame : {&f.i, &f.p1}) {
            // Without an output buffer the frame must still be decoded in full and report its
            // whole size, because the next P picture depends on it.
            ASSERT_EQ(VDEC2_DecodeFrame(d.get(), frame->data(), frame->size(),
                                        c.output ? out.data() : nullptr, c.flags),
                      frame->size());
        }
        // The last frame is taken in the internal layout whatever format was set, so one expected
        // picture serves all cases.
        std::vector<uint8_t> internal = decodeInternal(d.get(), f.p2);
        ASSERT_FALSE(internal.empty());
        EXPECT_TRUE(samePicture(fromInternal(d.get(), internal), f.expected));
    }
}

namespace {

// Bits of a hand-made frame in reading order (header word filled in later).
struct FrameBits {
    // The four zero bytes hold the place of the header, and count starts at 32 to match. While
    // bits are being added, bytes.size() equals count / 8 rounded up, which put() relies on to
    // find the current byte.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(4, 0);
    size_t count = 32;
    // Appends the bits of a string, highest bit of each byte first, opening a new byte whenever
    // count reaches a multiple of 8. Any character other than '1' counts as a zero bit. Putting
    // 00011, 0, 1 and 11 fills one byte with 0x1B and starts the next with a 1.
    void put(const char* bits)
    {
        for (; *bits; ++bits, ++count) {
            if (count % 8 == 0) {
                bytes.push_back(0);
            }
            if (*bits == '1') {
                bytes.back() |= static_cast<uint8_t>(0x80 >> (count % 8));
            }
        }
    }
    // Pads to a multiple of four bytes, then writes the header over the reserved bytes. The
    // padding keeps the two lowest bits of the size zero, so the marker and the P flag can share
    // the word: 7 bytes become 8, and a P frame gets 8 + 2 + 1 = 0x0000000B. Call it last, since
    // after padding the final byte is no longer the one put() would continue in.
    std::vector<uint8_t> finish(bool predicted)
    {
        while (bytes.size() % 4) {
            bytes.push_back(0);
        }
        uint32_t h = 1u | (predicted ? 2u : 0u) | static_cast<uint32_t>(bytes.size());
        // Highest byte first, the byte-order form of the header.
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<uint8_t>(h >> (24 - 8 * i));
        }
        return bytes;
    }
};

}  // namespace

TEST(Codec2Golden, VectorsOutOfRangeAreClampedOrZeroedByKernelSet)
{
    // One macroblock: an I picture of the test pattern, then a P picture whose
    // one vector difference is +62 from a prediction of 0.
    t2enc::Encoder enc(16, 16);
    t2enc::Options o;
    o.q = 3;
    std::vector<uint8_t> intra = enc.encode(t2enc::testPicture(16, 16, 5), o);
    FrameBits b;
    b.put("00011");  // Q 3
    b.put(
        "0"
        "1"
        "11");  // coded, inter CBPC 00, CBPY 11 (no luma block)
    b.put(
        "000000000011"
        "0"
        "1");    // +62
    b.put("1");  // 0
    std::vector<uint8_t> p = b.finish(true);

    t2enc::GoldenDecoder golden(16, 16);
    ASSERT_TRUE(golden.decode(intra));
    // A copy, taken before the P picture is decoded, because golden.picture() then moves on to the
    // new one.
    t2enc::Picture reference = golden.picture();
    ASSERT_TRUE(golden.decode(p));
    DecoderPtr sse = makeDecoder(16, 16), mmx = makeDecoder(16, 16, Vdec2KernelSet::Mmx);
    ASSERT_FALSE(decodeInternal(sse.get(), intra).empty());
    ASSERT_FALSE(decodeInternal(mmx.get(), intra).empty());
    std::vector<uint8_t> os = decodeInternal(sse.get(), p), om = decodeInternal(mmx.get(), p);
    ASSERT_FALSE(os.empty());
    // 62 lies beyond the largest vector, 31. The golden model follows the clamping rule, so it
    // gives the expected picture for the Sse set directly.
    EXPECT_TRUE(samePicture(fromInternal(sse.get(), os), golden.picture())) << "clamped to 31";
    // Shows that the clamped vector really changes this picture. If it did not, clamping to 31 and
    // replacing by 0 would look the same and the checks around this one would prove little.
    EXPECT_FALSE(samePicture(golden.picture(), reference));
    EXPECT_TRUE(samePicture(fromInternal(mmx.get(), om), reference)) << "replaced by 0";
}

TEST(Codec2Golden, DamagedFramesDecodeToTheirEnd)
{
    t2enc::Encoder enc(64, 48);
    t2enc::Options o;
    std::vector<uint8_t> frame = enc.encode(t2enc::testPicture(64, 48, 0), o);
    // One decoder takes all the damaged frames in turn, so whatever state a broken frame leaves
    // must not stop the next one.
    DecoderPtr d = makeDecoder(64, 48);
    std::vector<uint8_t> out(VDEC2_InternalLayoutBytes(d.get()));
    for (size_t cut = 8; cut < frame.size(); cut += 4) {
        std::vector<uint8_t> damaged(frame.begin(), frame.begin() + static_cast<ptrdiff_t>(cut));
        uint32_t h = 1u | static_cast<uint32_t>(cut);  // a header that claims only what is there
        for (int i = 0; i < 4; ++i) {
            damaged[i] = static_cast<uint8_t>(h >> (24 - 8 * i));
        }
        EXPECT_EQ(VDEC2_DecodeFrame(d.get(), damaged.data(), damaged.size(), out.data(), 2), cut);
        // The smallest cut is 8, so the changed byte is at index 4 or later and the header stays
        // intact. The flipped bits can turn valid codes into others, yet the decoder must still
        // report the full length.
        damaged[cut / 2] ^= 0x5A;
        EXPECT_EQ(VDEC2_DecodeFrame(d.get(), damaged.data(), damaged.size(), out.data(), 2), cut);
    }
}

TEST(Codec2Golden, FilterOutputOfTheInternalLayoutEqualsTheFilteredDecode)
{
    t2enc::Encoder enc(64, 48);
    t2enc::Options o;
    o.q = 12;
    std::vector<uint8_t> frame = enc.encode(t2enc::testPicture(64, 48, 0), o);
    DecoderPtr d = makeDecoder(64, 48);
    VDEC2_SetOutput(d.get(), 64 * 3, 0x0303);
    std::vector<uint8_t> filtered(64 * 3 * 48), unfiltered(64 * 3 * 48), again(64 * 3 * 48);
    ASSERT_EQ(VDEC2_DecodeFrame(d.get(), frame.data(), frame.size(), filtered.data(), 0), frame.size());
    ASSERT_EQ(VDEC2_DecodeFrame(d.get(), frame.data(), frame.size(), unfiltered.data(), 1), frame.size());
    EXPECT_NE(filtered, unfiltered) << "Q 12 leaves block edges to smooth";
    std::vector<uint8_t> internal = decodeInternal(d.get(), frame);
    ASSERT_FALSE(internal.empty());
    // Filtering and converting later from the internal layout must give the same bytes as doing it
    // during decoding. The decoder still has the frame just decoded as its latest, so its
    // per-picture state belongs to this layout.
    VDEC2_FilterOutput(d.get(), internal.data(), again.data(), 0);
    EXPECT_EQ(again, filtered);
    VDEC2_FilterOutput(d.get(), internal.data(), nullptr, 0);  // nothing to write
}

TEST(Codec2Golden, PicturesOf120RowsAreWrittenAs128)
{
    t2enc::Encoder enc(160, 120);
    t2enc::Options o;
    std::vector<uint8_t> frame = enc.encode(t2enc::testPicture(160, 120, 0), o);
    // The five packed formats. The low digit of the code is the number of bytes per pixel, which
    // the pitch below takes from it: 0x0303 gives 160 x 3 = 480.
    for (int format : {0x0102, 0x0204, 0x0303, 0x0402, 0x0502}) {
        SCOPED_TRACE(format);
        DecoderPtr d = makeDecoder(160, 120);
        int pitch = 160 * (format & 7);
        VDEC2_SetOutput(d.get(), pitch, format);
        // One row more than the 128 expected, so a write past the last row lands in the buffer and
        // is counted.
        std::vector<uint8_t> out(static_cast<size_t>(pitch) * 129, 0xEE);
        ASSERT_EQ(VDEC2_DecodeFrame(d.get(), frame.data(), frame.size(), out.data(), 1), frame.size());
        size_t rowsWritten = 0;
        for (size_t row = 0; row < 129; ++row) {
            bool touched = false;
            for (int x = 0; x < pitch; ++x) {
                // A row counts as written as soon as one byte differs from the fill value. Single
                // samples may happen to equal 0xEE, but a written row has at least 320 bytes to
                // show a difference.
                touched = touched || out[row * pitch + x] != 0xEE;
            }
            rowsWritten += touched;
        }
        // 120 rounds up to 8 macroblock rows of 16. A count of 120 would mean the padding rows
        // were left out, 129 that the guard row was hit. Callers have to size their buffers for
        // the rounded height.
        EXPECT_EQ(rowsWritten, 128u);
    }
}

// The whole decoder on its vector kernels and on the scalar twins, post
// filter on, into each converted format by both kernel sets' rules: every
// output byte the same over I and P pictures (160 x 120, converted as 128
// rows).
TEST(Codec2Golden, VectorAndScalarDecodersGiveTheSameFilteredOutput)
{
    struct Format {
        const char* name;
        int code, bytesPerPixel;
    };
    const Format formats[] = {
        {"YUY2", 0x0102, 2},   {"RGB32", 0x0204, 4},  {"RGB24", 0x0303, 3},
        {"RGB565", 0x0402, 2}, {"RGB555", 0x0502, 2},
    };
    const int w = 160, h = 120;
    for (Vdec2KernelSet set : {Vdec2KernelSet::Sse, Vdec2KernelSet::Mmx}) {
        for (int q : {3, 12}) {
            t2enc::Encoder enc(w, h);
            // Encoded once for each quantiser and kernel set, then played from the start for every
            // format.
            std::vector<std::vector<uint8_t>> frames;
            for (int t = 0; t < 4; ++t) {
                t2enc::Options o;
                o.q = q;
                o.predicted = t != 0;
                o.searchRange = 3;
                frames.push_back(enc.encode(t2enc::testPicture(w, h, t), o));
            }
            for (const Format& f : formats) {
                SCOPED_TRACE(testing::Message()
                             << f.name << " Q " << q << (set == Vdec2KernelSet::Mmx ? " Mmx" : " Sse"));
                DecoderPtr vector = makeDecoder(w, h, set, false), scalar = makeDecoder(w, h, set, true);
                // The buffer follows the rounded size the decoder reports, not w and h: 160 x 128
                // here.
                Vdec2Geometry g = VDEC2_GetGeometry(vector.get());
                const int pitch = g.width16 * f.bytesPerPixel;
                VDEC2_SetOutput(vector.get(), pitch, f.code);
                VDEC2_SetOutput(scalar.get(), pitch, f.code);
                for (size_t t = 0; t < frames.size(); ++t) {
                    // Both buffers start with the same fill, so a byte that only one of the
                    // decoders writes shows up as a difference.
                    std::vector<uint8_t> a(static_cast<size_t>(pitch) * g.height16, 0xEE), b = a;
                    uint32_t ra =
                        VDEC2_DecodeFrame(vector.get(), frames[t].data(), frames[t].size(), a.data(), 0);
                    uint32_t rb =
                        VDEC2_DecodeFrame(scalar.get(), frames[t].data(), frames[t].size(), b.data(), 0);
                    ASSERT_EQ(ra, frames[t].size()) << "frame " << t;
                    ASSERT_EQ(rb, ra);
                    // Stops at the first difference, because a reference that has drifted would
                    // make every later P picture fail as well.
                    ASSERT_EQ(a, b) << "frame " << t;
                }
            }
        }
    }
}
