/*
 * Device records are flattened into texts, and a bounded table of these tells new devices from
 * repeats. The table pairs a list in last-seen order with a map from key to list position, and the
 * two must change together. A lookup drops aged entries, then refreshes or adds the key, then
 * trims to capacity. There is no lock, so callers must not share a filter between threads without
 * one.
 */
#include "searcher/FoundDeviceFilters.h"

#include <iterator>

#include "base/Clock.h"

namespace {

// Each field with its length in front: two texts are equal exactly when
// every field is.
void append(std::string& out, const std::string& field)
{
    // The fields "ab" and "c" give "2:ab1:c" while "a" and "bc" give "1:a2:bc"; simply joined,
    // both would be "abc".
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

std::string recordText(const SearchDeviceInfo& record)
{
    std::string text;
    append(text, record.deviceId);
    append(text, std::to_string(record.deviceType));
    append(text, record.ipAddress);
    append(text, std::to_string(record.controlPort));
    append(text, std::to_string(record.httpPort));
    append(text, record.version.getHardwareVer());
    append(text, record.version.getSoftwareVer());
    append(text, record.productModel);
    return text;
}

}  // namespace

std::string summaryText(const DeviceSummaryInfo& s)
{
    std::string text;
    for (const std::string& field :
         {s.getDeviceId(), std::to_string(s.getDeviceType()), s.getDeviceName(), s.getDeviceIP(),
          std::to_string(s.getDevicePort()), s.getMACAddr(), s.getManufacturerName(), s.getManufacturerId(),
          s.getProductModel(), s.getSN(), s.getSoftWareInfo(), s.getHardWareInfo()})
        append(text, field);
    return text;
}

void RecentlySeenTable::setLimits(const RepeatFilterLimits& value)
{
    limits = value;
    forgetOverCapacity();
}

void RecentlySeenTable::clear()
{
    index.clear();
    order.clear();
}

void RecentlySeenTable::forgetOld(uint64_t nowMs)
{
    // The front is the oldest, so the loop can stop at the first entry young enough. The first
    // comparison guards the unsigned subtraction: at 500 with an entry seen at 800, it would wrap
    // to a huge age.
    while (!order.empty() && nowMs > order.front().lastSeenMs &&
           nowMs - order.front().lastSeenMs > limits.maxAgeMs) {
        // The map entry goes first, because its key is read from the list entry that is popped
        // next.
        index.erase(order.front().key);
        order.pop_front();
    }
}

void RecentlySeenTable::forgetOverCapacity()
{
    while (!order.empty() && order.size() > limits.capacity) {
        index.erase(order.front().key);
        order.pop_front();
    }
}

bool RecentlySeenTable::seenBefore(const std::string& key, const std::string& text, uint64_t nowMs)
{
    forgetOld(nowMs);
    auto found = index.find(key);
    if (found != index.end()) {
        Order::iterator entry = found->second;
        bool repeat = entry->text == text;
        if (!repeat)
            entry->text = text;
        entry->lastSeenMs = nowMs;
        // splice moves the node without invalidating the iterator kept in the map, and restores
        // the order that forgetOld relies on.
        order.splice(order.end(), order, entry);
        return repeat;
    }
    if (limits.capacity == 0)
        return false;
    // Adding before trimming exceeds the capacity by one for a moment; the trim takes the front,
    // never this new entry.
    order.push_back(Entry{key, text, nowMs});
    index.emplace(key, std::prev(order.end()));
    forgetOverCapacity();
    return false;
}

bool SummaryRepeatFilter::admit(const DeviceSummaryInfo& summary)
{
    return admit(summary, clockNowMs());
}

bool SummaryRepeatFilter::admit(const DeviceSummaryInfo& summary, uint64_t nowMs)
{
    // The whole summary is the key: a changed answer is held beside the
    // earlier one.
    const std::string text = summaryText(summary);
    // The text is the same for each entry, so a held key is always a repeat. Answers A, B, A
    // report two devices here, but three when keyed by device ID.
    return !table.seenBefore(text, std::string(), nowMs);
}

bool SearchRecordRepeatFilter::admit(const SearchDeviceInfo& record)
{
    return admit(record, clockNowMs());
}

bool SearchRecordRepeatFilter::admit(const SearchDeviceInfo& record, uint64_t nowMs)
{
    return !table.seenBefore(record.deviceId, recordText(record), nowMs);
}

bool SearchRecordRepeatFilter::admit(const DeviceSummaryInfo& summary)
{
    return !table.seenBefore(summary.getDeviceId(), summaryText(summary), clockNowMs());
}
