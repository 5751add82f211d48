#include "protocol/BinaryBodyParsers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/ByteBuffer.h"
#include "model/device/ExternInterfaces.h"
#include "protocol/CommandProtocolParser.h"
#include "protocol/bodies_xml/EtPtzAlarmBodies.h"
#include "protocol/bodies_xml/EtRecordBodies.h"
#include "protocol/bodies_xml/EtSessionBodies.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes unread(const ByteBuffer& buffer)
{
    return Bytes(buffer.getReadPosition(), buffer.getReadPosition() + buffer.getLength());
}

ByteBuffer payloadOf(const Bytes& bytes)
{
    ByteBuffer buffer;
    EXPECT_TRUE(buffer.reserve(static_cast<int>(bytes.size() + 1)));
    if (!bytes.empty()) {
        EXPECT_TRUE(buffer.assign(bytes.data(), static_cast<unsigned>(bytes.size())));
    }
    return buffer;
}

EtResult result(int code)
{
    EtResult r;
    r.setCode(code);
    return r;
}

TEST(BinaryBodyParsers, EachBinaryCommandIdGetsItsParser)
{
    const struct Case {
        int id;
        const std::type_info& type;
    } cases[] = {
        {14006, typeid(PTZOperationBodyParser)},        {15020, typeid(FileReadDataCommandBodyParser)},
        {31026, typeid(RemoteSnapshotRespBodyParser)},  {32743, typeid(RemoteSnapshotRespBodyParser)},
        {33019, typeid(COMWriteDataCommandBodyParser)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<ICommandBodyParser> parser(createBodyParser(c.id));
        ASSERT_NE(parser, nullptr);
        const ICommandBodyParser& p = *parser;
        EXPECT_EQ(typeid(p), c.type) << c.id;
    }
}

TEST(PTZOperationBody, WritesTheLeftExampleWithoutAResult)
{
    EtPTZOperation operation;
    operation.setPTZOperation("left");
    operation.setCameraId(2);
    operation.setPTZId(3);
    CommandBodyList objects;
    addBodyObject(objects, operation);
    PTZOperationBodyParser parser;
    ByteBuffer out;
    ASSERT_TRUE(parser.createCommandBody(objects, out));
    EXPECT_EQ(unread(out),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 4, 0x6C, 0x65, 0x66, 0x74, 0, 0, 0, 0, 0, 0, 0, 3}));
    CommandBodyList back;
    ASSERT_TRUE(parser.parseCommandBody(out, back));
    ASSERT_EQ(back.size(), 2u);
    EtPTZOperation read;
    ASSERT_TRUE(getBodyObject(back, read));
    EXPECT_EQ(read.getPTZOperation(), "left");
    EXPECT_EQ(read.getName(), "");
    EXPECT_EQ(read.getCameraId(), 2);
    EXPECT_EQ(read.getPTZId(), 3);
    EXPECT_EQ(back[1]->getTypeId(), +EtResult::TYPE_ID);
    EXPECT_EQ(static_cast<EtResult&>(*back[1]).getCode(), 0);
}

TEST(PTZOperationBody, NeedsTheOperation)
{
    CommandBodyList objects;
    addBodyObject(objects, result(1));
    ByteBuffer out;
    EXPECT_FALSE(PTZOperationBodyParser().createCommandBody(objects, out));
}

TEST(PTZOperationBody, APayloadEndingAfterTheNameReadsPtzIdOne)
{
    const Bytes bytes = {0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 2, 'u', 'p', 0, 0, 0, 1, 'n'};
    CommandBodyList back;
    ASSERT_TRUE(PTZOperationBodyParser().parseCommandBody(payloadOf(bytes), back));
    EtPTZOperation read;
    ASSERT_TRUE(getBodyObject(back, read));
    EXPECT_EQ(read.getPTZId(), 1);
    EXPECT_EQ(read.getName(), "n");
    EtResult code;
    ASSERT_TRUE(getBodyObject(back, code));
    EXPECT_EQ(code.getCode(), 9);
}

TEST(RemoteSnapshotBody, RoundTripsTheDataAndTheCode)
{
    DataBuffer data;
    const unsigned char bytes[] = {0xFF, 0xD8, 0xFF};
    ASSERT_TRUE(data.setData(bytes, 3));
    CommandBodyList objects;
    addBodyObject(objects, result(-3));
    addBodyObject(objects, data);
    RemoteSnapshotRespBodyParser parser;
    ByteBuffer out;
    ASSERT_TRUE(parser.createCommandBody(objects, out));
    EXPECT_EQ(unread(out), (Bytes{0, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0xD8, 0xFF}));
    CommandBodyList back;
    ASSERT_TRUE(parser.parseCommandBody(out, back));
    ASSERT_EQ(back.size(), 2u);
    ASSERT_EQ(back[0]->getTypeId(), +DataBuffer::TYPE_ID);
    const auto& read = static_cast<const DataBuffer&>(*back[0]);
    EXPECT_EQ(Bytes(read.getData(), read.getData() + read.getDataLength()), Bytes(bytes, bytes + 3));
    EXPECT_EQ(static_cast<EtResult&>(*back[1]).getCode(), -3);
}

TEST(RemoteSnapshotBody, EmptyDataIsRefusedBothWays)
{
    CommandBodyList objects;
    addBodyObject(objects, result(0));
    addBodyObject(objects, DataBuffer());
    ByteBuffer out;
    EXPECT_FALSE(RemoteSnapshotRespBodyParser().createCommandBody(objects, out));
    CommandBodyList back;
    EXPECT_FALSE(RemoteSnapshotRespBodyParser().parseCommandBody(payloadOf({0, 0, 0, 0, 0, 0, 0, 0}), back));
    EXPECT_TRUE(back.empty());
}

TEST(RemoteSnapshotBody, NeedsBothObjects)
{
    DataBuffer data;
    const unsigned char byte = 1;
    ASSERT_TRUE(data.setData(&byte, 1));
    CommandBodyList onlyData;
    addBodyObject(onlyData, data);
    CommandBodyList onlyResult;
    addBodyObject(onlyResult, result(0));
    ByteBuffer out;
    EXPECT_FALSE(RemoteSnapshotRespBodyParser().createCommandBody(onlyData, out));
    EXPECT_FALSE(RemoteSnapshotRespBodyParser().createCommandBody(onlyResult, out));
}

TEST(FileReadDataBody, WritesFlagThenCodeAndReadsBack)
{
    DataBuffer data;
    const unsigned char bytes[] = {7, 8, 9};
    ASSERT_TRUE(data.setData(bytes, 3));
    EtFileDataPack pack;
    pack.setData(data);
    pack.setFlag(1);
    CommandBodyList objects;
    addBodyObject(objects, pack);
    addBodyObject(objects, result(258));
    FileReadDataCommandBodyParser parser;
    ByteBuffer out;
    ASSERT_TRUE(parser.createCommandBody(objects, out));
    EXPECT_EQ(unread(out), (Bytes{0, 0, 0, 3, 1, 0, 0, 1, 2, 7, 8, 9}));
    CommandBodyList back;
    ASSERT_TRUE(parser.parseCommandBody(out, back));
    ASSERT_EQ(back.size(), 2u);
    EtFileDataPack read;
    ASSERT_TRUE(getBodyObject(back, read));
    EXPECT_EQ(read.getFlag(), 1);
    EXPECT_EQ(read.getData().getDataLength(), 3);
    EtResult code;
    ASSERT_TRUE(getBodyObject(back, code));
    EXPECT_EQ(code.getCode(), 258);
}

TEST(FileReadDataBody, EmptyDataReadsAsAnEmptyPack)
{
    CommandBodyList back;
    ASSERT_TRUE(
        FileReadDataCommandBodyParser().parseCommandBody(payloadOf({0, 0, 0, 0, 5, 0, 0, 0, 0}), back));
    ASSERT_EQ(back.size(), 2u);
    const auto& pack = static_cast<const EtFileDataPack&>(*back[0]);
    EXPECT_EQ(pack.getFlag(), 5);
    EXPECT_EQ(pack.getData().getDataLength(), 0);
    EXPECT_EQ(pack.getData().getData(), nullptr);
}

TEST(ComWriteDataBody, IsFifteenBytesForThreeDataBytesAndCarriesNoResult)
{
    ComData data;
    const unsigned char bytes[] = {'a', 'b', 'c'};
    ASSERT_TRUE(data.setData(bytes, 3));
    EtCOMWriteData write;
    write.setData(data);
    write.setParam1(1);
    write.setParam2(2);
    CommandBodyList objects;
    addBodyObject(objects, write);
    COMWriteDataCommandBodyParser parser;
    ByteBuffer out;
    ASSERT_TRUE(parser.createCommandBody(objects, out));
    EXPECT_EQ(unread(out), (Bytes{0, 0, 0, 3, 'a', 'b', 'c', 0, 0, 0, 1, 0, 0, 0, 2}));
    CommandBodyList back;
    ASSERT_TRUE(parser.parseCommandBody(out, back));
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(back[0]->getTypeId(), +EtCOMWriteData::TYPE_ID);
    const auto& read = static_cast<const EtCOMWriteData&>(*back[0]);
    EXPECT_EQ(read.getParam1(), 1);
    EXPECT_EQ(read.getParam2(), 2);
    EXPECT_EQ(read.getData().getDataLength(), 3);
}

TEST(ComWriteDataBody, EmptyDataOrMissingObjectIsRefused)
{
    CommandBodyList objects;
    ByteBuffer out;
    EXPECT_FALSE(COMWriteDataCommandBodyParser().createCommandBody(objects, out));
    addBodyObject(objects, EtCOMWriteData());
    EXPECT_FALSE(COMWriteDataCommandBodyParser().createCommandBody(objects, out));
}

// A lying payload appends nothing to the list it was given.
TEST(BinaryBodyParsers, ARefusedPayloadAppendsNothing)
{
    const struct Case {
        const char* name;
        std::shared_ptr<ICommandBodyParser> parser;
        Bytes payload;
    } cases[] = {
        {"ptz L1 past end",
         std::make_shared<PTZOperationBodyParser>(),
         {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 'x'}},
        {"snapshot N past end",
         std::make_shared<RemoteSnapshotRespBodyParser>(),
         {0, 0, 0, 9, 0, 0, 0, 0, 1}},
        {"file negative N",
         std::make_shared<FileReadDataCommandBodyParser>(),
         {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0}},
        {"com params missing",
         std::make_shared<COMWriteDataCommandBodyParser>(),
         {0, 0, 0, 1, 'x', 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        CommandBodyList objects;
        addBodyObject(objects, result(1));
        EXPECT_FALSE(c.parser->parseCommandBody(payloadOf(c.payload), objects)) << c.name;
        EXPECT_EQ(objects.size(), 1u) << c.name;
    }
}

TEST(BinaryBodyParsers, ThePtzCommandIsReadWithThePtzLayoutWhateverItHolds)
{
    // An XML text under command 14006 is not XML to the parser: its first
    // bytes are taken as Code, CameraId and a length.
    const std::string xml = "<Parameters Version=\"1\" />";
    SDKCommandHeadInfo head;
    head.setCommandId(14006);
    head.setPayloadLength(static_cast<uint32_t>(xml.size()));
    Bytes frame(24);
    packCommandHead(head, frame.data());
    frame.insert(frame.end(), xml.begin(), xml.end());
    SafePointer<CommandParam> out;
    EXPECT_FALSE(SDKCommandParser().parseCommand(payloadOf(frame), out));

    SafePointer<CommandParam> command(new SDKCommandParam());
    auto& record = static_cast<SDKCommandParam&>(*command);
    record.getHead().setCommandId(14006);
    EtPTZOperation operation;
    operation.setPTZOperation("zoomIn");
    addBodyObject(record.getBody(), operation);
    ByteBuffer bytes;
    ASSERT_TRUE(SDKCommandParser().createCommand(command, bytes));
    ASSERT_TRUE(SDKCommandParser().parseCommand(bytes, out));
    EtPTZOperation read;
    ASSERT_TRUE(getBodyObject(static_cast<SDKCommandParam&>(*out).getBody(), read));
    EXPECT_EQ(read.getPTZOperation(), "zoomIn");
}

}  // namespace
