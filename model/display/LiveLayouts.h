#pragma once

// A recorder's live-view layouts: a layout lists its windows, a window lists
// the camera channels it shows. Every read is lenient and silent; a missing
// window or channel container empties that list.

#include "base/DomainEngine.h"

// One camera channel shown in a window: the device and its channel number.
#define LiveVideoChannel_FIELDS(F)  \
    F(String, DeviceID, "DeviceID") \
    F(Int, ChannelID, "ChannelID")
class LiveVideoChannel : public BaseDomain {
    DOMAIN_MEMBERS(LiveVideoChannel, BaseDomain)
};
DOMAIN_XML_CLASS(LiveVideoChannel)

// One window of a layout with the channels it shows.
#define LayoutWindow_FIELDS(F) \
    F(Int, WinId, "WinId")     \
    F(List<LiveVideoChannel>, LiveVideoChannelList, "LiveVideoChannelList")
class LayoutWindow : public BaseDomain {
    DOMAIN_MEMBERS(LayoutWindow, BaseDomain)
};
DOMAIN_XML_CLASS(LayoutWindow)

// One live-view layout. LayoutWindowNum is carried as given; nothing ties it
// to the number of windows in the list.
#define LiveVideoLayout_FIELDS(F)                  \
    F(String, LayoutName, "LayoutName")            \
    F(String, UserName, "UserName")                \
    F(Int, AccessControlType, "AccessControlType") \
    F(Int, LayoutMode, "LayoutMode")               \
    F(Int, LayoutWindowNum, "LayoutWindowNum")     \
    F(Int, CycleScanInterval, "CycleScanInterval") \
    F(List<LayoutWindow>, LayoutWindowList, "LayoutWindowList")
class LiveVideoLayout : public BaseDomain {
    DOMAIN_MEMBERS(LiveVideoLayout, BaseDomain)
};
DOMAIN_XML_CLASS(LiveVideoLayout)

// The layout that was played last, with its access type.
#define LastPlayLayout_FIELDS(F)        \
    F(String, LayoutName, "LayoutName") \
    F(Int, AccessType, "AccessType")
class LastPlayLayout : public BaseDomain {
    DOMAIN_MEMBERS(LastPlayLayout, BaseDomain)
};
DOMAIN_XML_CLASS(LastPlayLayout)

// One window mode value.
#define WindowModeInfo_FIELDS(F) F(Int, WindowMode, "WindowMode")
class WindowModeInfo : public BaseDomain {
    DOMAIN_MEMBERS(WindowModeInfo, BaseDomain)
};
DOMAIN_XML_CLASS(WindowModeInfo)

// One partition of a storage device offered for backup or software upgrade.
// Not registered: the backup and upgrade device records hold lists of it and
// call its form's list writer and reader themselves.
#define PartionalDevice_FIELDS(F)                         \
    F(String, PartionalDeviceName, "PartionalDeviceName") \
    F(String, RootPath, "RootPath")                       \
    F(Int, BackupDeviceFormat, "BackupDeviceFormat")      \
    F(Int, TotalSpace, "TotalSpace")                      \
    F(Int, UsedSpace, "UsedSpace")                        \
    F(Int, DiskStatus, "DiskStatus")
class PartionalDevice : public BaseDomain {
    DOMAIN_MEMBERS(PartionalDevice, BaseDomain)
};
DOMAIN_XML_CLASS(PartionalDevice)

// clang-format off
#define DISPLAY_LAYOUT_CLASSES(X) \
    X(LiveVideoChannel) X(LayoutWindow) X(LiveVideoLayout) X(LastPlayLayout) X(WindowModeInfo)
// clang-format on
// clang-format off
#define DISPLAY_LAYOUT_UNREGISTERED_CLASSES(X) X(PartionalDevice)
// clang-format on
