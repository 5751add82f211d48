#include <gtest/gtest.h>

#include "player/video/DecodeDispatcher.h"
#include "player/video/H264Decoders.h"
#include "tests/player/video/ScriptedEngines.h"

namespace {

using namespace vidplay::video;
using scripted::Field;
using scripted::OwnPlanes;

// A 704 x 288 field whose luma lines carry their field line number (top
// field) or 128 + it (bottom field), chroma alike.
Field field(int type, int width = 704, int height = 288)
{
    Field f{OwnPlanes(width, height), type, 0};
    for (int line = 0; line < height; ++line)
        std::fill_n(f.planes.y.begin() + line * f.planes.lumaStride, width,
                    static_cast<uint8_t>((type == 2 ? 128 : 0) + line % 128));
    for (int line = 0; line < (height + 1) / 2; ++line) {
        std::fill_n(f.planes.u.begin() + line * f.planes.chromaStride, (width + 1) / 2,
                    static_cast<uint8_t>(type == 2 ? 200 : 50));
        std::fill_n(f.planes.v.begin() + line * f.planes.chromaStride, (width + 1) / 2,
                    static_cast<uint8_t>(type == 2 ? 210 : 60));
    }
    return f;
}

struct D1Decoder {
    std::shared_ptr<scripted::VkScript> vk = std::make_shared<scripted::VkScript>();
    VkH264Decoder decoder{vk};
    std::vector<uint8_t> out;
    D1Decoder(int width = 704, int height = 576)
    {
        decoder.SetPictureSize(width, height);
        decoder.SetOutput(width, kOutI420);
        decoder.Open(1);
        out.assign(static_cast<size_t>(width) * height * 3 / 2 + 100, 0xEE);
    }
    int decode()
    {
        const uint8_t data[4] = {0, 0, 1, 0x65};
        return decoder.Decode(data, 4, out.data(), out.size(), nullptr);
    }
};

TEST(FieldEngine, FieldPairGivesOne576LinePicture)
{
    D1Decoder d;
    d.vk->perAccessUnit = {{field(1), field(2)}};
    ASSERT_EQ(d.decode(), 0);
    for (int line = 0; line < 576; ++line) {
        const uint8_t want = static_cast<uint8_t>((line & 1) ? 128 + (line / 2) % 128 : (line / 2) % 128);
        ASSERT_EQ(d.out[static_cast<size_t>(line) * 704], want) << line;
        ASSERT_EQ(d.out[static_cast<size_t>(line) * 704 + 703], want) << line;
    }
    const uint8_t* u = d.out.data() + 704 * 576;
    EXPECT_EQ(u[0], 50);
    EXPECT_EQ(u[352], 200);  // the next chroma line comes from the bottom field
    EXPECT_EQ(d.out[704 * 576 * 3 / 2], 0xEE);
    // The work buffer is sized from the frame: three output strides per field line.
    EXPECT_EQ(d.decoder.WorkBufferSize(), 3u * 704 * 288);
}

TEST(FieldEngine, FieldsAcrossCallsAndLoneFields)
{
    struct Case {
        const char* name;
        std::vector<std::vector<Field>> units;
        std::vector<int> results;
    };
    const Case cases[] = {
        {"lone top field", {{field(1)}}, {-1}},
        {"top then bottom in two calls", {{field(1)}, {field(2)}}, {-1, 0}},
        {"a progressive frame converts as it comes", {{field(0, 704, 576)}}, {0}},
        {"engine failure result is not a picture", {{Field{field(0, 704, 576).planes, 0, -5}}}, {-1}},
        {"field pair then a lone top field", {{field(1), field(2)}, {field(1)}}, {0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D1Decoder d;
        d.vk->perAccessUnit = c.units;
        for (size_t i = 0; i < c.results.size(); ++i)
            EXPECT_EQ(d.decode(), c.results[i]) << i;
    }
}

// Without the D1 flag every delivered picture is converted as it comes,
// fields included, and the last one stays.
TEST(FieldEngine, CifStreamConvertsFieldsAsTheyCome)
{
    D1Decoder d(352, 288);
    d.vk->perAccessUnit = {{field(1, 352, 144), field(2, 352, 144)}};
    ASSERT_EQ(d.decode(), 0);
    EXPECT_EQ(d.out[0], 128);                      // the bottom field, written last
    EXPECT_EQ(d.out[352 * 143], 128 + 143 % 128);  // its last line
    EXPECT_EQ(d.out[352 * 144], 200);              // its U plane right after it
}

// A field of another size than the weaver was made for makes a new weaver,
// so it never reads beyond the field's planes.
TEST(FieldEngine, FieldOfAnotherSizeRebuildsTheWeaver)
{
    D1Decoder d;
    d.vk->perAccessUnit = {{field(1), field(2)}, {field(1, 704, 240), field(2, 704, 240)}};
    ASSERT_EQ(d.decode(), 0);
    const int initsAfterFirst = d.vk->deinterlacerInits;
    ASSERT_EQ(d.decode(), 0);
    EXPECT_GT(d.vk->deinterlacerInits, initsAfterFirst);
    EXPECT_EQ(d.out[479 * 704], 128 + 239 % 128);
}

TEST(FieldWeaver, RefusalsTable)
{
    struct Case {
        const char* name;
        vkdeint::DeinterlacePara para;
        int result;
    };
    const Case cases[] = {
        {"D1 field", {704, 288, 768, 384, 704, 352}, 0},
        {"width under 128", {127, 288, 768, 384, 704, 352}, -1},
        {"field under 4 lines", {704, 3, 768, 384, 704, 352}, -1},
        {"source stride under the width", {704, 288, 703, 384, 704, 352}, -1},
        {"source chroma stride under half", {704, 288, 768, 351, 704, 352}, -1},
        {"destination stride under the width", {704, 288, 768, 384, 700, 352}, -1},
        {"destination chroma under half", {704, 288, 768, 384, 704, 300}, -1},
        {"wider than the largest side", {8193, 288, 9000, 4500, 9000, 4500}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* handle = reinterpret_cast<void*>(1);
        EXPECT_EQ(vkdeint::VK_InitDeinterlace(&handle, c.para), c.result);
        EXPECT_EQ(handle != nullptr, c.result == 0);
        vkdeint::VK_ReleaseDeinterlace(handle);
    }
}

}  // namespace
