#pragma once

// The commands of the older discovery protocol. The payload of one packet
// (see OldPacket.h) is one command: a 76-byte command head and the body.
// Every multi-byte field is big-endian except the head's short2, which
// travels in host order.
//
// Command objects live on the stack for one encode or one decode. encode
// replaces out's content by the whole payload; decode reads the unread bytes
// of in (the payload after Packet::decode) and consumes nothing. Results are
// 0 or a negative code:
//   -2 a buffer could not be reserved or appended to, or the XML text could
//      not be produced
//   -401 the head's code is not the class's code
//   -402 fewer than 76 bytes for the command head
//   -404 the body length differs from the bytes after the head, the body is
//        too short or too long, or the XML body cannot be read
// A failed decode may leave the command partly filled.

#include <cstdint>
#include <string>

#include "base/ByteBuffer.h"
#include "base/ValueClasses.h"
#include "model/device/DeviceBaseInfo.h"
#include "model/device/DeviceIdentity.h"
#include "searcher/older/DeviceNetwork.h"

namespace oldproto {

constexpr int kCommandHeadLength = 76;

enum CommandCode {
    kResponseCode = 5,
    kBroadcastCode = 16,
    kDeviceBaseInfoCode = 20,
    kMulticastCode = 23,
    kConfigureCode = 401,
};

class CommandHead {
public:
    CommandHead() = default;
    virtual ~CommandHead();

    uint32_t code = 0;
    uint8_t flag = 1;
    uint8_t block1[32] = {};
    uint8_t block2[32] = {};
    uint8_t byte2 = 0;
    uint16_t short2 = 0;
    uint32_t bodyLength = 0;
};

class Command {
public:
    virtual ~Command();
    virtual int encode(ByteBuffer& out) = 0;
    virtual int decode(ByteBuffer& in) = 0;

    void setCode(int code) { head.code = static_cast<uint32_t>(code); }
    int getCode() const { return static_cast<int>(head.code); }
    void setBodyLength(int length) { head.bodyLength = static_cast<uint32_t>(length); }
    int getBodyLength() const { return static_cast<int>(head.bodyLength); }
    int headLength() const { return kCommandHeadLength; }
    // Replaces out's content by the 76 head bytes: 0 or -2.
    int encodeHead(ByteBuffer& out) const;
    // Reads the head from the first 76 unread bytes of in: 0 or -402.
    int decodeHead(const ByteBuffer& in);

    CommandHead head;

protected:
    // Head and body into out (reserved for both): 0 or -2.
    int encodeWithBody(ByteBuffer& out, const uint8_t* body, uint32_t bodyLength);
    // An XML body: the text and one zero byte; -2 when the text could not
    // be written.
    int encodeTextBody(ByteBuffer& out, bool written, std::string text);
    // decodeHead, the code check and the body length check.
    int decodeFramed(const ByteBuffer& in, int code);
    // -404 when the head's body length is not the number of bytes after the
    // head (decodeHead has read the head of in).
    int checkBodyLength(const ByteBuffer& in) const;
};

// A device announcement with a 210-byte binary body (code 16).
class BroadcastCommand : public Command {
public:
    static constexpr int kBodyLength = 210;
    BroadcastCommand() { setCode(kBroadcastCode); }
    int encode(ByteBuffer& out) override;
    int decode(ByteBuffer& in) override;

    DeviceNetwork network;
    DeviceSummaryInfo summary;
};

// A device announcement carrying a "DeviceBaseInfo" XML text (code 20).
class DeviceBaseInfoCommand : public Command {
public:
    DeviceBaseInfoCommand() { setCode(kDeviceBaseInfoCode); }
    int encode(ByteBuffer& out) override;
    int decode(ByteBuffer& in) override;

    DeviceBaseInfo baseInfo;
};

// A device announcement carrying a "DeviceInfo" XML text (code 23). Every
// text member holds a zero-terminated text of at most its size minus one
// characters.
class MulticastCommand : public Command {
public:
    MulticastCommand() { setCode(kMulticastCode); }
    int encode(ByteBuffer& out) override;
    int decode(ByteBuffer& in) override;

    char DeviceID[33] = {};
    int DeviceType = 0;
    char ManufacturerName[33] = {};
    char ProductModel[33] = {};
    char MACAddress[21] = {};
    char BarCode[17] = {};
    char HardwareVer[49] = {};
    char SoftwareVer[49] = {};
    char DeviceIP[49] = {};
    char SubnetMask[49] = {};
    char Gateway[49] = {};
    char PreferredDNSIP[49] = {};
    uint16_t ControlPort = 0;
};

// A device's answer to a configure command (code 5): the answered command
// code, the result and the error code.
class ResponseCommand : public Command {
public:
    static constexpr int kBodyLength = 12;
    // Longer payloads are refused before anything else is read.
    static constexpr uint32_t kMaxPayload = 512;
    ResponseCommand() { setCode(kResponseCode); }
    int encode(ByteBuffer& out) override;
    int decode(ByteBuffer& in) override;

    Response response;
};

}  // namespace oldproto
