/*
 * Turns the bytes of search datagrams into fixed-size records and queues them without duplicates.
 * BuildFoundRecord puts the sender's address directly before the device's MAC, and CFoundList::Add
 * compares exactly those ten bytes, so the two must keep the same layout. The parsing functions
 * check lengths before they read and hold no state; only the list is shared, under its mutex.
 */
#include "netclient/SearchRecord.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "netclient/CommHead.h"

namespace devlink {

namespace {

// Addresses in a device block are the host-order value stored little-endian;
// the record keeps them in network order.
void CopySwapped(const uint8_t* from, uint8_t* to)
{
    uint32_t network = htonl(WordAt(from, 0));
    std::memcpy(to, &network, 4);
}

}  // namespace

bool ParseDottedAddress(const char* text, uint32_t& hostOrder)
{
    if (text == nullptr)
        return false;
    uint32_t value = 0;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.')
            return false;
        int digits = 0;
        uint32_t number = 0;
        // Reading up to four digits lets "1234" be rejected below by its digit count, while number
        // stays at most 9999 and can't overflow.
        while (*p >= '0' && *p <= '9' && digits < 4) {
            number = number * 10 + static_cast<uint32_t>(*p++ - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || number > 255)
            return false;
        value = value << 8 | number;
    }
    if (*p != '\0')
        return false;
    hostOrder = value;
    return true;
}

bool BuildFoundRecord(const uint8_t* body, size_t length, uint32_t source, bool viaGroup, FoundRecord& out)
{
    if (body == nullptr || length < kDeviceBlockSize)
        return false;
    // Zeroed, so bytes that a short reply doesn't supply read as zero.
    FoundRecord record{};
    std::memcpy(record.data(), body, kDeviceBlockSize);
    // The datagram's source replaces whatever address the body states for itself.
    std::memcpy(record.data() + kBlockAddressOffset, &source, 4);
    for (size_t offset : {120, 124, 128, 132})
        CopySwapped(body + offset, record.data() + offset);
    if (length > kReplyExtensionOffset) {
        // A 600-byte body gives 48 bytes; from 808 bytes on the full 256 are copied, which end
        // exactly at the record's 400.
        size_t extension = std::min(kReplyExtensionSize, length - kReplyExtensionOffset);
        std::memcpy(record.data() + kDeviceBlockSize, body + kReplyExtensionOffset, extension);
        // A body longer than 552 bytes also covers the reads up to offset 447. The set applies
        // only if its own address equals the source; offset 128 keeps its value from the block.
        if (viaGroup && htonl(WordAt(body, kAlternativeAddressOffset)) == source) {
            CopySwapped(body + 436, record.data() + 120);
            CopySwapped(body + 440, record.data() + 124);
            CopySwapped(body + 444, record.data() + 132);
        }
    } else {
        // Without an extension, four bytes of the device block fill this place in the extension's
        // area.
        std::memcpy(record.data() + 148, record.data() + 17, 4);
    }
    out = record;
    return true;
}

bool ConfigReplyMatches(const uint8_t* body, size_t length, const uint8_t* pendingMac)
{
    return body != nullptr && pendingMac != nullptr && length >= kBlockMacOffset + kMacSize &&
           std::memcmp(body + kBlockMacOffset, pendingMac, kMacSize) == 0;
}

bool GroupPrefixNamesUs(const uint8_t* datagram, size_t length, const std::vector<uint32_t>& interfaces)
{
    // At least 48 bytes, so the word at offset 4 is present.
    if (datagram == nullptr || length < kGroupPrefixSize + kSearchHeadSize)
        return false;
    uint32_t target = WordAt(datagram, 4);
    return std::find(interfaces.begin(), interfaces.end(), target) != interfaces.end();
}

bool CFoundList::Add(const FoundRecord& record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto same = [&record](const FoundRecord& listed) {
        return std::memcmp(listed.data() + kBlockAddressOffset, record.data() + kBlockAddressOffset,
                           4 + kMacSize) == 0;  // the address and the MAC behind it
    };
    // A full list refuses before the linear scan; callers can't tell that from a duplicate.
    if (records_.size() >= limit_ || std::any_of(records_.begin(), records_.end(), same))
        return false;
    records_.push_back(record);
    return true;
}

bool CFoundList::TakeFirst(FoundRecord& out)
{
    // The check, copy and removal share one lock, so two callers can't take the same record.
    std::lock_guard<std::mutex> lock(mutex_);
    if (records_.empty())
        return false;
    out = records_.front();
    records_.pop_front();
    return true;
}

size_t CFoundList::Size()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The count may be out of date once the lock is released.
    return records_.size();
}

void CFoundList::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
}

}  // namespace devlink
