/*
 * Builds and reads the configure command, whose configure part is either a fixed binary record or
 * an XML text, with a network record behind it in the host network form. The caller chooses
 * through binaryForm, also for decoding, since the payload is not examined to find out which form
 * it has. Encoding runs in a fixed order: measure the configure part, reserve, set the body
 * length, write head and configure part, append the network record. Decoding leaves the size of
 * head and configure part in decodedLength, and the network record is looked for at that offset.
 */
#include "searcher/older/OldConfigureCommand.h"

#include <cstring>
#include <initializer_list>

#include "base/DomainXmlNode.h"
#include "base/ErrorCodes.h"
#include "base/HoldNew.h"
#include "searcher/older/OldWire.h"

namespace oldproto {

namespace {

// Equals the size of the three reserve arrays in ConfigureRecord and the room each has in the
// binary record; clearing and copying rely on it, so all of them must change together.
const int kReserveSize = 8;

// The reserve buffer as text: its bytes up to the first zero, at most 8.
std::string reserveText(const uint8_t* buffer)
{
    return wire::getText(buffer, kReserveSize);
}

// The length comes from the text itself, cut at 8: "ABCDEFGHIJ" stores "ABCDEFGH" and length 8.
// Without the attribute, buffer and length both stay as they are.
void readReserve(const DomainXmlNode& node, const char* name, uint8_t* buffer, int& length)
{
    std::string text;
    if (!node.getStringAttribute(name, text))
        return;
    size_t count = text.size() < size_t(kReserveSize) ? text.size() : size_t(kReserveSize);
    // Clears what an earlier, longer value left behind the new bytes.
    std::memset(buffer, 0, kReserveSize);
    std::memcpy(buffer, text.data(), count);
    length = static_cast<int>(count);
}

// The value goes through a local variable, so the field changes only when the attribute was read.
void readInt(const DomainXmlNode& node, const char* name, int& field)
{
    int value = 0;
    if (node.getIntAttribute(name, &value))
        field = value;
}

// The array arrives here as a pointer, so its full size, zero byte included, has to be passed
// along.
void readId(const DomainXmlNode& node, const char* name, char* field, size_t size)
{
    std::string text;
    if (node.getStringAttribute(name, text))
        wire::copyCut(field, size, text);
}

// Stops at the first attribute that cannot be set. The names must match those in readRecord, which
// silently passes over a name it does not find.
bool writeRecord(DomainXmlNode& node, const ConfigureRecord& r)
{
    return node.setStringAttribute("DeviceId", r.DeviceId) &&
           node.setStringAttribute("RequestDeviceId", r.RequestDeviceId) &&
           node.setIntAttribute("DeviceType", r.DeviceType) && node.setIntAttribute("CameraId", r.CameraId) &&
           node.setIntAttribute("ComId", r.ComId) && node.setIntAttribute("AlarmInId", r.AlarmInId) &&
           node.setIntAttribute("AlarmOutId", r.AlarmOutId) &&
           node.setIntAttribute("IPProtoVer", r.IPProtoVer) &&
           node.setIntAttribute("ImageFormatId", r.ImageFormatId) &&
           node.setStringAttribute("ReserveBuf1", reserveText(r.ReserveBuf1)) &&
           node.setIntAttribute("ReserveBuf1Len", r.ReserveBuf1Len) &&
           node.setStringAttribute("ReserveBuf2", reserveText(r.ReserveBuf2)) &&
           node.setIntAttribute("ReserveBuf2Len", r.ReserveBuf2Len) &&
           node.setStringAttribute("ReserveBuf3", reserveText(r.ReserveBuf3)) &&
           node.setIntAttribute("ReserveBuf3Len", r.ReserveBuf3Len) &&
           node.setIntAttribute("ReserveValue1", r.ReserveValue1) &&
           node.setIntAttribute("ReserveValue2", r.ReserveValue2) &&
           node.setIntAttribute("ReserveValue3", r.ReserveValue3);
}

// The ReserveBuf1Len, ReserveBuf2Len and ReserveBuf3Len attributes are not read; readReserve
// derives the lengths. A buffer with the bytes 41 00 42 and length 3 is written as "A" and so
// comes back with length 1.
void readRecord(const DomainXmlNode& node, ConfigureRecord& r)
{
    readId(node, "DeviceId", r.DeviceId, sizeof r.DeviceId);
    readId(node, "RequestDeviceId", r.RequestDeviceId, sizeof r.RequestDeviceId);
    readInt(node, "DeviceType", r.DeviceType);
    readInt(node, "CameraId", r.CameraId);
    readInt(node, "ComId", r.ComId);
    readInt(node, "AlarmInId", r.AlarmInId);
    readInt(node, "AlarmOutId", r.AlarmOutId);
    readInt(node, "IPProtoVer", r.IPProtoVer);
    readInt(node, "ImageFormatId", r.ImageFormatId);
    readReserve(node, "ReserveBuf1", r.ReserveBuf1, r.ReserveBuf1Len);
    readReserve(node, "ReserveBuf2", r.ReserveBuf2, r.ReserveBuf2Len);
    readReserve(node, "ReserveBuf3", r.ReserveBuf3, r.ReserveBuf3Len);
    readInt(node, "ReserveValue1", r.ReserveValue1);
    readInt(node, "ReserveValue2", r.ReserveValue2);
    readInt(node, "ReserveValue3", r.ReserveValue3);
}

// Writes four bytes per value without knowing the size of the target, so the caller must provide
// the room.
void putInts(uint8_t* at, std::initializer_list<int> values)
{
    for (int value : values) {
        ::wire::writeU32(at, static_cast<uint32_t>(value));
        at += 4;
    }
}

// Fills exactly 108 bytes: the ID to 32, eight numbers to 64, then the reserve buffers at 64, 76
// and 88, each directly after its own length, and three numbers from 96. decodeConfigure repeats
// these offsets. The buffers travel with all 8 bytes, whatever their lengths say.
void putRecord(uint8_t* body, const ConfigureRecord& r)
{
    wire::putText(body, 32, r.DeviceId);
    putInts(body + 32, {r.DeviceType, r.CameraId, r.ComId, r.AlarmInId, r.AlarmOutId, r.IPProtoVer,
                        r.ImageFormatId, r.ReserveBuf1Len});
    std::memcpy(body + 64, r.ReserveBuf1, kReserveSize);
    ::wire::writeU32(body + 72, static_cast<uint32_t>(r.ReserveBuf2Len));
    std::memcpy(body + 76, r.ReserveBuf2, kReserveSize);
    ::wire::writeU32(body + 84, static_cast<uint32_t>(r.ReserveBuf3Len));
    std::memcpy(body + 88, r.ReserveBuf3, kReserveSize);
    putInts(body + 96, {r.ReserveValue1, r.ReserveValue2, r.ReserveValue3});
}

}  // namespace

bool ConfigureCommand::writeXmlText(std::string& text) const
{
    SafePointer<DomainXmlNode> root =
        holdNew<DomainXmlNode>(std::make_unique<DomainXmlNode>("ConfigureCommand"));
    SafePointer<DomainXmlNode> param = holdNew<DomainXmlNode>(std::make_unique<DomainXmlNode>("DeviceParam"));
    if (!root->setIntAttribute("OperatorType", operatorType) ||
        !root->setIntAttribute("ConfigType", configType) || !writeRecord(*param, record))
        return false;
    // The child is attached only after all attributes were set, and before printing, so that the
    // text contains it.
    root->addChildNode(param);
    return printDomainXmlNode(root, text);
}

bool ConfigureCommand::readXmlText(const std::string& text)
{
    SafePointer<DomainXmlNode> root;
    if (!loadDomainXmlNodeByName(text, "ConfigureCommand", root))
        return false;
    // Both elements must be found before a field is written, so a refused text leaves the record,
    // operatorType and configType unchanged.
    SafePointer<DomainXmlNode> param;
    if (!root->getConfigNode("DeviceParam", param))
        return false;
    int value = 0;
    if (root->getIntAttribute("OperatorType", &value))
        operatorType = static_cast<uint8_t>(value);
    // The casts keep only the low bits that fit the field; an OperatorType of 257, for example,
    // would be stored as 1.
    if (root->getIntAttribute("ConfigType", &value))
        configType = static_cast<uint16_t>(value);
    readRecord(*param, record);
    return true;
}

// The XML form is measured by writing the whole text, which encodeConfigure later writes again.
// The fields must not change in between, or the announced body length no longer fits. A text of
// 400 characters gives 76 + 400 + 1 = 477.
int ConfigureCommand::configureLength()
{
    if (binaryForm)
        return kBinaryLength;
    std::string text;
    if (!writeXmlText(text))
        return -1;
    return kCommandHeadLength + static_cast<int>(text.size()) + 1;
}

int ConfigureCommand::encodeConfigure(ByteBuffer& out)
{
    // encodeHead replaces its target's content, so the head is made separately and appended to the
    // space reserved in out.
    ByteBuffer headBytes;
    int rc = encodeHead(headBytes);
    if (rc != 0)
        return rc;
    if (!out.appendBuffer(headBytes))
        return -2;
    if (!binaryForm) {
        std::string text;
        // The added 1 takes along the zero byte of c_str, by which decodeConfigure finds the end
        // of the text.
        if (!writeXmlText(text) || !out.append(text.c_str(), static_cast<unsigned>(text.size()) + 1))
            return -2;
        return 0;
    }
    if (out.getCapacity() < static_cast<uint32_t>(kRecordLength))
        return -2;
    // The record is followed by the 3-byte trailer: operatorType at 108 and configType at 109 and
    // 110, together 111 bytes.
    uint8_t part[kRecordLength + kTrailerLength];
    putRecord(part, record);
    part[kRecordLength] = operatorType;
    ::wire::writeU16(part + kRecordLength + 1, configType);
    if (!out.append(part, sizeof part))
        return -2;
    return 0;
}

// Reads a 4-byte length and the 8 buffer bytes behind it. A length of 3 copies three bytes and
// zeroes the rest, 20 is cut to 8, and -1 is refused before the buffer is touched.
int ConfigureCommand::decodeReserve(const uint8_t* at, uint8_t* buffer, int& length)
{
    int32_t count = ::wire::readI32(at);
    if (count < 0)
        return kSdkCommandPayloadBad;
    if (count > kReserveSize)
        count = kReserveSize;
    std::memset(buffer, 0, kReserveSize);
    std::memcpy(buffer, at + 4, static_cast<size_t>(count));
    length = count;
    return 0;
}

// Reads the head, then the configure part in the form that binaryForm names. decodedLength is set
// only on success, so it must not be used after an error.
int ConfigureCommand::decodeConfigure(ByteBuffer& in)
{
    if (in.getLength() == 0)
        return -4;
    int rc = decodeHead(in);
    if (rc != 0)
        return rc;
    if (getCode() != kConfigureCode)
        return kSdkUnknownCommand;
    const uint8_t* body = in.getReadPosition() + kCommandHeadLength;
    uint32_t available = in.getLength() - kCommandHeadLength;
    if (!binaryForm) {
        if (checkBodyLength(in) != 0)
            return kSdkCommandPayloadBad;
        // The text ends at the first zero byte, which keeps the binary network record behind it
        // out of the XML parser.
        std::string text = wire::getText(body, available);
        if (!readXmlText(text))
            return kSdkCommandHeadBad;
        // A text shorter than the available bytes was ended by a zero byte, which is counted too.
        // With 693 bytes after the head and a text of 400, decodedLength is 477 and 292 bytes
        // remain. Without a zero byte the text takes everything and nothing remains.
        bool terminated = text.size() < available;
        decodedLength = kCommandHeadLength + static_cast<int>(text.size()) + (terminated ? 1 : 0);
        return 0;
    }
    if (in.getLength() < static_cast<uint32_t>(kBinaryLength))
        return kSdkCommandHeadBad;
    if (checkBodyLength(in) != 0)
        return kSdkCommandPayloadBad;
    wire::copyCut(record.DeviceId, sizeof record.DeviceId, wire::getText(body, 32));
    ConfigureRecord& r = record;
    // The order must be that of the numbers in putRecord: the seven values lie at 32 to 59, and
    // the first reserve length follows at 60.
    int* ints[] = {&r.DeviceType, &r.CameraId,   &r.ComId,        &r.AlarmInId,
                   &r.AlarmOutId, &r.IPProtoVer, &r.ImageFormatId};
    for (int i = 0; i < 7; ++i)
        *ints[i] = ::wire::readI32(body + 32 + 4 * i);
    // When a length is refused, the ID, the numbers and any reserve buffers before it have already
    // been overwritten.
    if (decodeReserve(body + 60, r.ReserveBuf1, r.ReserveBuf1Len) != 0 ||
        decodeReserve(body + 72, r.ReserveBuf2, r.ReserveBuf2Len) != 0 ||
        decodeReserve(body + 84, r.ReserveBuf3, r.ReserveBuf3Len) != 0)
        return kSdkCommandPayloadBad;
    r.ReserveValue1 = ::wire::readI32(body + 96);
    r.ReserveValue2 = ::wire::readI32(body + 100);
    r.ReserveValue3 = ::wire::readI32(body + 104);
    operatorType = body[kRecordLength];
    configType = ::wire::readU16(body + kRecordLength + 1);
    decodedLength = kBinaryLength;
    return 0;
}

// ---- ConfigureHostNetworkCommand ------------------------------------------------

int ConfigureHostNetworkCommand::encode(ByteBuffer& out)
{
    int configure = configureLength();
    if (configure < 0)
        return -2;
    if (!out.reserve(configure + kNetworkRecordLength))
        return -2;
    // Must be set before encodeConfigure writes the head. In binary form this is 292 + 187 - 76 =
    // 403, in a payload of 479 bytes.
    setBodyLength(kNetworkRecordLength + configure - kCommandHeadLength);
    int rc = encodeConfigure(out);
    if (rc != 0)
        return rc;
    // The record has no padding, so numbers can lie at odd offsets, such as the address texts from
    // 37 on. The last number, at 288, completes the 292 bytes, and decode reads at the same
    // offsets.
    uint8_t bytes[kNetworkRecordLength];
    wire::putText(bytes, 32, network.getDeviceId());
    ::wire::writeU32(bytes + 32, static_cast<uint32_t>(network.getNetId()));
    bytes[36] = network.getAutoGetIpFlag() ? 1 : 0;
    wire::putText(bytes + 37, 48, network.getLocalIp());
    wire::putText(bytes + 85, 48, network.getLocalSubnetMask());
    wire::putText(bytes + 133, 48, network.getGateway());
    bytes[181] = network.getAutoGetDNSFlag() ? 1 : 0;
    wire::putText(bytes + 182, 48, network.getPrimaryDNSIp());
    wire::putText(bytes + 230, 48, network.getSpareDNSIp());
    ::wire::writeU16(bytes + 278, network.getControlPort());
    ::wire::writeU16(bytes + 280, network.getRegisterPort());
    ::wire::writeU16(bytes + 282, network.getHttpPort());
    ::wire::writeU32(bytes + 284, static_cast<uint32_t>(network.getIPProtoVer()));
    ::wire::writeU32(bytes + 288, static_cast<uint32_t>(network.getAdapterType()));
    if (!out.append(bytes, sizeof bytes))
        return -2;
    return 0;
}

int ConfigureHostNetworkCommand::decode(ByteBuffer& in)
{
    int rc = decodeConfigure(in);
    if (rc != 0)
        return rc;
    // In XML form a text without ConfigType leaves the field alone, so a newly made command still
    // has the 12 from its constructor and passes.
    if (configType != kHostNetworkType)
        return kSdkUnknownCommand;
    uint32_t offset = static_cast<uint32_t>(decodedLength);
    // The first comparison keeps the unsigned subtraction in the second from wrapping. Bytes after
    // the network record are accepted and ignored.
    if (in.getLength() < offset || in.getLength() - offset < static_cast<uint32_t>(kNetworkRecordLength))
        return kSdkCommandPayloadBad;
    const uint8_t* bytes = in.getReadPosition() + offset;
    // The widths of 32 and 48 are one less than the arrays in DeviceNetwork, so a text that fills
    // its whole field still fits with its zero byte and the setter does not refuse it.
    network.setDeviceId(wire::getText(bytes, 32).c_str());
    network.setNetId(::wire::readI32(bytes + 32));
    network.setAutoGetIpFlag(bytes[36] != 0);
    network.setLocalIp(wire::getText(bytes + 37, 48).c_str());
    network.setLocalSubnetMask(wire::getText(bytes + 85, 48).c_str());
    network.setGateway(wire::getText(bytes + 133, 48).c_str());
    network.setAutoGetDNSFlag(bytes[181] != 0);
    network.setPrimaryDNSIp(wire::getText(bytes + 182, 48).c_str());
    network.setSpareDNSIp(wire::getText(bytes + 230, 48).c_str());
    network.setControlPort(::wire::readU16(bytes + 278));
    network.setRegisterPort(::wire::readU16(bytes + 280));
    network.setHttpPort(::wire::readU16(bytes + 282));
    network.setIPProtoVer(::wire::readI32(bytes + 284));
    network.setAdapterType(::wire::readI32(bytes + 288));
    return 0;
}

}  // namespace oldproto
