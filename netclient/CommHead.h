#pragma once

#include <cstddef>
#include <cstdint>

// The device protocol's 28-byte packet head: seven little-endian u32.
struct COMM_HEAD {
    uint32_t magic;     // 0x4567 when sent; 0x4567 or 0 accepted
    uint32_t command;   // a reply carries the request's number plus 1000
    uint32_t sequence;  // request-specific (upgrade packet number, 1042 piece offset)
    uint32_t version;   // login reply: version word; 1042 reply: total length
    uint32_t param;     // request-specific; 1000 reply: piece index
    uint32_t result;    // 0 success, else passed to the caller
    uint32_t length;    // body bytes behind the head
};
static_assert(sizeof(COMM_HEAD) == 28, "COMM_HEAD is 28 bytes on the wire");

// The commands of COMM_HEAD packets, by the number on the wire. A reply
// carries its request's number plus kCmdReply.
enum CommCommand : uint32_t {
    kCmdOpen = 0,            // a channel open; its answer starts a media stream
    kCmdKeepAlive = 1,       // from the device, ignored
    kCmdUpgradeState = 2,    // login session: upgrade state or progress
    kCmdTalkData = 3,        // talk data, and the open of the later channels
    kCmdAlarmMessage = 8,    // server message, ring A
    kCmdConnectCenter = 14,  // center mode: a device connects, logs on, opens
    kCmdLogonCenter = 15,
    kCmdPreviewCenter = 16,
    kCmdTalkCenter = 17,
    kCmdBroadcastCenter = 18,
    kCmdDataMessage = 20,   // server message in pieces, ring C
    kCmdBlockMessage = 21,  // server message, ring D
    kCmdOpenFile = 23,      // remote record file requests
    kCmdCloseFile = 24,
    kCmdReadFile = 25,
    kCmdWriteFile = 26,
    kCmdSeekFile = 27,
    kCmdTellFile = 28,
    kCmdEndOfFile = 29,
    kCmdFindRecNvs = 31,  // record search questions and their answers
    kCmdFindRecFile = 32,
    kCmdHeadFrame = 33,
    kCmdNextFrame = 34,
    kCmdFindRecFileEx = 50,
    kCmdOpenStream = 51,
    kCmdSeekStream = 52,
    kCmdStreamSpeed = 53,
    kCmdStreamStep = 54,
    kCmdStreamMedia = 55,  // stream-mode data: a media packet
    kCmdStreamRaw = 56,    // stream-mode data: raw bytes
    kCmdCloseConnection = 57,
    kCmdOpenMarked = 58,  // an open answer that marks its arrival with 2
    kCmdShortMessage = 100,
    kCmdLongMessage = 101,
    kCmdLongMessage2 = 102,
    kCmdExtraMessage = 104,
    kCmdRecSearchCenter = 105,
    kCmdRecFileCenter = 106,
    kCmdReply = 1000,  // added to a request's number in its reply
    kCmdPiecedReply = 1000,
    kCmdPiecedByOffsetReply = 1042,
};

constexpr uint32_t kCommMagic = 0x4567;
constexpr uint32_t kCommHeadSize = 28;
constexpr uint32_t kMediaHeadSize = 32;
constexpr uint32_t kPacketBufferSize = 1263616;

// Words of a head or media head in a byte buffer (little-endian).
inline uint32_t WordAt(const unsigned char* bytes, uint32_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

// Whether a frame that starts with an item head of the player's stream
// format (00 00 01, type, payload length at 4 to 7, 12 bytes in all)
// announces more payload than follows the head. A host reads as many bytes
// as the head announces, so such a frame never goes on.
inline bool ItemHeadAnnouncesMore(const unsigned char* frame, size_t size)
{
    if (size < 3 || frame[0] != 0 || frame[1] != 0 || frame[2] != 1)
        return false;
    return size < 12 || WordAt(frame, 4) > size - 12;
}

inline void PutWord(unsigned char* bytes, uint32_t offset, uint32_t value)
{
    bytes[offset] = uint8_t(value);
    bytes[offset + 1] = uint8_t(value >> 8);
    bytes[offset + 2] = uint8_t(value >> 16);
    bytes[offset + 3] = uint8_t(value >> 24);
}

// The head of 28 wire bytes, and back.
COMM_HEAD DecodeCommHead(const unsigned char* bytes);
void EncodeCommHead(const COMM_HEAD& head, unsigned char* bytes);
