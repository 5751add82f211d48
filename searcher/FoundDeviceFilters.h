#pragma once

#include <vector>

#include "model/device/DeviceIdentity.h"
#include "searcher/SearchDeviceInfo.h"

// The repeat filter of the SDK discovery: a summary is reported unless one
// equal to it in every field was reported before. A device whose answer
// changes in any field (a new address, another software text) is reported
// again and remembered beside the earlier summary.
class SummaryRepeatFilter {
public:
    // True when the summary is new; it is then remembered.
    bool admit(const DeviceSummaryInfo& summary);
    bool isFoundDevice(const DeviceSummaryInfo& summary) const;
    void clear() { found.clear(); }
    size_t size() const { return found.size(); }

private:
    std::vector<DeviceSummaryInfo> found;
};

// The repeat filter of the unicast search, by device ID: a record equal in
// every field to the one held for its ID is a repeat; a record that differs
// replaces the held one.
class SearchRecordRepeatFilter {
public:
    // True when the record is to be reported; it is then held (replacing an
    // earlier record of the same ID).
    bool admit(const SearchDeviceInfo& record);
    void clear() { found.clear(); }
    size_t size() const { return found.size(); }

private:
    std::vector<SearchDeviceInfo> found;
};
