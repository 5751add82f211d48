#pragma once

#include <cstdint>

#include "base/SafePointer.h"
#include "protocol/WireBytes.h"

class ByteBuffer;

// Every device command travels as a 24-byte head followed by the payload
// whose length the head states. All multi-byte fields are big-endian:
//   0-1 lead bytes 0xAF 0xAF   2-3 version     4-5 sequence
//   6 flag1 (bit 7)            7 flag2 (bit 7) 8-11 command id
//   12-15 request id           16-19 payload length (head not counted)
//   20-21 reserved, zero       22 XOR of bytes 0-21   23 end byte 0x23
constexpr unsigned kCommandHeadLength = 24;
constexpr uint8_t kCommandHeadLead = 0xAF;
constexpr uint8_t kCommandHeadEnd = 0x23;

// The largest payload a head may announce: 16 MiB, far above any real body
// (XML bodies are a few KiB, snapshot and file data blocks well below 1 MiB).
// A received head that announces more is refused like a malformed one, so a
// peer cannot make a receiver allocate gigabytes on the strength of 4 bytes.
constexpr uint32_t kMaxCommandPayloadLength = 16u * 1024u * 1024u;

// Base of head records. kind is a record tag: the head parser encodes only
// kind 1 records; decoding leaves it alone.
class CommandHeadInfo {
public:
    virtual ~CommandHeadInfo() = default;

    int32_t getKind() const { return kind_; }
    void setKind(int32_t kind) { kind_ = kind; }

private:
    int32_t kind_ = 0;
};
SAFE_POINTER_TYPE_NAME(CommandHeadInfo);

// One decoded command head. All fields are zero after construction.
class SDKCommandHeadInfo : public CommandHeadInfo {
public:
    uint32_t getPayloadLength() const { return payloadLength_; }
    void setPayloadLength(uint32_t n) { payloadLength_ = n; }
    uint16_t getVersion() const { return version_; }
    void setVersion(uint16_t v) { version_ = v; }
    uint16_t getSequence() const { return sequence_; }
    void setSequence(uint16_t s) { sequence_ = s; }
    bool getFlag1() const { return flag1_; }
    void setFlag1(bool f) { flag1_ = f; }
    bool getFlag2() const { return flag2_; }
    void setFlag2(bool f) { flag2_ = f; }
    uint32_t getCommandId() const { return commandId_; }
    void setCommandId(uint32_t id) { commandId_ = id; }
    uint32_t getRequestId() const { return requestId_; }
    void setRequestId(uint32_t id) { requestId_ = id; }

private:
    uint32_t payloadLength_ = 0;
    uint16_t version_ = 0;
    uint16_t sequence_ = 0;
    bool flag1_ = false;
    bool flag2_ = false;
    uint32_t commandId_ = 0;
    uint32_t requestId_ = 0;
};

// XOR of the first n bytes, starting from 0 (0 for n = 0). Inline, like
// decodeCommandHead: every received frame passes through them.
inline uint8_t headCheckByte(const char* bytes, unsigned n)
{
    uint8_t check = 0;
    for (unsigned i = 0; i < n; ++i)
        check ^= static_cast<uint8_t>(bytes[i]);
    return check;
}

// Writes the 24 head bytes of head into out, check byte included. Pure; the
// caller provides exactly kCommandHeadLength bytes.
void packCommandHead(const SDKCommandHeadInfo& head, uint8_t* out);

// Replaces what out held by the 24 head bytes of head. False when out cannot
// be reserved or filled.
bool encodeCommandHead(const SDKCommandHeadInfo& head, ByteBuffer& out);

// Checks and reads the first 24 of length bytes. False, with head unchanged,
// when fewer than 24 bytes are given, a lead or the end byte is wrong, the
// check byte does not match, or the payload length exceeds
// kMaxCommandPayloadLength. kind is left as it was; bytes 20-21 are ignored.
// Whether the payload itself is present is the caller's concern.
inline bool decodeCommandHead(const char* bytes, unsigned length, SDKCommandHeadInfo& head)
{
    constexpr unsigned kCheckByteOffset = 22;
    constexpr uint8_t kFlagBit = 0x80;
    if (bytes == nullptr || length < kCommandHeadLength)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    if (p[0] != kCommandHeadLead || p[1] != kCommandHeadLead || p[23] != kCommandHeadEnd)
        return false;
    if (headCheckByte(bytes, kCheckByteOffset) != p[kCheckByteOffset])
        return false;
    const uint32_t payloadLength = wire::readU32(p + 16);
    if (payloadLength > kMaxCommandPayloadLength)
        return false;
    head.setVersion(wire::readU16(p + 2));
    head.setSequence(wire::readU16(p + 4));
    head.setFlag1((p[6] & kFlagBit) != 0);
    head.setFlag2((p[7] & kFlagBit) != 0);
    head.setCommandId(wire::readU32(p + 8));
    head.setRequestId(wire::readU32(p + 12));
    head.setPayloadLength(payloadLength);
    return true;
}
