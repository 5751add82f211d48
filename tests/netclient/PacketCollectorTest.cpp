#include <gtest/gtest.h>

#include <algorithm>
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
    bool Borrowed() override { return lent; }
    bool Dispatch(const unsigned char* packet, uint32_t length) override
    {
        dispatchedLent.push_back(lent);
        return RecordingSink::Dispatch(packet, length);
    }
    bool lent = true;
    std::vector<bool> dispatchedLent;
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

// A packet whose first bytes one reader took is finished by that reader: a
// borrowing caller's feed that finds a packet the receive thread began (part
// of its head, its head, or its head and part of its body) takes nothing and
// leaves the whole block to the receive thread, which gives that packet and
// the ones behind it in order. Each step feeds the next bytes as the given
// reader (0: all that is left; a held feed's untaken bytes come next).
TEST(PacketCollector, ABorrowedFeedFinishesNoPacketTheReceiveThreadBegan)
{
    struct Step {
        bool lent;
        uint32_t bytes;  // kAll: all that is left
        int rc;
        uint32_t taken;  // kAll: every byte fed
    };
    constexpr uint32_t kAll = UINT32_MAX;
    constexpr int kHeld = PacketCollector::kHeld;
    struct Case {
        const char* name;
        bool answerFirst;  // a 1004 answer in front of the message and the 1005 answer
        std::vector<Step> steps;
        size_t takenLent;  // packets dispatched by the borrowed feeds
    };
    const Case cases[] = {
        {"thread took part of a message head",
         false,
         {{false, 10, 0, kAll}, {true, kAll, kHeld, 0}, {false, kAll, 0, kAll}},
         0},
        {"thread took a message head",
         false,
         {{false, 28, 0, kAll}, {true, kAll, kHeld, 0}, {false, kAll, 0, kAll}},
         0},
        {"thread took a message head and 4 body bytes",
         false,
         {{false, 32, 0, kAll}, {true, kAll, kHeld, 0}, {false, kAll, 0, kAll}},
         0},
        {"a borrowed feed held a message head whose body the thread began",
         false,
         {{true, 10, 0, kAll},
          {true, 18, kHeld, 18},
          {false, 0, 0, kAll},
          {true, kAll, kHeld, 0},
          {false, kAll, 0, kAll}},
         0},
        {"thread took part of an answer",
         true,
         {{false, 10, 0, kAll}, {true, kAll, kHeld, 0}, {false, kAll, 0, kAll}},
         0},
        {"thread went on with an answer a borrowed feed began",
         true,
         {{true, 10, 0, kAll}, {false, 10, 0, kAll}, {true, kAll, kHeld, 0}, {false, kAll, 0, kAll}},
         0},
        {"a borrowed feed finishes the answer it began",
         true,
         {{true, 10, 0, kAll}, {true, kAll, kHeld, 21}, {false, kAll, 0, kAll}},
         1},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> stream =
            c.answerFirst ? Packet(1004, "xyz") : std::vector<unsigned char>();
        for (const auto& next : {Packet(8, std::string(12, 'm')), Packet(1005, "abc")})
            stream.insert(stream.end(), next.begin(), next.end());
        PacketCollector collector;
        HoldingSink sink;
        uint32_t at = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const uint32_t size = step.bytes == kAll ? uint32_t(stream.size()) - at : step.bytes;
            sink.lent = step.lent;
            uint32_t taken = 0;
            ASSERT_EQ(collector.Feed(stream.data() + at, size, sink, &taken), step.rc)
                << c.name << ", step " << i;
            EXPECT_EQ(taken, step.taken == kAll ? size : step.taken) << c.name << ", step " << i;
            at += taken;
        }
        ASSERT_EQ(at, stream.size()) << c.name;
        std::vector<uint32_t> commands;
        for (const auto& packet : sink.packets)
            commands.push_back(WordAt(packet.data(), 4));
        const std::vector<uint32_t> expected =
            c.answerFirst ? std::vector<uint32_t>{1004, 8, 1005} : std::vector<uint32_t>{8, 1005};
        EXPECT_EQ(commands, expected) << c.name;
        const size_t lentCount =
            size_t(std::count(sink.dispatchedLent.begin(), sink.dispatchedLent.end(), true));
        EXPECT_EQ(lentCount, c.takenLent) << c.name;
        for (size_t k = 0; k < sink.dispatchedLent.size() && k < c.takenLent; ++k)
            EXPECT_TRUE(sink.dispatchedLent[k]) << c.name << ", packet " << k;
    }
}
