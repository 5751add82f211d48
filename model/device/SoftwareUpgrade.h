#pragma once

// A device's software upgrade: the upgrade-server setting, one upgrade order
// with its progress, and a storage device that an upgrade can use.

#include "base/DomainEngine.h"
#include "model/display/LiveLayouts.h"

// The upgrade server. Its port is 16 bits wide (written 0 to 65535, read as
// its low 16 bits). Silent.
#define UpdateParam_FIELDS(F)                     \
    F(Bool, UpdateEnableFlag, "UpdateEnableFlag") \
    F(String, UpdateServerIP, "UpdateServerIP")   \
    F(U16, UpdateServerPort, "UpdateServerPort")  \
    F(Int, UpdatePeriod, "UpdatePeriod")          \
    F(Int, IPProtoVer, "IPProtoVer")
class UpdateParam : public BaseDomain {
    DOMAIN_MEMBERS(UpdateParam, BaseDomain)
};
DOMAIN_XML_CLASS(UpdateParam)

// The rules of UpdateSoftware's computing setters: a progress from 0 to 100,
// and a flag of 1 to 4 or else 0.
int updateSoftwarePercent(int value);
int updateSoftwareFlag(int value);

// One upgrade order and its progress. Percent and Flag always keep their
// rules: the setters, the XML read and so the copies apply them. A missing
// attribute is reported to the level-filtered debug print only.
#define UpdateSoftware_FIELDS(F)                                \
    F(String, FilePath, "FilePath")                             \
    F(Int, Percent, "Percent", .filter(&updateSoftwarePercent)) \
    F(Int, Status, "Status")                                    \
    F(Int, Flag, "Flag", .filter(&updateSoftwareFlag))
class UpdateSoftware : public BaseDomain {
    DOMAIN_MEMBERS(UpdateSoftware, BaseDomain, .msg(dom::Msg::Property).viaDebugPrint())
};
DOMAIN_XML_CLASS(UpdateSoftware)

// A storage device that an upgrade can use, with its partitions (emptied
// when their list is missing). Messages go to the level-filtered debug print
// only.
#define UpdateSoftwareDeviceInfo_FIELDS(F)                           \
    F(String, UpdateSoftwareDeviceName, "UpdateSoftwareDeviceName")  \
    F(Int, UpdateSoftwareDeviceType, "UpdateSoftwareDeviceType")     \
    F(Int, UpdateSoftwareDeviceDiskID, "UpdateSoftwareDeviceDiskID") \
    F(Int, UpdateSoftwareTotalSpace, "UpdateSoftwareTotalSpace")     \
    F(Int, UpdateSoftwareUsedSpace, "UpdateSoftwareUsedSpace")       \
    F(List<PartionalDevice>, PartionalDeviceList, "PartionalDeviceList", .listMessages())
class UpdateSoftwareDeviceInfo : public BaseDomain {
    DOMAIN_MEMBERS(UpdateSoftwareDeviceInfo, BaseDomain, .msg(dom::Msg::Property).viaDebugPrint())
};
DOMAIN_XML_CLASS(UpdateSoftwareDeviceInfo)

// clang-format off
#define DEVICE_UPGRADE_CLASSES(X) X(UpdateParam) X(UpdateSoftware) X(UpdateSoftwareDeviceInfo)
// clang-format on
