/*
 * Converts command records to byte frames and back, a frame being a fixed-length head followed by
 * its payload. For ordinary commands a body parser picked by command id handles the payload, while
 * binary commands are packed and unpacked right here. Both receiving paths go through
 * readFrameHead before they touch the payload, and both sending paths set the payload length only
 * once the payload is written.
 */
#include "protocol/CommandProtocolParser.h"

#include <memory>
#include <new>
#include <typeinfo>
#include <utility>

#include "base/ByteBuffer.h"
#include "base/HoldNew.h"
#include "base/Logger.h"
#include "base/QKRuntimeError.h"
#include "protocol/BinaryBodyParsers.h"
#include "protocol/SDKNormalXmlBodyParser.h"
#include "protocol/WireBytes.h"
#include "protocol/XmlTextLimits.h"

namespace {

constexpr uint16_t kSDKFrameVersion = 1;
constexpr uint16_t kBinFrameVersion = 3;
constexpr uint32_t kBinIdLength = 4;

// Head bytes followed by payload bytes into out, which is replaced.
bool joinFrame(const SDKCommandHeadInfo& head, const ByteBuffer& payload, ByteBuffer& out)
{
    ByteBuffer headBytes;
    if (!encodeCommandHead(head, headBytes))
        return false;
    if (!out.reserve(static_cast<int>(kCommandHeadLength + payload.getLength())))
        return false;
    // An empty payload skips the second append, so the frame is then the head alone.
    return out.appendBuffer(headBytes) && (payload.getLength() == 0 || out.appendBuffer(payload));
}

// The one place where a received frame is checked against what arrived: the
// head must decode (its payload length is capped there) and the buffer must
// hold the whole payload it announces.
bool readFrameHead(const ByteBuffer& in, SDKCommandHeadInfo& head)
{
    const auto* bytes = reinterpret_cast<const char*>(in.getReadPosition());
    // The order matters: the subtraction relies on the decode having refused input shorter than a
    // head, and head is filled only by then. With 100 payload bytes announced and 99 present, the
    // answer is false.
    return decodeCommandHead(bytes, in.getLength(), head) &&
           in.getLength() - kCommandHeadLength >= head.getPayloadLength();
}

// The same, and on success payload holds a copy of the payload followed by
// kXmlTextPadding zero bytes.
bool readFrame(const ByteBuffer& in, SDKCommandHeadInfo& head, ByteBuffer& payload)
{
    if (!readFrameHead(in, head))
        return false;
    const auto* bytes = reinterpret_cast<const char*>(in.getReadPosition());
    const uint32_t length = head.getPayloadLength();
    // The padding is reserved but not counted: the payload's length stays the announced one.
    if (!payload.reserve(static_cast<int>(length + kXmlTextPadding)))
        return false;
    return length == 0 || payload.assign(bytes + kCommandHeadLength, length);
}

// The class name of a body parser, as the level-3 trace shows it.
const char* className(const ICommandBodyParser& parser)
{
    // typeid on a reference to a polymorphic object gives the object's real class. The names are
    // spelled out because the text of type_info::name() differs between compilers.
    const std::type_info& type = typeid(parser);
    if (type == typeid(SDKNormalXmlBodyParser))
        return "SDKNormalXmlBodyParser";
    if (type == typeid(PTZOperationBodyParser))
        return "PTZOperationBodyParser";
    if (type == typeid(FileReadDataCommandBodyParser))
        return "FileReadDataCommandBodyParser";
    if (type == typeid(RemoteSnapshotRespBodyParser))
        return "RemoteSnapshotRespBodyParser";
    if (type == typeid(COMWriteDataCommandBodyParser))
        return "COMWriteDataCommandBodyParser";
    return type.name();
}

}  // namespace

ICommandProtocolParser::~ICommandProtocolParser() = default;

bool SDKCommandParser::createCommand(const SafePointer<CommandParam>& command, ByteBuffer& out)
{
    // The kind check must come before the static_cast, which itself verifies nothing.
    if (command.isNull() || command->getKind() != kSDKCommandKind)
        return false;
    const auto& record = static_cast<const SDKCommandParam&>(*command);
    SDKCommandHeadInfo head = record.getHead();
    const int commandId = static_cast<int>(head.getCommandId());
    // Ownership is taken at once, so every return below frees the body parser.
    std::unique_ptr<ICommandBodyParser> bodyParser(createBodyParser(commandId));
    if (!bodyParser) {
        debugPrint(1, "SDKCommandParser::createCommand nCommandId = %d createBodyParser failed \n",
                   commandId);
        return false;
    }
    // The payload is written behind room for the head, which follows once
    // the payload's length is known.
    ByteBuffer frame;
    if (!bodyParser->createCommandPayload(record.getBody(), frame, kCommandHeadLength)) {
        debugPrint(1, "SDKCommandParser::createCommand  nCommandId = %d createCommandBody failed \n",
                   commandId);
        return false;
    }
    head.setVersion(kSDKFrameVersion);
    // The frame's length includes the room for the head: kCommandHeadLength + 200 bytes give a
    // payload length of 200.
    head.setPayloadLength(frame.getLength() - kCommandHeadLength);
    // Fills the room left at the front in place, so the payload need not be copied behind a
    // separate head as joinFrame does.
    packCommandHead(head, frame.getReadPosition());
    // out is first touched here, so a failure above leaves it as it was.
    out = std::move(frame);
    return true;
}

bool SDKCommandParser::parseCommand(const ByteBuffer& in, SafePointer<CommandParam>& out)
{
    SDKCommandHeadInfo head;
    if (!readFrameHead(in, head))
        return false;
    const int commandId = static_cast<int>(head.getCommandId());
    debugPrint(3, "recv:nPayloadLength =%d\n\n", static_cast<int>(head.getPayloadLength()));
    // The payload need not end in a zero byte, so the precision bounds the print. This is within
    // the buffer only because readFrameHead has already succeeded.
    debugPrint(3, "recv:nCommandID =%d\n %.*s\n", commandId, static_cast<int>(head.getPayloadLength()),
               reinterpret_cast<const char*>(in.getReadPosition()) + kCommandHeadLength);
    std::unique_ptr<ICommandBodyParser> bodyParser(createBodyParser(commandId));
    if (!bodyParser) {
        debugPrint(1, "SDKCommandParser::parseCommand nCommandId = %d createBodyParser failed \n", commandId);
        return false;
    }
    debugPrint(3, "SDKCommandParser::parseCommand  CommandBodyParser name is %s\n", className(*bodyParser));
    try {
        // The objects are read straight into the record's body.
        auto record = std::make_unique<SDKCommandParam>();
        // The body is read in place from in, without the padded copy that readFrame makes. Passing
        // the announced length keeps bytes after the frame out of the body.
        if (!bodyParser->parseCommandPayload(in, kCommandHeadLength, head.getPayloadLength(),
                                             record->getBody())) {
            debugPrint(1, "SDKCommandParser::parseCommand  nCommandId = %d parseCommandBody failed \n",
                       commandId);
            return false;
        }
        record->setHead(head);
        // The record is handed over only when head and body are complete; on the earlier returns
        // the unique_ptr frees it and out keeps its old value.
        out = holdNew<CommandParam>(std::move(record));
        return true;
    } catch (const QKRuntimeError& error) {
        // The owning-pointer registry ran out of records while the frame's
        // objects were made: the frame is refused, the program goes on.
        debugPrint(1, "SDKCommandParser::parseCommand nCommandId = %d %s\n", commandId, error.what());
        return false;
    }
}

bool BinCommandParser::createCommand(const SafePointer<CommandParam>& command, ByteBuffer& out)
{
    if (command.isNull() || command->getKind() != kBinCommandKind)
        return false;
    const auto& record = static_cast<const BinCommandParam&>(*command);
    SDKCommandHeadInfo head = record.getHead();
    // The record keeps its data length within its block.
    const bool withData = record.getData() != nullptr && record.getDataLength() >= 1;
    // A null block or a length below 1 counts as no data, so a negative length never reaches the
    // unsigned cast.
    const uint32_t dataLength = withData ? static_cast<uint32_t>(record.getDataLength()) : 0;
    // The id's 4 bytes are taken off the limit instead of being added to dataLength, so the check
    // cannot overflow.
    if (dataLength > kMaxCommandPayloadLength - kBinIdLength)
        return false;
    ByteBuffer payload;
    if (!payload.reserve(static_cast<int>(dataLength + kBinIdLength)))
        return false;
    uint8_t id[kBinIdLength];
    // The cast keeps the bit pattern of a negative id: -1 goes out as four FF bytes, and readI32
    // in parseCommand restores the sign.
    wire::writeU32(id, static_cast<uint32_t>(record.getId()));
    if (!payload.append(id, kBinIdLength))
        return false;
    if (withData && !payload.append(record.getData(), dataLength))
        return false;
    head.setVersion(kBinFrameVersion);
    // Covers id and data: 10 data bytes give 14, a record without data gives 4.
    head.setPayloadLength(payload.getLength());
    return joinFrame(head, payload, out);
}

bool BinCommandParser::parseCommand(const ByteBuffer& in, SafePointer<CommandParam>& out)
{
    SDKCommandHeadInfo head;
    ByteBuffer payload;
    if (!readFrame(in, head, payload))
        return false;
    const uint32_t length = head.getPayloadLength();
    // Exactly 4 bytes are accepted and give a record with an id and no data.
    if (length < kBinIdLength)
        return false;
    auto record = std::make_unique<BinCommandParam>();
    record->setHead(head);
    record->setId(wire::readI32(payload.getReadPosition()));
    if (length > kBinIdLength) {
        // The reverse of createCommand's sum: a payload of 14 bytes holds 10 data bytes.
        const auto dataLength = static_cast<int32_t>(length - kBinIdLength);
        record->setData(reinterpret_cast<const char*>(payload.getReadPosition()) + kBinIdLength, dataLength);
        // The stored length is compared because it is what shows whether setData took the block.
        if (record->getDataLength() != dataLength)
            return false;  // no memory for the data block
    }
    out = holdNew<CommandParam>(std::move(record));
    return true;
}

// Null can mean an unknown kind or, through the nothrow new, a lack of memory; callers cannot tell
// the two apart.
ICommandProtocolParser* createCommandProtocolParser(int kind)
{
    if (kind == kSDKCommandKind)
        return new (std::nothrow) SDKCommandParser();
    if (kind == kBinCommandKind)
        return new (std::nothrow) BinCommandParser();
    return nullptr;
}
