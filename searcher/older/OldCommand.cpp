/*
 * Turns the announcement and response commands into packet payloads and reads them back. An encode
 * builds its body, binary or XML, and hands it to encodeWithBody, which records the length in the
 * head and joins both parts in out. A decode first reads the head into the command's head member
 * and compares code and length before it touches the body; the length kept there then bounds the
 * XML text.
 */
#include "searcher/older/OldCommand.h"

#include <cstring>
#include <string>

#include "base/ErrorCodes.h"
#include "searcher/older/OldProtocolXml.h"
#include "searcher/older/OldWire.h"

namespace oldproto {

namespace {

// The body's text: its bytes up to the first zero byte.
std::string bodyText(const ByteBuffer& in, uint32_t bodyLength)
{
    // The length must already have passed checkBodyLength, because nothing here compares it with
    // what the buffer holds.
    return wire::getText(in.getReadPosition() + kCommandHeadLength, bodyLength);
}

}  // namespace

CommandHead::~CommandHead() = default;
Command::~Command() = default;

// The fields are packed without padding: code at 0, flag 4, block1 5, block2 37, byte2 69, short2
// 70 and bodyLength 72, which ends at 76. decodeHead uses the same offsets, so both must change
// together.
int Command::encodeHead(ByteBuffer& out) const
{
    if (!out.reserve(kCommandHeadLength))
        return -2;
    uint8_t bytes[kCommandHeadLength];
    ::wire::writeU32(bytes, head.code);
    bytes[4] = head.flag;
    std::memcpy(bytes + 5, head.block1, sizeof head.block1);
    std::memcpy(bytes + 37, head.block2, sizeof head.block2);
    bytes[69] = head.byte2;
    std::memcpy(bytes + 70, &head.short2, sizeof head.short2);
    ::wire::writeU32(bytes + 72, head.bodyLength);
    if (!out.append(bytes, sizeof bytes))
        return -2;
    return 0;
}

int Command::decodeHead(const ByteBuffer& in)
{
    if (in.getLength() < static_cast<uint32_t>(kCommandHeadLength))
        return kSdkCommandHeadBad;
    const uint8_t* bytes = in.getReadPosition();
    head.code = ::wire::readU32(bytes);
    head.flag = bytes[4];
    std::memcpy(head.block1, bytes + 5, sizeof head.block1);
    std::memcpy(head.block2, bytes + 37, sizeof head.block2);
    head.byte2 = bytes[69];
    std::memcpy(&head.short2, bytes + 70, sizeof head.short2);
    head.bodyLength = ::wire::readU32(bytes + 72);
    return 0;
}

int Command::encodeWithBody(ByteBuffer& out, const uint8_t* body, uint32_t bodyLength)
{
    if (!out.reserve(static_cast<int>(kCommandHeadLength + bodyLength)))
        return -2;
    // Must come before encodeHead, which copies the length out of the head member.
    setBodyLength(static_cast<int>(bodyLength));
    // encodeHead replaces the content of its target, so it gets a buffer of its own and the space
    // reserved in out stays available for head and body.
    ByteBuffer headBytes;
    int rc = encodeHead(headBytes);
    if (rc != 0)
        return rc;
    if (!out.appendBuffer(headBytes) || !out.append(body, bodyLength))
        return -2;
    return 0;
}

int Command::encodeTextBody(ByteBuffer& out, bool written, std::string text)
{
    if (!written)
        return -2;
    // The zero byte counts as part of the body: a text of 100 characters gives a body length of
    // 101 and a payload of 177 bytes.
    text.push_back('\0');
    return encodeWithBody(out, reinterpret_cast<const uint8_t*>(text.data()),
                          static_cast<uint32_t>(text.size()));
}

int Command::decodeFramed(const ByteBuffer& in, int code)
{
    int rc = decodeHead(in);
    if (rc != 0)
        return rc;
    if (getCode() != code)
        return kSdkUnknownCommand;
    return checkBodyLength(in);
}

int Command::checkBodyLength(const ByteBuffer& in) const
{
    // The subtraction is unsigned and would wrap below 76 bytes, so decodeHead must have succeeded
    // on the same buffer. A payload of 286 bytes has to announce 210.
    if (head.bodyLength != in.getLength() - kCommandHeadLength)
        return kSdkCommandPayloadBad;
    return 0;
}

// ---- BroadcastCommand ---------------------------------------------------------

int BroadcastCommand::encode(ByteBuffer& out)
{
    // The fields fill the 210 bytes without a gap, ending with 48 bytes at 162. The ports go out
    // as the constants 30001, 0 and 80, whatever network holds.
    uint8_t body[kBodyLength];
    wire::putText(body, 32, summary.getDeviceId());
    wire::putText(body + 32, 32, summary.getManufacturerId());
    ::wire::writeU32(body + 64, static_cast<uint32_t>(summary.getDeviceType()));
    wire::putText(body + 68, 32, summary.getManufacturerName());
    for (int i = 0; i < 3; ++i)
        ::wire::writeU32(body + 100 + 4 * i, 1);
    wire::putText(body + 112, 16, summary.getHardWareInfo());
    wire::putText(body + 128, 16, summary.getSoftWareInfo());
    for (int i = 0; i < 3; ++i)
        ::wire::writeU32(body + 144 + 4 * i, 1);
    ::wire::writeU16(body + 156, 30001);
    ::wire::writeU16(body + 158, 0);
    ::wire::writeU16(body + 160, 80);
    wire::putText(body + 162, 48, network.getLocalIp());
    return encodeWithBody(out, body, kBodyLength);
}

int BroadcastCommand::decode(ByteBuffer& in)
{
    int rc = decodeFramed(in, kBroadcastCode);
    if (rc != 0)
        return rc;
    // A longer body is accepted and its bytes from 210 on are ignored; the numbers at 100 to 111
    // and 144 to 155 are skipped too.
    if (head.bodyLength < static_cast<uint32_t>(kBodyLength))
        return kSdkCommandPayloadBad;
    const uint8_t* body = in.getReadPosition() + kCommandHeadLength;
    summary.setDeviceId(wire::getText(body, 32));
    summary.setManufacturerId(wire::getText(body + 32, 32));
    summary.setDeviceType(static_cast<int>(::wire::readU32(body + 64)));
    summary.setManufacturerName(wire::getText(body + 68, 32));
    summary.setHardWareInfo(wire::getText(body + 112, 16));
    summary.setSoftWareInfo(wire::getText(body + 128, 16));
    // Control port and IP address are held in both network and summary, and both copies are set
    // from the same bytes.
    uint16_t controlPort = ::wire::readU16(body + 156);
    network.setControlPort(controlPort);
    summary.setDevicePort(controlPort);
    network.setRegisterPort(::wire::readU16(body + 158));
    network.setHttpPort(::wire::readU16(body + 160));
    std::string ip = wire::getText(body + 162, 48);
    network.setLocalIp(ip.c_str());
    summary.setDeviceIP(ip);
    return 0;
}

// ---- DeviceBaseInfoCommand ------------------------------------------------------

int DeviceBaseInfoCommand::encode(ByteBuffer& out)
{
    std::string text;
    bool written = writeDeviceBaseInfoText(baseInfo, text);
    return encodeTextBody(out, written, text);
}

int DeviceBaseInfoCommand::decode(ByteBuffer& in)
{
    int rc = decodeFramed(in, kDeviceBaseInfoCode);
    if (rc != 0)
        return rc;
    // Parsing into a local object keeps baseInfo as it was when the text cannot be read; only the
    // head has changed by then.
    DeviceBaseInfo parsed;
    if (!readDeviceBaseInfoText(bodyText(in, head.bodyLength), parsed))
        return kSdkCommandPayloadBad;
    baseInfo = parsed;
    return 0;
}

// ---- MulticastCommand -----------------------------------------------------------

int MulticastCommand::encode(ByteBuffer& out)
{
    std::string text;
    bool written = writeDeviceInfoText(*this, text);
    return encodeTextBody(out, written, text);
}

int MulticastCommand::decode(ByteBuffer& in)
{
    int rc = decodeFramed(in, kMulticastCode);
    if (rc != 0)
        return rc;
    // The text is read straight into this object, without the local copy that
    // DeviceBaseInfoCommand uses.
    if (!readDeviceInfoText(bodyText(in, head.bodyLength), *this))
        return kSdkCommandPayloadBad;
    return 0;
}

// ---- ResponseCommand ------------------------------------------------------------

int ResponseCommand::encode(ByteBuffer& out)
{
    uint8_t body[kBodyLength];
    ::wire::writeU32(body, static_cast<uint32_t>(response.getRequestId()));
    ::wire::writeU32(body + 4, static_cast<uint32_t>(response.getSucceedFlag()));
    ::wire::writeU32(body + 8, static_cast<uint32_t>(response.getErrorNo()));
    return encodeWithBody(out, body, kBodyLength);
}

int ResponseCommand::decode(ByteBuffer& in)
{
    // The head has its fixed size, checked by decodeHead: its code is read
    // first; a long payload is refused before its body length is looked at.
    int rc = decodeHead(in);
    if (rc != 0)
        return rc;
    if (getCode() != kResponseCode)
        return kSdkUnknownCommand;
    // The limit includes the head, so a body can have up to 436 bytes, of which the first 12 are
    // used.
    if (in.getLength() > kMaxPayload)
        return kSdkCommandPayloadBad;
    rc = checkBodyLength(in);
    if (rc != 0)
        return rc;
    if (head.bodyLength < static_cast<uint32_t>(kBodyLength))
        return kSdkCommandPayloadBad;
    const uint8_t* body = in.getReadPosition() + kCommandHeadLength;
    response.setRequestId(::wire::readI32(body));
    response.setSucceedFlag(::wire::readI32(body + 4));
    response.setErrorNo(::wire::readI32(body + 8));
    return 0;
}

}  // namespace oldproto
