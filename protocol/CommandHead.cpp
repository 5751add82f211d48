#include "protocol/CommandHead.h"

#include "base/ByteBuffer.h"
#include "protocol/WireBytes.h"

namespace {

constexpr unsigned kCheckByteOffset = 22;
constexpr uint8_t kFlagBit = 0x80;

}  // namespace

uint8_t headCheckByte(const char* bytes, unsigned n) {
    uint8_t check = 0;
    for (unsigned i = 0; i < n; ++i)
        check ^= static_cast<uint8_t>(bytes[i]);
    return check;
}

void packCommandHead(const SDKCommandHeadInfo& head, uint8_t* out) {
    out[0] = kCommandHeadLead;
    out[1] = kCommandHeadLead;
    wire::writeU16(out + 2, head.getVersion());
    wire::writeU16(out + 4, head.getSequence());
    out[6] = head.getFlag1() ? kFlagBit : 0;
    out[7] = head.getFlag2() ? kFlagBit : 0;
    wire::writeU32(out + 8, head.getCommandId());
    wire::writeU32(out + 12, head.getRequestId());
    wire::writeU32(out + 16, head.getPayloadLength());
    out[20] = 0;
    out[21] = 0;
    out[22] = headCheckByte(reinterpret_cast<const char*>(out), kCheckByteOffset);
    out[23] = kCommandHeadEnd;
}

bool encodeCommandHead(const SDKCommandHeadInfo& head, ByteBuffer& out) {
    if (!out.reserve(static_cast<int>(kCommandHeadLength)))
        return false;
    uint8_t bytes[kCommandHeadLength];
    packCommandHead(head, bytes);
    return out.append(bytes, kCommandHeadLength);
}

bool decodeCommandHead(const char* bytes, unsigned length, SDKCommandHeadInfo& head) {
    if (bytes == nullptr || length < kCommandHeadLength)
        return false;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    if (p[0] != kCommandHeadLead || p[1] != kCommandHeadLead)
        return false;
    if (p[23] != kCommandHeadEnd)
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
