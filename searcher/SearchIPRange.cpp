/*
 * Turns pairs of dotted IPv4 texts into one flat list of addresses without duplicates. A range
 * passes the checks as a whole before the list is touched, and a refusal can then be put into
 * words for the user. The vector keeps the order and the set answers quickly whether an address is
 * held, so both must change together.
 */
#include "searcher/SearchIPRange.h"

#include <arpa/inet.h>

bool parseIPv4Text(const std::string& text, uint32_t& address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    address = ntohl(parsed.s_addr);
    return true;
}

std::string formatIPv4(uint32_t address)
{
    in_addr raw{};
    raw.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &raw, text, sizeof text);
    return text;
}

SearchIPRangeList::Status SearchIPRangeList::checkRange(const std::string& first, const std::string& last,
                                                        uint32_t& from, uint32_t& to)
{
    if (!parseIPv4Text(first, from))
        return kBadFirstAddress;
    if (!parseIPv4Text(last, to))
        return kBadLastAddress;
    // Must come before the size check, whose subtraction would wrap for a reversed range.
    if (to < from)
        return kLastBelowFirst;
    if (uint64_t(to) - from + 1 > kMaxRangeSize)
        return kRangeTooLarge;
    return kAdded;
}

SearchIPRangeList::Status SearchIPRangeList::addRange(const std::string& first, const std::string& last)
{
    uint32_t from = 0;
    uint32_t to = 0;
    const Status status = checkRange(first, last, from, to);
    if (status != kAdded)
        return status;
    // 64-bit bounds: a range ending at 255.255.255.255 ends like any other.
    const uint64_t end = uint64_t(to) + 1;
    for (uint64_t a = from; a < end; ++a) {
        const uint32_t address = uint32_t(a);
        if (held.insert(address).second)
            list.push_back(address);
    }
    return kAdded;
}

void SearchIPRangeList::clear()
{
    list.clear();
    held.clear();
}

std::string describeRangeStatus(SearchIPRangeList::Status status, const std::string& first,
                                const std::string& last)
{
    switch (status) {
    case SearchIPRangeList::kAdded: return "";
    case SearchIPRangeList::kBadFirstAddress:
        return "The first address \"" + first + "\" of the range is not an IPv4 address.";
    case SearchIPRangeList::kBadLastAddress:
        return "The last address \"" + last + "\" of the range is not an IPv4 address.";
    case SearchIPRangeList::kLastBelowFirst:
        return "The last address " + last + " of the range lies below its first address " + first + ".";
    case SearchIPRangeList::kRangeTooLarge:
        return "The range " + first + " - " + last + " holds more than 65536 addresses.";
    }
    return "The range " + first + " - " + last + " was refused.";
}
