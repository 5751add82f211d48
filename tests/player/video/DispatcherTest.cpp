/*
 * Checks which picture a packet is said to hold, which decoder the dispatcher builds for it, and
 * when that decoder or its engine is replaced. Packets are built by hand from a few coded bytes,
 * with or without a media header, and the size comes either from that header or from a resolution
 * code passed beside the packet. Scripted engines stand behind most dispatchers, so what is tested
 * is routing, sizes and lifetimes rather than pixels. The dispatcher keeps its decoder and its
 * H.264 selection between calls, so the order of calls within a test matters.
 */
#include "player/video/DecodeDispatcher.h"

#include <gtest/gtest.h>

#include "player/video/H264Decoders.h"
#include "player/video/OtherDecoders.h"
#include "tests/player/video/H264Streams.h"
#include "tests/player/video/ScriptedEngines.h"

namespace {

using namespace vidplay::video;
using Kind = DecodeDispatcher::Kind;
using h264test::MediaHeader;
using h264test::packet;

// An Annex B start code and the NAL byte of an H.264 key slice, then filler. No real engine could
// make a picture of it, which is enough for scripted engines and for the cases that expect -1.
const std::vector<uint8_t> kCoded = {0, 0, 0, 1, 0x65, 1, 2, 3};

// Keeps a share of each script that the dispatcher's engines use, so a test can read the creation
// records and destroy counts after the dispatcher has acted on them.
struct Scripted {
    std::shared_ptr<scripted::VkScript> vk = std::make_shared<scripted::VkScript>();
    std::shared_ptr<scripted::WholeScript> w = std::make_shared<scripted::WholeScript>();
    std::shared_ptr<scripted::WholeScript> kit = std::make_shared<scripted::WholeScript>();
    DecoderEngines engines()
    {
        DecoderEngines e;
        e.vk = vk;
        e.vkW = w;
        e.kit = kit;
        return e;
    }
};

TEST(DecodeDispatcherInfo, FrameInfoTable)
{
    // The first value is the header kind (17 leads to the kit), the second the codec type, then
    // width and height.
    MediaHeader h264{1, 1, 1280, 720, 0};
    MediaHeader codec2Max{1, 2, 4080, 4080, 0};
    MediaHeader codec2Over{1, 2, 4081, 288, 0};
    MediaHeader h264Over{1, 1, 1920, 8193, 0};
    MediaHeader zeroWidth{1, 1, 0, 288, 0};
    MediaHeader kit{17, 1, 704, 576, 0};
    // The payload will be 32 header bytes plus the 8 of `eight`, 40 in all, so a header length of
    // 41 passes its end by one.
    MediaHeader longHeader{1, 1, 352, 288, 0, 41};  // more than the 40-byte payload below
    std::vector<uint8_t> eight(8, 0xAB);
    std::vector<uint8_t> audio = packet(0x0D, kCoded);
    std::vector<uint8_t> exactly44 = packet(0x0E, {}, &h264);  // the 32 header bytes and nothing else
    std::vector<uint8_t> shortPayload = packet(0x0E, kCoded);
    // The payload length sits little-endian at offset 4; only 8 payload bytes follow the 12-byte
    // packet head.
    h264test::putLe32(shortPayload, 4, 100);  // announces more than the packet holds
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int64_t code;  // -1: no resolution code
        int d1Setting;
        int result;
        FrameInfo info;
    };
    // The D1 setting replaces the width only for type 1 pictures of D1 width: code 16 gives 720 at
    // setting 720, but 704 at 704 and at 640. Code 0 stays 704 wide at setting 720 because it is
    // type 2. In the rows that use a code, standard 1 goes with 240 or 120 lines and standard 0
    // with 576 or 288.
    const Case cases[] = {
        {"12-byte packet", std::vector<uint8_t>(kCoded.begin(), kCoded.begin()), 16, 704, -1, {}},
        {"audio start", audio, 16, 704, -1, {}},
        {"payload longer than the packet", shortPayload, 16, 704, -1, {}},
        {"code 16 at D1 720", packet(0x0E, kCoded), 16, 720, 0, {1, 720, 576, 0}},
        {"code 16 at D1 704", packet(0x0E, kCoded), 16, 704, 0, {1, 704, 576, 0}},
        {"code 16 at D1 640 is 704", packet(0x0E, kCoded), 16, 640, 0, {1, 704, 576, 0}},
        {"code 25 at D1 640", packet(0x0B, kCoded), 25, 640, 0, {1, 704, 240, 1}},
        {"code 18", packet(0x0B, kCoded), 18, 720, 0, {1, 352, 288, 0}},
        {"code 0 is type 2, no D1 width", packet(0x0B, kCoded), 0, 720, 0, {2, 704, 576, 0}},
        {"code 7", packet(0x0B, kCoded), 7, 704, 0, {2, 160, 120, 1}},
        {"code 11", packet(0x0B, kCoded), 11, 704, -1, {}},
        {"code 15", packet(0x0B, kCoded), 15, 704, -1, {}},
        {"code 27", packet(0x0B, kCoded), 27, 704, -1, {}},
        {"code 31", packet(0x0B, kCoded), 31, 704, -1, {}},
        {"code 40", packet(0x0B, kCoded), 40, 704, -1, {}},
        {"no header, no code", packet(0x0B, kCoded), -1, 704, -1, {}},
        {"header", packet(0x0E, eight, &h264), -1, 704, 0, {1, 1280, 720, 0}},
        {"header wins over the code", packet(0x0E, eight, &h264), 2, 704, 0, {1, 1280, 720, 0}},
        {"exactly 44 bytes has no header", exactly44, -1, 704, -1, {}},
        {"type 2 at its cap", packet(0x0E, eight, &codec2Max), -1, 704, 0, {2, 4080, 4080, 0}},
        {"type 2 above its cap", packet(0x0E, eight, &codec2Over), -1, 704, -1, {}},
        {"H.264 above its cap", packet(0x0E, eight, &h264Over), -1, 704, -1, {}},
        {"width 0", packet(0x0E, eight, &zeroWidth), -1, 704, -1, {}},
        {"kind 17", packet(0x0E, eight, &kit), -1, 704, 0, {1, 704, 576, 0}},
        {"header longer than the payload", packet(0x0E, eight, &longHeader), -1, 704, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeDispatcher dispatcher(c.d1Setting);
        // For -1 the cast gives a huge number, but it is never passed on: both calls below hand
        // over a null pointer when the code is negative.
        uint32_t code = static_cast<uint32_t>(c.code);
        FrameInfo info{9, 9, 9, 9};
        std::vector<uint8_t> bytes = c.bytes;
        // An empty row stands for the bare 12-byte packet, filled in here on the copy because the
        // table is const.
        if (bytes.empty())
            bytes.assign(12, 0), bytes[2] = 1, bytes[3] = 0x0E;
        int result = dispatcher.GetFrameInfo(bytes.data(), bytes.size(), c.code < 0 ? nullptr : &code, &info);
        EXPECT_EQ(result, c.result);
        if (result == 0) {
            EXPECT_EQ(info.codecType, c.info.codecType);
            EXPECT_EQ(info.width, c.info.width);
            EXPECT_EQ(info.height, c.info.height);
            EXPECT_EQ(info.standard, c.info.standard);
        }
        std::vector<uint8_t> out(64);
        dispatcher.SetOutputFormat(8192 * 4, kOutRgb32);
        // A packet without usable frame info must not leave a decoder behind: Decode answers -1
        // and the kind is still kNone.
        if (c.result != 0) {
            EXPECT_EQ(dispatcher.Decode(bytes.data(), bytes.size(), out.data(), out.size(), nullptr,
                                        c.code < 0 ? nullptr : &code),
                      -1);
            EXPECT_EQ(dispatcher.CurrentKind(), Kind::kNone);
        }
    }
}

// Which decoder a frame gets: header-led frames vk_h264dec_w, kind 17 the
// kit (and the selection cleared), others by the selection.
TEST(DecodeDispatcherKinds, KindRuleTable)
{
    MediaHeader header{1, 1, 352, 288, 0};
    MediaHeader kit{17, 1, 352, 288, 0};
    const auto plain = packet(0x0E, kCoded);
    const auto led = packet(0x0E, kCoded, &header);
    const auto kitLed = packet(0x0E, kCoded, &kit);
    struct Step {
        const std::vector<uint8_t>* bytes;
        // 0 is a real call that turns the selection off, so "no call" needs a value of its own.
        int select;  // -1: no SelectH264 call before the frame
        Kind kind;
        bool selection;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Kind and selection are what holds after the step's frame. In the clearing case the plain
    // frame after the kit stays with the kit, since kit and vk_h264dec count as one kind. Only the
    // header-led frame forces a change to vk_h264dec_w, and the last plain frame then gets
    // vk_h264dec because the selection is gone.
    const Case cases[] = {
        {"plain frames get vk_h264dec", {{&plain, -1, Kind::kVkH264, false}}},
        {"header-led frames get vk_h264dec_w", {{&led, -1, Kind::kVkH264W, false}}},
        {"kind 17 gets the kit", {{&kitLed, -1, Kind::kH264Kit, false}}},
        {"selection 2 keeps vk_h264dec_w for plain frames",
         {{&plain, 1, Kind::kVkH264W, true}, {&plain, -1, Kind::kVkH264W, true}}},
        {"selection off replaces it", {{&plain, 1, Kind::kVkH264W, true}, {&plain, 0, Kind::kVkH264, false}}},
        {"kind 17 clears the selection",
         {{&plain, 1, Kind::kVkH264W, true},
          {&kitLed, -1, Kind::kH264Kit, false},
          {&plain, -1, Kind::kH264Kit, false},
          {&led, -1, Kind::kVkH264W, false},
          {&plain, -1, Kind::kVkH264, false}}},
        {"kit and vk_h264dec count as one kind",
         {{&plain, -1, Kind::kVkH264, false}, {&kitLed, -1, Kind::kVkH264, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New scripts and a new dispatcher for each case, so state carries over only from step to
        // step.
        Scripted s;
        DecodeDispatcher dispatcher(704, s.engines());
        dispatcher.SetOutputFormat(352 * 4, kOutRgb32);
        std::vector<uint8_t> out(352 * 4 * 288 + 100);
        // Code 18 is 352 x 288, the same size the headers announce, so no step changes the picture
        // size.
        uint32_t code = 18;
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(index++);
            if (step.select >= 0)
                dispatcher.SelectH264(step.select);
            // The result is not checked here; the rule under test is which decoder is in place
            // afterwards.
            dispatcher.Decode(step.bytes->data(), step.bytes->size(), out.data(), out.size(), nullptr, &code);
            EXPECT_EQ(dispatcher.CurrentKind(), step.kind);
            EXPECT_EQ(dispatcher.Selection(), step.selection);
        }
    }
}

TEST(DecodeDispatcherKinds, NewOutputDeletesTheDecoderNewSizeRebuildsItsEngine)
{
    Scripted s;
    DecodeDispatcher dispatcher(704, s.engines());
    MediaHeader cif{1, 1, 352, 288, 0};
    MediaHeader d1{1, 1, 704, 576, 0};
    std::vector<uint8_t> out(704 * 4 * 576 + 100);
    dispatcher.SetOutputFormat(704 * 4, kOutRgb32);
    auto small = packet(0x0E, kCoded, &cif);
    auto large = packet(0x0E, kCoded, &d1);
    ASSERT_EQ(dispatcher.Decode(small.data(), small.size(), out.data(), out.size(), nullptr, nullptr), 0);
    // Kept only to compare addresses: the same decoder object must survive the change of picture
    // size.
    VideoDecoder* first = dispatcher.CurrentDecoder();
    ASSERT_EQ(s.w->records.size(), 1u);
    ASSERT_EQ(dispatcher.Decode(large.data(), large.size(), out.data(), out.size(), nullptr, nullptr), 0);
    EXPECT_EQ(dispatcher.CurrentDecoder(), first);
    ASSERT_EQ(s.w->records.size(), 2u);
    // 704 / 16 = 44 and 576 / 16 = 36. The first engine is destroyed on the way, hence one destroy
    // against two records.
    EXPECT_EQ(s.w->records[1].widthMacroblocks, 44u);
    EXPECT_EQ(s.w->records[1].heightMacroblocks, 36u);
    EXPECT_EQ(s.w->destroys, 1);
    dispatcher.SetOutputFormat(704 * 4, kOutRgb32);  // the same: nothing happens
    EXPECT_EQ(dispatcher.CurrentDecoder(), first);
    // A different stride and format drop the decoder at once, without waiting for a frame, and its
    // engine goes with it.
    dispatcher.SetOutputFormat(704 * 2, kOutRgb565);
    EXPECT_EQ(dispatcher.CurrentDecoder(), nullptr);
    EXPECT_EQ(s.w->destroys, 2);
}

TEST(DecodeDispatcherKinds, BufferTooSmallForTheAnnouncedPictureIsRefused)
{
    Scripted s;
    DecodeDispatcher dispatcher(704, s.engines());
    MediaHeader cif{1, 1, 352, 288, 0};
    auto frame = packet(0x0E, kCoded, &cif);
    // Exactly one RGB32 CIF picture, 1408 * 288 = 405504 bytes, with no spare room, so a capacity
    // one byte lower is already too small.
    std::vector<uint8_t> out(352 * 4 * 288);
    struct Case {
        const char* name;
        int stride;
        int format;
        size_t capacity;
        int result;
    };
    const Case cases[] = {
        {"fits", 352 * 4, kOutRgb32, out.size(), 0},
        {"one byte short", 352 * 4, kOutRgb32, out.size() - 1, -1},
        {"stride shorter than a line", 352 * 4 - 1, kOutRgb32, out.size(), -1},
        {"no output set", 0, 0, out.size(), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One dispatcher serves all rows. The second row repeats the first one's format, so the
        // decoder that just succeeded is still there and the capacity has to be checked again for
        // each frame.
        dispatcher.SetOutputFormat(c.stride, c.format);
        EXPECT_EQ(dispatcher.Decode(frame.data(), frame.size(), out.data(), c.capacity, nullptr, nullptr),
                  c.result);
    }
}

// Type-2 and MJPEG frames build their decoders; frames their engines cannot
// read answer -1, and with a scripted engine maker they decode.
class FlatCodec2 : public Codec2Engine {
public:
    void SetOutput(int stride, int) override { stride_ = stride; }
    int DecodeFrame(const uint8_t*, int, uint8_t* out, size_t capacity, int flags) override
    {
        // Marks the last byte the engine is allowed to write, which lets the test see the capacity
        // it was given. It needs a capacity of at least 1.
        out[capacity - 1] = 0x77;
        return flags == 1 ? 1 : 0;
    }
    int stride_ = 0;
};

TEST(DecodeDispatcherKinds, Codec2AndMjpegWithAndWithoutEngines)
{
    MediaHeader mjpeg{1, 3, 352, 288, 0};
    auto jpegFrame = packet(0x0E, kCoded, &mjpeg);
    auto codec2Frame = packet(0x0E, kCoded);
    uint32_t code = 7;  // 160 x 120, written in 128 lines
    std::vector<uint8_t> out(352 * 4 * 288 + 100);
    {
        // No engine maker is set here. The decoder is still built and stays current after its
        // frame fails, so the kind changes to kMjpeg and then to kCodec2 although both calls
        // answer -1.
        DecodeDispatcher dispatcher(704);
        dispatcher.SetOutputFormat(352 * 4, kOutRgb32);
        EXPECT_EQ(
            dispatcher.Decode(jpegFrame.data(), jpegFrame.size(), out.data(), out.size(), nullptr, nullptr),
            -1);
        EXPECT_EQ(dispatcher.CurrentKind(), Kind::kMjpeg);
        EXPECT_EQ(
            dispatcher.Decode(codec2Frame.data(), codec2Frame.size(), out.data(), out.size(), nullptr, &code),
            -1);
        EXPECT_EQ(dispatcher.CurrentKind(), Kind::kCodec2);
    }
    DecoderEngines engines;
    engines.codec2 = [](int, int) { return std::make_unique<FlatCodec2>(); };
    DecodeDispatcher dispatcher(704, engines);
    dispatcher.SetOutputFormat(160 * 2, kOutRgb565);
    int outSize = 0;
    EXPECT_EQ(
        dispatcher.Decode(codec2Frame.data(), codec2Frame.size(), out.data(), 160 * 2 * 128, &outSize, &code),
        0);
    // The reported size covers the 120 visible lines, 320 * 120 = 38400 bytes, while the buffer
    // must hold 128 lines, 40960 bytes. With 127 lines, 40640 bytes, the call below is refused.
    EXPECT_EQ(outSize, 160 * 2 * 120);
    EXPECT_EQ(out[160 * 2 * 128 - 1], 0x77);
    // 120 lines fit in 120 * stride bytes, but the engine writes 128.
    EXPECT_EQ(
        dispatcher.Decode(codec2Frame.data(), codec2Frame.size(), out.data(), 160 * 2 * 127, &outSize, &code),
        -1);
}

}  // namespace
