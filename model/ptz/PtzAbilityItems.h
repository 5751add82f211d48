#pragma once

// Whether the PTZ unit supports one function and, for the numbered ones, how
// many items it takes and with which ids. Every attribute reads 0 or false
// when missing. The trace, tour and scan items also travel on their own; the
// other six only inside the PTZ ability record, so the registry does not
// know them.

#include "base/DomainEngine.h"

// Traces: the longest one in seconds, its most commands, the id range.
#define TraceAbilityParam_FIELDS(F)          \
    F(Int, TraceMaxSecond, "TraceMaxSecond") \
    F(Int, TraceMaxCmdNum, "TraceMaxCmdNum") \
    F(Int, TraceBeginID, "TraceBeginID")     \
    F(Int, TraceEndID, "TraceEndID")         \
    F(Bool, Enable, "Enable")
class TraceAbilityParam : public BaseDomain {
    DOMAIN_MEMBERS(TraceAbilityParam, BaseDomain)
};
DOMAIN_XML_CLASS(TraceAbilityParam)

// Tours: the most presets of one tour, then the id range.
#define TourAbilityParam_FIELDS(F)               \
    F(Int, TourMaxPresetNum, "TourMaxPresetNum") \
    F(Int, TourBeginID, "TourBeginID")           \
    F(Int, TourEndID, "TourEndID")               \
    F(Bool, Enable, "Enable")
class TourAbilityParam : public BaseDomain {
    DOMAIN_MEMBERS(TourAbilityParam, BaseDomain)
};
DOMAIN_XML_CLASS(TourAbilityParam)

// Scans: the most scans, then the id range. On its own it travels as
// "ScanAbilityParamV2" (the registry's name); inside the ability record and
// as a list item its element is "ScanAbilityParam".
#define ScanAbilityParam_FIELDS(F)     \
    F(Int, MaxScanNum, "MaxScanNum")   \
    F(Int, ScanBeginID, "ScanBeginID") \
    F(Int, ScanEndID, "ScanEndID")     \
    F(Bool, Enable, "Enable")
class ScanAbilityParam : public BaseDomain {
    DOMAIN_MEMBERS(ScanAbilityParam, BaseDomain, .element("ScanAbilityParamV2"))
};
DOMAIN_XML_CLASS(ScanAbilityParam)

// Presets: the id range, then the most presets.
#define PresetPosAbilityParam_FIELDS(F)  \
    F(Int, IDRangeFrom, "IDRangeFrom")   \
    F(Int, IDRangeTo, "IDRangeTo")       \
    F(Int, MaxPresetNum, "MaxPresetNum") \
    F(Bool, Enable, "Enable")
class PresetPosAbilityParam : public BaseDomain {
    DOMAIN_MEMBERS(PresetPosAbilityParam, BaseDomain)
};
DOMAIN_XML_CLASS(PresetPosAbilityParam)

// The one-flag items: guard position, infrared lamp, due north, PTZ timers,
// 3D positioning.
#define GuardPosAbilityParam_FIELDS(F) F(Bool, Enable, "Enable")
class GuardPosAbilityParam : public BaseDomain {
    DOMAIN_MEMBERS(GuardPosAbilityParam, BaseDomain)
};
DOMAIN_XML_CLASS(GuardPosAbilityParam)

#define InfraredLampAbilityParam_FIELDS(F) F(Bool, Enable, "Enable")
class InfraredLampAbilityParam : public BaseDomain {
    DOMAIN_MEMBERS(InfraredLampAbilityParam, BaseDomain)
};
DOMAIN_XML_CLASS(InfraredLampAbilityParam)

#define DueNorthAbilityParam_FIELDS(F) F(Bool, Enable, "Enable")
class DueNorthAbilityParam : public BaseDomain {
    DOMAIN_MEMBERS(DueNorthAbilityParam, BaseDomain)
};
DOMAIN_XML_CLASS(DueNorthAbilityParam)

#define TimerAbilityParam_FIELDS(F) F(Bool, Enable, "Enable")
class TimerAbilityParam : public BaseDomain {
    DOMAIN_MEMBERS(TimerAbilityParam, BaseDomain)
};
DOMAIN_XML_CLASS(TimerAbilityParam)

#define ThreeDimensionalPositionAbilityParam_FIELDS(F) F(Bool, Enable, "Enable")
class ThreeDimensionalPositionAbilityParam : public BaseDomain {
    DOMAIN_MEMBERS(ThreeDimensionalPositionAbilityParam, BaseDomain)
};
DOMAIN_XML_CLASS(ThreeDimensionalPositionAbilityParam)

// clang-format off
#define PTZ_ABILITY_ITEM_CLASSES(X) X(TraceAbilityParam) X(TourAbilityParam) X(ScanAbilityParam)
#define PTZ_ABILITY_ITEM_UNREGISTERED_CLASSES(X)                                           \
    X(PresetPosAbilityParam) X(GuardPosAbilityParam) X(InfraredLampAbilityParam)           \
    X(DueNorthAbilityParam) X(TimerAbilityParam) X(ThreeDimensionalPositionAbilityParam)
// clang-format on
