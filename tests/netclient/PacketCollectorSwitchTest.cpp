// Packets handed over where they lie in a block must still follow the head
// size the sink decides packet by packet: an open answer switches a media
// channel to its 32-byte head for the very next bytes of the same block.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netclient/PacketCollector.h"

namespace {

// A 28-byte head until a command-0 packet, a 32-byte media head after it.
class SwitchingSink : public PacketCollector::Sink {
public:
    uint32_t HeadSize() override { return media ? kMediaHeadSize : kCommHeadSize; }
    void BodyOf(const unsigned char* head, uint32_t& bodyLength, int& kind) override
    {
        bodyLength = WordAt(head, media ? 28 : 24);
        kind = 0;
    }
    bool Dispatch(const unsigned char* packet, uint32_t length) override
    {
        packets.emplace_back(packet, packet + length);
        if (!media && WordAt(packet, 4) == 0)
            media = true;
        return true;
    }
    void TooLong(int, uint32_t, uint32_t) override { ++tooLong; }

    bool media = false;
    int tooLong = 0;
    std::vector<std::vector<unsigned char>> packets;
};

std::vector<unsigned char> Words(std::initializer_list<uint32_t> words, size_t body)
{
    std::vector<unsigned char> bytes(words.size() * 4 + body, 0x5A);
    size_t at = 0;
    for (uint32_t word : words) {
        PutWord(bytes.data(), uint32_t(at), word);
        at += 4;
    }
    return bytes;
}

TEST(PacketCollectorSwitch, TheHeadSizeIsAskedAfreshForEveryPacketOfABlock)
{
    // The open answer (28-byte head, 8 body bytes), then two media packets
    // whose 28-byte reading would give other lengths.
    std::vector<unsigned char> stream = Words({0x4567, 0, 0, 0, 0, 0, 8}, 8);
    for (uint32_t length : {100u, 3u}) {
        const auto media = Words({0x4567, 1, 0, 1, 0, 0, 999999, length}, length);
        stream.insert(stream.end(), media.begin(), media.end());
    }
    for (size_t firstBlock : {stream.size(), size_t(36), size_t(40), size_t(36 + 132), size_t(1)}) {
        SCOPED_TRACE(firstBlock);
        PacketCollector collector;
        SwitchingSink sink;
        ASSERT_EQ(collector.Feed(stream.data(), uint32_t(firstBlock), sink), 0);
        ASSERT_EQ(collector.Feed(stream.data() + firstBlock, uint32_t(stream.size() - firstBlock), sink), 0);
        ASSERT_EQ(sink.packets.size(), 3u);
        EXPECT_EQ(sink.packets[0].size(), 36u);
        EXPECT_EQ(sink.packets[1].size(), 132u);
        EXPECT_EQ(sink.packets[2].size(), 35u);
        EXPECT_EQ(sink.tooLong, 0);
    }
}

TEST(PacketCollectorSwitch, AWholeOverlongPacketInABlockIsRefusedBeforeDispatch)
{
    PacketCollector collector(64);
    SwitchingSink sink;
    const auto fits = Words({0x4567, 5, 0, 0, 0, 0, 36}, 36);  // exactly the buffer
    const auto over = Words({0x4567, 5, 0, 0, 0, 0, 37}, 37);  // one byte more
    std::vector<unsigned char> stream = fits;
    stream.insert(stream.end(), over.begin(), over.end());
    EXPECT_EQ(collector.Feed(stream.data(), uint32_t(stream.size()), sink), PacketCollector::kBroken);
    ASSERT_EQ(sink.packets.size(), 1u);
    EXPECT_EQ(sink.packets[0], fits);
    EXPECT_EQ(sink.tooLong, 1);
}

}  // namespace
