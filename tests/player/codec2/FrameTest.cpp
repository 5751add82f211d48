// The decoder object and its frame wrapper: sizes, refusals, blank pictures.
#include <gtest/gtest.h>

#include <vector>

#include "player/codec2/Vdec2.h"

namespace {

// Lets a failed test still release its decoder. unique_ptr does not call this for null, so a
// refused creation can be held in the same type.
struct DecoderDeleter {
    void operator()(Vdec2* d) const { VDEC2_Destroy(d); }
};
using DecoderPtr = std::unique_ptr<Vdec2, DecoderDeleter>;

DecoderPtr make(int w, int h, Vdec2KernelSet set = Vdec2KernelSet::Sse)
{
    return DecoderPtr(VDEC2_CreateWith(w, h, set, false));
}

}  // namespace

TEST(Codec2Frame, CreationSizes)
{
    // Sizes round up to multiples of 16, and the pitch is the rounded width plus 32: 160 x 120
    // becomes 160 x 128 with pitch 192. The largest side is 4080; at 4081 creation gives null.
    struct Case {
        int width, height;
        bool created;
        int width16, height16, pitch;
    };
    const Case cases[] = {
        {704, 576, true, 704, 576, 736}, {160, 120, true, 160, 128, 192},
        {1, 1, true, 16, 16, 48},        {4080, 4080, true, 4080, 4080, 4112},
        {4081, 16, false, 0, 0, 0},      {16, 4081, false, 0, 0, 0},
        {0, 16, false, 0, 0, 0},         {16, -5, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        DecoderPtr d(VDEC2_Create(c.width, c.height, nullptr));
        ASSERT_EQ(d != nullptr, c.created);
        // A refused size has no geometry to query, so the loop goes on to the next case.
        if (!d) {
            continue;
        }
        Vdec2Geometry g = VDEC2_GetGeometry(d.get());
        EXPECT_EQ(g.width16, c.width16);
        EXPECT_EQ(g.height16, c.height16);
        EXPECT_EQ(g.pitch, c.pitch);
    }
    char block[64];
    EXPECT_EQ(VDEC2_Create(16, 16, block), nullptr) << "a caller block of unknown size is refused";
}

TEST(Codec2Frame, HeaderChecks)
{
    // In these frames the first word is the frame length plus a marker in bit 0: 0x09 announces 8
    // bytes, 0x0d 12 and 0x05 4. The word may be stored low byte first or high byte first. The two
    // kernel sets differ only in the third and fourth cases, where Mmx accepts what Sse refuses.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t length;  // bytes handed over
        uint32_t sse, mmx;
    };
    const Case cases[] = {
        {"blank, word order", {0x09, 0, 0, 0, 0, 0, 0x64, 0}, 8, 8, 8},
        {"blank, byte order", {0, 0, 0, 0x09, 0, 0x64, 0, 0}, 8, 8, 8},
        {"no marker in either reading", {0, 0, 0, 0x08, 0, 0x64, 0, 0}, 8, 0, 8},
        {"word order with bit 24", {0x09, 0, 0, 0x01, 0, 0, 0x64, 0}, 8, 0, 8},
        {"header length above the bytes handed over", {0x0d, 0, 0, 0, 0, 0, 0x64, 0, 0, 0, 0, 0}, 8, 0, 0},
        {"header length below 8", {0x05, 0, 0, 0, 0, 0, 0x64, 0}, 8, 0, 0},
        {"header length 0", {0x01, 0, 0, 0, 0, 0, 0x64, 0}, 8, 0, 0},
        {"fewer than 8 bytes", {0x09, 0, 0, 0, 0, 0, 0x64}, 7, 0, 0},
        {"longer buffer, shorter frame", {0x09, 0, 0, 0, 0, 0, 0x64, 0, 0xff, 0xff}, 10, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecoderPtr sse = make(16, 16);
        DecoderPtr mmx = make(16, 16, Vdec2KernelSet::Mmx);
        // The result is the frame's own length, or 0 for a refusal, so a 10-byte buffer holding an
        // 8-byte frame returns 8. No output buffer is needed to test the header.
        EXPECT_EQ(VDEC2_DecodeFrame(sse.get(), c.bytes.data(), c.length, nullptr, 1), c.sse);
        EXPECT_EQ(VDEC2_DecodeFrame(mmx.get(), c.bytes.data(), c.length, nullptr, 1), c.mmx);
    }
    EXPECT_EQ(VDEC2_DecodeFrame(nullptr, cases[0].bytes.data(), 8, nullptr, 1), 0u);
}

TEST(Codec2Frame, BlankFramesFillEveryFormat)
{
    struct Case {
        int format;
        int bytesPerPixel;
        std::vector<uint8_t> pixel;  // first pixel (or pixel pair for YUY2)
    };
    // Grey 100 (0x64) from the blank frames of both byte orders.
    const Case cases[] = {
        {0x0102, 2, {100, 128, 100, 128}}, {0x0204, 4, {100, 100, 100, 100}}, {0x0303, 3, {100, 100, 100}},
        {0x0402, 2, {0x0c, 0x63}},  // 12 x (1 + 64 + 2048) = 0x630c, green 2 x 12
        {0x0502, 2, {0x8c, 0x31}},  // 12 x (1 + 32 + 1024) = 0x318c
    };
    // The same blank frame with each 32-bit word stored in either order; the grey level 0x64 moves
    // from byte 6 to byte 5.
    const std::vector<std::vector<uint8_t>> frames = {{0x09, 0, 0, 0, 0, 0, 0x64, 0},
                                                      {0, 0, 0, 0x09, 0, 0x64, 0, 0}};
    for (const Case& c : cases) {
        for (const auto& frame : frames) {
            SCOPED_TRACE(testing::Message() << std::hex << c.format);
            DecoderPtr d = make(160, 120);
            int pitch = 160 * c.bytesPerPixel;
            VDEC2_SetOutput(d.get(), pitch, c.format);
            // 64 extra bytes follow the 128 rows that a height of 120 rounds up to, to catch a row
            // too many.
            std::vector<uint8_t> out(static_cast<size_t>(pitch) * 128 + 64, 0xEE);
            ASSERT_EQ(VDEC2_DecodeFrame(d.get(), frame.data(), frame.size(), out.data(), 1), 8u);
            // Row 127 lies below the 120 lines asked for but is part of the decoded height, so it
            // must be filled as well.
            for (size_t row : {size_t{0}, size_t{127}}) {
                for (size_t i = 0; i < c.pixel.size(); ++i) {
                    EXPECT_EQ(out[row * pitch + i], c.pixel[i]) << "row " << row << " byte " << i;
                }
            }
            EXPECT_EQ(out[static_cast<size_t>(pitch) * 128], 0xEE) << "128 rows, not more";
        }
    }
}

// Planar output puts U after 352 * 288 = 101376 luma bytes and V 25344 bytes later. The internal
// layout uses the wider pitch of 352 + 32 = 384, so its chroma starts at 110592.
TEST(Codec2Frame, BlankPlanarAndInternalLayout)
{
    DecoderPtr d = make(352, 288);
    VDEC2_SetOutput(d.get(), 352, 0x0601);
    std::vector<uint8_t> out(352 * 288 * 3 / 2, 0);
    const uint8_t frame[8] = {0x09, 0, 0, 0, 0, 0, 16, 0};
    ASSERT_EQ(VDEC2_DecodeFrame(d.get(), frame, 8, out.data(), 0), 8u);
    EXPECT_EQ(out[0], 16);
    EXPECT_EQ(out[101375], 16);
    EXPECT_EQ(out[101376], 128) << "U plane at pitch x H16";
    EXPECT_EQ(out[126720], 128) << "V plane pitch x H16 / 4 after U";

    std::vector<uint8_t> internal(VDEC2_InternalLayoutBytes(d.get()), 0);
    ASSERT_EQ(VDEC2_DecodeFrame(d.get(), frame, 8, internal.data(), 2), 8u);
    size_t luma = 384u * 288u;
    EXPECT_EQ(internal[0], 16);
    EXPECT_EQ(internal[luma - 1], 16);
    EXPECT_EQ(internal[luma], 128);
    EXPECT_EQ(internal.back(), 128);
}

// The caller passes the start of the buffer, not its last row; the decoder itself must keep a
// pitch of -32 inside the 512 bytes, filling both row 0 and row 15.
TEST(Codec2Frame, NegativePitchWritesTheFirstRowLast)
{
    DecoderPtr d = make(16, 16);
    VDEC2_SetOutput(d.get(), -32, 0x0102);
    std::vector<uint8_t> out(32 * 16, 0);
    const uint8_t frame[8] = {0x09, 0, 0, 0, 0, 0, 50, 0};
    ASSERT_EQ(VDEC2_DecodeFrame(d.get(), frame, 8, out.data(), 1), 8u);
    EXPECT_EQ(out[15 * 32], 50);
    EXPECT_EQ(out[0], 50);
}

// The frame still counts as consumed, so the return value is 8 and only the untouched buffer tells
// that nothing was drawn.
TEST(Codec2Frame, UnknownFormatWritesNothing)
{
    for (int format : {0x0002, 0x0702, 0x0000}) {
        DecoderPtr d = make(16, 16);
        VDEC2_SetOutput(d.get(), 32, format);
        std::vector<uint8_t> out(32 * 16, 0xEE);
        const uint8_t frame[8] = {0x09, 0, 0, 0, 0, 0, 50, 0};
        EXPECT_EQ(VDEC2_DecodeFrame(d.get(), frame, 8, out.data(), 1), 8u);
        EXPECT_EQ(out[0], 0xEE);
    }
}

TEST(Codec2Frame, BlankRgb32FourthByteByKernelSet)
{
    // The fourth byte is the grey level with the Sse rules and 0 with the Mmx
    // rules; neither is an alpha value.
    const uint8_t frame[8] = {0x09, 0, 0, 0, 0, 0, 200, 0};
    // The first pair has to name its type, as the list takes its element type from it; the second
    // is converted to match.
    for (auto [set, fourth] : {std::pair{Vdec2KernelSet::Sse, 200}, {Vdec2KernelSet::Mmx, 0}}) {
        DecoderPtr d = make(16, 16, set);
        VDEC2_SetOutput(d.get(), 64, 0x0204);
        std::vector<uint8_t> out(64 * 16);
        ASSERT_EQ(VDEC2_DecodeFrame(d.get(), frame, 8, out.data(), 1), 8u);
        EXPECT_EQ(out[0], 200);
        EXPECT_EQ(out[2], 200);
        EXPECT_EQ(out[3], fourth);
    }
}
