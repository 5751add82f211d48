#include <gtest/gtest.h>

#include <cstring>

#include "player/video/DecodeDispatcher.h"
#include "player/video/H264Decoders.h"
#include "tests/player/video/H264Streams.h"
#include "tests/player/video/ScriptedEngines.h"

namespace {

using namespace vidplay::video;
using Kind = DecodeDispatcher::Kind;

// A CIF stream of 12 frames (key frames at 0 and 10), made once.
const std::vector<h264test::AccessUnit>& cifStream()
{
    static const auto units = h264test::encode(352, 288, 12);
    return units;
}

// Every access unit through the dispatcher, carried as the devices carry
// it, compared with libavcodec's own decoding of the same bytes and with
// the pictures the stream was made from.
TEST(H264Decoding, EveryKindMatchesLibavcodecByPsnr)
{
    const auto& units = cifStream();
    ASSERT_EQ(units.size(), 12u) << "libx264 through libavcodec is needed";
    ASSERT_TRUE(units[0].key);
    ASSERT_FALSE(units[1].key);
    const auto reference = h264test::referenceRgb32(units);
    ASSERT_EQ(reference.size(), units.size());
    struct Case {
        const char* name;
        int headerKind;  // 0: no media header, resolution code 18
        int select;
        Kind kind;
    };
    const Case cases[] = {
        {"no header: vk_h264dec", 0, 0, Kind::kVkH264},
        {"no header, selection 2: vk_h264dec_w", 0, 1, Kind::kVkH264W},
        {"media header: vk_h264dec_w", 1, 0, Kind::kVkH264W},
        {"header kind 17: the kit", 17, 0, Kind::kH264Kit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeDispatcher dispatcher(704);
        dispatcher.SelectH264(c.select);
        dispatcher.SetOutputFormat(352 * 4, kOutRgb32);
        h264test::MediaHeader header{static_cast<uint16_t>(c.headerKind), 1, 352, 288, 0};
        std::vector<uint8_t> out(352 * 4 * 288 + 100);
        uint32_t code = 18;
        for (size_t i = 0; i < units.size(); ++i) {
            SCOPED_TRACE(i);
            auto bytes = h264test::packet(units[i].key ? 0x0E : 0x0B, units[i].bytes,
                                          c.headerKind != 0 ? &header : nullptr);
            std::fill(out.begin(), out.end(), 0);
            ASSERT_EQ(dispatcher.Decode(bytes.data(), bytes.size(), out.data(), out.size(), nullptr, &code),
                      0);
            EXPECT_EQ(dispatcher.CurrentKind(), c.kind);
            EXPECT_GE(h264test::psnrRgb32(out.data(), reference[i].data(), 352 * 288), 99.0);
            auto source = h264test::sourceRgb32(352, 288, static_cast<int>(i));
            EXPECT_GE(h264test::psnrRgb32(out.data(), source.data(), 352 * 288), 30.0);
        }
    }
}

// The first row of `h` rows of `w` RGB32 pixels where two pictures differ,
// or -1 when every row is equal.
int firstDifferentRow(const uint8_t* a, const uint8_t* b, int w, int h)
{
    const size_t row = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
        if (std::memcmp(a + y * row, b + y * row, row) != 0)
            return y;
    return -1;
}

// Every layer gives the stream's own picture, every row of it, whatever the
// height's distance above a multiple of 16: the eight-word-record engines
// decode whole macroblocks (1088 lines for 1080) and vk_h264dec crops
// itself. Heights 9 to 15 lines over a multiple of 16 once lost rows at the
// bottom (540: 4, 270: 6, 300: 4). Nothing is written below the picture.
TEST(H264Decoding, EveryRowOfEveryHeightInEveryLayer)
{
    struct Size {
        int w, h;
    };
    const Size sizes[] = {
        {320, 232},  // 8 under 240, as 1080 is under 1088
        {960, 540},  // 12 over 528
        {480, 270},  // 14 over 256
        {356, 300},  // 12 over 288, a width off the grid too
        {356, 292},  // 4 over 288
        {640, 360},  // 8 over 352
        {352, 288},  // on the grid
    };
    for (const Size& size : sizes) {
        const int w = size.w, h = size.h;
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const auto units = h264test::encode(w, h, 2);
        ASSERT_EQ(units.size(), 2u);
        const auto reference = h264test::referenceRgb32(units);
        ASSERT_EQ(reference.size(), 2u);
        ASSERT_EQ(reference[0].size(), static_cast<size_t>(w) * h * 4);
        const size_t bytes = static_cast<size_t>(w) * 4 * h;
        // Room for more lines than the picture, to see that none are written.
        std::vector<uint8_t> out(static_cast<size_t>(w) * 4 * (h + 16));
        for (int layer : {0, 1, 17}) {
            SCOPED_TRACE(layer == 0 ? "vk_h264dec" : layer == 1 ? "media header: vk_h264dec_w" : "the kit");
            DecodeDispatcher dispatcher(704);
            dispatcher.SetOutputFormat(w * 4, kOutRgb32);
            VkH264Decoder vk(std::make_shared<VkH264Calls>());
            vk.SetPictureSize(w, h);
            vk.SetOutput(w * 4, kOutRgb32);
            vk.Open(1);
            h264test::MediaHeader header{static_cast<uint16_t>(layer), 1, static_cast<uint16_t>(w),
                                         static_cast<uint16_t>(h), 0};
            for (size_t i = 0; i < units.size(); ++i) {
                SCOPED_TRACE(i);
                std::fill(out.begin(), out.end(), 0xEE);
                if (layer == 0) {
                    ASSERT_EQ(vk.Decode(units[i].bytes.data(), static_cast<int>(units[i].bytes.size()),
                                        out.data(), out.size(), nullptr),
                              0);
                } else {
                    auto packet = h264test::packet(units[i].key ? 0x0E : 0x0B, units[i].bytes, &header);
                    ASSERT_EQ(dispatcher.Decode(packet.data(), packet.size(), out.data(), out.size(), nullptr,
                                                nullptr),
                              0);
                }
                EXPECT_EQ(firstDifferentRow(out.data(), reference[i].data(), w, h), -1);
                EXPECT_EQ(out[bytes], 0xEE);
                EXPECT_EQ(out[out.size() - 1], 0xEE);
            }
        }
    }
}

// The record words of the two eight-word engines.
TEST(H264Decoding, CreationRecordTable)
{
    struct Case {
        const char* name;
        bool kit;
        int width, height;
        uint32_t widthWord, heightWord;
    };
    const Case cases[] = {
        {"1080 lines: 68 macroblocks", false, 1920, 1080, 120, 68},
        {"kit at 1080 lines", true, 1920, 1080, 120, 68},
        {"width 360: 23 for vk_h264dec_w", false, 360, 288, 23, 18},
        {"width 360: 22 for the kit", true, 360, 288, 22, 18},
        {"D1", false, 704, 576, 44, 36},
        {"6 x 16: a width under half a macroblock", false, 6, 16, 0, 1},
        {"kit at 10 x 6: both under one", true, 10, 6, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto calls = std::make_shared<scripted::WholeScript>();
        std::unique_ptr<WholeFrameH264Decoder> decoder;
        if (c.kit)
            decoder = std::make_unique<H264KitDecoder>(calls);
        else
            decoder = std::make_unique<VkH264WDecoder>(calls);
        decoder->SetPictureSize(c.width, c.height);
        decoder->SetOutput(c.width * 4, kOutRgb32);
        decoder->Open(1);
        ASSERT_EQ(calls->records.size(), 1u);
        const auto& r = calls->records[0];
        const uint32_t words[8] = {r.reserved0,       r.reserved1, r.widthMacroblocks, r.heightMacroblocks,
                                   r.referenceFrames, r.modeFlags, r.reserved6,        r.reserved7};
        const uint32_t want[8] = {0, 0, c.widthWord, c.heightWord, 4, 32, 0, 0};
        EXPECT_EQ(std::vector<uint32_t>(words, words + 8), std::vector<uint32_t>(want, want + 8));
    }
}

TEST(H264Decoding, NothingReachesAnEngineWithoutDataOrBuffer)
{
    auto vk = std::make_shared<scripted::VkScript>();
    auto whole = std::make_shared<scripted::WholeScript>();
    VkH264Decoder a(vk);
    VkH264WDecoder b(whole);
    std::vector<uint8_t> out(352 * 4 * 288);
    const uint8_t data[4] = {0, 0, 1, 0x65};
    for (VideoDecoder* d : {static_cast<VideoDecoder*>(&a), static_cast<VideoDecoder*>(&b)}) {
        d->SetPictureSize(352, 288);
        d->SetOutput(352 * 4, kOutRgb32);
        d->Open(1);
        EXPECT_EQ(d->Decode(data, 0, out.data(), out.size(), nullptr), -1);
        EXPECT_EQ(d->Decode(nullptr, 4, out.data(), out.size(), nullptr), -1);
        EXPECT_EQ(d->Decode(data, 4, nullptr, out.size(), nullptr), -1);
    }
    EXPECT_EQ(vk->calls, 0);
}

// An engine that never says it needs more data cannot hold the decode thread.
TEST(H264Decoding, EngineThatNeverDrainsEndsTheCall)
{
    auto vk = std::make_shared<scripted::VkScript>();
    vk->neverDrains = true;
    VkH264Decoder decoder(vk);
    decoder.SetPictureSize(352, 288);
    decoder.SetOutput(352 * 4, kOutRgb32);
    decoder.Open(1);
    std::vector<uint8_t> out(352 * 4 * 288);
    const uint8_t data[4] = {0, 0, 1, 0x65};
    EXPECT_EQ(decoder.Decode(data, 4, out.data(), out.size(), nullptr), -1);
    EXPECT_EQ(vk->calls, VkH264Decoder::kMaxCallsPerDecode);
}

// The engine layer itself: pictures come out of the access unit that
// completes them, NEED_MORE_DATA after, and for every later empty call.
TEST(H264EngineLayer, VkPatternDrainsAndStaysDrained)
{
    const auto& units = cifStream();
    ASSERT_FALSE(units.empty());
    vkh264::VK_H264DEC_CREATE_S config;
    void* handle = vkh264::VK_H264DEC_Create(&config);
    ASSERT_NE(handle, nullptr);
    vkh264::VK_H264DEC_FRAME_S frame;
    ASSERT_EQ(vkh264::VK_H264DEC_DecodeFrame(handle, units[0].bytes.data(),
                                             static_cast<int>(units[0].bytes.size()), &frame),
              0);
    EXPECT_EQ(frame.pictureReady, 1u);
    EXPECT_EQ(frame.width, 352u);
    EXPECT_EQ(frame.height, 288u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(vkh264::VK_H264DEC_DecodeFrame(handle, nullptr, 0, &frame),
                  vkh264::VK_H264DEC_NEED_MORE_DATA);
        EXPECT_EQ(frame.pictureReady, 0u);
    }
    const uint8_t garbage[5] = {0, 0, 1, 0xFF, 0xFF};
    EXPECT_EQ(vkh264::VK_H264DEC_DecodeFrame(handle, garbage, 5, &frame), vkh264::VK_H264DEC_NEED_MORE_DATA);
    vkh264::VK_H264DEC_Release(handle);
    EXPECT_EQ(vkh264::VK_H264DEC_DecodeFrame(nullptr, nullptr, 0, &frame), -1);
}

// A record of 0 macroblocks is a side under one (a picture a few pixels
// wide or high): it gets an engine; a missing or too large one does not.
TEST(H264EngineLayer, WholeFramePatternRefusesBadRecords)
{
    hi264::HI264_DECCONFIG_S zero{0, 0, 0, 0, 4, 32, 0, 0};
    hi264::HI264_DECCONFIG_S huge{0, 0, 513, 18, 4, 32, 0, 0};
    hi264::HI264_DECCONFIG_S cif{0, 0, 22, 18, 4, 32, 0, 0};
    EXPECT_EQ(hi264::Hi264DecCreate(nullptr), nullptr);
    EXPECT_EQ(hi264::Hi264DecCreate(&huge), nullptr);
    void* small = hi264::Hi264DecCreate(&zero);
    EXPECT_NE(small, nullptr);
    hi264::Hi264DecDestroy(small);
    void* handle = h264kit::H264KIT_Create(&cif);
    ASSERT_NE(handle, nullptr);
    hi264::HI264_DECFRAME_S frame;
    EXPECT_EQ(h264kit::H264KIT_DecodeAU(handle, nullptr, 0, 0, &frame, 0), hi264::HI264_DEC_ERROR);
    const auto& units = cifStream();
    ASSERT_FALSE(units.empty());
    EXPECT_EQ(h264kit::H264KIT_DecodeAU(handle, units[0].bytes.data(),
                                        static_cast<uint32_t>(units[0].bytes.size()), 0, &frame, 0),
              hi264::HI264_DEC_OK);
    EXPECT_EQ(frame.height, 288u);
    h264kit::H264KIT_Destroy(handle);
}

}  // namespace
