#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// The addresses of the configured IPv4 ranges of the unicast search, in the
// order they were added, each once.
//
// A range is checked before anything is added: both ends must be dotted IPv4
// texts, the last may not lie below the first, and a range holds at most
// kMaxRangeSize addresses, so that one mistyped range can neither walk
// forever nor fill the memory with millions of sockets to open.
class SearchIPRangeList {
public:
    static constexpr uint64_t kMaxRangeSize = 65536;

    enum Status {
        kAdded = 0,
        kBadFirstAddress,
        kBadLastAddress,
        kLastBelowFirst,
        kRangeTooLarge,
    };

    // Checks a range without adding it: kAdded with from and to (host byte
    // order) set when addRange would take it, else the reason.
    static Status checkRange(const std::string& first, const std::string& last, uint32_t& from, uint32_t& to);

    // Adds every address from first to last inclusive that is not held yet.
    // Any status other than kAdded adds nothing.
    Status addRange(const std::string& first, const std::string& last);
    void clear();

    // The addresses in host byte order.
    const std::vector<uint32_t>& addresses() const { return list; }
    bool empty() const { return list.empty(); }

private:
    std::vector<uint32_t> list;
    std::set<uint32_t> held;
};

// A sentence for the user saying why a range was refused (empty for kAdded).
std::string describeRangeStatus(SearchIPRangeList::Status status, const std::string& first,
                                const std::string& last);

// Parses a dotted IPv4 text into host byte order; false for anything else
// (names, IPv6 texts, short forms such as "10.1").
bool parseIPv4Text(const std::string& text, uint32_t& address);
// The dotted text of an address in host byte order.
std::string formatIPv4(uint32_t address);
