/*
 * Checks the head parser object that the factory hands out for kind 1: decoding 24 bytes or a
 * buffer into a head record held by a SafePointer, and encoding such a record back. The kind
 * stored in the record decides whether it can be encoded, and a decode that fails must not touch
 * the caller's pointer.
 */
#include "protocol/CommandHeadParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/ByteBuffer.h"
#include "base/QKRuntimeError.h"

namespace {

const std::vector<uint8_t> kExampleHead = {0xAF, 0xAF, 0x00, 0x01, 0x01, 0x02, 0x00, 0x00,
                                           0x00, 0x00, 0x2A, 0xF9, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x53, 0x00, 0x00, 0x82, 0x23};

// The caller owns the parser it gets. An unknown kind gives a null pointer rather than an
// exception.
TEST(CommandHeadParser, FactoryMakesTheParserForKindOneOnly)
{
    std::unique_ptr<ICommandHeadParser> parser(createCommandHeadParser(1));
    ASSERT_NE(parser, nullptr);
    EXPECT_EQ(parser->headLength(), 24);
    for (int kind : {0, 2, 3, -1})
        EXPECT_EQ(createCommandHeadParser(kind), nullptr) << kind;
}

// Decoding fills an empty pointer with a new record and leaves its kind at 0, so the caller must
// set kind 1 before encode() accepts it.
TEST(CommandHeadParser, DecodesIntoANewRecordOfKindZero)
{
    SDKCommandHeadParser parser;
    SafePointer<CommandHeadInfo> head;
    ASSERT_TRUE(parser.decode(reinterpret_cast<const char*>(kExampleHead.data()), 24, head));
    EXPECT_EQ(head->getKind(), 0);
    EXPECT_EQ(static_cast<SDKCommandHeadInfo&>(*head).getCommandId(), 11001u);
    // Kind 0 is not encoded back.
    ByteBuffer out;
    EXPECT_FALSE(parser.encode(head, out));
    head->setKind(1);
    ASSERT_TRUE(parser.encode(head, out));
    EXPECT_EQ(std::vector<uint8_t>(out.getReadPosition(), out.getReadPosition() + out.getLength()),
              kExampleHead);
}

TEST(CommandHeadParser, FailedDecodeLeavesTheOutputAlone)
{
    SDKCommandHeadParser parser;
    SafePointer<CommandHeadInfo> head(new SDKCommandHeadInfo());
    CommandHeadInfo* before = head.get();
    // One byte short of a head. The pointer must still hold the same record, not a fresh one.
    EXPECT_FALSE(parser.decode(reinterpret_cast<const char*>(kExampleHead.data()), 23, head));
    EXPECT_EQ(head.get(), before);
}

TEST(CommandHeadParser, DecodesTheUnreadBytesOfABuffer)
{
    ByteBuffer in;
    ASSERT_TRUE(in.reserve(30));
    ASSERT_TRUE(in.append("xy", 2));
    ASSERT_TRUE(in.append(kExampleHead.data(), 24));
    // Skips "xy", so 26 - 2 = 24 unread bytes remain and decoding must start at the read position,
    // not at the start of the storage.
    ASSERT_TRUE(in.consume(2));
    SDKCommandHeadParser parser;
    SafePointer<CommandHeadInfo> head;
    ASSERT_TRUE(parser.decode(in, head));
    EXPECT_EQ(static_cast<SDKCommandHeadInfo&>(*head).getSequence(), 0x0102);
    EXPECT_EQ(in.getLength(), 24u);  // not consumed
}

TEST(CommandHeadParser, EncodingAnEmptyHeadIsAMisuse)
{
    SDKCommandHeadParser parser;
    SafePointer<CommandHeadInfo> empty;
    ByteBuffer out;
    // The null access prints a report before it throws, so the output is captured to compare its
    // text.
    testing::internal::CaptureStdout();
    EXPECT_THROW(parser.encode(empty, out), QKRuntimeError);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SafePointer Report:class CommandHeadInfo Use NULL pointer ->\n");
}

}  // namespace
