/*
 * Checks the packet predicates on hand-built byte buffers: when a given length covers a complete
 * video packet, and when a media header counts as present and yields the codec type and time
 * stamp.
 */
#include "player/StreamPacket.h"

#include <gtest/gtest.h>

#include "tests/player/PlayerTestSupport.h"

namespace {

using playertest::packet;
using playertest::packetWithHeader;

TEST(StreamPacketFormat, WholeVideoPacketTable)
{
    auto key = packet(0x0E, 20);
    auto p = packet(0x0B, 20);
    auto audio = packet(0x0D, 20);
    auto wrapping = packet(0x0E, 0);
    playertest::putLe32(wrapping, 4, 0xFFFFFFF4u);  // + 12 wraps to 0 in 32 bits
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
        size_t length;
        bool whole;
    };
    // Lengths stand apart from the buffers, so the short cases claim fewer bytes of a packet that
    // is whole in memory.
    const Case cases[] = {
        {"key frame", &key, key.size(), true},
        {"video frame", &p, p.size(), true},
        {"audio never takes the whole path", &audio, audio.size(), false},
        {"one byte short", &key, key.size() - 1, false},
        {"fewer than 12 bytes", &key, 11, false},
        {"start code only", &key, 3, false},
        {"nothing", &key, 0, false},
        {"payload that wraps 32 bits", &wrapping, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vidplay::isWholeVideoPacket(c.bytes->data(), c.length), c.whole);
    }
    EXPECT_FALSE(vidplay::isWholeVideoPacket(nullptr, 12));
}

TEST(StreamPacketFormat, MediaHeaderNeedsMoreThan44BytesAndBothMarks)
{
    auto with = packetWithHeader(0x0E, 2, 1);  // 45 bytes
    EXPECT_TRUE(vidplay::hasMediaHeader(with.data(), with.size()));
    EXPECT_EQ(vidplay::mediaCodecType(with.data()), 2);
    EXPECT_EQ(vidplay::videoTimeStamp(with.data(), with.size()), 1234u);
    auto exact = packetWithHeader(0x0E, 2, 0);  // 44 bytes: not enough
    EXPECT_FALSE(vidplay::hasMediaHeader(exact.data(), exact.size()));
    auto broken = packetWithHeader(0x0E, 2, 4);
    // The length stays 48, which is enough, so the flipped bit in a mark is what makes the header
    // fail.
    broken[40] ^= 1;
    EXPECT_FALSE(vidplay::hasMediaHeader(broken.data(), broken.size()));
    // Without a media header, the stamp given to packet() must come back.
    auto plain = packet(0x0B, 40, 777);
    EXPECT_EQ(vidplay::videoTimeStamp(plain.data(), plain.size()), 777u);
}

}  // namespace
