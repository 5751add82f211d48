/*
 * Declares three rule families that differ in their geometry: a polygon with a cell grid, one
 * line, or two lines. Reading a rule takes the common part from the child "IntelligentEvent", then
 * the detail flag, then the region list, each region reading its own filters and shapes. The
 * ability records share no members with the rules; they tell which settings a library supports and
 * within what limits. The first class list at the end feeds the registry table in
 * AnalyticsDomains.cpp, so a rule or ability left out of it would get no row there.
 */
#pragma once

// The perimeter, trip-wire and multiple trip-wire rules: for each, what the
// device's analysis library offers (ability), the settings of one region or
// line (region) and the rule itself (its common part, a detail flag and its
// regions).

#include "base/DomainEngine.h"
#include "model/alarm/DetectionGrids.h"
#include "model/analytics/RuleBase.h"

// Sensitivity uses the form without a unit: it gives SensitivityEnable, SensitivityMin and
// SensitivityMax, but no SensitivityUnit, unlike the other ranges of this record.
#define PerimeterAbility_FIELDS(F)                  \
    ANALYTICS_ABILITY_LIB_ID(F)                     \
    ANALYTICS_ABILITY_ENABLE(F)                     \
    ANALYTICS_ABILITY_REGION(F)                     \
    ANALYTICS_ABILITY_SWITCH(F, DetailGet)          \
    ANALYTICS_ABILITY_RANGE(F, TargetTypeConstrain) \
    ANALYTICS_ABILITY_RANGE(F, TargetType)          \
    ANALYTICS_ABILITY_RANGE(F, TargetSizeConstrain) \
    ANALYTICS_ABILITY_RANGE(F, MinTargetSize)       \
    ANALYTICS_ABILITY_RANGE(F, MaxTargetSize)       \
    ANALYTICS_ABILITY_RANGE_NO_UNIT(F, Sensitivity)
class PerimeterAbility : public BaseDomain {
    DOMAIN_MEMBERS(PerimeterAbility, BaseDomain)
};
DOMAIN_XML_CLASS(PerimeterAbility)

// One watched polygon with its sensitivity and target filters, and a cell
// grid.
#define PerimeterRegionParam_FIELDS(F)            \
    F(Int, Sensitivity, "Sensitivity", .strict()) \
    ANALYTICS_REGION_TARGET_TYPE(F)               \
    ANALYTICS_REGION_TARGET_SIZE(F)               \
    F(Obj<PolygonArea>, Region, "Region")         \
    F(Obj<DetectionAreaV2>, DetectionAreaV2, "DetectionAreaV2")
class PerimeterRegionParam : public BaseDomain {
    // Region and DetectionAreaV2 are both nested objects under strict writing, so either one
    // failing to write makes the whole region fail.
    DOMAIN_MEMBERS(PerimeterRegionParam, BaseDomain, ANALYTICS_REGION_OPTS)
};
DOMAIN_XML_CLASS(PerimeterRegionParam)

#define PerimeterParam_FIELDS(F) ANALYTICS_RULE_FIELDS(F, PerimeterRegionParam)
class PerimeterParam : public IntelligentEvent {
    // A failed read can leave a mix: values already read into the common part stay, while the
    // region list keeps its old content if it is missing or incomplete. Callers must check the
    // result before using the rule.
    DOMAIN_MEMBERS(PerimeterParam, IntelligentEvent, ANALYTICS_RULE_OPTS(8))
};
DOMAIN_XML_CLASS(PerimeterParam)

#define TripWireAbility_FIELDS(F)                   \
    ANALYTICS_ABILITY_LIB_ID(F)                     \
    ANALYTICS_ABILITY_ENABLE(F)                     \
    ANALYTICS_ABILITY_REGION(F)                     \
    ANALYTICS_ABILITY_SWITCH(F, DetailGet)          \
    ANALYTICS_ABILITY_SWITCH(F, TriggerDirection)   \
    ANALYTICS_ABILITY_SWITCH(F, Bidirection)        \
    ANALYTICS_ABILITY_RANGE(F, TargetTypeConstrain) \
    ANALYTICS_ABILITY_RANGE(F, TargetType)          \
    ANALYTICS_ABILITY_RANGE(F, TargetSizeConstrain) \
    ANALYTICS_ABILITY_RANGE(F, MinTargetSize)       \
    ANALYTICS_ABILITY_RANGE(F, MaxTargetSize)
class TripWireAbility : public BaseDomain {
    // Bidirection is a switch and yields only BidirectionEnable, read from the child
    // "Bidirection". The matching region setting travels under another name, the attribute
    // "IsBidirection".
    DOMAIN_MEMBERS(TripWireAbility, BaseDomain)
};
DOMAIN_XML_CLASS(TripWireAbility)

// One trip wire with its direction and target filters.
#define TripWireRegionParam_FIELDS(F)                       \
    ANALYTICS_REGION_TARGET_TYPE(F)                         \
    ANALYTICS_REGION_TARGET_SIZE(F)                         \
    F(Bool, IsBidirection, "IsBidirection", .strict())      \
    F(Int, TriggerDirection, "TriggerDirection", .strict()) \
    F(Obj<LineCross>, TripWireLine, "TripWireLine")
class TripWireRegionParam : public BaseDomain {
    // The line's coordinates lose their fraction on the wire: a start x of 12.7 is written as 12
    // and reads back as 12.0, so a line may differ from the one that was saved.
    DOMAIN_MEMBERS(TripWireRegionParam, BaseDomain, ANALYTICS_REGION_OPTS)
};
DOMAIN_XML_CLASS(TripWireRegionParam)

#define TripWireParam_FIELDS(F) ANALYTICS_RULE_FIELDS(F, TripWireRegionParam)
class TripWireParam : public IntelligentEvent {
    // Expands to the base child "IntelligentEvent", marked as required, with 9 as the default of
    // its SourceType.
    DOMAIN_MEMBERS(TripWireParam, IntelligentEvent, ANALYTICS_RULE_OPTS(9))
};
DOMAIN_XML_CLASS(TripWireParam)

#define MultiTripWireAbility_FIELDS(F)              \
    ANALYTICS_ABILITY_LIB_ID(F)                     \
    ANALYTICS_ABILITY_ENABLE(F)                     \
    ANALYTICS_ABILITY_REGION(F)                     \
    ANALYTICS_ABILITY_SWITCH(F, DetailGet)          \
    ANALYTICS_ABILITY_SWITCH(F, TriggerDirection)   \
    ANALYTICS_ABILITY_RANGE(F, TimeInterval)        \
    ANALYTICS_ABILITY_RANGE(F, TargetTypeConstrain) \
    ANALYTICS_ABILITY_RANGE(F, TargetType)          \
    ANALYTICS_ABILITY_RANGE(F, TargetSizeConstrain) \
    ANALYTICS_ABILITY_RANGE(F, MinTargetSize)       \
    ANALYTICS_ABILITY_RANGE(F, MaxTargetSize)
class MultiTripWireAbility : public BaseDomain {
    // A single TriggerDirection switch stands here, although a region holds two directions.
    // TimeInterval is a range item, so its limits are TimeIntervalMin and TimeIntervalMax.
    DOMAIN_MEMBERS(MultiTripWireAbility, BaseDomain)
};
DOMAIN_XML_CLASS(MultiTripWireAbility)

// Two lines crossed in turn within TimeInterval. The trigger directions are
// read as numbers cut toward zero ("2.9" gives 2), kept when missing and
// never complained about; "LineCross2" counts only beside "LineCross1".
#define MultiTripWireRegionParam_FIELDS(F)                              \
    ANALYTICS_REGION_TARGET_TYPE(F)                                     \
    ANALYTICS_REGION_TARGET_SIZE(F)                                     \
    F(Int, TimeInterval, "TimeInterval", .strict())                     \
    F(Int, TriggerDirection1, "TriggerDirection1", .fromFloat().keep()) \
    F(Int, TriggerDirection2, "TriggerDirection2", .fromFloat().keep()) \
    F(Obj<LineCross>, LineCross1, "LineCross1")                         \
    F(Obj<LineCross>, LineCross2, "LineCross2", .sibling("LineCross1"))
class MultiTripWireRegionParam : public BaseDomain {
    // The options differ within one region: without "TimeInterval" the read fails, while a missing
    // "TriggerDirection1" leaves the earlier value in place, so a reused object can carry over an
    // old direction. The sibling option refers to "LineCross1" by its XML name, and both places
    // must change together.
    DOMAIN_MEMBERS(MultiTripWireRegionParam, BaseDomain, ANALYTICS_REGION_OPTS)
};
DOMAIN_XML_CLASS(MultiTripWireRegionParam)

#define MultiTripWireParam_FIELDS(F) ANALYTICS_RULE_FIELDS(F, MultiTripWireRegionParam)
class MultiTripWireParam : public IntelligentEvent {
    // The regions travel in "MultiTripWireRegionParamList"; one region that fails to read leaves
    // the whole previous list in place.
    DOMAIN_MEMBERS(MultiTripWireParam, IntelligentEvent, ANALYTICS_RULE_OPTS(10))
};
DOMAIN_XML_CLASS(MultiTripWireParam)

// clang-format off
#define ANALYTICS_PERIMETER_CLASSES(X) \
    X(PerimeterAbility) X(PerimeterParam) X(TripWireAbility) X(TripWireParam) X(MultiTripWireAbility) \
    X(MultiTripWireParam)
#define ANALYTICS_PERIMETER_UNREGISTERED_CLASSES(X) \
    X(PerimeterRegionParam) X(TripWireRegionParam) X(MultiTripWireRegionParam)
// clang-format on
