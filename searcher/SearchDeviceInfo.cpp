/*
 * Compares device records and builds one from the summary of a device's answer, taking the address
 * from the caller because the summary is not asked for one.
 */
#include "searcher/SearchDeviceInfo.h"

bool SearchDeviceInfo::operator==(const SearchDeviceInfo& other) const
{
    // A device that comes back with a new address or another software text is unequal to its
    // earlier record, even though its ID is the same.
    return deviceId == other.deviceId && deviceType == other.deviceType && ipAddress == other.ipAddress &&
           controlPort == other.controlPort && httpPort == other.httpPort &&
           version.getHardwareVer() == other.version.getHardwareVer() &&
           version.getSoftwareVer() == other.version.getSoftwareVer() && productModel == other.productModel;
}

SearchDeviceInfo makeSearchDeviceInfo(const DeviceSummaryInfo& summary, const std::string& sourceAddress,
                                      uint16_t controlPort)
{
    SearchDeviceInfo info;
    info.deviceId = summary.getDeviceId();
    info.deviceType = summary.getDeviceType();
    info.ipAddress = sourceAddress;
    info.controlPort = controlPort;
    info.httpPort = 0;
    info.version.setHardwareVer(summary.getHardWareInfo());
    info.version.setSoftwareVer(summary.getSoftWareInfo());
    info.productModel = summary.getProductModel();
    return info;
}
