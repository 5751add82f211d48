/*
 * Checks that CommandFrameReader cuts a byte stream into whole frames however the bytes are split.
 * The helpers build the input with packCommandHead and then drive a reader through it: feed bytes,
 * look at the state, copy a finished frame, call nextFrame() and feed the rest. The split tests
 * compare their frames with those of a read in one piece, which has its own test against the built
 * frames. The later tests cover where the reader stops: at a finished frame until it is taken, and
 * at a bad head until reset().
 */
#include "protocol/CommandFrameReader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/ByteBuffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One frame is a 24-byte head followed by the payload, so frame(11001, "<Parameters />") has 24 +
// 14 = 38 bytes. The sequence is the low 16 bits of the command id, which gives the frames of
// stream() different sequences.
Bytes frame(uint32_t commandId, const std::string& payload)
{
    SDKCommandHeadInfo head;
    head.setVersion(1);
    head.setSequence(static_cast<uint16_t>(commandId));
    head.setCommandId(commandId);
    head.setPayloadLength(static_cast<uint32_t>(payload.size()));
    Bytes bytes(kCommandHeadLength);
    packCommandHead(head, bytes.data());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// Joins frames of 38, 24 and 324 bytes, 386 in all. The middle one has no payload, so its head
// alone must complete it.
Bytes stream()
{
    Bytes all;
    for (const Bytes& f :
         {frame(11001, "<Parameters />"), frame(11007, ""), frame(32504, std::string(300, 'x'))})
        all.insert(all.end(), f.begin(), f.end());
    return all;
}

// Feeds the stream in pieces of the given sizes (the last piece takes the
// rest) and collects every frame that comes out.
std::vector<Bytes> readFrames(const Bytes& bytes, const std::vector<size_t>& pieces,
                              CommandFrameReader::State* endState = nullptr)
{
    CommandFrameReader reader;
    std::vector<Bytes> frames;
    size_t pos = 0;
    size_t piece = 0;
    while (pos < bytes.size()) {
        // Once the sizes run out the rest goes in as one piece, so an empty list offers the whole
        // stream at once.
        size_t n = piece < pieces.size() ? pieces[piece++] : bytes.size() - pos;
        n = std::min(n, bytes.size() - pos);
        size_t offset = 0;
        // Bounded: every round either uses bytes or takes a frame.
        for (int guard = 0; offset < n && guard < 1000; ++guard) {
            // feed() may take fewer bytes than offered because it stops at the end of a frame. The
            // next round offers the remainder from the new offset.
            offset += reader.feed(reinterpret_cast<const char*>(bytes.data() + pos + offset), n - offset);
            if (reader.state() == CommandFrameReader::State::BadHead)
                break;
            if (reader.state() == CommandFrameReader::State::FrameReady) {
                // The copy has to come before nextFrame(), which gives the frame up so that feed()
                // takes bytes again.
                frames.push_back(reader.frameBytes());
                reader.nextFrame();
            }
        }
        if (reader.state() == CommandFrameReader::State::BadHead)
            break;
        pos += n;
    }
    if (endState != nullptr)
        *endState = reader.state();
    return frames;
}

TEST(CommandFrameReader, WholeStreamGivesEveryFrame)
{
    const std::vector<Bytes> frames = readFrames(stream(), {});
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], frame(11001, "<Parameters />"));
    EXPECT_EQ(frames[1], frame(11007, ""));
    EXPECT_EQ(frames[2], frame(32504, std::string(300, 'x')));
}

TEST(CommandFrameReader, OneByteAtATimeGivesTheSameFrames)
{
    const Bytes bytes = stream();
    EXPECT_EQ(readFrames(bytes, std::vector<size_t>(bytes.size(), 1)), readFrames(bytes, {}));
}

TEST(CommandFrameReader, RandomSplitsGiveTheSameFrames)
{
    const Bytes bytes = stream();
    const std::vector<Bytes> expected = readFrames(bytes, {});
    for (unsigned seed = 1; seed <= 50; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<size_t> size(1, 64);
        std::vector<size_t> pieces;
        for (size_t total = 0; total < bytes.size();) {
            pieces.push_back(size(rng));
            total += pieces.back();
        }
        EXPECT_EQ(readFrames(bytes, pieces), expected) << "seed " << seed;
    }
}

// The prefixes run from 0 to 37 of the frame's 38 bytes. Up to 23 the head is incomplete; from 24
// on it is decoded and the payload is awaited. At 0 the reader is never fed and shows its starting
// state.
TEST(CommandFrameReader, EveryTruncatedPrefixWaitsForMore)
{
    const Bytes whole = frame(11001, "<Parameters />");
    for (size_t n = 0; n < whole.size(); ++n) {
        const Bytes prefix(whole.begin(), whole.begin() + n);
        CommandFrameReader::State state;
        EXPECT_TRUE(readFrames(prefix, {}, &state).empty()) << n;
        EXPECT_EQ(state, n < kCommandHeadLength ? CommandFrameReader::State::ReadingHead
                                                : CommandFrameReader::State::ReadingPayload)
            << n;
    }
}

TEST(CommandFrameReader, FeedStopsAtTheEndOfAFrame)
{
    const Bytes bytes = stream();
    CommandFrameReader reader;
    const size_t used = reader.feed(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(used, frame(11001, "<Parameters />").size());
    EXPECT_EQ(reader.state(), CommandFrameReader::State::FrameReady);
    EXPECT_EQ(reader.head().getCommandId(), 11001u);
    // Nothing more is taken until the frame is.
    EXPECT_EQ(reader.feed(reinterpret_cast<const char*>(bytes.data() + used), 5), 0u);
}

TEST(CommandFrameReader, TakeFrameCopiesTheFrameIntoABuffer)
{
    const Bytes whole = frame(11001, "<Parameters />");
    CommandFrameReader reader;
    ByteBuffer out;
    EXPECT_FALSE(reader.takeFrame(out));
    reader.feed(reinterpret_cast<const char*>(whole.data()), whole.size());
    ASSERT_TRUE(reader.takeFrame(out));
    EXPECT_EQ(Bytes(out.getReadPosition(), out.getReadPosition() + out.getLength()), whole);
    // takeFrame() also moves the reader on to the next head, so no nextFrame() call is needed
    // after it.
    EXPECT_EQ(reader.state(), CommandFrameReader::State::ReadingHead);
}

TEST(CommandFrameReader, ABadHeadStopsTheStreamForGood)
{
    Bytes bytes = frame(11001, "abc");
    // Byte 22 holds the check byte, so inverting it spoils the head and leaves the other bytes as
    // they were.
    bytes[22] ^= 0xFF;
    CommandFrameReader reader;
    reader.feed(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(reader.state(), CommandFrameReader::State::BadHead);
    EXPECT_EQ(reader.error(), -402);
    const Bytes good = frame(11007, "");
    // Even a good frame is refused now: 0 bytes are taken and the error stays until reset().
    EXPECT_EQ(reader.feed(reinterpret_cast<const char*>(good.data()), good.size()), 0u);
    EXPECT_EQ(reader.error(), -402);
    reader.reset();
    reader.feed(reinterpret_cast<const char*>(good.data()), good.size());
    EXPECT_EQ(reader.state(), CommandFrameReader::State::FrameReady);
}

TEST(CommandFrameReader, AHeadAnnouncingMoreThanTheCapIsABadHead)
{
    SDKCommandHeadInfo head;
    // packCommandHead writes this length without refusing it and adds a matching check byte, so
    // the length alone makes the head bad. All 24 bytes are still taken before the reader reports
    // it.
    head.setPayloadLength(kMaxCommandPayloadLength + 1);
    Bytes bytes(kCommandHeadLength);
    packCommandHead(head, bytes.data());
    CommandFrameReader reader;
    EXPECT_EQ(reader.feed(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 24u);
    EXPECT_EQ(reader.error(), -402);
}

}  // namespace
