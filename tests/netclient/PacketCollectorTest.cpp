#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "netclient/PacketCollector.h"

namespace {

// A sink over plain COMM_HEAD packets that records what it is given.
class RecordingSink : public PacketCollector::Sink {
public:
    uint32_t HeadSize() override { return kCommHeadSize; }
    void BodyOf(const unsigned char* head, uint32_t& bodyLength, int& kind) override
    {
        bodyLength = WordAt(head, 24);
        kind = int(WordAt(head, 4));
    }
    bool Dispatch(const unsigned char* packet, uint32_t length) override
    {
        packets.emplace_back(packet, packet + length);
        return WordAt(packet, 4) != 57;
    }
    void TooLong(int kind, uint32_t length, uint32_t) override { tooLong.push_back({kind, length}); }

    std::vector<std::vector<unsigned char>> packets;
    std::vector<std::pair<int, uint32_t>> tooLong;
};

std::vector<unsigned char> Packet(uint32_t command, const std::string& body, uint32_t magic = kCommMagic)
{
    COMM_HEAD head{magic, command, 0, 0, 0, 0, uint32_t(body.size())};
    std::vector<unsigned char> bytes(kCommHeadSize);
    EncodeCommHead(head, bytes.data());
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// Feeds `stream` cut at the given block sizes (the rest as one last block).
int FeedInBlocks(PacketCollector& collector, RecordingSink& sink, const std::vector<unsigned char>& stream,
                 const std::vector<uint32_t>& blocks)
{
    uint32_t at = 0;
    for (uint32_t size : blocks) {
        if (int rc = collector.Feed(stream.data() + at, size, sink))
            return rc;
        at += size;
    }
    return collector.Feed(stream.data() + at, uint32_t(stream.size()) - at, sink);
}

TEST(PacketCollector, SplitsAnywhereGiveTheSamePackets)
{
    std::vector<unsigned char> stream = Packet(5, "first body");
    auto second = Packet(1001, "");
    auto third = Packet(7, std::string(3000, 'z'));
    stream.insert(stream.end(), second.begin(), second.end());
    stream.insert(stream.end(), third.begin(), third.end());
    const std::vector<std::vector<uint32_t>> cuts = {
        {},           // all in one block
        {10, 10, 8},  // a head over three blocks, body in the fourth
        {38},         // first head and body exactly
        {28},         // a head ending at the end of a block
        {38 + 20},    // the second head cut in the middle
        {38 + 28},    // an empty-bodied packet ending a block
    };
    for (const auto& cut : cuts) {
        PacketCollector collector;
        RecordingSink sink;
        EXPECT_EQ(FeedInBlocks(collector, sink, stream, cut), 0);
        ASSERT_EQ(sink.packets.size(), 3u);
        EXPECT_EQ(sink.packets[0].size(), 38u);
        EXPECT_EQ(sink.packets[1].size(), 28u);
        EXPECT_EQ(sink.packets[2].size(), 3028u);
    }
    // One byte at a time, and random blocks.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        PacketCollector collector;
        RecordingSink sink;
        std::vector<uint32_t> cut;
        uint32_t used = 0;
        while (used < stream.size()) {
            uint32_t size = round == 0 ? 1 : 1 + random() % 600;
            size = std::min<uint32_t>(size, uint32_t(stream.size()) - used);
            cut.push_back(size);
            used += size;
        }
        cut.pop_back();
        EXPECT_EQ(FeedInBlocks(collector, sink, stream, cut), 0);
        ASSERT_EQ(sink.packets.size(), 3u);
        EXPECT_EQ(std::vector<unsigned char>(sink.packets[2].begin() + 28, sink.packets[2].end()),
                  std::vector<unsigned char>(3000, 'z'));
    }
}

TEST(PacketCollector, OverlongBodyIsRefusedBeforeItIsStored)
{
    PacketCollector collector;
    RecordingSink sink;
    COMM_HEAD head{kCommMagic, 9, 0, 0, 0, 0, kPacketBufferSize - kCommHeadSize + 1};
    unsigned char bytes[kCommHeadSize];
    EncodeCommHead(head, bytes);
    EXPECT_EQ(collector.Feed(bytes, kCommHeadSize, sink), PacketCollector::kBroken);
    ASSERT_EQ(sink.tooLong.size(), 1u);
    EXPECT_EQ(sink.tooLong[0].first, 9);
    EXPECT_EQ(sink.tooLong[0].second, kPacketBufferSize - kCommHeadSize + 1);

    PacketCollector small(100);
    head.length = 72;
    EncodeCommHead(head, bytes);
    EXPECT_EQ(small.Feed(bytes, kCommHeadSize, sink), PacketCollector::kGoOn);  // exactly fits
}

TEST(PacketCollector, DispatchRefusalBreaksTheStream)
{
    PacketCollector collector;
    RecordingSink sink;
    auto stream = Packet(57, "");
    auto after = Packet(5, "x");
    stream.insert(stream.end(), after.begin(), after.end());
    EXPECT_EQ(collector.Feed(stream.data(), uint32_t(stream.size()), sink), PacketCollector::kBroken);
    EXPECT_EQ(sink.packets.size(), 1u);
}

}  // namespace

// A sink that holds every packet below command 1000 while `lent` is set, as
// a channel does while a waiting caller reads in the receive thread's place.
class HoldingSink : public RecordingSink {
public:
    bool Holds(const unsigned char* head) override { return lent && WordAt(head, 4) < 1000; }
    bool lent = true;
};

// Fed as a borrowing caller feeds (each block while lent, the first hold
// ending the lent feeds) and the rest as the receive thread then feeds it:
// the held bytes first, then the blocks not yet read. Whatever the cut, the
// lent feeds give exactly the answers in front of the first held packet,
// and all packets arrive once, in order.
TEST(PacketCollector, AHeldPacketAndTheBytesBehindItComeNextInOrder)
{
    std::vector<unsigned char> stream = Packet(1005, "answer");
    for (const auto& next : {Packet(8, "message"), Packet(1006, ""), Packet(8, ""), Packet(1007, "z")})
        stream.insert(stream.end(), next.begin(), next.end());
    for (uint32_t block = 1; block <= stream.size(); ++block) {
        PacketCollector collector;
        HoldingSink sink;
        std::vector<unsigned char> held;
        uint32_t at = 0;
        size_t takenWhileLent = 0;
        while (at < stream.size()) {
            const uint32_t size = std::min<uint32_t>(block, uint32_t(stream.size()) - at);
            uint32_t taken = 0;
            const int rc = collector.Feed(stream.data() + at, size, sink, &taken);
            at += size;
            if (rc == PacketCollector::kHeld) {
                held.assign(stream.begin() + (at - size + taken), stream.begin() + at);
                break;
            }
            ASSERT_EQ(rc, 0);
            ASSERT_EQ(taken, size);
        }
        takenWhileLent = sink.packets.size();
        ASSERT_EQ(takenWhileLent, 1u) << "block " << block;
        sink.lent = false;
        uint32_t taken = 0;
        ASSERT_EQ(collector.Feed(held.data(), uint32_t(held.size()), sink, &taken), 0) << "block " << block;
        ASSERT_EQ(collector.Feed(stream.data() + at, uint32_t(stream.size()) - at, sink), 0);
        ASSERT_EQ(sink.packets.size(), 5u) << "block " << block;
        const uint32_t commands[] = {1005, 8, 1006, 8, 1007};
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(WordAt(sink.packets[i].data(), 4), commands[i]) << "block " << block;
        EXPECT_EQ(sink.packets[1].size(), 28u + 7u);
    }
}
