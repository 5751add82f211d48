/*
 * Turns device search and configuration requests into datagram bytes and reads replies back,
 * without touching a socket or a clock. The block builders lay out a body at fixed offsets with
 * its texts scrambled, and BuildSearchRequest puts the head and the reply-address record in front
 * of a body. On the way in, DispatchSearchDatagram parses a datagram and calls the ISearchReplies
 * method for its command. Number words are little-endian, while addresses copied with memcpy keep
 * their network order.
 */
#include "netclient/DevSearchWire.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "netclient/Scramble.h"
#include "netclient/SearchRecord.h"

namespace devlink {

namespace {

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void PutU16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A text cut to `limit` characters into a zeroed field of limit + 1 or more
// bytes, scrambled there.
void PutScrambled(uint8_t* field, size_t width, size_t limit, const char* text, Scrambler key)
{
    // Zeroed and longer than the widest field in use (64 bytes), so the text is terminated before
    // it is scrambled.
    char copy[72] = {};
    if (text != nullptr)
        std::memcpy(copy, text, strnlen(text, std::min(limit, sizeof copy - 1)));
    if (key == Scrambler::A)
        ScrambleA(copy);
    else
        ScrambleB(copy);
    std::memcpy(field, copy, std::min(width, sizeof copy));
    WipeSecret(copy, sizeof copy);
}

// A device block stores an address as the little-endian word of its host-order value.
bool PutAddress(uint8_t* p, const char* text)
{
    uint32_t host = 0;
    if (!ParseDottedAddress(text, host))
        return false;
    PutU32(p, host);
    return true;
}

}  // namespace

std::vector<uint8_t> BuildSearchRequest(const SearchRequestHead& head, const uint8_t* body, size_t bodyLength)
{
    std::vector<uint8_t> bytes(kSearchHeadSize + kReplyRecordSize + bodyLength);
    uint8_t* p = bytes.data();
    PutU32(p, kSearchMagic);
    PutU32(p + 4, head.command);
    std::memcpy(p + 8, &head.device, 4);  // already in network order
    PutU32(p + 16, head.value);
    // Counts everything behind the head, record included: a 116-byte stream block gives 136, no
    // body gives 20.
    PutU32(p + 24, uint32_t(kReplyRecordSize + bodyLength));
    uint8_t* record = p + kSearchHeadSize;
    PutU32(record, kSearchMagic);
    PutU32(record + 4, kReplyRecordSize);
    PutU32(record + 8, 10);
    const uint32_t group = htonl(kSearchGroupAddress);
    std::memcpy(record + 12, &group, 4);
    PutU32(record + 16, kSearchReplyPort);
    if (bodyLength > 0)
        std::memcpy(record + kReplyRecordSize, body, bodyLength);
    return bytes;
}

bool ParseSearchReply(const uint8_t* datagram, size_t length, size_t skip, SearchReply& out)
{
    // The comparison with skip comes first because the unsigned subtraction would wrap for a
    // shorter datagram.
    if (datagram == nullptr || length < skip || length - skip < kSearchHeadSize)
        return false;
    const uint8_t* head = datagram + skip;
    const size_t available = length - skip - kSearchHeadSize;
    if (GetU32(head) != kSearchMagic)
        return false;
    const uint32_t bodyLength = GetU32(head + 24);
    // Bytes behind the announced body are tolerated and left out of bodyLength; out is written
    // only after this last check.
    if (bodyLength > available)
        return false;
    out.command = GetU32(head + 4);
    out.word8 = GetU32(head + 8);
    out.word12 = GetU32(head + 12);
    out.word16 = GetU32(head + 16);
    out.result = GetU32(head + 20);
    out.body = head + kSearchHeadSize;
    out.bodyLength = bodyLength;
    return true;
}

// The body still points into the caller's buffer, so a handler must copy what it keeps. True means
// a handler was called, not that a request was waiting.
bool DispatchSearchDatagram(const uint8_t* datagram, size_t length, size_t skip, uint32_t source,
                            bool alternative, ISearchReplies& to)
{
    SearchReply reply;
    if (!ParseSearchReply(datagram, length, skip, reply))
        return false;
    switch (reply.command) {
    case kSearchFind: to.OnSearchReply(reply, source, alternative); return true;
    case kSearchConfig: to.OnConfigReply(reply, source); return true;
    case kSearchOpenStream: to.OnStreamReply(reply, source, alternative); return true;
    default: return false;
    }
}

bool BuildConfigBlock(const ConfigFields& f, Scrambler key, uint8_t* block)
{
    if (f.mac == nullptr)
        return false;
    uint8_t b[kDeviceBlockSize] = {};
    const struct {
        size_t at;
        const char* text;
    } addresses[] = {{104, f.address}, {120, f.second}, {124, f.third}, {128, f.fourth}, {132, f.fifth}};
    // Addresses come before the texts, so this early return leaves no password behind in b and the
    // caller's block untouched.
    for (const auto& a : addresses) {
        if (!PutAddress(b + a.at, a.text))
            return false;
    }
    PutScrambled(b, 17, 16, f.user, key);
    PutScrambled(b + 17, 17, 16, f.password, key);
    PutScrambled(b + 40, 64, 63, f.idText, key);
    std::memcpy(b + kBlockMacOffset, f.mac, kMacSize);
    PutU16(b + 114, uint32_t(f.firstPort));
    PutU16(b + 116, uint32_t(f.secondPort));
    PutU16(b + 136, uint32_t(f.thirdPort));
    std::memcpy(block, b, sizeof b);
    WipeSecret(b, sizeof b);
    return true;
}

bool BuildRawConfigBlock(const char* user, const char* password, const uint8_t* mac, uint32_t value,
                         const uint8_t* data, size_t length, uint8_t* block)
{
    // The size check keeps the data inside the block: it starts at byte 80, and 80 + 1380 = 1460.
    if (length > kRawConfigDataLimit || (length > 0 && data == nullptr) || mac == nullptr)
        return false;
    std::memset(block, 0, kRawConfigBlockSize);
    PutScrambled(block, 32, 31, user, Scrambler::B);
    PutScrambled(block + 32, 32, 31, password, Scrambler::B);
    PutU32(block + 64, value);
    std::memcpy(block + 68, mac, kMacSize);
    PutU32(block + 76, uint32_t(length));
    if (length > 0)
        std::memcpy(block + kRawConfigDataOffset, data, length);
    return true;
}

// Cuts long texts without reporting it, so a caller that wants to refuse them has to check the
// lengths first.
void BuildStreamBlock(uint32_t device, uint32_t port, const char* idText, const char* user,
                      const char* password, uint32_t selector, Scrambler key, uint8_t* block)
{
    std::memset(block, 0, kStreamBlockSize);
    std::memcpy(block, &device, 4);
    PutU32(block + 4, port);
    PutScrambled(block + 12, 64, 63, idText, key);
    PutScrambled(block + 76, 17, 16, user, key);
    PutScrambled(block + 93, 17, 16, password, key);
    PutU32(block + 112, selector);
}

// With a start of 1000 and a time-out of 3000 the answers are wait until 2500, sendAgain, wait
// until 4000, deliver. The caller must pass sentAgain as true once it has sent, or the answer
// stays sendAgain.
CollectorStep NextCollectorStep(uint64_t startMs, uint32_t timeoutMs, bool sentAgain, uint64_t nowMs)
{
    const uint64_t half = startMs + timeoutMs / 2;
    const uint64_t end = startMs + timeoutMs;
    // Tested before the end, so a collector that wakes even past the end still sends again before
    // it delivers.
    if (!sentAgain) {
        if (nowMs < half)
            return {CollectorStep::wait, half};
        return {CollectorStep::sendAgain, 0};
    }
    if (nowMs < end)
        return {CollectorStep::wait, end};
    return {CollectorStep::deliver, 0};
}

}  // namespace devlink
