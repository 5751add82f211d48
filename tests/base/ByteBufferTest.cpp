/*
 * Checks the byte buffer that packets are built in and read from. A buffer has storage of a fixed
 * capacity, a read position and a count of unread bytes behind it. Consuming moves the position
 * forward, and appending has only the space behind the unread bytes, so consumed space comes back
 * only when reserve or assign starts again at the front. Only reserve is expected to obtain
 * storage for an empty buffer; appending and assigning fail without it. Most cases therefore
 * reserve first, then check both the answer and the unread bytes.
 */
#include "base/ByteBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Built from the length, so zero bytes among the unread ones do not end the string.
std::string unread(const ByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.getReadPosition()), buffer.getLength());
}

// Looks at the whole capacity, not just the unread bytes, so leftovers of earlier content are
// found. A buffer without storage counts as all zero.
bool allZero(const ByteBuffer& buffer)
{
    for (uint32_t i = 0; i < buffer.getCapacity(); ++i) {
        if (buffer.getStorage()[i] != 0)
            return false;
    }
    return true;
}

TEST(ByteBuffer, NewBufferIsEmpty)
{
    ByteBuffer buffer;
    EXPECT_EQ(buffer.getStorage(), nullptr);
    EXPECT_EQ(buffer.getReadPosition(), nullptr);
    EXPECT_EQ(buffer.getCapacity(), 0u);
    EXPECT_EQ(buffer.getLength(), 0u);
    EXPECT_EQ(buffer.at(0), nullptr);
}

TEST(ByteBuffer, ReserveRefusesSizesOfZeroOrLess)
{
    ByteBuffer buffer;
    EXPECT_FALSE(buffer.reserve(0));
    EXPECT_FALSE(buffer.reserve(-5));
    EXPECT_EQ(buffer.getStorage(), nullptr);
}

TEST(ByteBuffer, ReserveZeroFillsAndReusesStorageOfTheSameSize)
{
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.reserve(24));
    EXPECT_EQ(buffer.getCapacity(), 24u);
    EXPECT_EQ(buffer.getLength(), 0u);
    EXPECT_EQ(buffer.getReadPosition(), buffer.getStorage());
    EXPECT_TRUE(allZero(buffer));

    // The buffer is dirtied and its read position moved, so the second reserve has to clear the
    // bytes and rewind as well as keep the storage.
    uint8_t* storage = buffer.getStorage();
    ASSERT_TRUE(buffer.append("abcdef", 6));
    ASSERT_TRUE(buffer.consume(2));
    ASSERT_TRUE(buffer.reserve(24));
    EXPECT_EQ(buffer.getStorage(), storage);
    EXPECT_EQ(buffer.getReadPosition(), storage);
    EXPECT_EQ(buffer.getLength(), 0u);
    EXPECT_TRUE(allZero(buffer));

    // A smaller size is taken literally: the capacity falls to 8 instead of staying at 24.
    ASSERT_TRUE(buffer.reserve(8));
    EXPECT_EQ(buffer.getCapacity(), 8u);
    EXPECT_TRUE(allZero(buffer));
}

TEST(ByteBuffer, AppendNeedsRoomForEveryByte)
{
    // With 24 bytes of storage, 20 held and 4 new ones fit exactly, while 21 would make 25. The
    // row with 0 also shows that appending no bytes succeeds.
    struct Case {
        unsigned held;
        bool accepted;
    } cases[] = {{21, false}, {20, true}, {0, true}, {24, false}};
    for (const Case& c : cases) {
        ByteBuffer buffer;
        ASSERT_TRUE(buffer.reserve(24));
        std::string held(c.held, 'x');
        ASSERT_TRUE(buffer.append(held.data(), c.held));
        EXPECT_EQ(buffer.append("1234", 4), c.accepted) << "held " << c.held;
        EXPECT_EQ(buffer.getLength(), c.accepted ? c.held + 4 : c.held);
    }
}

TEST(ByteBuffer, AppendRefusesNullDataAndMissingStorage)
{
    ByteBuffer empty;
    EXPECT_FALSE(empty.append("a", 1));
    uint32_t word = 1;
    EXPECT_FALSE(empty.appendUInt32(&word));

    ByteBuffer buffer;
    ASSERT_TRUE(buffer.reserve(8));
    EXPECT_FALSE(buffer.append(nullptr, 1));
    EXPECT_FALSE(buffer.appendUInt32(nullptr));
    EXPECT_FALSE(buffer.appendUInt16(nullptr));
    EXPECT_EQ(buffer.getLength(), 0u);
}

TEST(ByteBuffer, AppendsValuesInMemoryOrder)
{
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.reserve(6));
    uint32_t word = 0x01020304;
    uint16_t half = 0x0102;
    ASSERT_TRUE(buffer.appendUInt32(&word));
    ASSERT_TRUE(buffer.appendUInt16(&half));
    // The expected bytes are those of a little-endian machine, where 0x01020304 is stored as 04 03
    // 02 01.
    EXPECT_EQ(unread(buffer), std::string("\x04\x03\x02\x01\x02\x01", 6));
    EXPECT_FALSE(buffer.appendUInt16(&half));

    ByteBuffer small;
    ASSERT_TRUE(small.reserve(5));
    ASSERT_TRUE(small.append("ab", 2));
    // Two bytes held and four new ones exceed five; a refused append must not write a part.
    EXPECT_FALSE(small.appendUInt32(&word));
    EXPECT_EQ(small.getLength(), 2u);
}

TEST(ByteBuffer, AppendAfterConsumeKeepsTheUnreadBytes)
{
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.reserve(8));
    ASSERT_TRUE(buffer.append("ABCD", 4));
    ASSERT_TRUE(buffer.consume(2));
    ASSERT_TRUE(buffer.append("EF", 2));
    EXPECT_EQ(unread(buffer), "CDEF");

    // Two bytes lie before the read position and four are unread: room for two.
    EXPECT_FALSE(buffer.append("GHI", 3));
    EXPECT_EQ(unread(buffer), "CDEF");
    uint32_t word = 0;
    EXPECT_FALSE(buffer.appendUInt32(&word));
    // Stored low byte first, 0x47 and then 0x48, this reads as "GH".
    uint16_t half = 0x4847;
    ASSERT_TRUE(buffer.appendUInt16(&half));
    EXPECT_EQ(unread(buffer), "CDEFGH");
    EXPECT_FALSE(buffer.append("I", 1));
}

TEST(ByteBuffer, AppendBufferTakesTheOthersUnreadBytes)
{
    ByteBuffer source;
    ASSERT_TRUE(source.reserve(8));
    ASSERT_TRUE(source.append("xyz123", 6));
    ASSERT_TRUE(source.consume(3));

    ByteBuffer target;
    // Nine bytes are chosen to fit exactly: one consumed, "b123" unread and room for the same four
    // again. The buffer is then full, so a further append of itself fails.
    ASSERT_TRUE(target.reserve(9));
    ASSERT_TRUE(target.append("ab", 2));
    ASSERT_TRUE(target.consume(1));
    ASSERT_TRUE(target.appendBuffer(source));
    EXPECT_EQ(unread(target), "b123");

    ASSERT_TRUE(target.appendBuffer(target));
    EXPECT_EQ(unread(target), "b123b123");
    EXPECT_FALSE(target.appendBuffer(target));
    // Unlike appending zero bytes from a real address, appending a buffer without storage is
    // refused.
    EXPECT_FALSE(target.appendBuffer(ByteBuffer()));
}

TEST(ByteBuffer, ConsumeStopsAtTheLength)
{
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.reserve(24));
    // Makes the zeroed storage count as unread without appending anything.
    buffer.setLength(24);
    // Asking for one byte too many takes nothing, rather than the 24 available.
    EXPECT_FALSE(buffer.consume(25));
    EXPECT_EQ(buffer.getLength(), 24u);
    EXPECT_TRUE(buffer.consume(24));
    EXPECT_EQ(buffer.getLength(), 0u);
    EXPECT_EQ(buffer.getReadPosition(), buffer.getStorage() + 24);
}

TEST(ByteBuffer, AtAnswersOnlyInsideTheStorage)
{
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.reserve(8));
    ASSERT_TRUE(buffer.append("abcd", 4));
    EXPECT_EQ(buffer.at(0), buffer.getStorage());
    // The limit is the storage, not the length: index 7 is answered although only four bytes are
    // unread.
    EXPECT_EQ(buffer.at(7), buffer.getStorage() + 7);
    EXPECT_EQ(buffer.at(8), nullptr);
    EXPECT_EQ(buffer.at(0xFFFFFFFFu), nullptr);
    ASSERT_TRUE(buffer.consume(3));
    EXPECT_EQ(*buffer.at(0), 'd');
    // Indexes count from the read position. After consuming three bytes, index 4 is the last byte
    // of the storage and index 5 lies outside.
    EXPECT_EQ(buffer.at(4), buffer.getStorage() + 7);
    EXPECT_EQ(buffer.at(5), nullptr);
}

TEST(ByteBuffer, SetLengthIsClampedToTheRoomBehindTheReadPosition)
{
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.reserve(5600));
    buffer.setLength(9999);
    EXPECT_EQ(buffer.getLength(), 5600u);
    buffer.setLength(24);
    EXPECT_EQ(buffer.getLength(), 24u);
    ASSERT_TRUE(buffer.consume(10));
    buffer.setLength(9999);
    // The ten consumed bytes are lost as room: 5600 - 10 = 5590. The length can also grow again
    // after it was set to 24.
    EXPECT_EQ(buffer.getLength(), 5590u);

    ByteBuffer empty;
    empty.setLength(10);
    EXPECT_EQ(empty.getLength(), 0u);
}

TEST(ByteBuffer, AssignReplacesTheContentFromTheStart)
{
    ByteBuffer buffer;
    EXPECT_FALSE(buffer.assign("abc", 3));
    ASSERT_TRUE(buffer.reserve(4));
    EXPECT_FALSE(buffer.assign(nullptr, 1));
    EXPECT_FALSE(buffer.assign("abcde", 5));
    ASSERT_TRUE(buffer.append("wxyz", 4));
    ASSERT_TRUE(buffer.consume(3));
    // The read position stands at 3 and the storage is full, so an append would fail; assign
    // starts at the front and has all four bytes.
    ASSERT_TRUE(buffer.assign("abcd", 4));
    EXPECT_EQ(buffer.getReadPosition(), buffer.getStorage());
    EXPECT_EQ(unread(buffer), "abcd");
}

TEST(ByteBuffer, AssignBufferCopiesTheOthersUnreadBytes)
{
    ByteBuffer source;
    ASSERT_TRUE(source.reserve(8));
    ASSERT_TRUE(source.append("headbody", 8));
    ASSERT_TRUE(source.consume(4));

    ByteBuffer target;
    // assignBuffer does not reserve by itself, which is why Packet::setPayload does so first.
    EXPECT_FALSE(target.assignBuffer(source));
    ASSERT_TRUE(target.reserve(3));
    EXPECT_FALSE(target.assignBuffer(source));
    // Room for six bytes takes the four of "body"; the earlier "xy" and the moved read position
    // must leave no trace.
    ASSERT_TRUE(target.reserve(6));
    ASSERT_TRUE(target.append("xy", 2));
    ASSERT_TRUE(target.consume(1));
    ASSERT_TRUE(target.assignBuffer(source));
    EXPECT_EQ(target.getReadPosition(), target.getStorage());
    EXPECT_EQ(unread(target), "body");
    EXPECT_FALSE(target.assignBuffer(ByteBuffer()));
}

TEST(ByteBuffer, CopiesOwnTheirStorageAndMovesHandItOver)
{
    ByteBuffer original;
    ASSERT_TRUE(original.reserve(8));
    ASSERT_TRUE(original.append("abcdef", 6));
    ASSERT_TRUE(original.consume(2));

    ByteBuffer copy(original);
    EXPECT_NE(copy.getStorage(), original.getStorage());
    EXPECT_EQ(unread(copy), "cdef");
    // Writing to the copy must not show in the original, as it would if both shared storage.
    ASSERT_TRUE(copy.append("gh", 2));
    EXPECT_EQ(unread(original), "cdef");

    ByteBuffer assigned;
    assigned = copy;
    EXPECT_EQ(unread(assigned), "cdefgh");

    // The same address afterwards proves that the move handed the storage over instead of copying
    // it. The read position goes along, so the two consumed bytes stay hidden.
    uint8_t* storage = original.getStorage();
    ByteBuffer moved(std::move(original));
    EXPECT_EQ(moved.getStorage(), storage);
    EXPECT_EQ(unread(moved), "cdef");
    EXPECT_EQ(original.getStorage(), nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(original.getLength(), 0u);

    // The target already owns storage here, which the moved one replaces.
    assigned = std::move(moved);
    EXPECT_EQ(assigned.getStorage(), storage);
    EXPECT_EQ(unread(assigned), "cdef");
}

}  // namespace
