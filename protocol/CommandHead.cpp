/*
 * Lays out the 24 head bytes at fixed offsets, either straight into a caller's array or by way of
 * a stack array into a ByteBuffer.
 */
#include "protocol/CommandHead.h"

#include "base/ByteBuffer.h"
#include "protocol/WireBytes.h"

namespace {

constexpr unsigned kCheckByteOffset = 22;
constexpr uint8_t kFlagBit = 0x80;

}  // namespace

void packCommandHead(const SDKCommandHeadInfo& head, uint8_t* out)
{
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
    // Must follow the writes to bytes 0 to 21, the reserved zeros included, because it is the XOR
    // over them. The two lead bytes cancel out (0xAF ^ 0xAF is 0).
    out[22] = headCheckByte(reinterpret_cast<const char*>(out), kCheckByteOffset);
    out[23] = kCommandHeadEnd;
}

bool encodeCommandHead(const SDKCommandHeadInfo& head, ByteBuffer& out)
{
    if (!out.reserve(static_cast<int>(kCommandHeadLength)))
        return false;
    uint8_t bytes[kCommandHeadLength];
    packCommandHead(head, bytes);
    return out.append(bytes, kCommandHeadLength);
}
