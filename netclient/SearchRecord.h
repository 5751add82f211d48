#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

// The decisions of the device search that need no socket: the address texts
// a configuration carries, the found-device record built from a search
// reply, the found list (one record per source address and MAC), the match
// of a configuration reply by its MAC and the check of the prefix of a reply
// that came by multicast. Every length read from a datagram is checked here.

namespace devlink {

constexpr size_t kDeviceBlockSize = 144;
constexpr size_t kFoundRecordSize = 400;
constexpr size_t kBlockAddressOffset = 104;
constexpr size_t kBlockMacOffset = 108;
constexpr size_t kMacSize = 6;
constexpr size_t kReplyExtensionOffset = 552;
constexpr size_t kReplyExtensionSize = 256;
constexpr size_t kAlternativeAddressOffset = 432;
constexpr size_t kGroupPrefixSize = 20;
constexpr size_t kSearchHeadSize = 28;
constexpr size_t kRawConfigDataLimit = 1380;  // the 1460-byte block holds the data from offset 80
constexpr size_t kFoundLimit = 1024;

using FoundRecord = std::array<uint8_t, kFoundRecordSize>;

// A dotted IPv4 text: four decimal numbers of 1 to 3 digits, each 0 to 255;
// true with the address in host order, false (value untouched) otherwise.
bool ParseDottedAddress(const char* text, uint32_t& hostOrder);

// The record of a search reply body from `source` (network order); false
// for a body shorter than the 144-byte device block. `viaGroup`: the reply
// came to the group port, which allows the alternative address set.
bool BuildFoundRecord(const uint8_t* body, size_t length, uint32_t source, bool viaGroup, FoundRecord& out);

// Whether a configuration reply body names the MAC of the pending request.
bool ConfigReplyMatches(const uint8_t* body, size_t length, const uint8_t* pendingMac);

// Whether a datagram received on the group port is a whole prefix and head
// and its prefix names one of the host's interfaces (network order).
bool GroupPrefixNamesUs(const uint8_t* datagram, size_t length, const std::vector<uint32_t>& interfaces);

// The found devices of the running search. The reply threads add and the
// collector drains, so every operation takes the list's lock.
class CFoundList {
public:
    explicit CFoundList(size_t limit = kFoundLimit) : limit_(limit) {}
    // False when a record of the same source address and MAC is listed, or
    // the list is full.
    bool Add(const FoundRecord& record);
    // Moves the first record out; false when the list is empty.
    bool TakeFirst(FoundRecord& out);
    size_t Size();
    void Clear();

private:
    std::mutex mutex_;
    size_t limit_;
    std::deque<FoundRecord> records_;
};

}  // namespace devlink
