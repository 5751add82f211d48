#pragma once

// How a pan/tilt/zoom unit moves and zooms: speed stages, speed settings, the
// speed table per magnification, the optical magnification limits and the
// zoom-to-angle records. The model carries the device's numbers unchanged;
// every attribute reads 0 or false when missing and a missing container
// empties its list. The speed table and its per-magnification entries travel
// only inside the PTZ ability record, so the registry does not know them.

#include "base/DomainEngine.h"

// One speed stage: the pan and tilt speed of a stage number.
#define PTZStageToSpeedParam_FIELDS(F) \
    F(Int, Stage, "Stage")             \
    F(Int, PanSpeed, "PanSpeed")       \
    F(Int, TiltSpeed, "TiltSpeed")
class PTZStageToSpeedParam : public BaseDomain {
    DOMAIN_MEMBERS(PTZStageToSpeedParam, BaseDomain)
};
DOMAIN_XML_CLASS(PTZStageToSpeedParam)

// The speed settings of a unit; its stages travel in "SpeedList". Its list
// is made from "PTZSpeedParamV2List" only.
#define PTZSpeedParam_FIELDS(F)                           \
    F(Int, PanStepPeriod, "PanStepPeriod")                \
    F(Int, TiltStepPeriod, "TiltStepPeriod")              \
    F(List<PTZStageToSpeedParam>, SpeedList, "SpeedList") \
    F(Int, PanGotoMaxSpeed, "PanGotoMaxSpeed")            \
    F(Int, TiltGotoMaxSpeed, "TiltGotoMaxSpeed")          \
    F(Int, MinSpeed, "MinSpeed")                          \
    F(Int, MaxSpeed, "MaxSpeed")                          \
    F(Bool, Enable, "Enable")
class PTZSpeedParam : public BaseDomain {
    DOMAIN_MEMBERS(PTZSpeedParam, BaseDomain)
};
DOMAIN_XML_CLASS(PTZSpeedParam)

// The speed stages that apply at one magnification; the same stage class as
// above, here in "PTZStageToSpeedParamList".
#define MagnifyPTSpeedParam_FIELDS(F) \
    F(Int, Magnify, "Magnify")        \
    F(List<PTZStageToSpeedParam>, PTZStageToSpeedParamList, "PTZStageToSpeedParamList")
class MagnifyPTSpeedParam : public BaseDomain {
    DOMAIN_MEMBERS(MagnifyPTSpeedParam, BaseDomain)
};
DOMAIN_XML_CLASS(MagnifyPTSpeedParam)

// A speed table: its speed type and one stage list per magnification.
#define PTSpeedTable_FIELDS(F)     \
    F(Int, SpeedType, "SpeedType") \
    F(List<MagnifyPTSpeedParam>, MagnifyPTSpeedParamList, "MagnifyPTSpeedParamList")
class PTSpeedTable : public BaseDomain {
    DOMAIN_MEMBERS(PTSpeedTable, BaseDomain)
};
DOMAIN_XML_CLASS(PTSpeedTable)

// The unit's optical magnification limits.
#define MaxOpticalMagnificationParam_FIELDS(F)                 \
    F(Int, MaxOpticalMagnification, "MaxOpticalMagnification") \
    F(Int, MaxRealOpticalMagnification, "MaxRealOpticalMagnification")
class MaxOpticalMagnificationParam : public BaseDomain {
    DOMAIN_MEMBERS(MaxOpticalMagnificationParam, BaseDomain)
};
DOMAIN_XML_CLASS(MaxOpticalMagnificationParam)

// A zoom value tied to its magnification and pan and tilt angles.
#define ZMAParam_FIELDS(F)       \
    F(Int, Zoom, "Zoom")         \
    F(Int, Magnify, "Magnify")   \
    F(Int, PanAngle, "PanAngle") \
    F(Int, TiltAngle, "TiltAngle")
class ZMAParam : public BaseDomain {
    DOMAIN_MEMBERS(ZMAParam, BaseDomain)
};
DOMAIN_XML_CLASS(ZMAParam)

// clang-format off
#define PTZ_SPEED_OPTICS_CLASSES(X) \
    X(PTZStageToSpeedParam) X(PTZSpeedParam) X(MaxOpticalMagnificationParam) X(ZMAParam)
#define PTZ_SPEED_OPTICS_UNREGISTERED_CLASSES(X) X(MagnifyPTSpeedParam) X(PTSpeedTable)
// clang-format on
