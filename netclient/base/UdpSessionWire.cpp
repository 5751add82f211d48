/*
 * Converts a datagram head between its struct and its 28 wire bytes, one byte at a time, so
 * neither the host's byte order nor the struct's padding reaches the wire. PackHead and UnpackHead
 * share the same offsets, and a change to one needs the same change in the other.
 */
#include "netclient/base/UdpSessionWire.h"

namespace udpsession {

namespace {

void Put16(unsigned char* at, uint16_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

void Put32(unsigned char* at, uint32_t v)
{
    Put16(at, uint16_t(v));
    Put16(at + 2, uint16_t(v >> 16));
}

uint16_t Get16(const unsigned char* at)
{
    // Low byte first: the bytes 0x44, 0x48 give 0x44 | 0x4800 = 0x4844.
    return uint16_t(at[0] | at[1] << 8);
}

uint32_t Get32(const unsigned char* at)
{
    return uint32_t(Get16(at)) | uint32_t(Get16(at + 2)) << 16;
}

}  // namespace

void PackHead(const Head& head, unsigned char* out)
{
    Put16(out, head.magic);
    Put16(out + 2, head.version);
    Put32(out + 4, head.msgId);
    Put32(out + 8, head.ackMsgId);
    Put16(out + 12, head.fragIndex);
    Put16(out + 14, head.ackFragIndex);
    Put32(out + 16, head.timestamp);
    out[20] = head.type;
    out[21] = head.lastFragment;
    out[22] = head.attributes.byte1;
    out[23] = head.attributes.byte0;
    Put16(out + 24, head.attributes.word0);
    Put16(out + 26, head.attributes.word1);
}

int UnpackHead(const unsigned char* bytes, size_t n, Head& out)
{
    // Both rejections come before the first write, so out is unchanged on -1. A datagram of
    // exactly 28 bytes passes and gives 0, a head without payload.
    if (bytes == nullptr || n < kHeadBytes || n > kHeadBytes + kMaxPayload)
        return -1;
    if (Get16(bytes) != kMagic)
        return -1;
    out.magic = kMagic;
    out.version = Get16(bytes + 2);
    out.msgId = Get32(bytes + 4);
    out.ackMsgId = Get32(bytes + 8);
    out.fragIndex = Get16(bytes + 12);
    out.ackFragIndex = Get16(bytes + 14);
    out.timestamp = Get32(bytes + 16);
    out.type = bytes[20];
    out.lastFragment = bytes[21];
    out.attributes.byte1 = bytes[22];
    out.attributes.byte0 = bytes[23];
    out.attributes.word0 = Get16(bytes + 24);
    out.attributes.word1 = Get16(bytes + 26);
    return int(n - kHeadBytes);
}

}  // namespace udpsession
