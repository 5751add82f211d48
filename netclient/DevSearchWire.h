#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "netclient/OpenRequest.h"  // Scrambler

// The datagrams of the device search and remote configuration, apart from the
// sockets that carry them: the requests the library sends, the one parser of
// the replies (with every length checked), and the collector's timing as a
// pure function of the time.

namespace devlink {

constexpr uint32_t kSearchGroupAddress = 0xEAC8C8C8;  // 234.200.200.200, host order
constexpr uint16_t kSearchBroadcastPort = 59123;
constexpr uint16_t kSearchReplyPort = 59124;
constexpr uint16_t kSearchGroupPort = 59125;
constexpr uint32_t kSearchMagic = 0x4567;
constexpr size_t kReplyRecordSize = 20;
constexpr size_t kStreamRecordSize = 268;
constexpr size_t kStreamBlockSize = 116;
constexpr size_t kRawConfigBlockSize = 1460;
constexpr size_t kRawConfigDataOffset = 80;
constexpr size_t kRawCopyTail = 28;  // zero bytes the raw copy carries behind the request

enum SearchCommand : uint32_t {
    kSearchKeepAlive = 1,
    kSearchFind = 5,
    kSearchConfig = 6,
    kSearchOpenStream = 9,
    kSearchStopStream = 10,
    kSearchRawConfig = 110,
};

// The head words of a request; addresses in `device` are in network order.
struct SearchRequestHead {
    uint32_t command = 0;
    uint32_t device = 0;
    uint32_t value = 0;
};

// Head, the reply-address record (which names the group and reply port the
// devices answer to) and `body` behind it.
std::vector<uint8_t> BuildSearchRequest(const SearchRequestHead& head, const uint8_t* body = nullptr,
                                        size_t bodyLength = 0);

// One reply as the parser read it. `body` points into the datagram.
struct SearchReply {
    uint32_t command = 0;
    uint32_t word8 = 0, word12 = 0, word16 = 0;
    uint32_t result = 0;
    const uint8_t* body = nullptr;
    size_t bodyLength = 0;
};

// Reads a reply that starts `skip` bytes into the datagram (the group
// prefix, or an IP header). False for a datagram too short for its head, a
// magic other than 0x4567, or a body length word beyond the datagram's end.
bool ParseSearchReply(const uint8_t* datagram, size_t length, size_t skip, SearchReply& out);

// Where the replies of the search datagrams go: a search reply with its
// body, a configuration and an open-stream reply whole. `source` is the
// datagram's source address in network order; `alternative` allows a search
// reply's alternative address set (replies by the group, or through a raw
// receiver).
class ISearchReplies {
public:
    virtual void OnSearchReply(const SearchReply& reply, uint32_t source, bool alternative) = 0;
    virtual void OnConfigReply(const SearchReply& reply, uint32_t source) = 0;
    virtual void OnStreamReply(const SearchReply& reply, uint32_t source, bool alternative) = 0;

protected:
    ~ISearchReplies() = default;
};

// Parses one datagram (its reply `skip` bytes in) and hands commands 5, 6
// and 9 to `to`; false when it was ignored (broken, or another command).
bool DispatchSearchDatagram(const uint8_t* datagram, size_t length, size_t skip, uint32_t source,
                            bool alternative, ISearchReplies& to);

// The texts and values of a configuration request. Addresses are dotted texts.
struct ConfigFields {
    const char* user = nullptr;
    const char* password = nullptr;
    const uint8_t* mac = nullptr;
    const char* address = nullptr;
    const char* idText = nullptr;
    const char* second = nullptr;
    const char* third = nullptr;
    const char* fourth = nullptr;
    const char* fifth = nullptr;
    int firstPort = 0, secondPort = 0, thirdPort = 0;
};

// The 144-byte device block of a configuration request, its texts scrambled
// with `key`. False for a missing MAC or a text that is no dotted address;
// user and password are cut at 16 characters and the ID text at 63.
bool BuildConfigBlock(const ConfigFields& fields, Scrambler key, uint8_t* block);

// The 1460-byte block of a raw configuration; false (nothing written) for
// more than 1380 bytes of data, or data missing for a non-zero length.
bool BuildRawConfigBlock(const char* user, const char* password, const uint8_t* mac, uint32_t value,
                         const uint8_t* data, size_t length, uint8_t* block);

// The 116-byte block of a multicast stream open; `device` in network order.
void BuildStreamBlock(uint32_t device, uint32_t port, const char* idText, const char* user,
                      const char* password, uint32_t selector, Scrambler key, uint8_t* block);

// What the collector of one search does next. It waits until the half of the
// time-out, sends the search once more then (devices that missed the first
// request are found too), waits until the end and then hands the found
// devices to the caller.
struct CollectorStep {
    enum Kind { wait, sendAgain, deliver } kind;
    uint64_t untilMs;  // for wait: the time to wake at
};
CollectorStep NextCollectorStep(uint64_t startMs, uint32_t timeoutMs, bool sentAgain, uint64_t nowMs);

}  // namespace devlink
