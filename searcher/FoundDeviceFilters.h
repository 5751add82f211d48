#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "model/device/DeviceIdentity.h"
#include "searcher/SearchDeviceInfo.h"

// How much a repeat filter remembers: at most capacity devices, each for
// maxAgeMs of the process clock after it was last seen. A device forgotten
// is reported again when it next answers, which costs one more row update;
// remembering without bound would let a flood of made-up device IDs take the
// memory and the time of every answer.
struct RepeatFilterLimits {
    size_t capacity = 4096;
    uint64_t maxAgeMs = 10 * 60 * 1000;
};

// The table behind the repeat filters: entries by key, each with the text
// of what was last reported for it, in the order they were last seen. Every
// operation costs O(1) on average.
class RecentlySeenTable {
public:
    explicit RecentlySeenTable(const RepeatFilterLimits& limits = RepeatFilterLimits()) : limits(limits) {}

    // True when key is held with exactly this text (a repeat; it is then
    // seen anew). Otherwise the key is held with text, replacing what it
    // had, and false is returned. Entries older than the age limit go first;
    // the least recently seen goes when the table is full.
    bool seenBefore(const std::string& key, const std::string& text, uint64_t nowMs);
    void clear();
    size_t size() const { return index.size(); }
    void setLimits(const RepeatFilterLimits& value);
    const RepeatFilterLimits& getLimits() const { return limits; }

private:
    struct Entry {
        std::string key;
        std::string text;
        uint64_t lastSeenMs;
    };
    typedef std::list<Entry> Order;

    void forgetOld(uint64_t nowMs);
    void forgetOverCapacity();

    RepeatFilterLimits limits;
    Order order;  // least recently seen first
    std::unordered_map<std::string, Order::iterator> index;
};

// Every field of a summary in one text: two summaries have the same text
// exactly when they are equal.
std::string summaryText(const DeviceSummaryInfo& summary);

// The repeat filter of the SDK discovery: a summary is reported unless one
// equal to it in every field was reported before. A device whose answer
// changes in any field (a new address, another software text) is reported
// again and remembered beside the earlier summary.
class SummaryRepeatFilter {
public:
    explicit SummaryRepeatFilter(const RepeatFilterLimits& limits = RepeatFilterLimits()) : table(limits) {}
    // True when the summary is new (at the process clock's time); it is
    // then remembered.
    bool admit(const DeviceSummaryInfo& summary);
    bool admit(const DeviceSummaryInfo& summary, uint64_t nowMs);
    void clear() { table.clear(); }
    size_t size() const { return table.size(); }
    void setLimits(const RepeatFilterLimits& limits) { table.setLimits(limits); }

private:
    RecentlySeenTable table;
};

// The repeat filter by device ID: a record equal in every field to the one
// held for its ID is a repeat; a record that differs replaces the held one.
// Used by the unicast search (SearchDeviceInfo) and the announcement
// listener (DeviceSummaryInfo).
class SearchRecordRepeatFilter {
public:
    explicit SearchRecordRepeatFilter(const RepeatFilterLimits& limits = RepeatFilterLimits()) : table(limits)
    {
    }
    // True when the record is to be reported; it is then held (replacing an
    // earlier record of the same ID).
    bool admit(const SearchDeviceInfo& record);
    bool admit(const SearchDeviceInfo& record, uint64_t nowMs);
    bool admit(const DeviceSummaryInfo& summary);
    void clear() { table.clear(); }
    size_t size() const { return table.size(); }
    void setLimits(const RepeatFilterLimits& limits) { table.setLimits(limits); }

private:
    RecentlySeenTable table;
};
