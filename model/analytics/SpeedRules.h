/*
 * Describes three analytics rules as field lists from which the class macros build their members.
 * Each rule has an ability class giving what a device supports, a region class holding the limits
 * for one polygon, and a rule class holding the list of those regions. The ability gives ranges,
 * and the region carries single values under mostly the same names, so a limit added to one
 * usually needs its counterpart in the other. The two lists at the end sort the classes: abilities
 * and rules are registered, while region classes are reached through their rule.
 */
#pragma once

// The abnormal speed, converse (movement against the permitted direction) and
// no-parking rules: for each, ability, region and rule parameter as in every
// rule family.

#include "base/DomainEngine.h"
#include "model/analytics/RuleBase.h"

// Known to the registry as "AbnormalSpeedAblity" (so spelled); the items of
// its lists are "AbnormalSpeedAbility". Its "enable" comes before "LibId".
#define AbnormalSpeedAbility_FIELDS(F)              \
    ANALYTICS_ABILITY_ENABLE(F)                     \
    ANALYTICS_ABILITY_LIB_ID(F)                     \
    ANALYTICS_ABILITY_REGION(F)                     \
    ANALYTICS_ABILITY_SWITCH(F, DetailGet)          \
    ANALYTICS_ABILITY_RANGE(F, TargetTypeConstrain) \
    ANALYTICS_ABILITY_RANGE(F, TargetType)          \
    ANALYTICS_ABILITY_RANGE(F, TargetSizeConstrain) \
    ANALYTICS_ABILITY_RANGE(F, MinTargetSize)       \
    ANALYTICS_ABILITY_RANGE(F, MaxTargetSize)       \
    ANALYTICS_ABILITY_RANGE(F, RateLimitingType)    \
    ANALYTICS_ABILITY_RANGE(F, MinRate)             \
    ANALYTICS_ABILITY_RANGE(F, MaxRate)
class AbnormalSpeedAbility : public BaseDomain {
    // This is the one class here that passes an element name. The spelling is part of the
    // exchanged form, so correcting it would change what is written and looked up.
    DOMAIN_MEMBERS(AbnormalSpeedAbility, BaseDomain, .element("AbnormalSpeedAblity"))
};
DOMAIN_XML_CLASS(AbnormalSpeedAbility)

#define AbnormalSpeedRegionParam_FIELDS(F)                  \
    ANALYTICS_REGION_TARGET_TYPE(F)                         \
    ANALYTICS_REGION_TARGET_SIZE(F)                         \
    F(Int, RateLimitingType, "RateLimitingType", .strict()) \
    F(Int, MinRate, "MinRate", .strict())                   \
    F(Int, MaxRate, "MaxRate", .strict())                   \
    F(Obj<PolygonArea>, Region, "Region")
class AbnormalSpeedRegionParam : public BaseDomain {
    // A missing strict attribute fails the read, and values are taken as the read goes on. Without
    // "MaxRate", for example, "RateLimitingType" and "MinRate" may already be replaced when the
    // read fails.
    DOMAIN_MEMBERS(AbnormalSpeedRegionParam, BaseDomain, ANALYTICS_REGION_OPTS)
};
DOMAIN_XML_CLASS(AbnormalSpeedRegionParam)

#define AbnormalSpeedParam_FIELDS(F) ANALYTICS_RULE_FIELDS(F, AbnormalSpeedRegionParam)
class AbnormalSpeedParam : public IntelligentEvent {
    // The fields come from the shared rule macro, with the region class as item type. The three
    // rules here pass 15, 16 and 17, a different number each.
    DOMAIN_MEMBERS(AbnormalSpeedParam, IntelligentEvent, ANALYTICS_RULE_OPTS(15))
};
DOMAIN_XML_CLASS(AbnormalSpeedParam)

// The angle is a range of floats ("%f").
#define ConverseAbility_FIELDS(F)                   \
    ANALYTICS_ABILITY_LIB_ID(F)                     \
    ANALYTICS_ABILITY_ENABLE(F)                     \
    ANALYTICS_ABILITY_REGION(F)                     \
    ANALYTICS_ABILITY_SWITCH(F, DetailGet)          \
    ANALYTICS_ABILITY_RANGE(F, TargetTypeConstrain) \
    ANALYTICS_ABILITY_RANGE(F, TargetType)          \
    ANALYTICS_ABILITY_RANGE(F, TargetSizeConstrain) \
    ANALYTICS_ABILITY_RANGE(F, MinTargetSize)       \
    ANALYTICS_ABILITY_RANGE(F, MaxTargetSize)       \
    ANALYTICS_ABILITY_FLOAT_RANGE(F, ConverseAngle)
class ConverseAbility : public BaseDomain {
    // The library id comes before the enable flag here, the reverse of the abnormal speed ability.
    DOMAIN_MEMBERS(ConverseAbility, BaseDomain)
};
DOMAIN_XML_CLASS(ConverseAbility)

#define ConverseRegionParam_FIELDS(F)                   \
    ANALYTICS_REGION_TARGET_TYPE(F)                     \
    ANALYTICS_REGION_TARGET_SIZE(F)                     \
    F(Float, ConverseAngle, "ConverseAngle", .strict()) \
    F(Obj<PolygonArea>, Region, "Region")
class ConverseRegionParam : public BaseDomain {
    // The angle is a single float, matching the float range in ConverseAbility; an Int field would
    // drop fractions such as 22.5.
    DOMAIN_MEMBERS(ConverseRegionParam, BaseDomain, ANALYTICS_REGION_OPTS)
};
DOMAIN_XML_CLASS(ConverseRegionParam)

// Unlike the other rules, a converse rule without its region list reads
// well and keeps its regions; a list present must still read whole.
#define ConverseParam_FIELDS(F)                                                      \
    F(Bool, IsGetDetail, "IsGetDetail", .strict())                                   \
    F(List<ConverseRegionParam>, ConverseRegionParamList, "ConverseRegionParamList", \
      .listRead(dom::ListRead::RequiredWhenPresent).guardedWrite())
class ConverseParam : public IntelligentEvent {
    // The fields are spelled out because the list needs its own read option, so a change to
    // ANALYTICS_RULE_FIELDS doesn't reach this class. Only the list may be absent: "IsGetDetail"
    // is still strict.
    DOMAIN_MEMBERS(ConverseParam, IntelligentEvent, ANALYTICS_RULE_OPTS(16))
};
DOMAIN_XML_CLASS(ConverseParam)

#define NoParkingAbility_FIELDS(F)            \
    ANALYTICS_ABILITY_LIB_ID(F)               \
    ANALYTICS_ABILITY_ENABLE(F)               \
    ANALYTICS_ABILITY_REGION(F)               \
    ANALYTICS_ABILITY_SWITCH(F, DetailGet)    \
    ANALYTICS_ABILITY_RANGE(F, MinTargetSize) \
    ANALYTICS_ABILITY_RANGE(F, MaxTargetSize) \
    ANALYTICS_ABILITY_RANGE(F, MinTime)
class NoParkingAbility : public BaseDomain {
    // Has no target type and no size constraint switch, unlike the other two abilities.
    DOMAIN_MEMBERS(NoParkingAbility, BaseDomain)
};
DOMAIN_XML_CLASS(NoParkingAbility)

#define NoParkingRegionParam_FIELDS(F)                \
    F(Int, MinTargetSize, "MinTargetSize", .strict()) \
    F(Int, MaxTargetSize, "MaxTargetSize", .strict()) \
    F(Int, MinTime, "MinTime", .strict())             \
    F(Obj<PolygonArea>, Region, "Region")
class NoParkingRegionParam : public BaseDomain {
    // Lists both size limits itself instead of using the shared target size macro, and all three
    // numbers are strict.
    DOMAIN_MEMBERS(NoParkingRegionParam, BaseDomain, ANALYTICS_REGION_OPTS)
};
DOMAIN_XML_CLASS(NoParkingRegionParam)

#define NoParkingParam_FIELDS(F) ANALYTICS_RULE_FIELDS(F, NoParkingRegionParam)
class NoParkingParam : public IntelligentEvent {
    // Uses the shared rule fields, so the converse rule's leniency about a missing region list is
    // not repeated here.
    DOMAIN_MEMBERS(NoParkingParam, IntelligentEvent, ANALYTICS_RULE_OPTS(17))
};
DOMAIN_XML_CLASS(NoParkingParam)

// clang-format off
#define ANALYTICS_SPEED_CLASSES(X) \
    X(AbnormalSpeedAbility) X(AbnormalSpeedParam) X(ConverseAbility) X(ConverseParam) X(NoParkingAbility) \
    X(NoParkingParam)
#define ANALYTICS_SPEED_UNREGISTERED_CLASSES(X) \
    X(AbnormalSpeedRegionParam) X(ConverseRegionParam) X(NoParkingRegionParam)
// clang-format on
