#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "netclient/MediaFrames.h"
#include "tests/netclient/MediaBytes.h"

using namespace mediabytes;

namespace {

// What the sink saw, as "V<frame byte>:<length>" and "A<byte>:<length>".
struct Seen : MediaFrameBuilder::Sink {
    std::vector<std::string> events;
    void OnVideoFrame(const unsigned char* frame, uint32_t length) override
    {
        events.push_back("V" + std::to_string(frame[0]) + ":" + std::to_string(length));
    }
    void OnAudio(const unsigned char* payload, uint32_t length) override
    {
        events.push_back("A" + std::to_string(payload[0]) + ":" + std::to_string(length));
    }
};

using Bytes = std::vector<unsigned char>;

// Cuts a stream of whole packets at their announced lengths and feeds them.
std::vector<MediaFrameBuilder::Result> FeedStream(MediaFrameBuilder& builder, const Bytes& stream, Seen& seen)
{
    std::vector<MediaFrameBuilder::Result> results;
    size_t at = 0;
    for (int guard = 0; guard < 100000 && at + 32 <= stream.size(); ++guard) {
        uint32_t size = 0;
        std::memcpy(&size, stream.data() + at + 28, 4);
        const size_t length = std::min<size_t>(32 + size, stream.size() - at);
        results.push_back(builder.OnPacket(stream.data() + at, uint32_t(length), seen));
        at += length;
    }
    return results;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

struct StreamCase {
    const char* name;
    Bytes stream;
    std::vector<std::string> delivered;
};

constexpr MediaFrameBuilder::Feed kFeeds[] = {MediaFrameBuilder::kConnection, MediaFrameBuilder::kDatagrams};

const char* FeedName(MediaFrameBuilder::Feed feed)
{
    return feed == MediaFrameBuilder::kConnection ? " (connection)" : " (datagrams)";
}

// Feeds each case's stream to a builder of the feed and compares what went on.
void ExpectDeliveries(MediaFrameBuilder::Feed feed, const std::vector<StreamCase>& cases)
{
    for (const StreamCase& c : cases) {
        MediaFrameBuilder builder(feed);
        Seen seen;
        for (MediaFrameBuilder::Result result : FeedStream(builder, c.stream, seen))
            EXPECT_EQ(result, MediaFrameBuilder::kAccepted) << c.name;
        EXPECT_EQ(seen.events, c.delivered) << c.name << FeedName(feed);
    }
}

}  // namespace

TEST(MediaFramesTest, FramesAreDeliveredByTheStreamRules)
{
    const StreamCase cases[] = {
        {"P frames before the first key frame are dropped",
         Join({Frame(kP, 1, 100), Frame(kP, 2, 100), Frame(kKey, 3, 2500), Frame(kP, 4, 10)}),
         {"V3:2500", "V4:10"}},
        {"a frame of 1229 full pieces fills the buffer", Frame(kKey, 7, 1229 * 1024), {"V7:1258496"}},
        {"a missing frame drops P frames up to the next key frame",
         Join({Frame(kKey, 1, 10), Frame(kP, 3, 10), Frame(kP, 4, 10), Frame(kKey, 5, 10), Frame(kP, 6, 10)}),
         {"V1:10", "V5:10", "V6:10"}},
        {"a key frame after a gap is delivered at once",
         Join({Frame(kKey, 1, 10), Frame(kKey, 9, 3000), Frame(kP, 10, 10)}),
         {"V1:10", "V9:3000", "V10:10"}},
        {"a packet of an older frame is ignored",
         Join({Frame(kKey, 5, 10), Packet(kP, 3, 0, 1, 10, 0), Frame(kP, 6, 10)}),
         {"V5:10", "V6:10"}},
        {"a frame missing a piece is dropped with the P frames after it",
         Join({Frame(kKey, 1, 10), Packet(kP, 2, 0, 2, 1024, 2), Frame(kP, 3, 10), Frame(kKey, 4, 10),
               Frame(kP, 5, 10)}),
         {"V1:10", "V4:10", "V5:10"}},
        {"a key frame's first piece restarts a frame left unfinished",
         Join({Frame(kKey, 1, 10), Packet(kP, 2, 0, 2, 1024, 2), Frame(kKey, 3, 2000)}),
         {"V1:10", "V3:2000"}},
        {"audio in one packet goes on, audio in two never",
         Join({Packet(kAudio, 1, 0, 1, 1400, 1), Packet(kAudio, 2, 0, 2, 700, 2),
               Packet(kAudio, 2, 1, 2, 700, 3), Packet(kAudio, 3, 0, 1, 1, 4)}),
         {"A1:1400", "A4:1"}},
        {"audio goes on while video waits for a key frame",
         Join({Frame(kP, 1, 10), Packet(kAudio, 1, 0, 1, 320, 9)}),
         {"A9:320"}},
    };
    for (MediaFrameBuilder::Feed feed : kFeeds) {
        for (const StreamCase& c : cases) {
            MediaFrameBuilder builder(feed);
            ASSERT_TRUE(builder.HasBuffer());
            Seen seen;
            for (MediaFrameBuilder::Result result : FeedStream(builder, c.stream, seen))
                EXPECT_EQ(result, MediaFrameBuilder::kAccepted) << c.name;
            EXPECT_EQ(seen.events, c.delivered) << c.name << FeedName(feed);
        }
    }
}

// What each delivered frame holds: the first byte of every 1024-byte slot
// (each piece is filled with one byte), and its length.
struct Slots : MediaFrameBuilder::Sink {
    std::vector<std::string> frames;
    void OnVideoFrame(const unsigned char* frame, uint32_t length) override
    {
        std::string text;
        for (uint32_t at = 0; at < length; at += 1024)
            text += std::to_string(frame[at]) + ",";
        frames.push_back(text + std::to_string(length));
    }
    void OnAudio(const unsigned char*, uint32_t) override {}
};

std::vector<std::string> Deliveries(const std::vector<Bytes>& packets,
                                    MediaFrameBuilder::Feed feed = MediaFrameBuilder::kDatagrams)
{
    MediaFrameBuilder builder(feed);
    Slots slots;
    for (const Bytes& packet : packets)
        EXPECT_EQ(builder.OnPacket(packet.data(), uint32_t(packet.size()), slots),
                  MediaFrameBuilder::kAccepted);
    return slots.frames;
}

// Frame 1 fills all three slots with 1 first: a frame that went on with a
// slot it never got would show a 1 there.
TEST(MediaFramesTest, AFrameGoesOnOnlyWithEachOfItsPiecesOnce)
{
    const Bytes one0 = Packet(kKey, 1, 0, 3, 1024, 1), one1 = Packet(kKey, 1, 1, 3, 1024, 1),
                one2 = Packet(kKey, 1, 2, 3, 100, 1);
    const Bytes two0 = Packet(kP, 2, 0, 3, 1024, 20), two1 = Packet(kP, 2, 1, 3, 1024, 21),
                two2 = Packet(kP, 2, 2, 3, 5, 22);
    struct Case {
        const char* name;
        std::vector<Bytes> frameTwo;
    };
    const Case cases[] = {
        {"in order", {two0, two1, two2}},
        {"a copy of a piece right behind it", {two0, two0, two1, two2}},
        {"a copy of a piece after the next one", {two0, two1, two0, two2}},
        {"a piece at its frame's count", {two0, Packet(kP, 2, 3, 3, 1024, 99), two1, two2}},
        {"a piece past its frame's count", {two0, two1, Packet(kP, 2, 1000, 3, 1024, 99), two2}},
        {"a piece that announces fewer pieces", {two0, Packet(kP, 2, 1, 2, 1024, 99), two1, two2}},
        {"a piece that announces more pieces", {two0, two1, Packet(kP, 2, 3, 4, 1024, 99), two2}},
        {"a copy of a piece after its frame went on", {two0, two1, two2, two1}},
        {"a key frame's first piece of its number (a numbering that started again)",
         {two0, two1, Packet(kKey, 2, 0, 3, 1024, 99), two2}},
        {"a key frame's piece of its number where none came",
         {two0, Packet(kKey, 2, 1, 3, 1024, 99), two1, two2}},
    };
    for (MediaFrameBuilder::Feed feed : kFeeds) {
        for (const Case& c : cases) {
            std::vector<Bytes> packets = {one0, one1, one2};
            packets.insert(packets.end(), c.frameTwo.begin(), c.frameTwo.end());
            EXPECT_EQ(Deliveries(packets, feed), (std::vector<std::string>{"1,1,1,2148", "20,21,22,2053"}))
                << c.name << FeedName(feed);
        }
    }
    EXPECT_EQ(Deliveries({Packet(kKey, 1, 0, 3, 1024, 1), Packet(kKey, 1, 0, 3, 1024, 1),
                          Packet(kKey, 1, 1, 3, 1024, 2)}),
              std::vector<std::string>{})
        << "a frame whose first piece came twice, and its second";
    EXPECT_EQ(Deliveries({Packet(kKey, 1, 0, 0, 10, 1), Packet(kKey, 1, 0, 1230, 10, 1),
                          Packet(kKey, 1, 0, 1, 10, 7)}),
              std::vector<std::string>{"7,10"})
        << "pieces of a count no frame can have";
}

// A key frame's piece of a frame that does not follow the stream's (ahead
// or behind by any distance but a few late frames) moves the stream only
// when the next video packet is the next piece of its frame or the first of
// the frame after it; the first piece of a key frame after an unfinished
// frame starts the stream again at once.
TEST(MediaFramesTest, AFarKeyFrameMovesTheStreamOnlyWhenTheNextPacketConfirmsIt)
{
    const StreamCase cases[] = {
        {"a far-ahead key frame's first piece alone",
         Join({Frame(kKey, 1, 10), Packet(kKey, 1000000, 0, 2, 1024, 0xEE), Frame(kP, 2, 10)}),
         {"V1:10", "V2:10"}},
        {"a far-ahead key frame of one piece alone",
         Join({Frame(kKey, 1, 10), Packet(kKey, 1000000, 0, 1, 40, 0xEE), Frame(kP, 2, 10)}),
         {"V1:10", "V2:10"}},
        {"a far-ahead key frame's piece and a copy of it",
         Join({Frame(kKey, 1, 10), Packet(kKey, 1000000, 0, 2, 1024, 0xEE),
               Packet(kKey, 1000000, 0, 2, 1024, 0xEE), Frame(kP, 2, 10)}),
         {"V1:10", "V2:10"}},
        {"a numbering that starts again lower goes on at its key frame",
         Join({Frame(kKey, 100000, 10), Frame(kP, 100001, 10), Frame(kP, 1, 10), Frame(kKey, 2, 3000),
               Frame(kP, 3, 10)}),
         {"V160:10", "V161:10", "V2:3000", "V3:10"}},
        {"a numbering that jumps far ahead goes on at its key frame",
         Join({Frame(kKey, 1, 10), Frame(kKey, 90000000, 2000), Frame(kP, 90000001, 10)}),
         {"V1:10", "V128:2000", "V129:10"}},
        {"a far key frame of one piece goes on once the next frame follows",
         Join({Frame(kKey, 100000, 10), Frame(kKey, 1, 10), Frame(kP, 2, 10)}),
         {"V160:10", "V1:10", "V2:10"}},
        {"the frame after a far key frame's piece came after another packet",
         Join({Frame(kKey, 1, 10), Packet(kKey, 5000, 0, 2, 1024, 0xEE), Packet(kP, 2, 0, 2, 1024, 2),
               Packet(kKey, 5000, 1, 2, 10, 0xEE), Packet(kP, 2, 1, 2, 10, 2)}),
         {"V1:10", "V2:1034"}},
        {"a lone key frame of one piece 100 frames ahead moves nothing",
         Join({Frame(kKey, 1, 10), Frame(kKey, 101, 10), Frame(kP, 2, 10), Frame(kP, 3, 10)}),
         {"V1:10", "V2:10", "V3:10"}},
        {"nor does one 100 frames behind",
         Join({Frame(kKey, 200, 10), Frame(kKey, 100, 10), Frame(kP, 201, 10)}),
         {"V200:10", "V201:10"}},
        {"a key frame of one piece after lost frames goes on once the next frame follows",
         Join({Frame(kKey, 1, 10), Frame(kKey, 5, 10), Frame(kP, 6, 10)}),
         {"V1:10", "V5:10", "V6:10"}},
        {"a numbering that starts again 127 lower goes on at its key frame",
         Join({Frame(kKey, 1000, 10), Frame(kP, 1001, 10), Frame(kKey, 875, 3000), Frame(kP, 876, 10)}),
         {"V232:10", "V233:10", "V107:3000", "V108:10"}},
        {"a key frame's first piece after an unfinished frame starts at once",
         Join({Frame(kKey, 1, 10), Packet(kP, 2, 0, 2, 1024, 2), Frame(kKey, 3, 10)}),
         {"V1:10", "V3:10"}},
        {"a P frame far ahead, and the next, start nothing",
         Join({Frame(kKey, 1, 10), Frame(kP, 5000, 10), Frame(kP, 5001, 10), Frame(kP, 2, 10)}),
         {"V1:10", "V2:10"}},
    };
    ExpectDeliveries(MediaFrameBuilder::kDatagrams,
                     std::vector<StreamCase>(std::begin(cases), std::end(cases)));
}

TEST(MediaFramesTest, MalformedPacketsBreakTheStream)
{
    struct Case {
        const char* name;
        Bytes packet;
        MediaFrameBuilder::Result result;
    };
    Bytes shortPayload = Packet(kKey, 1, 0, 1, 100, 1);
    shortPayload.resize(32 + 99);
    const Case cases[] = {
        {"bad magic", Packet(kKey, 1, 0, 1, 10, 1, 0x4568), MediaFrameBuilder::kBadPacket},
        {"audio of 1401 bytes", Packet(kAudio, 1, 0, 1, 1401, 1), MediaFrameBuilder::kBadPacket},
        {"audio of 0 bytes", Packet(kAudio, 1, 0, 1, 0, 1), MediaFrameBuilder::kBadPacket},
        {"video piece of 1025 bytes", Packet(kKey, 1, 0, 1, 1025, 1), MediaFrameBuilder::kBadPacket},
        {"video piece of 0 bytes", Packet(kKey, 1, 0, 1, 0, 1), MediaFrameBuilder::kBadPacket},
        {"piece index 1229", Packet(kKey, 1, 1229, 1230, 10, 1), MediaFrameBuilder::kBadPacket},
        {"piece index 0xFFFFFFFF", Packet(kKey, 1, 0xFFFFFFFFu, 2, 10, 1), MediaFrameBuilder::kBadPacket},
        {"payload shorter than announced", shortPayload, MediaFrameBuilder::kTooShort},
        {"a head of 31 bytes", Bytes(31, 0), MediaFrameBuilder::kTooShort},
        {"piece index 1228 is taken", Packet(kKey, 1, 1228, 1229, 1024, 1), MediaFrameBuilder::kAccepted},
        {"audio of 1400 bytes is taken", Packet(kAudio, 1, 0, 1, 1400, 1), MediaFrameBuilder::kAccepted},
    };
    for (MediaFrameBuilder::Feed feed : kFeeds) {
        for (const Case& c : cases) {
            MediaFrameBuilder builder(feed);
            Seen seen;
            EXPECT_EQ(builder.OnPacket(c.packet.data(), uint32_t(c.packet.size()), seen), c.result)
                << c.name << FeedName(feed);
        }
    }
}

// Every truncated prefix of a valid packet fails cleanly and delivers nothing.
TEST(MediaFramesTest, EveryTruncatedPacketIsRefused)
{
    const Bytes packet = Packet(kKey, 1, 0, 1, 200, 1);
    MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
    Seen seen;
    for (size_t length = 0; length < packet.size(); ++length) {
        EXPECT_EQ(builder.OnPacket(packet.data(), uint32_t(length), seen), MediaFrameBuilder::kTooShort)
            << length;
        EXPECT_TRUE(seen.events.empty()) << length;
    }
}

TEST(MediaFramesTest, FrameBytesArePiecesInIndexOrder)
{
    // Pieces sent out of order land at their index.
    Bytes stream = Join(
        {Packet(kKey, 1, 2, 3, 5, 0xC), Packet(kKey, 1, 0, 3, 1024, 0xA), Packet(kKey, 1, 1, 3, 1024, 0xB)});
    MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
    struct Copy : MediaFrameBuilder::Sink {
        Bytes frame;
        void OnVideoFrame(const unsigned char* data, uint32_t length) override
        {
            frame.assign(data, data + length);
        }
        void OnAudio(const unsigned char*, uint32_t) override {}
    } sink;
    size_t at = 0;
    for (uint32_t size : {5u, 1024u, 1024u}) {
        ASSERT_EQ(builder.OnPacket(stream.data() + at, 32 + size, sink), MediaFrameBuilder::kAccepted);
        at += 32 + size;
    }
    ASSERT_EQ(sink.frame.size(), 2053u);
    EXPECT_EQ(sink.frame[0], 0xA);
    EXPECT_EQ(sink.frame[1023], 0xA);
    EXPECT_EQ(sink.frame[1024], 0xB);
    EXPECT_EQ(sink.frame[2048], 0xC);
}

TEST(MediaFramesTest, StreamKindsFollowTheDeviceType)
{
    struct Case {
        uint32_t deviceType, width, height, videoType, audioType;
        uint32_t videoKind, audioKind;
    };
    const Case cases[] = {
        {17, 704, 576, 77, 88, 77, 88},    {79, 0, 0, 5, 6, 5, 6},       {16, 704, 576, 77, 88, 0, 256},
        {80, 176, 120, 77, 88, 14, 256},   {5, 352, 240, 1, 1, 10, 256}, {0, 100, 100, 3, 3, 0xFFFF, 256},
        {16, 576, 704, 1, 1, 0xFFFF, 256},
    };
    for (const Case& c : cases) {
        _STREAM_FORMAT_S format{c.videoType, c.height, c.width, c.audioType, 2, 8, 8000};
        uint32_t video = 0, audio = 0;
        AdjustStreamFormat(c.deviceType, format, video, audio);
        EXPECT_EQ(video, c.videoKind) << c.deviceType;
        EXPECT_EQ(audio, c.audioKind) << c.deviceType;
        EXPECT_EQ(format.videoType, c.videoKind) << c.deviceType;
        const bool own = c.deviceType >= 17 && c.deviceType <= 79;
        EXPECT_EQ(format.audioChannels, own ? 2u : 1u);
        EXPECT_EQ(format.audioBitsPerSample, own ? 8u : 16u);
        EXPECT_EQ(format.audioSampleRate, own ? 8000u : 16000u);
    }
}

TEST(MediaFramesTest, PicturesArePutTogetherFromTheirPieces)
{
    struct Case {
        const char* name;
        std::vector<Bytes> pieces;
        std::vector<std::string> delivered;  // first byte and length of each picture
    };
    const Case cases[] = {
        {"a first piece of index 3 is dropped; piece 0 starts the picture",
         {Packet(kKey, 4, 3, 4, 10, 1), Packet(kKey, 5, 0, 2, 1024, 5), Packet(kKey, 5, 1, 2, 7, 6)},
         {"5:1031"}},
        {"late pieces of a delivered picture are dropped; a newer piece 0 gives up the one in progress",
         {Packet(kKey, 7, 0, 1, 9, 7), Packet(kKey, 7, 0, 1, 9, 0x77), Packet(kKey, 8, 0, 2, 1024, 8),
          Packet(kKey, 9, 0, 1, 3, 9), Packet(kKey, 8, 1, 2, 3, 8)},
         {"7:9", "9:3"}},
        {"a piece of a newer picture that is not its first is dropped",
         {Packet(kKey, 1, 0, 1, 5, 1), Packet(kKey, 3, 1, 2, 5, 3), Packet(kKey, 2, 0, 1, 5, 2)},
         {"1:5", "2:5"}},
        {"pieces that do not fit the buffer are dropped",
         {Packet(kKey, 1, 1230, 1231, 5, 1), Packet(kKey, 1, 0, 1, 1025, 1),
          Packet(kKey, 1, 0xFFFFFFFFu, 0, 5, 1), Packet(kKey, 1, 0, 1, 1024, 1)},
         {"1:1024"}},
        {"the last piece of a 1230-piece picture is taken",
         {Packet(kKey, 1, 0, 1230, 1024, 1), Packet(kKey, 1, 1229, 1230, 1024, 2)},
         {"1:1259520"}},
    };
    for (const Case& c : cases) {
        PictureBuilder builder;
        ASSERT_TRUE(builder.HasBuffer());
        std::vector<std::string> delivered;
        for (const Bytes& piece : c.pieces) {
            const unsigned char* picture = nullptr;
            uint32_t length = 0;
            if (builder.OnPiece(piece.data(), uint32_t(piece.size()), picture, length))
                delivered.push_back(std::to_string(picture[0]) + ":" + std::to_string(length));
        }
        EXPECT_EQ(delivered, c.delivered) << c.name;
    }
}

// A frame is its pieces back to back whatever their lengths: each case is a
// frame cut into pieces of the given lengths and sent in the given order,
// after a frame of 0xEE bytes that filled every slot (a hole in the new frame
// would show them). Byte at of frame n is n x 7 + at x 13 + (at >> 10).
TEST(MediaFramesTest, AFrameIsItsPiecesJoinedAtTheirOwnLengths)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> lengths;
        std::vector<uint32_t> order;  // indices in the order sent
    };
    const Case cases[] = {
        {"pieces of 1000 bytes", {1000, 1000, 500}, {0, 1, 2}},
        {"a short first piece, full ones after", {10, 1024, 1024, 3}, {0, 1, 2, 3}},
        {"pieces of one byte", {1, 1, 1, 1, 1}, {0, 1, 2, 3, 4}},
        {"short pieces out of order", {700, 1024, 3, 1024, 9}, {4, 2, 0, 3, 1}},
        {"full pieces but the last, backwards", {1024, 1024, 1024, 77}, {3, 2, 1, 0}},
        {"one piece", {600}, {0}},
    };
    auto byteOf = [](uint32_t frame, uint32_t at) { return uint8_t(frame * 7 + at * 13 + (at >> 10)); };
    for (const Case& c : cases) {
        MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
        struct Copy : MediaFrameBuilder::Sink {
            std::vector<Bytes> frames;
            void OnVideoFrame(const unsigned char* data, uint32_t length) override
            {
                frames.emplace_back(data, data + length);
            }
            void OnAudio(const unsigned char*, uint32_t) override {}
        } sink;
        const uint32_t count = uint32_t(c.lengths.size());
        std::vector<Bytes> packets;
        for (uint32_t i = 0; i < 5; ++i)
            packets.push_back(Packet(kKey, 1, i, 5, 1024, 0xEE));
        std::vector<uint32_t> starts;
        Bytes expected;
        for (uint32_t i = 0; i < count; ++i) {
            starts.push_back(uint32_t(expected.size()));
            for (uint32_t b = 0; b < c.lengths[i]; ++b)
                expected.push_back(byteOf(2, uint32_t(expected.size())));
        }
        for (uint32_t i : c.order) {
            Bytes packet = Packet(kP, 2, i, count, c.lengths[i], 0);
            std::copy(expected.begin() + starts[i], expected.begin() + starts[i] + c.lengths[i],
                      packet.begin() + 32);
            packets.push_back(packet);
        }
        for (const Bytes& packet : packets)
            ASSERT_EQ(builder.OnPacket(packet.data(), uint32_t(packet.size()), sink),
                      MediaFrameBuilder::kAccepted)
                << c.name;
        ASSERT_EQ(sink.frames.size(), 2u) << c.name;
        EXPECT_EQ(sink.frames[1].size(), expected.size()) << c.name;
        EXPECT_TRUE(sink.frames[1] == expected) << c.name;
    }
}

// 200 frames one after another in one builder, each of 1 to 40 pieces of 1
// to 1024 bytes sent in a random order: each comes with exactly its bytes.
TEST(MediaFramesTest, FramesOfRandomPieceLengthsAndOrdersComeWhole)
{
    std::mt19937 random(11);
    MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
    struct Check : MediaFrameBuilder::Sink {
        Bytes expected;
        int frames = 0, whole = 0;
        void OnVideoFrame(const unsigned char* data, uint32_t length) override
        {
            ++frames;
            whole += Bytes(data, data + length) == expected ? 1 : 0;
        }
        void OnAudio(const unsigned char*, uint32_t) override {}
    } sink;
    for (uint32_t frame = 1; frame <= 200; ++frame) {
        const uint32_t count = 1 + random() % 40;
        std::vector<Bytes> packets;
        sink.expected.clear();
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t length = random() % 4 == 0 ? 1024 : 1 + random() % 1024;
            Bytes packet = Packet(frame == 1 ? kKey : kP, frame, i, count, length, 0);
            for (uint32_t at = 0; at < length; ++at)
                packet[32 + at] = uint8_t(random());
            sink.expected.insert(sink.expected.end(), packet.begin() + 32, packet.end());
            packets.push_back(packet);
        }
        std::shuffle(packets.begin(), packets.end(), random);
        for (const Bytes& packet : packets)
            ASSERT_EQ(builder.OnPacket(packet.data(), uint32_t(packet.size()), sink),
                      MediaFrameBuilder::kAccepted);
    }
    EXPECT_EQ(sink.frames, 200);
    EXPECT_EQ(sink.whole, 200);
}

// Audio datagrams are numbered by a steady step: a copy of one that went
// on, or a lone packet off the numbering, never goes on; a numbering that
// jumps, starts again, wraps or steps by more than one loses nothing. Each
// payload is filled with its own byte; the delivered bytes in order.
TEST(MediaFramesTest, AnAudioPacketGoesOnOnceAndANumberingThatJumpsLosesNothing)
{
    struct Sound {
        uint32_t number;
        uint8_t fill;
    };
    struct Case {
        const char* name;
        std::vector<Sound> sent;
        std::string delivered;
    };
    const Case cases[] = {
        {"a copy right behind each", {{1, 1}, {1, 1}, {2, 2}, {2, 2}, {3, 3}}, "1,2,3,"},
        {"a copy a few packets later",
         {{1, 1}, {2, 2}, {3, 3}, {2, 2}, {4, 4}, {1, 1}, {5, 5}},
         "1,2,3,4,5,"},
        {"a copy of the first", {{7, 7}, {7, 7}, {8, 8}}, "7,8,"},
        {"a lost packet", {{1, 1}, {2, 2}, {4, 4}, {5, 5}}, "1,2,4,5,"},
        {"two swapped on the way", {{1, 1}, {3, 3}, {2, 2}, {4, 4}}, "1,2,3,4,"},
        {"a lone stray far ahead", {{1, 1}, {2, 2}, {0x80000000u, 0xEE}, {3, 3}, {4, 4}}, "1,2,3,4,"},
        {"a lone stray a little ahead", {{1, 1}, {2, 2}, {9, 0xEE}, {3, 3}, {4, 4}}, "1,2,3,4,"},
        {"a lone stray a little behind", {{10, 10}, {11, 11}, {5, 0xEE}, {12, 12}}, "10,11,12,"},
        {"a numbering that starts again at 0",
         {{100000, 1}, {100001, 2}, {0, 3}, {1, 4}, {2, 5}},
         "1,2,3,4,5,"},
        {"a numbering that starts again 127 lower",
         {{1000, 1}, {1001, 2}, {875, 3}, {876, 4}, {877, 5}},
         "1,2,3,4,5,"},
        {"a numbering that jumps far ahead", {{1, 1}, {90000000, 2}, {90000001, 3}}, "1,2,3,"},
        {"the 32-bit wrap", {{0xFFFFFFFEu, 1}, {0xFFFFFFFFu, 2}, {0, 3}, {1, 4}}, "1,2,3,4,"},
        {"a numbering that steps by 2", {{10, 1}, {12, 2}, {14, 3}, {16, 4}, {18, 5}}, "1,2,3,4,5,"},
        {"by 2, with a copy and a lost packet",
         {{10, 1}, {12, 2}, {12, 2}, {14, 3}, {18, 4}, {20, 5}, {18, 4}},
         "1,2,3,4,5,"},
        {"by 10 across the wrap",
         {{0xFFFFFFF0u, 1}, {0xFFFFFFFAu, 2}, {4, 3}, {14, 4}, {24, 5}},
         "1,2,3,4,5,"},
        {"one that came three places early", {{1, 1}, {4, 4}, {2, 2}, {3, 3}, {5, 5}}, "1,2,3,4,5,"},
        {"a forgery of the device's port a little ahead takes the place of the device's own of its number",
         {{1, 1}, {2, 2}, {5, 0xEE}, {3, 3}, {4, 4}, {5, 5}, {6, 6}},
         "1,2,3,4,238,6,"},
        {"a stray a little ahead of a numbering by 2",
         {{10, 1}, {12, 2}, {14, 3}, {17, 0xEE}, {16, 4}, {18, 5}},
         "1,2,3,4,5,"},
    };
    for (const Case& c : cases) {
        MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
        struct Heard : MediaFrameBuilder::Sink {
            std::string bytes;
            void OnVideoFrame(const unsigned char*, uint32_t) override { bytes += "V,"; }
            void OnAudio(const unsigned char* payload, uint32_t length) override
            {
                bytes += std::to_string(payload[0]) + (payload[length - 1] == payload[0] ? "," : "!,");
            }
        } sink;
        for (const Sound& sound : c.sent) {
            const Bytes packet = Packet(kAudio, sound.number, 0, 1, 320, sound.fill);
            ASSERT_EQ(builder.OnPacket(packet.data(), uint32_t(packet.size()), sink),
                      MediaFrameBuilder::kAccepted)
                << c.name;
        }
        EXPECT_EQ(sink.bytes, c.delivered) << c.name;
    }
}

// A frame that starts with an item head of the player's stream format goes
// on only when it holds the payload the head announces, as in center mode:
// a host reads as many bytes as the head says.
TEST(MediaFramesTest, AFrameWhoseItemHeadAnnouncesMoreThanItHoldsIsDropped)
{
    auto item = [](uint32_t announced, uint32_t payload) {
        Bytes bytes{0, 0, 1, 0x0E};
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(announced >> shift));
        bytes.resize(12 + payload, 0x5A);
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes frame;
        bool delivered;
    } cases[] = {
        {"as many as it holds", item(3, 3), true},
        {"fewer", item(2, 3), true},
        {"one more", item(4, 3), false},
        {"a head cut short", Bytes{0, 0, 1, 0x0E, 9, 0, 0, 0}, false},
        {"no head", Bytes{7, 7, 7}, true},
        {"more than its first of two pieces holds", item(1500, 1500), true},
        {"more than its two pieces hold", item(2100, 1500), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame in pieces of at most 1024 bytes, then the next frame.
        Bytes stream;
        const uint32_t count = uint32_t((c.frame.size() + 1023) / 1024);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t from = size_t(i) * 1024;
            const uint32_t size = uint32_t(std::min<size_t>(1024, c.frame.size() - from));
            Bytes packet = Packet(kKey, 1, i, count, size, 0);
            std::copy(c.frame.begin() + from, c.frame.begin() + from + size, packet.begin() + 32);
            stream.insert(stream.end(), packet.begin(), packet.end());
        }
        stream = Join({stream, Packet(kP, 2, 0, 1, 10, 0x22)});
        MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
        Seen seen;
        FeedStream(builder, stream, seen);
        std::vector<std::string> expected{"V34:10"};
        if (c.delivered)
            expected.insert(expected.begin(),
                            "V" + std::to_string(c.frame[0]) + ":" + std::to_string(c.frame.size()));
        EXPECT_EQ(seen.events, expected);
    }
}

// A connection carries the device's packets alone, in its order: its
// numbering is followed as it comes. A key frame's first piece of another
// frame starts it at once, a newer frame that cannot start one drops the
// frames up to the next key frame, and every whole audio payload goes on.
TEST(MediaFramesTest, AConnectionFollowsTheDevicesNumberingAsItComes)
{
    Bytes tenApart, twoApart;
    std::vector<std::string> everyKey, everySound;
    for (uint32_t n = 1; n <= 200; ++n) {
        tenApart = Join({tenApart, Packet(kKey, 10 * n, 0, 1, 40, uint8_t(n))});
        everyKey.push_back("V" + std::to_string(uint8_t(n)) + ":40");
        twoApart = Join({twoApart, Packet(kAudio, 2 * n, 0, 1, 320, uint8_t(n))});
        everySound.push_back("A" + std::to_string(uint8_t(n)) + ":320");
    }
    const std::vector<StreamCase> cases = {
        {"a key frame after a frame missing a piece",
         Join({Frame(kKey, 2, 10), Packet(kAudio, 1, 0, 1, 8, 0xA1), Frame(kP, 3, 10),
               Packet(kP, 5, 0, 2, 1024, 5), Frame(kKey, 7, 10)}),
         {"V2:10", "A161:8", "V3:10", "V7:10"}},
        {"key frames numbered 10 apart", tenApart, everyKey},
        {"sound numbered 2 apart", twoApart, everySound},
        {"a key frame 100 ahead",
         Join({Frame(kKey, 1, 10), Frame(kKey, 101, 10), Frame(kP, 102, 10)}),
         {"V1:10", "V101:10", "V102:10"}},
        {"a numbering that starts again 3 lower",
         Join({Frame(kKey, 10, 10), Frame(kP, 11, 10), Frame(kKey, 8, 2000), Frame(kP, 9, 10)}),
         {"V10:10", "V11:10", "V8:2000", "V9:10"}},
        {"a frame left out drops the P frames up to the next key frame",
         Join({Frame(kKey, 1, 10), Frame(kP, 3, 10), Frame(kP, 4, 10), Frame(kKey, 5, 10)}),
         {"V1:10", "V5:10"}},
        {"a key frame's later piece ahead cannot start its frame",
         Join({Frame(kKey, 1, 10), Packet(kKey, 2, 1, 2, 10, 2), Frame(kP, 3, 10), Frame(kKey, 4, 10)}),
         {"V1:10", "V4:10"}},
        {"an older P frame is left alone",
         Join({Frame(kKey, 5, 10), Frame(kP, 2, 10), Frame(kP, 6, 10)}),
         {"V5:10", "V6:10"}},
        {"the same sound number twice",
         Join({Packet(kAudio, 4, 0, 1, 8, 1), Packet(kAudio, 4, 0, 1, 8, 2)}),
         {"A1:8", "A2:8"}},
        {"a key frame the device sent twice goes on once",
         Join({Frame(kKey, 1, 10), Frame(kP, 2, 10), Frame(kKey, 3, 2000), Frame(kKey, 3, 2000),
               Frame(kP, 4, 10)}),
         {"V1:10", "V2:10", "V3:2000", "V4:10"}},
        {"a key frame of the last frame's number with other bytes is a numbering that started again",
         Join({Frame(kKey, 1, 10), Frame(kKey, 2, 10), Packet(kKey, 2, 0, 1, 10, 0x55), Frame(kP, 3, 10)}),
         {"V1:10", "V2:10", "V85:10", "V3:10"}},
    };
    ExpectDeliveries(MediaFrameBuilder::kConnection, cases);
}

// Over datagrams a key frame's piece a few frames ahead may be the device's
// own that overtook a packet or two: it waits until the stream reaches it
// and goes on in its place, or is dropped once the stream passes it. Key
// frames numbered by a steady step go on one by one once the step showed,
// and one up to 8 steps behind the stream is late.
TEST(MediaFramesTest, DatagramsOfAKeyFrameAheadWaitForTheStream)
{
    Bytes tenApart;
    std::vector<std::string> everyKey;
    for (uint32_t n = 1; n <= 200; ++n) {
        if (n != 50)  // one lost on the way
            tenApart = Join({tenApart, Packet(kKey, 10 * n, 0, 1, 40, uint8_t(n))});
        if (n != 50)
            everyKey.push_back("V" + std::to_string(uint8_t(n)) + ":40");
    }
    // Key frames 9 apart, n = 3 and 5 lost: 4 and 6 show a step of 18. Then
    // 8 overtakes 7, which comes 10 behind the stream: late, and 9 goes on
    // next.
    Bytes nineApart;
    for (uint32_t n : {0, 1, 2, 4, 6, 8, 7, 9, 10, 11})
        nineApart = Join({nineApart, Packet(kKey, 1000 + 9 * n, 0, 1, 40, uint8_t(n))});
    const std::vector<StreamCase> cases = {
        {"key frames 9 apart: one that came after the next goes on behind nothing",
         nineApart,
         {"V0:40", "V1:40", "V2:40", "V4:40", "V6:40", "V8:40", "V9:40", "V10:40", "V11:40"}},
        {"a one-piece key frame 2 datagrams early",
         Join({Frame(kKey, 1, 10), Frame(kP, 2, 10), Frame(kKey, 5, 10), Frame(kP, 3, 10), Frame(kP, 4, 10),
               Frame(kP, 6, 10)}),
         {"V1:10", "V2:10", "V3:10", "V4:10", "V5:10", "V6:10"}},
        {"a key frame's first piece 3 frames early",
         Join({Frame(kKey, 1, 10), Packet(kKey, 5, 0, 2, 1024, 5), Frame(kP, 2, 10), Frame(kP, 3, 10),
               Frame(kP, 4, 10), Packet(kKey, 5, 1, 2, 10, 5), Frame(kP, 6, 10)}),
         {"V1:10", "V2:10", "V3:10", "V4:10", "V5:1034", "V6:10"}},
        {"the frames it overtook were lost",
         Join({Frame(kKey, 1, 10), Frame(kKey, 4, 10), Frame(kP, 2, 10), Frame(kP, 5, 10)}),
         {"V1:10", "V2:10", "V4:10", "V5:10"}},
        {"a forged key frame 5 ahead, and the stream passes its number",
         Join({Frame(kKey, 1, 10), Packet(kKey, 6, 0, 1, 40, 0xEE), Frame(kP, 2, 10), Frame(kP, 3, 10),
               Frame(kP, 4, 10), Frame(kP, 5, 10), Frame(kP, 6, 10), Frame(kP, 7, 10)}),
         {"V1:10", "V2:10", "V3:10", "V4:10", "V5:10", "V6:10", "V7:10"}},
        {"a forged key frame 2 ahead of frames of two pieces",
         Join({Frame(kKey, 1, 2000), Packet(kKey, 4, 0, 1, 40, 0xEE), Frame(kP, 2, 2000), Frame(kP, 3, 2000),
               Frame(kP, 4, 2000), Frame(kP, 5, 2000)}),
         {"V1:2000", "V2:2000", "V3:2000", "V4:2000", "V5:2000"}},
        {"a forged key frame 10 ahead is dropped with the stream's next packet",
         Join({Frame(kKey, 1, 10), Packet(kKey, 12, 0, 1, 40, 0xEE), Frame(kP, 2, 10), Frame(kP, 13, 10)}),
         {"V1:10", "V2:10"}},
        {"key frames numbered 10 apart, one lost", tenApart, everyKey},
        {"a P frame numbered 10 on is no key frame of the step",
         Join({Frame(kKey, 10, 10), Frame(kKey, 20, 10), Frame(kKey, 30, 10), Frame(kP, 40, 10),
               Frame(kKey, 50, 10)}),
         {"V10:10", "V20:10", "V30:10"}},
    };
    ExpectDeliveries(MediaFrameBuilder::kDatagrams, cases);
}

// A second copy of a piece carries the bytes of the first, or it is not the
// device's: one with other bytes drops its frame, and the frames after it
// up to the next key frame, whichever of the two came first. A copy with
// the same bytes costs nothing.
TEST(MediaFramesTest, ASecondCopyWithOtherBytesDropsItsFrame)
{
    const Bytes key1 = Frame(kKey, 1, 10);
    const std::vector<Bytes> frameTwo = {Packet(kP, 2, 0, 3, 1024, 20), Packet(kP, 2, 1, 3, 1024, 21),
                                         Packet(kP, 2, 2, 3, 5, 22)};
    Bytes otherLength = frameTwo[1];
    otherLength.resize(32 + 1000);
    otherLength[28] = 0xE8;  // 1000 bytes
    otherLength[29] = 0x03;
    Bytes lastByte = frameTwo[2];
    lastByte.back() = 0x99;
    const Bytes after = Join({Frame(kP, 3, 10), Frame(kKey, 4, 10), Frame(kP, 5, 10)});
    struct Case {
        const char* name;
        std::vector<Bytes> frame;
        std::vector<std::string> delivered;
    };
    const Case cases[] = {
        {"another sender's piece first",
         {Packet(kP, 2, 1, 3, 1024, 0xEE), frameTwo[0], frameTwo[1], frameTwo[2]},
         {"1:10", "4:10", "5:10"}},
        {"another sender's piece after the device's",
         {frameTwo[0], frameTwo[1], Packet(kP, 2, 1, 3, 1024, 0xEE), frameTwo[2]},
         {"1:10", "4:10", "5:10"}},
        {"a copy of other length",
         {frameTwo[0], frameTwo[1], otherLength, frameTwo[2]},
         {"1:10", "4:10", "5:10"}},
        {"a copy of a piece that waits in its slot with another last byte",
         {frameTwo[2], lastByte, frameTwo[0], frameTwo[1]},
         {"1:10", "4:10", "5:10"}},
        {"copies with the same bytes",
         {frameTwo[2], frameTwo[2], frameTwo[0], frameTwo[0], frameTwo[1]},
         {"1:10", "20:2053", "3:10", "4:10", "5:10"}},
    };
    for (MediaFrameBuilder::Feed feed : kFeeds) {
        for (const Case& c : cases) {
            MediaFrameBuilder builder(feed);
            Seen seen;
            FeedStream(builder, key1, seen);
            for (const Bytes& packet : c.frame)
                ASSERT_EQ(builder.OnPacket(packet.data(), uint32_t(packet.size()), seen),
                          MediaFrameBuilder::kAccepted);
            FeedStream(builder, after, seen);
            std::vector<std::string> expected;
            for (const std::string& item : c.delivered)
                expected.push_back("V" + item);
            EXPECT_EQ(seen.events, expected) << c.name << FeedName(feed);
        }
    }
    // A key frame's piece held ahead of the stream, then a copy of it with
    // other bytes: neither goes on, and the frame's next piece moves nothing.
    EXPECT_EQ(Deliveries({Packet(kKey, 1, 0, 1, 10, 1), Packet(kKey, 7, 0, 2, 1024, 7),
                          Packet(kKey, 7, 0, 2, 1024, 0xEE), Packet(kKey, 7, 1, 2, 10, 7),
                          Packet(kP, 2, 0, 1, 10, 2)}),
              (std::vector<std::string>{"1,10", "2,10"}));
}

namespace {

// What the datagram feed delivered before it followed the device's
// numbering, for frames of one piece: any key frame's newer frame starts at
// once, any other newer frame drops the frames up to the next key frame,
// older ones are ignored. Reordering is measured against it.
std::vector<uint32_t> TakenOneByOne(const std::vector<std::pair<uint32_t, bool>>& arrivals)
{
    std::vector<uint32_t> delivered;
    bool waiting = true;
    uint32_t current = 0;
    for (const auto& [number, key] : arrivals) {
        if (waiting && !key)
            continue;
        if (waiting) {
            waiting = false;
            current = number;
        }
        if (number < current)
            continue;
        if (!key && (number > current || (!delivered.empty() && delivered.back() + 1 != number))) {
            waiting = true;
            continue;
        }
        delivered.push_back(number);
        current = number + 1;
    }
    return delivered;
}

uint32_t LongestGap(const std::vector<uint32_t>& delivered, uint32_t first, uint32_t last)
{
    uint32_t longest = 0, from = first;
    for (uint32_t number : delivered) {
        longest = std::max(longest, number - from);
        from = number + 1;
    }
    return std::max(longest, last + 1 - from);
}

}  // namespace

// Frames of one datagram each, a key frame every tenth, a tenth of them
// delayed by 1 to 4 places on the way: every frame delivered is whole and
// newer than the one before it, and reordering costs no more frames, and no
// longer run of them, than taking every newer key frame at once did.
TEST(MediaFramesTest, ReorderedOneDatagramFramesLoseNoMoreThanTakingEachNewerKeyFrame)
{
    constexpr uint32_t kFirst = 1000, kFrames = 1000;
    struct Numbers : MediaFrameBuilder::Sink {
        std::vector<uint32_t> frames;
        bool whole = true;
        void OnVideoFrame(const unsigned char* frame, uint32_t length) override
        {
            uint32_t number = 0;
            std::memcpy(&number, frame, 4);
            for (uint32_t at = 4; at < length; ++at)
                whole = whole && frame[at] == uint8_t(number);
            frames.push_back(number);
        }
        void OnAudio(const unsigned char*, uint32_t) override {}
    };
    for (uint32_t seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<std::pair<uint32_t, bool>> arrivals;
        for (uint32_t n = 0; n < kFrames; ++n)
            arrivals.push_back({kFirst + n, n % 10 == 0});
        for (size_t i = arrivals.size(); i-- > 0;) {
            if (random() % 10 == 0)
                std::rotate(
                    arrivals.begin() + std::ptrdiff_t(i), arrivals.begin() + std::ptrdiff_t(i) + 1,
                    arrivals.begin() + std::ptrdiff_t(std::min(arrivals.size(), i + 2 + random() % 4)));
        }
        MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
        Numbers sink;
        for (const auto& [number, key] : arrivals) {
            Bytes packet = Packet(key ? kKey : kP, number, 0, 1, 100, uint8_t(number));
            std::memcpy(packet.data() + 32, &number, 4);
            ASSERT_EQ(builder.OnPacket(packet.data(), uint32_t(packet.size()), sink),
                      MediaFrameBuilder::kAccepted);
        }
        EXPECT_TRUE(sink.whole);
        EXPECT_TRUE(std::is_sorted(sink.frames.begin(), sink.frames.end()));
        EXPECT_TRUE(std::adjacent_find(sink.frames.begin(), sink.frames.end()) == sink.frames.end());
        const std::vector<uint32_t> before = TakenOneByOne(arrivals);
        EXPECT_GE(sink.frames.size(), before.size());
        EXPECT_LE(LongestGap(sink.frames, kFirst, kFirst + kFrames - 1),
                  LongestGap(before, kFirst, kFirst + kFrames - 1));
    }
}

// Key frames alone numbered by a steady step, of one piece and of three, a
// fifth of the datagrams lost and one in twenty swapped with the next: every
// frame that goes on is whole and newer than every frame before it. A key
// frame that comes after the next one lies more than kLateFrames numbers
// behind the stream, and is no numbering that started again lower. Late and
// early are counted in the step, so one-piece frames numbered 9 or 20 apart
// go on where those numbered 10 apart do.
TEST(MediaFramesTest, KeyFramesNumberedByAStepGoOnOnlyAfterEveryOlderOne)
{
    struct Numbers : MediaFrameBuilder::Sink {
        uint32_t length = 0, step = 1;
        std::vector<uint32_t> frames;  // by their place in the stream
        bool whole = true;
        void OnVideoFrame(const unsigned char* frame, uint32_t size) override
        {
            uint32_t number = 0;
            std::memcpy(&number, frame, 4);
            whole = whole && size == length;
            for (uint32_t at = 4; whole && at < size; ++at)
                whole = frame[at] == uint8_t(number + at / 1024);
            frames.push_back((number - 5000) / step);
        }
        void OnAudio(const unsigned char*, uint32_t) override {}
    };
    for (uint32_t length : {40u, 2500u}) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            std::vector<uint32_t> tenApart;
            for (uint32_t step : {10u, 2u, 9u, 20u}) {
                SCOPED_TRACE("step " + std::to_string(step) + ", " + std::to_string(length) +
                             " bytes, seed " + std::to_string(seed));
                std::mt19937 random(seed);
                std::bernoulli_distribution lost(0.2), swapped(0.05);
                std::vector<Bytes> packets;
                const uint32_t count = (length + 1023) / 1024;
                for (uint32_t n = 0; n < 200; ++n) {
                    const uint32_t number = 5000 + step * n;
                    for (uint32_t i = 0; i < count; ++i) {
                        Bytes packet = Packet(kKey, number, i, count, std::min(1024u, length - i * 1024),
                                              uint8_t(number + i));
                        if (i == 0)
                            std::memcpy(packet.data() + 32, &number, 4);
                        if (!lost(random))
                            packets.push_back(packet);
                    }
                }
                for (size_t i = 0; i + 1 < packets.size(); ++i) {
                    if (swapped(random)) {
                        std::swap(packets[i], packets[i + 1]);
                        ++i;
                    }
                }
                MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
                Numbers sink;
                sink.length = length;
                sink.step = step;
                for (const Bytes& packet : packets)
                    ASSERT_EQ(builder.OnPacket(packet.data(), uint32_t(packet.size()), sink),
                              MediaFrameBuilder::kAccepted);
                EXPECT_TRUE(sink.whole);
                EXPECT_TRUE(std::adjacent_find(sink.frames.begin(), sink.frames.end(),
                                               std::greater_equal<>()) == sink.frames.end());
                if (step == 10)
                    tenApart = sink.frames;
                if (length == 40 && step != 2) {
                    EXPECT_EQ(sink.frames, tenApart);
                }
            }
        }
    }
}

// A device that numbers its key frames alone by a steady step and sends its
// sound between them: the sound shows nothing of the video's numbering, so
// the step is learnt from the key frames as they come, and every frame that
// came whole goes on but the few that show the step at the start.
TEST(MediaFramesTest, KeyFramesNumberedByAStepGoOnWithTheDevicesSoundBetween)
{
    for (uint32_t length : {40u, 2500u}) {
        for (double loss : {0.0, 0.05}) {
            SCOPED_TRACE(std::to_string(length) + " bytes, " + std::to_string(int(loss * 100)) + " % lost");
            std::mt19937 random(1);
            std::bernoulli_distribution lost(loss);
            const uint32_t count = (length + 1023) / 1024;
            Bytes stream;
            size_t whole = 0;
            for (uint32_t n = 0; n < 200; ++n) {
                bool all = true;
                for (uint32_t i = 0; i < count; ++i) {
                    const bool gone = lost(random);
                    all = all && !gone;
                    if (!gone)
                        stream = Join({stream, Packet(kKey, 1000 + 10 * n, i, count,
                                                      std::min(1024u, length - i * 1024), uint8_t(n))});
                }
                whole += all ? 1 : 0;
                stream = Join({stream, Packet(kAudio, 7000 + n, 0, 1, 320, uint8_t(n))});
            }
            MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
            Seen seen;
            FeedStream(builder, stream, seen);
            const size_t frames = size_t(std::count_if(seen.events.begin(), seen.events.end(),
                                                       [](const std::string& e) { return e[0] == 'V'; }));
            EXPECT_GE(frames + 3, whole);
            EXPECT_LE(frames, whole);
        }
    }
}
