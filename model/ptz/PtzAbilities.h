#pragma once

// The PTZ ability records of a device: the short one (flags, counts and the
// protocols supported) and the detailed one, whose content is the nested
// items of the accessory, speed and ability-item groups. In both, a missing
// attribute reads 0 or false and a missing list container empties its list;
// in the detailed record a missing or unreadable child keeps its member.

#include "base/DomainEngine.h"
#include "model/ptz/PtzAbilityItems.h"
#include "model/ptz/PtzAccessories.h"
#include "model/ptz/PtzPortProtocol.h"
#include "model/ptz/PtzSpeedOptics.h"

// The short record; the protocol list stands between the flags and the
// counts.
#define PTZAbility_FIELDS(F)                                                    \
    F(Bool, InternalPTZFlag, "InternalPTZFlag")                                 \
    F(Bool, ThreeDimensionalPositioningFlag, "ThreeDimensionalPositioningFlag") \
    F(List<PTZProtocol>, PTZProtocolList, "PTZProtocolList")                    \
    F(Int, MaxPresetCount, "MaxPresetCount")                                    \
    F(Int, MaxScanCount, "MaxScanCount")                                        \
    F(Int, MaxAutoStudyCount, "MaxAutoStudyCount")                              \
    F(Int, MaxTourCount, "MaxTourCount")                                        \
    F(Bool, BrushFlag, "BrushFlag")                                             \
    F(Bool, LightFlag, "LightFlag")                                             \
    F(Bool, InfraredFlag, "InfraredFlag")
class PTZAbility : public BaseDomain {
    DOMAIN_MEMBERS(PTZAbility, BaseDomain)
};
DOMAIN_XML_CLASS(PTZAbility)

// The detailed record: one attribute and 18 children, each child named after
// its member (the scan item as "ScanAbilityParam", not its registered name).
#define PTZAbilityParam_FIELDS(F)                                                                      \
    F(Obj<MaxOpticalMagnificationParam>, MaxOpticalMagnificationParam, "MaxOpticalMagnificationParam") \
    F(List<PTZOSDParam>, PTZOSDParamList, "PTZOSDParamList")                                           \
    F(Obj<PTZSpeedParam>, PTZSpeedParam, "PTZSpeedParam")                                              \
    F(Obj<TraceAbilityParam>, TraceAbilityParam, "TraceAbilityParam")                                  \
    F(Obj<TourAbilityParam>, TourAbilityParam, "TourAbilityParam")                                     \
    F(Obj<ScanAbilityParam>, ScanAbilityParam, "ScanAbilityParam")                                     \
    F(Obj<PTSpeedTable>, PTSpeedTable, "PTSpeedTable")                                                 \
    F(Obj<TiltAngleDisplayParam>, TiltAngleDisplayParam, "TiltAngleDisplayParam")                      \
    F(Obj<VerticalMaxPositionParam>, VerticalMaxPositionParam, "VerticalMaxPositionParam")             \
    F(Obj<PresetPosAbilityParam>, PresetPosAbilityParam, "PresetPosAbilityParam")                      \
    F(Obj<GuardPosAbilityParam>, GuardPosAbilityParam, "GuardPosAbilityParam")                         \
    F(Obj<InfraredLampAbilityParam>, InfraredLampAbilityParam, "InfraredLampAbilityParam")             \
    F(Obj<DueNorthAbilityParam>, DueNorthAbilityParam, "DueNorthAbilityParam")                         \
    F(Obj<TimerAbilityParam>, TimerAbilityParam, "TimerAbilityParam")                                  \
    F(Obj<ThreeDimensionalPositionAbilityParam>, ThreeDimensionalPositionAbilityParam,                 \
      "ThreeDimensionalPositionAbilityParam")                                                          \
    F(Int, VerticalMaxPositionNum, "VerticalMaxPositionNum")                                           \
    F(List<PTZProtocol>, PTZProtocolList, "PTZProtocolList")                                           \
    F(Obj<BrushParam>, BrushParam, "BrushParam")                                                       \
    F(Obj<LightParam>, LightParam, "LightParam")
class PTZAbilityParam : public BaseDomain {
    DOMAIN_MEMBERS(PTZAbilityParam, BaseDomain)
};
DOMAIN_XML_CLASS(PTZAbilityParam)

// clang-format off
#define PTZ_ABILITY_CLASSES(X) X(PTZAbility) X(PTZAbilityParam)
// clang-format on
