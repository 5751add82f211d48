#pragma once

// PTZ movement programmes: preset tours of tour points, a tour step given
// with its channel, scans over presets, and tracks (a start position and a sequence of trace
// commands). Every attribute reads 0 or empty when missing, and a missing
// container empties its list. The units and codes are the device's.

#include "base/DomainEngine.h"
#include "model/ptz/PtzPresets.h"

// One point of a tour: the preset, its speed and how long the tour stops.
#define PTZTourPoint_FIELDS(F)       \
    F(Int, PresetId, "PresetId")     \
    F(Int, SpeedValue, "SpeedValue") \
    F(Int, StopTime, "StopTime")
class PTZTourPoint : public BaseDomain {
    DOMAIN_MEMBERS(PTZTourPoint, BaseDomain)
};
DOMAIN_XML_CLASS(PTZTourPoint)

// A preset tour; its points travel in "PTZTourPointV2List", a name of this
// container only (a list of points on its own is "PTZTourPointList").
#define PTZTour_FIELDS(F)           \
    F(Int, TourId, "TourId")        \
    F(String, TourName, "TourName") \
    F(List<PTZTourPoint>, PTZTourPointV2List, "PTZTourPointV2List")
class PTZTour : public BaseDomain {
    DOMAIN_MEMBERS(PTZTour, BaseDomain)
};
DOMAIN_XML_CLASS(PTZTour)

// One tour step given on its own, with its channel.
#define PTZTourNode_FIELDS(F)      \
    F(Int, ChannelId, "ChannelId") \
    F(Int, TourId, "TourId")       \
    F(Int, PresetId, "PresetId")   \
    F(Int, WaitTime, "WaitTime")   \
    F(Int, Speed, "Speed")
class PTZTourNode : public BaseDomain {
    DOMAIN_MEMBERS(PTZTourNode, BaseDomain)
};
DOMAIN_XML_CLASS(PTZTourNode)

// A scan over presets; its presets travel in "PTZPresetV2List", a name of
// this container only (a list of presets on its own is "PTZPresetList").
#define PTZScan_FIELDS(F)           \
    F(Int, ScanId, "ScanId")        \
    F(String, ScanName, "ScanName") \
    F(List<PTZPreset>, PTZPresetV2List, "PTZPresetV2List")
class PTZScan : public BaseDomain {
    DOMAIN_MEMBERS(PTZScan, BaseDomain)
};
DOMAIN_XML_CLASS(PTZScan)

// One trace command of a track. Its list is made from
// "PTZTraceCmdItemV1List" and written as "PTZTraceCmdItemList".
#define PTZTraceCmdItem_FIELDS(F)        \
    F(Int, PTStatus, "PTStatus")         \
    F(Int, IntervalTime, "IntervalTime") \
    F(Int, CmdID, "CmdID")               \
    F(Int, PanSpeed, "PanSpeed")         \
    F(Int, TiltSpeed, "TiltSpeed")       \
    F(Int, ZoomSpeed, "ZoomSpeed")       \
    F(Int, PanSteps, "PanSteps")         \
    F(Int, TiltSteps, "TiltSteps")       \
    F(Int, ZoomPos, "ZoomPos")
class PTZTraceCmdItem : public BaseDomain {
    DOMAIN_MEMBERS(PTZTraceCmdItem, BaseDomain)
};
DOMAIN_XML_CLASS(PTZTraceCmdItem)

// A track: its start position, then its commands in "CmdItemList".
#define PTZTrack_FIELDS(F)               \
    F(Int, ID, "ID")                     \
    F(String, Name, "Name")              \
    F(Int, StartPanPos, "StartPanPos")   \
    F(Int, StartTiltPos, "StartTiltPos") \
    F(Int, StartZoomPos, "StartZoomPos") \
    F(List<PTZTraceCmdItem>, CmdItemList, "CmdItemList")
class PTZTrack : public BaseDomain {
    DOMAIN_MEMBERS(PTZTrack, BaseDomain)
};
DOMAIN_XML_CLASS(PTZTrack)

// clang-format off
#define PTZ_TOUR_CLASSES(X) \
    X(PTZTourPoint) X(PTZTour) X(PTZTourNode) X(PTZScan) X(PTZTraceCmdItem) X(PTZTrack)
// clang-format on
