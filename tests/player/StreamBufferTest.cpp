/*
 * Feeds byte streams to a StreamBuffer in chosen pieces and checks which packets it cuts, the
 * result of each Append and how many bytes stay held. Append hands finished packets to a Collect
 * sink, which keeps copies for comparison with what was sent. A packet is a 12-byte head, with the
 * payload length at offset 4 in little-endian order, followed by the payload. The ring holds
 * 2,097,152 bytes, and many of the sizes below are chosen to land just before, on or just past
 * that limit.
 */
#include "player/StreamBuffer.h"

#include <random>

#include <gtest/gtest.h>

#include "tests/player/PlayerTestSupport.h"

using playertest::packet;
using vidplay::StreamBuffer;

namespace {

struct Cut {
    std::vector<uint8_t> bytes;
    uint8_t type;
    int code;
};

class Collect : public vidplay::PacketSink {
public:
    void onPacket(const uint8_t* p, uint32_t length, uint8_t type, int code) override
    {
        // Copies the bytes, so the tests can compare them after later calls have reused or
        // released the buffer's memory.
        cuts.push_back(Cut{std::vector<uint8_t>(p, p + length), type, code});
    }
    std::vector<Cut> cuts;
};

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Passes one slice of `bytes` to Append. The default code 7 is an arbitrary mark that the first
// test expects back with the packet.
int feed(StreamBuffer& b, Collect& sink, const std::vector<uint8_t>& bytes, size_t from, size_t length,
         int code = 7)
{
    return b.Append(bytes.data() + from, static_cast<int>(length), code, sink);
}

TEST(StreamBufferCut, OnePacketOverThreeCallsIsCutOnlyWhenWhole)
{
    StreamBuffer b;
    Collect sink;
    auto p = packet(0x0E, 100);
    // The 112-byte packet is split inside its head, then exactly at the head's end (5 + 7 = 12),
    // then before the whole payload, so neither a partial nor a complete head may produce a cut.
    EXPECT_EQ(feed(b, sink, p, 0, 5), 0);
    EXPECT_EQ(feed(b, sink, p, 5, 7), 0);
    EXPECT_TRUE(sink.cuts.empty());
    EXPECT_EQ(feed(b, sink, p, 12, p.size() - 12), 0);
    ASSERT_EQ(sink.cuts.size(), 1u);
    EXPECT_EQ(sink.cuts[0].bytes, p);
    EXPECT_EQ(sink.cuts[0].type, 0x0E);
    EXPECT_EQ(sink.cuts[0].code, 7);
    EXPECT_EQ(b.held(), 0);
}

TEST(StreamBufferCut, TwoPacketsInOneCallComeInOrder)
{
    StreamBuffer b;
    Collect sink;
    auto a = packet(0x0D, 20, 0, 0x11);
    auto v = packet(0x0B, 30, 0, 0x22);
    auto both = join({a, v});
    EXPECT_EQ(feed(b, sink, both, 0, both.size()), 0);
    ASSERT_EQ(sink.cuts.size(), 2u);
    EXPECT_EQ(sink.cuts[0].bytes, a);
    EXPECT_EQ(sink.cuts[1].bytes, v);
}

TEST(StreamBufferCut, GarbageBeforeAStartIsDropped)
{
    StreamBuffer b;
    Collect sink;
    auto p = packet(0x0E, 40);
    // Includes 0x0E, the type of the real packet, among runs of 00 and 01, so a stray type byte
    // must not be taken for a start.
    std::vector<uint8_t> garbage = {0x00, 0x00, 0x02, 0xFF, 0x00, 0x01, 0x0E, 0x00, 0x00, 0x01, 0x99, 0x42};
    auto bytes = join({garbage, p});
    // Whole garbage first, then all but the packet's last byte: nothing yet.
    EXPECT_EQ(feed(b, sink, bytes, 0, bytes.size() - 1), 0);
    EXPECT_TRUE(sink.cuts.empty());
    EXPECT_EQ(feed(b, sink, bytes, bytes.size() - 1, 1), 0);
    ASSERT_EQ(sink.cuts.size(), 1u);
    EXPECT_EQ(sink.cuts[0].bytes, p);
}

TEST(StreamBufferCut, OnlyGarbageLeavesTheBufferEmpty)
{
    StreamBuffer b;
    Collect sink;
    std::vector<uint8_t> garbage(64, 0x33);
    EXPECT_EQ(feed(b, sink, garbage, 0, garbage.size()), 0);
    EXPECT_EQ(b.held(), 0);
    EXPECT_EQ(b.start(), 0);
}

TEST(StreamBufferCut, ResultsAndBufferStateTable)
{
    struct Case {
        const char* name;
        int32_t heldBefore;  // bytes of an unfinished packet held first
        std::vector<uint8_t> chunk;
        int length;  // passed length (may lie)
        int expected;
        int32_t heldAfter;
    };
    std::vector<uint8_t> hugeHead = packet(0x0E, 0);
    // Announces a payload of 2,097,152 bytes, the ring's whole capacity, which is refused as soon
    // as the head is in. One byte less, below, is accepted and waits.
    playertest::putLe32(hugeHead, 4, 0x200000);
    std::vector<uint8_t> justBelow = packet(0x0E, 0);
    playertest::putLe32(justBelow, 4, 0x1FFFFF);
    std::vector<uint8_t> twenty(20, 0x44);
    // Overflow empties the buffer: 2,097,140 + 20 passes the capacity, while 2,097,140 + 12 fills
    // it exactly and is kept. A negative length is refused without touching the bytes already
    // held.
    const Case cases[] = {
        {"payload of the whole capacity is out of step", 0, hugeHead, 12, StreamBuffer::kOutOfStep, 0},
        {"payload just below the capacity waits", 0, justBelow, 12, 0, 12},
        {"2,097,140 held and 20 more overflow", 2097140, twenty, 20, StreamBuffer::kOverflow, 0},
        {"2,097,140 held and 12 more fit", 2097140, twenty, 12, 0, 2097152},
        {"negative length is refused", 0, twenty, -1, StreamBuffer::kBadInput, 0},
        {"negative length is refused with bytes held", 100, twenty, -20, StreamBuffer::kBadInput, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamBuffer b;
        Collect sink;
        if (c.heldBefore > 0) {
            // A video head announcing more than is ever sent, then filler.
            auto open = packet(0x0E, 0x1FFFF8);
            // Shortens the packet so that it stays unfinished. Whole, it would be 2,097,144 + 12 =
            // 2,097,156 bytes, so even a completely full ring is 4 bytes short of a cut.
            open.resize(static_cast<size_t>(c.heldBefore), 0x66);
            ASSERT_EQ(feed(b, sink, open, 0, open.size()), 0);
            ASSERT_EQ(b.held(), c.heldBefore);
        }
        EXPECT_EQ(b.Append(c.chunk.data(), c.length, 0, sink), c.expected);
        EXPECT_EQ(b.held(), c.heldAfter);
        EXPECT_TRUE(sink.cuts.empty());
    }
}

TEST(StreamBufferCut, AfterOverflowFramingRestartsWithTheNextPacket)
{
    StreamBuffer b;
    Collect sink;
    auto open = packet(0x0E, 0x1FFFF8);
    open.resize(2097140, 0x66);
    ASSERT_EQ(feed(b, sink, open, 0, open.size()), 0);
    std::vector<uint8_t> twenty(20, 0x44);
    // Neither the old packet nor these twenty bytes survive, so the next packet is found at once
    // instead of being swallowed as the rest of the unfinished one.
    EXPECT_EQ(feed(b, sink, twenty, 0, twenty.size()), StreamBuffer::kOverflow);
    auto p = packet(0x0B, 10);
    EXPECT_EQ(feed(b, sink, p, 0, p.size()), 0);
    ASSERT_EQ(sink.cuts.size(), 1u);
    EXPECT_EQ(sink.cuts[0].bytes, p);
}

TEST(StreamBufferCut, APacketWhoseHeadStraddlesTheRingEndArrivesWhole)
{
    // 1, 4, 6 and 11 split the 12-byte head across the ring's end, 12 ends the head exactly there,
    // and 13 leaves one payload byte before it.
    for (int headBytesBeforeEnd : {1, 4, 6, 11, 12, 13}) {
        SCOPED_TRACE(headBytesBeforeEnd);
        // Packets that fill the ring up to the chosen point, then the one
        // under test. Each call brings the last byte of one packet and all
        // but the last byte of the next, so bytes are always held and the
        // start offset walks on through the ring.
        std::vector<std::vector<uint8_t>> packets;
        int32_t filled = 0;
        const int32_t target = StreamBuffer::kCapacity - headBytesBeforeEnd;
        while (filled < target) {
            int32_t left = target - filled;
            // A full-size filler is used only if at least 12 bytes remain after it, enough for
            // another head. With 60,030 left it takes 60,012 and the next packet fills 18 with a
            // payload of 6; with 60,020 left a single packet of payload 60,008 ends on the target.
            uint32_t payload = left >= 60012 + 12 ? 60000u : static_cast<uint32_t>(left - 12);
            packets.push_back(packet(0x0D, payload));
            filled += static_cast<int32_t>(packets.back().size());
        }
        ASSERT_EQ(filled, target);
        packets.push_back(packet(0x0E, 300, 9, 0x77));
        packets.push_back(packet(0x0B, 10));  // completes the call pattern
        StreamBuffer b;
        Collect sink;
        std::vector<uint8_t> carry;
        for (const auto& p : packets) {
            std::vector<uint8_t> chunk = carry;
            chunk.insert(chunk.end(), p.begin(), p.end() - 1);
            carry.assign(p.end() - 1, p.end());
            ASSERT_EQ(feed(b, sink, chunk, 0, chunk.size()), 0);
        }
        // The last packet's final byte is still in `carry`, so that packet stays uncut and the one
        // under test is the last cut.
        ASSERT_EQ(sink.cuts.size(), packets.size() - 1);
        EXPECT_EQ(sink.cuts[packets.size() - 2].bytes, packets[packets.size() - 2]);
    }
}

TEST(StreamBufferCut, RandomSplitsGiveTheSamePacketsAsOneCall)
{
    // The fixed seed gives the same stream and the same splits on each run, so a failure can be
    // repeated.
    std::mt19937 random(12345);
    std::vector<uint8_t> stream;
    std::vector<std::vector<uint8_t>> expected;
    for (int i = 0; i < 200; ++i) {
        uint8_t types[3] = {0x0E, 0x0B, 0x0D};
        auto p = packet(types[i % 3], random() % 3000, static_cast<uint32_t>(i),
                        static_cast<uint8_t>(1 + i % 200));
        expected.push_back(p);
        stream.insert(stream.end(), p.begin(), p.end());
        // Junk of 0 to 8 bytes goes between packets and is left out of `expected`, so it must
        // vanish without disturbing its neighbours.
        if (i % 17 == 0) {
            std::vector<uint8_t> junk(random() % 9, 0x5A);
            stream.insert(stream.end(), junk.begin(), junk.end());
        }
    }
    for (int round = 0; round < 20; ++round) {
        StreamBuffer b;
        Collect sink;
        size_t at = 0;
        while (at < stream.size()) {
            // May be 0, so an empty Append has to succeed and change nothing; the loop then simply
            // draws again.
            size_t n = std::min(stream.size() - at, static_cast<size_t>(random() % 5000));
            ASSERT_EQ(feed(b, sink, stream, at, n), 0);
            at += n;
        }
        ASSERT_EQ(sink.cuts.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(sink.cuts[i].bytes, expected[i]) << i;
    }
}

TEST(StreamBufferCut, ReleaseFreesTheRingAndTheNextDataMakesItAgain)
{
    StreamBuffer b;
    Collect sink;
    auto p = packet(0x0B, 50);
    ASSERT_EQ(feed(b, sink, p, 0, 20), 0);
    EXPECT_TRUE(b.allocated());
    // Drops the 20 bytes of the unfinished packet along with the ring. Were they kept, the old
    // head would claim bytes of the packet sent again below.
    b.Release();
    EXPECT_FALSE(b.allocated());
    EXPECT_EQ(b.held(), 0);
    ASSERT_EQ(feed(b, sink, p, 0, p.size()), 0);
    EXPECT_EQ(sink.cuts.size(), 1u);
}

}  // namespace
