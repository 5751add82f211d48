#pragma once

#include <cstddef>
#include <cstdint>

// The wire format of the library's reliable-datagram session protocol: every
// datagram starts with a 28-byte little-endian head; the payload follows.
// Pack and unpack are pure, apart from any socket or session.
namespace udpsession {

constexpr size_t kHeadBytes = 28;
constexpr uint16_t kMagic = 0x4844;  // bytes 0x44, 0x48
constexpr uint16_t kVersion = 2;
constexpr uint32_t kMaxPayload = 65536;
// The longest datagram a sender hands to the socket (65515 bytes of one IPv4
// packet minus the head).
constexpr uint32_t kMaxSendBytes = 65487;

// Type bits as the receiver tests them.
constexpr uint8_t kUnreliable = 0x01;
constexpr uint8_t kReliable = 0x02;
constexpr uint8_t kAck = 0x04;
constexpr uint8_t kFarewell = 0x08;
constexpr uint8_t kStart = 0x10;
constexpr uint8_t kKeepAlive = 0x20;
// Types as written.
constexpr uint8_t kTypeUnreliable = kUnreliable;
constexpr uint8_t kTypeReliable = kReliable;
constexpr uint8_t kTypeStart = kReliable | kStart;  // 0x12, the first datagram a session sends
constexpr uint8_t kTypeAck = kAck;
constexpr uint8_t kTypeFarewell = kFarewell;
constexpr uint8_t kTypeKeepAlive = kKeepAlive | kReliable;  // 0x22

// The caller's attribute values carried in every datagram.
struct Attributes {
    uint8_t byte1 = 0;
    uint8_t byte0 = 0;
    uint16_t word0 = 0;
    uint16_t word1 = 0;
};

struct Head {
    uint16_t magic = kMagic;
    uint16_t version = kVersion;
    uint32_t msgId = 0;
    uint32_t ackMsgId = 0;
    uint16_t fragIndex = 0;
    uint16_t ackFragIndex = 0;
    uint32_t timestamp = 0;
    uint8_t type = 0;
    uint8_t lastFragment = 0;
    Attributes attributes;
};

// Writes the 28 head bytes.
void PackHead(const Head& head, unsigned char* out);

// Reads a received datagram of n bytes: the payload length (n - 28), or -1
// when the datagram is shorter than a head, longer than a head and the
// largest payload, or carries another magic (such datagrams are dropped).
// The version is not tested.
int UnpackHead(const unsigned char* bytes, size_t n, Head& out);

// A signed comparison of 32-bit tick counts and message numbers, right across
// their wrap: whether a comes after b.
inline bool After(uint32_t a, uint32_t b)
{
    return int32_t(a - b) > 0;
}

}  // namespace udpsession
