#include "protocol/BinaryBodyCodec.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/ByteBuffer.h"
#include "protocol/CommandHead.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes unread(const ByteBuffer& buffer)
{
    return Bytes(buffer.getReadPosition(), buffer.getReadPosition() + buffer.getLength());
}

ByteView viewOf(const Bytes& bytes)
{
    return ByteView{bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size())};
}

Bytes toBytes(const ByteView& view)
{
    return Bytes(view.data, view.data + view.size);
}

TEST(PtzOperationBody, WritesTheLeftExampleByteForByte)
{
    PtzOperationBody body;
    body.cameraId = 2;
    body.operation = "left";
    body.ptzId = 3;
    ByteBuffer out;
    ASSERT_TRUE(writePtzOperationBody(body, out));
    const Bytes expected = {0,    0,    0,    0,    0, 0, 0, 2, 0, 0, 0, 4,
                            0x6C, 0x65, 0x66, 0x74, 0, 0, 0, 0, 0, 0, 0, 3};
    EXPECT_EQ(unread(out), expected);
    EXPECT_EQ(out.getCapacity(), 24u);
}

TEST(PtzOperationBody, RoundTripsBothTexts)
{
    PtzOperationBody body;
    body.code = -5;
    body.cameraId = 7;
    body.operation = "zoomIn";
    body.name = "preset one";
    body.ptzId = 9;
    ByteBuffer out;
    ASSERT_TRUE(writePtzOperationBody(body, out));
    PtzOperationBody back;
    ASSERT_TRUE(readPtzOperationBody(out.getReadPosition(), out.getLength(), back));
    EXPECT_EQ(back.code, -5);
    EXPECT_EQ(back.cameraId, 7);
    EXPECT_EQ(back.operation, "zoomIn");
    EXPECT_EQ(back.name, "preset one");
    EXPECT_EQ(back.ptzId, 9);
}

TEST(PtzOperationBody, APayloadEndingAfterTheNameReadsPtzIdOne)
{
    const Bytes bytes = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 'u', 0, 0, 0, 2, 'a', 'b', 0, 0};
    PtzOperationBody body;
    body.ptzId = 42;
    ASSERT_TRUE(readPtzOperationBody(bytes.data(), 19, body));
    EXPECT_EQ(body.ptzId, 1);
    EXPECT_EQ(body.name, "ab");
    // Two spare bytes are not a PTZ id either.
    ASSERT_TRUE(readPtzOperationBody(bytes.data(), 21, body));
    EXPECT_EQ(body.ptzId, 1);
}

TEST(PtzOperationBody, ATextEndsAtItsFirstZeroByte)
{
    const Bytes bytes = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 4, 'u', 'p', 0, 'x', 0, 0, 0, 0};
    PtzOperationBody body;
    ASSERT_TRUE(readPtzOperationBody(bytes.data(), static_cast<uint32_t>(bytes.size()), body));
    EXPECT_EQ(body.operation, "up");
}

TEST(SnapshotAnswerBody, RoundTripsAndViewsThePayload)
{
    const Bytes data = {1, 2, 3, 4, 5};
    SnapshotAnswerBody body;
    body.code = 17;
    body.data = viewOf(data);
    ByteBuffer out;
    ASSERT_TRUE(writeSnapshotAnswerBody(body, out));
    const Bytes expected = {0, 0, 0, 5, 0, 0, 0, 17, 1, 2, 3, 4, 5};
    EXPECT_EQ(unread(out), expected);
    SnapshotAnswerBody back;
    ASSERT_TRUE(readSnapshotAnswerBody(out.getReadPosition(), out.getLength(), back));
    EXPECT_EQ(back.code, 17);
    EXPECT_EQ(toBytes(back.data), data);
    EXPECT_EQ(back.data.data, out.getReadPosition() + 8);
}

TEST(SnapshotAnswerBody, EmptyDataIsRefusedBothWays)
{
    SnapshotAnswerBody body;
    ByteBuffer out;
    EXPECT_FALSE(writeSnapshotAnswerBody(body, out));
    const Bytes bytes = {0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_FALSE(readSnapshotAnswerBody(bytes.data(), 8, body));
}

TEST(FileReadDataBody, WritesTheFlagThenTheUnalignedCode)
{
    const Bytes data = {0xAA, 0xBB, 0xCC};
    FileReadDataBody body;
    body.flag = 1;
    body.code = 258;
    body.data = viewOf(data);
    ByteBuffer out;
    ASSERT_TRUE(writeFileReadDataBody(body, out));
    const Bytes expected = {0, 0, 0, 3, 1, 0, 0, 1, 2, 0xAA, 0xBB, 0xCC};
    EXPECT_EQ(unread(out), expected);
    FileReadDataBody back;
    ASSERT_TRUE(readFileReadDataBody(out.getReadPosition(), out.getLength(), back));
    EXPECT_EQ(back.code, 258);
    EXPECT_EQ(back.flag, 1);
    EXPECT_EQ(toBytes(back.data), data);
}

TEST(FileReadDataBody, EmptyDataIsAllowed)
{
    FileReadDataBody body;
    body.flag = 7;
    body.code = -1;
    ByteBuffer out;
    ASSERT_TRUE(writeFileReadDataBody(body, out));
    EXPECT_EQ(out.getLength(), 9u);
    FileReadDataBody back;
    ASSERT_TRUE(readFileReadDataBody(out.getReadPosition(), out.getLength(), back));
    EXPECT_EQ(back.flag, 7);
    EXPECT_EQ(back.code, -1);
    EXPECT_EQ(back.data.size, 0u);
}

TEST(ComWriteDataBody, ParametersFollowTheDataWithoutAlignment)
{
    const Bytes data = {'a', 'b', 'c'};
    ComWriteDataBody body;
    body.data = viewOf(data);
    body.param1 = 1;
    body.param2 = -2;
    ByteBuffer out;
    ASSERT_TRUE(writeComWriteDataBody(body, out));
    const Bytes expected = {0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(unread(out), expected);
    ComWriteDataBody back;
    ASSERT_TRUE(readComWriteDataBody(out.getReadPosition(), out.getLength(), back));
    EXPECT_EQ(toBytes(back.data), data);
    EXPECT_EQ(back.param1, 1);
    EXPECT_EQ(back.param2, -2);
}

TEST(ComWriteDataBody, EmptyDataIsRefusedOnWriting)
{
    ComWriteDataBody body;
    ByteBuffer out;
    EXPECT_FALSE(writeComWriteDataBody(body, out));
}

// Every reader against every prefix of a valid body: the prefixes that lack a
// fixed field or announced bytes fail and leave the output untouched.
struct PrefixCase {
    const char* name;
    Bytes body;
    size_t shortest;  // the shortest prefix that reads
    std::function<bool(const uint8_t*, uint32_t)> read;
};

TEST(BinaryBodies, EveryTruncatedPrefixFailsCleanly)
{
    const PrefixCase cases[] = {
        {"ptz",
         {0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 4, 'l', 'e', 'f', 't', 0, 0, 0, 0, 0, 0, 0, 3},
         20,
         [](const uint8_t* p, uint32_t n) {
             PtzOperationBody b;
             b.code = 99;
             const bool ok = readPtzOperationBody(p, n, b);
             if (!ok) {
                 EXPECT_EQ(b.code, 99);  // a failed read leaves the output alone
             }
             return ok;
         }},
        {"snapshot",
         {0, 0, 0, 2, 0, 0, 0, 1, 9, 9},
         10,
         [](const uint8_t* p, uint32_t n) {
             SnapshotAnswerBody b;
             return readSnapshotAnswerBody(p, n, b);
         }},
        {"file",
         {0, 0, 0, 2, 1, 0, 0, 0, 1, 9, 9},
         11,
         [](const uint8_t* p, uint32_t n) {
             FileReadDataBody b;
             return readFileReadDataBody(p, n, b);
         }},
        {"com",
         {0, 0, 0, 2, 9, 9, 0, 0, 0, 1, 0, 0, 0, 2},
         14,
         [](const uint8_t* p, uint32_t n) {
             ComWriteDataBody b;
             return readComWriteDataBody(p, n, b);
         }},
    };
    for (const PrefixCase& c : cases) {
        for (size_t n = 0; n <= c.body.size(); ++n) {
            // A fresh copy of exactly n bytes, so ASan sees any read past it.
            const Bytes prefix(c.body.begin(), c.body.begin() + n);
            EXPECT_EQ(c.read(prefix.data(), static_cast<uint32_t>(n)), n >= c.shortest)
                << c.name << " prefix " << n;
        }
    }
}

TEST(BinaryBodies, LyingLengthsAreRefused)
{
    struct Case {
        const char* name;
        Bytes body;
        std::function<bool(const Bytes&)> read;
    };
    auto ptz = [](const Bytes& b) {
        PtzOperationBody body;
        return readPtzOperationBody(b.data(), static_cast<uint32_t>(b.size()), body);
    };
    auto snap = [](const Bytes& b) {
        SnapshotAnswerBody body;
        return readSnapshotAnswerBody(b.data(), static_cast<uint32_t>(b.size()), body);
    };
    auto file = [](const Bytes& b) {
        FileReadDataBody body;
        return readFileReadDataBody(b.data(), static_cast<uint32_t>(b.size()), body);
    };
    auto com = [](const Bytes& b) {
        ComWriteDataBody body;
        return readComWriteDataBody(b.data(), static_cast<uint32_t>(b.size()), body);
    };
    const Case cases[] = {
        {"ptz negative L1", {0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, ptz},
        {"ptz huge L1", {0, 0, 0, 0, 0, 0, 0, 1, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, ptz},
        {"ptz L2 past end", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 'a'}, ptz},
        {"snapshot negative N", {0x80, 0, 0, 0, 0, 0, 0, 0, 1}, snap},
        {"snapshot N past end", {0, 0, 0, 5, 0, 0, 0, 0, 1, 2, 3, 4}, snap},
        {"file negative N", {0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0, 0, 1, 2}, file},
        {"file N past end", {0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 2}, file},
        {"com zero N", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2}, com},
        {"com negative N", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0, 0, 2}, com},
        {"com N past end", {0x7F, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0, 1, 0, 0, 0, 2}, com},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.read(c.body)) << c.name;
}

TEST(BinaryBodies, WritersRefuseBodiesAboveThePayloadCap)
{
    PtzOperationBody body;
    body.operation.assign(kMaxCommandPayloadLength, 'x');
    ByteBuffer out;
    EXPECT_FALSE(writePtzOperationBody(body, out));
}

}  // namespace
