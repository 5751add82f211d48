/*
 * Checks the parsers that turn a whole command record into a frame and back: SDKCommandParser for
 * XML and some binary bodies, BinCommandParser for an id followed by raw data. Most tests build a
 * frame with frameOf() or by packing a head by hand, put it into a buffer and parse it. Parsing
 * must not consume the buffer, and a refused frame must leave the output pointer as it was. The
 * XML tests need the fixture classes, which SetUp registers. One test joins the frame reader to
 * the parser, and another fills the registry of owning pointers to see a frame refused.
 */
#include "protocol/CommandProtocolParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/ByteBuffer.h"
#include "base/HoldNew.h"
#include "base/QKRuntimeError.h"
#include "protocol/CommandFrameReader.h"
#include "protocol/SDKNormalXmlBodyParser.h"
#include "protocol/XmlTextLimits.h"
#include "tests/protocol/BodyFixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes unread(const ByteBuffer& buffer)
{
    return Bytes(buffer.getReadPosition(), buffer.getReadPosition() + buffer.getLength());
}

// Reserves one byte more than the data, so the size asked for is not zero even for an empty
// vector. The spare byte is outside the buffer's length and must not count as received data.
ByteBuffer bufferOf(const Bytes& bytes)
{
    ByteBuffer buffer;
    EXPECT_TRUE(buffer.reserve(static_cast<int>(bytes.size() + 1)));
    if (!bytes.empty()) {
        EXPECT_TRUE(buffer.assign(bytes.data(), static_cast<unsigned>(bytes.size())));
    }
    return buffer;
}

// The record is filled through the raw pointer, because the returned CommandParam pointer does not
// give access to the head and body without a cast. The pointer takes ownership at the end. Version
// and payload length stay unset, since createCommand fills them in.
SafePointer<CommandParam> loginAnswer()
{
    auto* record = new SDKCommandParam();
    record->getHead().setCommandId(11002);
    record->getHead().setSequence(9);
    record->getHead().setRequestId(0x01020304);
    FixtureResult result;
    result.setCode(-501);
    addBodyObject(record->getBody(), result);
    addBodyObject(record->getBody(), QKInterger(77));
    return SafePointer<CommandParam>(record);
}

// Uses a parser of its own, so it needs no fixture. A failure is reported but does not stop the
// calling test.
Bytes frameOf(const SafePointer<CommandParam>& command)
{
    SDKCommandParser parser;
    ByteBuffer out;
    EXPECT_TRUE(parser.createCommand(command, out));
    return unread(out);
}

class ProtocolParser : public testing::Test {
protected:
    // The XML parser finds classes by name in the registry, so the fixture classes must be there
    // before a body is parsed. Repeated calls are harmless, as the registration runs once and its
    // result is kept.
    void SetUp() override { ASSERT_TRUE(registerFixtureDomains()); }
    SDKCommandParser sdk;
    BinCommandParser bin;
};

// The caller owns the parser. Kind 2 has none and gives a null pointer, which a caller must
// expect.
TEST_F(ProtocolParser, FactoryMakesOneParserPerKind)
{
    std::unique_ptr<ICommandProtocolParser> one(createCommandProtocolParser(1));
    std::unique_ptr<ICommandProtocolParser> three(createCommandProtocolParser(3));
    EXPECT_NE(dynamic_cast<SDKCommandParser*>(one.get()), nullptr);
    EXPECT_NE(dynamic_cast<BinCommandParser*>(three.get()), nullptr);
    EXPECT_EQ(createCommandProtocolParser(2), nullptr);
}

TEST_F(ProtocolParser, CreateSetsVersionAndLengthOnACopyOfTheHead)
{
    SafePointer<CommandParam> command(new SDKCommandParam());
    ByteBuffer out;
    ASSERT_TRUE(sdk.createCommand(command, out));
    // An empty body still gives a document of 67 bytes: 40 for the declaration and 27 for the
    // empty root element with its line break.
    ASSERT_EQ(out.getLength(), 24u + 67u);
    SDKCommandHeadInfo head;
    ASSERT_TRUE(decodeCommandHead(reinterpret_cast<const char*>(out.getReadPosition()), 24, head));
    EXPECT_EQ(head.getVersion(), 1);
    EXPECT_EQ(head.getPayloadLength(), 67u);
    const auto& record = static_cast<const SDKCommandParam&>(*command);
    // The caller's record still has 0 in both fields. The version and length exist only in the
    // frame, so reading them from the record after createCommand would give stale values.
    EXPECT_EQ(record.getHead().getVersion(), 0);
    EXPECT_EQ(record.getHead().getPayloadLength(), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.getReadPosition()) + 24, 67),
              std::string(SDKNormalXmlBodyParser::kDeclaration) + "<Parameters Version=\"1\" />\n");
}

// The kind of the record is checked before it is used as a concrete type. An empty pointer is
// refused with false here, unlike the head parser's encode, which throws.
TEST_F(ProtocolParser, EachParserRefusesTheOtherKindAndEmptyPointers)
{
    SafePointer<CommandParam> sdkRecord(new SDKCommandParam());
    SafePointer<CommandParam> binRecord(new BinCommandParam());
    SafePointer<CommandParam> empty;
    ByteBuffer out;
    EXPECT_FALSE(sdk.createCommand(binRecord, out));
    EXPECT_FALSE(bin.createCommand(sdkRecord, out));
    EXPECT_FALSE(sdk.createCommand(empty, out));
    EXPECT_FALSE(bin.createCommand(empty, out));
}

TEST_F(ProtocolParser, SDKFramesRoundTrip)
{
    const Bytes frame = frameOf(loginAnswer());
    const ByteBuffer in = bufferOf(frame);
    SafePointer<CommandParam> out;
    ASSERT_TRUE(sdk.parseCommand(in, out));
    EXPECT_EQ(in.getLength(), frame.size());  // not consumed
    ASSERT_EQ(out->getKind(), kSDKCommandKind);
    const auto& record = static_cast<const SDKCommandParam&>(*out);
    // The record is of kind 1, but the head inside it comes out of decoding with kind 0.
    EXPECT_EQ(record.getHead().getKind(), 0);
    EXPECT_EQ(record.getHead().getCommandId(), 11002u);
    EXPECT_EQ(record.getHead().getSequence(), 9);
    EXPECT_EQ(record.getHead().getRequestId(), 0x01020304u);
    FixtureResult result;
    ASSERT_TRUE(getBodyObject(record.getBody(), result));
    EXPECT_EQ(result.getCode(), -501);
    QKInterger value;
    ASSERT_TRUE(getBodyObject(record.getBody(), value));
    EXPECT_EQ(value.getValue(), 77);
    // Written again, the record gives the same bytes.
    SafePointer<CommandParam> again(out);
    // This is the same record as out, not a copy. createCommand accepts a head of kind 0, which
    // the head parser's own encode refuses.
    static_cast<SDKCommandParam&>(*again).getHead().setKind(0);
    EXPECT_EQ(frameOf(again), frame);
}

// The prefixes cover both a cut head and a cut payload. Neither parser may accept one, and the
// output must still hold the very record it held before, not a new empty one.
TEST_F(ProtocolParser, EveryTruncatedPrefixFailsAndLeavesTheOutputAlone)
{
    const Bytes frame = frameOf(loginAnswer());
    SafePointer<CommandParam> out(new SDKCommandParam());
    CommandParam* before = out.get();
    for (size_t n = 0; n < frame.size(); ++n) {
        // Exactly n bytes of storage, so that ASan sees any read past them.
        ByteBuffer in;
        // For n = 0 the buffer keeps no storage at all, which tests a parse of a buffer that was
        // never filled.
        if (n > 0) {
            ASSERT_TRUE(in.reserve(static_cast<int>(n)));
            ASSERT_TRUE(in.assign(frame.data(), static_cast<unsigned>(n)));
        }
        EXPECT_FALSE(sdk.parseCommand(in, out)) << n;
        EXPECT_FALSE(bin.parseCommand(in, out)) << n;
        EXPECT_EQ(out.get(), before) << n;
    }
}

// The payload length in the head marks the end of the frame, so "tail" is neither an error nor
// part of the body, which still has its 2 objects.
TEST_F(ProtocolParser, BytesAfterTheFrameAreIgnored)
{
    Bytes frame = frameOf(loginAnswer());
    frame.insert(frame.end(), {'t', 'a', 'i', 'l'});
    SafePointer<CommandParam> out;
    ASSERT_TRUE(sdk.parseCommand(bufferOf(frame), out));
    EXPECT_EQ(static_cast<const SDKCommandParam&>(*out).getBody().size(), 2u);
}

// A body is parsed where it lies when zero bytes follow it in its storage
// (as in the frames made and received here), else from a copy: the record
// is the same either way, and bytes behind the payload never join the text.
TEST_F(ProtocolParser, ABodyReadInPlaceOrFromACopyGivesTheSameRecord)
{
    const Bytes frame = frameOf(loginAnswer());
    const struct {
        const char* what;
        // The tail counts towards the buffer's length but lies behind the announced payload. With
        // "<X />" there, text read past the payload would bring in another element; with a zero
        // byte first, a look at just the first byte behind the payload would take the garbage for
        // padding.
        Bytes tail;      // bytes after the frame, in the buffer's length
        size_t padding;  // zero bytes of storage after those
    } cases[] = {
        {"exact storage", {}, 0},
        {"padded storage", {}, 16},
        {"one short of the padding", {}, 15},
        {"another element behind, padded", {'<', 'X', ' ', '/', '>'}, 16},
        {"a zero byte and garbage behind", {0, 'g', 'a', 'r', 'b'}, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = frame;
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        ByteBuffer in;
        // The capacity is set to the bytes plus the padding, so each case controls what lies
        // behind the payload. With padding 0 nothing of the storage is left to read.
        ASSERT_TRUE(in.reserve(static_cast<int>(bytes.size() + c.padding)));
        ASSERT_TRUE(in.assign(bytes.data(), static_cast<unsigned>(bytes.size())));
        SafePointer<CommandParam> out;
        ASSERT_TRUE(sdk.parseCommand(in, out));
        const auto& body = static_cast<const SDKCommandParam&>(*out).getBody();
        // Two objects means that the tail did not join the body.
        ASSERT_EQ(body.size(), 2u);
        FixtureResult result;
        ASSERT_TRUE(getBodyObject(body, result));
        EXPECT_EQ(result.getCode(), -501);
        QKInterger value;
        ASSERT_TRUE(getBodyObject(body, value));
        EXPECT_EQ(value.getValue(), 77);
    }
    // A frame as made here carries its padding behind it.
    ByteBuffer made;
    ASSERT_TRUE(sdk.createCommand(loginAnswer(), made));
    // createCommand leaves this spare room behind the frame on purpose for parsing in place; a
    // smaller reserve would force a copy of the text.
    EXPECT_EQ(made.getCapacity() - made.getLength(), kXmlTextPadding);
    SafePointer<CommandParam> out;
    ASSERT_TRUE(sdk.parseCommand(made, out));
    EXPECT_EQ(static_cast<const SDKCommandParam&>(*out).getBody().size(), 2u);
}

// The head is valid and announces 0 bytes, so the frame is complete. It is refused because empty
// text has no root element.
TEST_F(ProtocolParser, AnEmptyXmlPayloadIsNoDocument)
{
    SDKCommandHeadInfo head;
    head.setCommandId(11002);
    Bytes frame(24);
    packCommandHead(head, frame.data());
    SafePointer<CommandParam> out;
    EXPECT_FALSE(sdk.parseCommand(bufferOf(frame), out));
}

// The Result element is readable, but ChannelId lacks its strict Id. One failed element drops the
// whole frame, so the caller never gets a record with just part of its body.
TEST_F(ProtocolParser, ABodyThatFailsToReadFailsTheWholeFrame)
{
    const std::string xml = "<Parameters><Result Code=\"1\"/><ChannelId/></Parameters>";
    SDKCommandHeadInfo head;
    head.setCommandId(11002);
    head.setPayloadLength(static_cast<uint32_t>(xml.size()));
    Bytes frame(24);
    packCommandHead(head, frame.data());
    frame.insert(frame.end(), xml.begin(), xml.end());
    SafePointer<CommandParam> out;
    // Keeps what the failed read may print out of the test log. The text itself is not compared.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(sdk.parseCommand(bufferOf(frame), out));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out.isNull());
}

TEST_F(ProtocolParser, FramesReadInAnySplitParseToTheSameRecords)
{
    Bytes stream;
    for (int i = 0; i < 3; ++i) {
        const Bytes frame = frameOf(loginAnswer());
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    for (unsigned seed = 0; seed < 20; ++seed) {
        std::mt19937 rng(seed);
        // Seed 0 gives pieces of 1 byte; the other seeds give 1 to 97 bytes, so pieces can end
        // inside a head, inside a payload or reach into the next frame.
        std::uniform_int_distribution<size_t> size(1, seed == 0 ? 1 : 97);
        CommandFrameReader reader;
        int parsed = 0;
        for (size_t pos = 0; pos < stream.size();) {
            const size_t n = std::min(size(rng), stream.size() - pos);
            // Advances by what the reader took, not by n. A piece that reaches past a frame's end
            // is used in part, and the rest is offered again after the frame is taken.
            pos += reader.feed(reinterpret_cast<const char*>(stream.data() + pos), n);
            ByteBuffer frame;
            // Has to be tried after each feed: a finished frame blocks further bytes until it is
            // taken. While a frame is incomplete this returns false and the loop goes on.
            if (reader.takeFrame(frame)) {
                SafePointer<CommandParam> out;
                ASSERT_TRUE(sdk.parseCommand(frame, out));
                EXPECT_EQ(static_cast<const SDKCommandParam&>(*out).getBody().size(), 2u);
                ++parsed;
            }
        }
        EXPECT_EQ(parsed, 3) << "seed " << seed;
    }
}

// The payload is the 4-byte id alone, and -1 is written as four 0xFF bytes. The record's 1024 zero
// bytes are not sent, because the used length is 0 and not the capacity decides. Version 3 in the
// head sets this frame apart from the XML frames, which carry 1.
TEST_F(ProtocolParser, BinaryRecordWithoutDataIsATwentyEightByteFrame)
{
    SafePointer<CommandParam> command(new BinCommandParam());
    ByteBuffer out;
    ASSERT_TRUE(bin.createCommand(command, out));
    const Bytes frame = unread(out);
    ASSERT_EQ(frame.size(), 28u);
    EXPECT_EQ(Bytes(frame.begin() + 24, frame.end()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    SDKCommandHeadInfo head;
    ASSERT_TRUE(decodeCommandHead(reinterpret_cast<const char*>(frame.data()), 24, head));
    EXPECT_EQ(head.getVersion(), 3);
    EXPECT_EQ(head.getPayloadLength(), 4u);
}

TEST_F(ProtocolParser, BinaryFramesRoundTrip)
{
    auto* record = new BinCommandParam();
    record->setId(0x7A000001);
    const std::vector<char> data(1496, 'q');
    record->setData(data.data(), 1496);
    record->getHead().setCommandId(555);
    SafePointer<CommandParam> command(record);
    ByteBuffer frame;
    ASSERT_TRUE(bin.createCommand(command, frame));
    // The payload is 4 bytes of id plus 1496 of data, so 1500 in all.
    EXPECT_EQ(frame.getLength(), 24u + 1500u);
    SafePointer<CommandParam> out;
    ASSERT_TRUE(bin.parseCommand(frame, out));
    ASSERT_EQ(out->getKind(), kBinCommandKind);
    const auto& back = static_cast<const BinCommandParam&>(*out);
    EXPECT_EQ(back.getId(), 0x7A000001);
    EXPECT_EQ(back.getDataLength(), 1496);
    // 1496 bytes do not fit the initial block of 1024, so the parsed record's block has grown to
    // exactly the data.
    EXPECT_EQ(back.getDataCapacity(), 1496);
    EXPECT_EQ(std::vector<char>(back.getData(), back.getData() + 1496), data);
    EXPECT_EQ(back.getHead().getCommandId(), 555u);
}

// With no data behind the id the new record keeps its initial block, so getData() can still be
// used on it.
TEST_F(ProtocolParser, BinaryPayloadOfOnlyTheIdKeepsTheZeroBlock)
{
    SafePointer<CommandParam> command(new BinCommandParam());
    ByteBuffer frame;
    ASSERT_TRUE(bin.createCommand(command, frame));
    SafePointer<CommandParam> out;
    ASSERT_TRUE(bin.parseCommand(frame, out));
    const auto& back = static_cast<const BinCommandParam&>(*out);
    EXPECT_EQ(back.getId(), -1);
    EXPECT_EQ(back.getDataLength(), 0);
    EXPECT_EQ(back.getDataCapacity(), 1024);
}

// The buffer carries every byte that the head announces, so these frames are not truncated. They
// are refused because 0, 1 or 3 bytes cannot hold the 4-byte id.
TEST_F(ProtocolParser, BinaryPayloadShorterThanTheIdIsRefused)
{
    for (uint32_t length : {0u, 1u, 3u}) {
        SDKCommandHeadInfo head;
        head.setPayloadLength(length);
        Bytes frame(24);
        packCommandHead(head, frame.data());
        frame.resize(24 + length, 0x11);
        SafePointer<CommandParam> out;
        EXPECT_FALSE(bin.parseCommand(bufferOf(frame), out)) << length;
    }
}

TEST_F(ProtocolParser, AFrameAnnouncingMoreThanItCarriesIsRefused)
{
    Bytes frame = frameOf(loginAnswer());
    SDKCommandHeadInfo head;
    ASSERT_TRUE(decodeCommandHead(reinterpret_cast<const char*>(frame.data()), 24, head));
    head.setPayloadLength(head.getPayloadLength() + 1);
    // Packing again also renews the check byte, so the head itself is valid and just the length is
    // wrong. The buffer has one spare byte of storage behind the frame, so comparing with the
    // capacity instead of the length would let this frame through.
    packCommandHead(head, frame.data());
    SafePointer<CommandParam> out;
    EXPECT_FALSE(sdk.parseCommand(bufferOf(frame), out));
    EXPECT_FALSE(bin.parseCommand(bufferOf(frame), out));
}

// Both an XML body and a binary body (command 14006: an operation and a
// result) need more owning pointers than are left.
TEST_F(ProtocolParser, RunningOutOfOwningPointersRefusesTheFrameInsteadOfThrowing)
{
    const Bytes ptzPayload = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 'u', 'p', 0, 0, 0, 0};
    SDKCommandHeadInfo head;
    head.setCommandId(14006);
    head.setPayloadLength(static_cast<uint32_t>(ptzPayload.size()));
    Bytes ptzFrame(24);
    packCommandHead(head, ptzFrame.data());
    ptzFrame.insert(ptzFrame.end(), ptzPayload.begin(), ptzPayload.end());

    // Both frames are built before the loop starts, as loginAnswer() needs owning pointers itself
    // and could not run once the registry is full.
    for (const Bytes& frame : {frameOf(loginAnswer()), ptzFrame}) {
        std::vector<SafePointer<BaseDomain> > held;
        // Serves as an upper bound for the loop. The registry may report that it is full earlier,
        // by throwing, and the catch then ends the filling.
        const size_t most = SafePointerRegistry::kGrowthLimit + SafePointerRegistry::kGrowth;
        held.reserve(most);
        try {
            for (size_t i = 0; i < most; ++i)
                held.push_back(holdNew<BaseDomain>(std::make_unique<QKBool>()));
        } catch (const QKRuntimeError&) {
            // Full.
        }
        held.pop_back();  // room for one object, not for a record and two bodies
        SafePointer<CommandParam> out;
        EXPECT_FALSE(sdk.parseCommand(bufferOf(frame), out));
        EXPECT_TRUE(out.isNull());
        // Gives the pointers back. The same frame then parses, which shows that the shortage
        // caused the refusal and that the failed attempt did no lasting harm.
        held.clear();
        EXPECT_TRUE(sdk.parseCommand(bufferOf(frame), out));
    }
}

// 14005 and 14007 are the neighbours of 14006, whose body is binary, so they show that the special
// case does not spread to the ids beside it. 0 and 99999 show that XML is also the choice for ids
// far from the others.
TEST_F(ProtocolParser, XmlCommandIdsGetTheXmlBodyParser)
{
    for (int id : {0, 11001, 14005, 14007, 99999}) {
        std::unique_ptr<ICommandBodyParser> parser(createBodyParser(id));
        EXPECT_NE(dynamic_cast<SDKNormalXmlBodyParser*>(parser.get()), nullptr) << id;
    }
}

}  // namespace
