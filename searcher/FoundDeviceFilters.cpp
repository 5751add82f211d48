#include "searcher/FoundDeviceFilters.h"

bool SummaryRepeatFilter::isFoundDevice(const DeviceSummaryInfo& summary) const
{
    for (const DeviceSummaryInfo& held : found)
        if (held == summary)
            return true;
    return false;
}

bool SummaryRepeatFilter::admit(const DeviceSummaryInfo& summary)
{
    if (isFoundDevice(summary))
        return false;
    found.push_back(summary);
    return true;
}

bool SearchRecordRepeatFilter::admit(const SearchDeviceInfo& record)
{
    for (auto it = found.begin(); it != found.end(); ++it) {
        if (it->deviceId != record.deviceId)
            continue;
        if (*it == record)
            return false;
        found.erase(it);
        break;
    }
    found.push_back(record);
    return true;
}
