/*
 * Checks the functions that turn a SDKCommandHeadInfo into its 24 bytes and back. The example
 * bytes and exampleHead() describe the same head, so encoding is compared with the bytes and
 * decoding with the fields. Tests that alter bytes recompute the check byte first when they want
 * decoding to get past it to another rule. The rest pin down what decoding refuses: short or null
 * input, wrong marker or check bytes, and a payload length above the cap.
 */
#include "protocol/CommandHead.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ByteBuffer.h"

namespace {

// Version 1, sequence 0x0102, no flags, command 11001, request 0, payload 0x53.
const std::vector<uint8_t> kExampleHead = {0xAF, 0xAF, 0x00, 0x01, 0x01, 0x02, 0x00, 0x00,
                                           0x00, 0x00, 0x2A, 0xF9, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x53, 0x00, 0x00, 0x82, 0x23};

// Leaves the kind and both flags at their defaults, since the kind is not part of the 24 bytes and
// the example has no flag set.
SDKCommandHeadInfo exampleHead()
{
    SDKCommandHeadInfo head;
    head.setVersion(1);
    head.setSequence(0x0102);
    head.setCommandId(11001);
    head.setRequestId(0);
    head.setPayloadLength(0x53);
    return head;
}

const char* chars(const std::vector<uint8_t>& bytes)
{
    return reinterpret_cast<const char*>(bytes.data());
}

// Call this after the last change to bytes 0 to 21. The check covers just those 22 bytes and is
// stored right behind them, at index 22.
void fixCheckByte(std::vector<uint8_t>& bytes)
{
    bytes[22] = headCheckByte(chars(bytes), 22);
}

// Starts at the read position, so bytes already consumed do not count.
std::vector<uint8_t> unread(const ByteBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.getReadPosition(), buffer.getReadPosition() + buffer.getLength());
}

TEST(CommandHead, EncodesTheExampleByteForByte)
{
    ByteBuffer out;
    ASSERT_TRUE(encodeCommandHead(exampleHead(), out));
    EXPECT_EQ(out.getLength(), 24u);
    EXPECT_EQ(out.getCapacity(), 24u);
    EXPECT_EQ(unread(out), kExampleHead);
}

// The buffer has room for 100 bytes and holds 4. The result must be the 24 head bytes alone, not
// 28 with the old ones in front.
TEST(CommandHead, EncodingReplacesWhatTheBufferHeld)
{
    ByteBuffer out;
    ASSERT_TRUE(out.reserve(100));
    ASSERT_TRUE(out.append("xxxx", 4));
    ASSERT_TRUE(encodeCommandHead(exampleHead(), out));
    EXPECT_EQ(unread(out), kExampleHead);
}

TEST(CommandHead, DecodesTheExampleBackToItsFields)
{
    SDKCommandHeadInfo head;
    // The kind has no place in the encoded bytes, so a value set beforehand shows that decoding
    // does not reset it.
    head.setKind(7);
    ASSERT_TRUE(decodeCommandHead(chars(kExampleHead), 24, head));
    EXPECT_EQ(head.getKind(), 7);  // left as it was
    EXPECT_EQ(head.getVersion(), 1);
    EXPECT_EQ(head.getSequence(), 0x0102);
    EXPECT_FALSE(head.getFlag1());
    EXPECT_FALSE(head.getFlag2());
    EXPECT_EQ(head.getCommandId(), 11001u);
    EXPECT_EQ(head.getRequestId(), 0u);
    EXPECT_EQ(head.getPayloadLength(), 0x53u);
}

// Values with high bits set, such as 0xDEADBEEF and 0x80000001, would expose a field that is cut
// short or sign-extended. The two flags differ so that swapping them shows, and the payload length
// sits exactly on the cap, which is still allowed.
TEST(CommandHead, RoundTripsEveryField)
{
    SDKCommandHeadInfo head;
    head.setVersion(0xFEDC);
    head.setSequence(0xFFFF);
    head.setFlag1(true);
    head.setFlag2(false);
    head.setCommandId(0xDEADBEEF);
    head.setRequestId(0x80000001);
    head.setPayloadLength(kMaxCommandPayloadLength);
    ByteBuffer out;
    ASSERT_TRUE(encodeCommandHead(head, out));
    SDKCommandHeadInfo back;
    ASSERT_TRUE(
        decodeCommandHead(reinterpret_cast<const char*>(out.getReadPosition()), out.getLength(), back));
    EXPECT_EQ(back.getVersion(), head.getVersion());
    EXPECT_EQ(back.getSequence(), head.getSequence());
    EXPECT_TRUE(back.getFlag1());
    EXPECT_FALSE(back.getFlag2());
    EXPECT_EQ(back.getCommandId(), head.getCommandId());
    EXPECT_EQ(back.getRequestId(), head.getRequestId());
    EXPECT_EQ(back.getPayloadLength(), head.getPayloadLength());
}

// A new record has command id 0 and the example has 11001, so a partly filled record would show up
// here.
TEST(CommandHead, EveryShortPrefixFailsAndLeavesTheRecordUnchanged)
{
    for (unsigned n = 0; n < 24; ++n) {
        SDKCommandHeadInfo head;
        EXPECT_FALSE(decodeCommandHead(chars(kExampleHead), n, head)) << n;
        EXPECT_EQ(head.getCommandId(), 0u) << n;
    }
    SDKCommandHeadInfo head;
    EXPECT_FALSE(decodeCommandHead(nullptr, 24, head));
}

// The example announces 0x53 = 83 payload bytes and none follow. Decoding a head looks at the head
// alone; whether the payload is there is for the caller to check.
TEST(CommandHead, ExactlyTwentyFourBytesDecodeWhateverThePayloadLengthSays)
{
    SDKCommandHeadInfo head;
    EXPECT_TRUE(decodeCommandHead(chars(kExampleHead), 24, head));
}

TEST(CommandHead, FlagsCountOnlyBitSeven)
{
    struct Case {
        uint8_t byte6, byte7;
        // 0x7F sets every bit but the top one and must read as false, while 0x80 sets just that
        // bit and must read as true.
        bool flag1, flag2;
    } cases[] = {{0x7F, 0x01, false, false}, {0xFF, 0x80, true, true}, {0x80, 0x00, true, false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = kExampleHead;
        bytes[6] = c.byte6;
        bytes[7] = c.byte7;
        fixCheckByte(bytes);
        SDKCommandHeadInfo head;
        ASSERT_TRUE(decodeCommandHead(chars(bytes), 24, head));
        EXPECT_EQ(head.getFlag1(), c.flag1);
        EXPECT_EQ(head.getFlag2(), c.flag2);
    }
}

// The altered bytes change the check to 0x82 ^ 0x12 ^ 0x34 = 0xA4, so it is recomputed. Encoding
// the decoded record gives the example again, with zeros in bytes 20 and 21 and the check back at
// 0x82.
TEST(CommandHead, ReservedBytesAreIgnoredAndWrittenAsZero)
{
    std::vector<uint8_t> bytes = kExampleHead;
    bytes[20] = 0x12;
    bytes[21] = 0x34;
    fixCheckByte(bytes);
    SDKCommandHeadInfo head;
    ASSERT_TRUE(decodeCommandHead(chars(bytes), 24, head));
    ByteBuffer out;
    ASSERT_TRUE(encodeCommandHead(head, out));
    EXPECT_EQ(unread(out), kExampleHead);
}

// The loop includes byte 22, the check byte itself. It also flips bit 0 of the flag bytes, which
// carries no flag, so decoding must fail there because of the check and not because a field
// changed.
TEST(CommandHead, ChangingAnyCoveredByteWithoutFixingTheCheckFails)
{
    for (unsigned i = 0; i < 23; ++i) {
        std::vector<uint8_t> bytes = kExampleHead;
        bytes[i] ^= 0x01;
        SDKCommandHeadInfo head;
        EXPECT_FALSE(decodeCommandHead(chars(bytes), 24, head)) << "byte " << i;
    }
}

// The lead bytes at 0 and 1 are covered by the check, so it is made to match again. Byte 23 lies
// outside it, so recomputing changes nothing there.
TEST(CommandHead, WrongLeadOrEndByteFailsEvenWithAMatchingCheck)
{
    for (unsigned i : {0u, 1u, 23u}) {
        std::vector<uint8_t> bytes = kExampleHead;
        bytes[i] = 0x00;
        fixCheckByte(bytes);
        SDKCommandHeadInfo head;
        EXPECT_FALSE(decodeCommandHead(chars(bytes), 24, head)) << "byte " << i;
    }
}

TEST(CommandHead, PayloadLengthAboveTheCapIsRefused)
{
    struct Case {
        uint32_t length;
        bool accepted;
    } cases[] = {
        {kMaxCommandPayloadLength, true}, {kMaxCommandPayloadLength + 1, false}, {0xFFFFFFFFu, false}};
    for (const Case& c : cases) {
        SDKCommandHeadInfo head = exampleHead();
        head.setPayloadLength(c.length);
        uint8_t bytes[24];
        // packCommandHead writes any length, which lets the test hand decoding a head that is
        // valid but for a length above the cap.
        packCommandHead(head, bytes);
        SDKCommandHeadInfo back;
        EXPECT_EQ(decodeCommandHead(reinterpret_cast<const char*>(bytes), 24, back), c.accepted) << c.length;
    }
}

TEST(CommandHead, CheckByteIsTheXorOfTheFirstBytes)
{
    EXPECT_EQ(headCheckByte("", 0), 0);
    EXPECT_EQ(headCheckByte("\x01\x02\x04", 3), 0x07);
    // In the example 0xAF cancels itself, as does 0x01, and the rest gives 0x02 ^ 0x02 ^ 0x2A ^
    // 0xF9 ^ 0x53 = 0x82.
    EXPECT_EQ(headCheckByte(chars(kExampleHead), 22), 0x82);
}

TEST(CommandHead, RecordsStartAtZero)
{
    SDKCommandHeadInfo head;
    EXPECT_EQ(head.getKind(), 0);
    EXPECT_EQ(head.getPayloadLength(), 0u);
    EXPECT_EQ(head.getVersion(), 0);
    EXPECT_EQ(head.getSequence(), 0);
    EXPECT_FALSE(head.getFlag1());
    EXPECT_FALSE(head.getFlag2());
    EXPECT_EQ(head.getCommandId(), 0u);
    EXPECT_EQ(head.getRequestId(), 0u);
}

}  // namespace
