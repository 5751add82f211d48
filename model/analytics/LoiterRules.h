/*
 * Declares four rule families through field tables: each class has a macro named after it that
 * lists its members with their XML names and read options, and DOMAIN_MEMBERS receives that class
 * name. A rule class derives from IntelligentEvent for the common part and holds a list of its
 * region class, while an ability class stands apart and records what the library supports. The two
 * lists at the end split the classes: AnalyticsDomains.cpp turns the first into registry rows, and
 * the second names the region classes, which the rules carry in their own lists.
 */
#pragma once

// The loitering, multiple loitering, object-left and object-moved rules: for
// each, ability, region and rule parameter as in every rule family. The
// loitering region names its path flag "IsAnalysisPath", the multiple
// loitering region "AnalysisPath".

#include "base/DomainEngine.h"
#include "model/analytics/RuleBase.h"

// The item name is pasted into member names and also used as the child element's name.
// ANALYTICS_ABILITY_RANGE(F, MinTime) gives MinTimeEnable, MinTimeMin, MinTimeMax and MinTimeUnit,
// all from the child "MinTime", while the switch DetailGet gives DetailGetEnable alone. Renaming
// an item therefore changes the accessors and the XML together.
#define LoiterAbility_FIELDS(F)                     \
    ANALYTICS_ABILITY_LIB_ID(F)                     \
    ANALYTICS_ABILITY_ENABLE(F)                     \
    ANALYTICS_ABILITY_REGION(F)                     \
    ANALYTICS_ABILITY_SWITCH(F, DetailGet)          \
    ANALYTICS_ABILITY_RANGE(F, AnalysisPath)        \
    ANALYTICS_ABILITY_RANGE(F, TargetTypeConstrain) \
    ANALYTICS_ABILITY_RANGE(F, TargetType)          \
    ANALYTICS_ABILITY_RANGE(F, TargetSizeConstrain) \
    ANALYTICS_ABILITY_RANGE(F, MinTargetSize)       \
    ANALYTICS_ABILITY_RANGE(F, MaxTargetSize)       \
    ANALYTICS_ABILITY_RANGE(F, MinTime)
class LoiterAbility : public BaseDomain {
    DOMAIN_MEMBERS(LoiterAbility, BaseDomain)
};
DOMAIN_XML_CLASS(LoiterAbility)

#define LoiterRegionParam_FIELDS(F)                      \
    ANALYTICS_REGION_TARGET_TYPE(F)                      \
    ANALYTICS_REGION_TARGET_SIZE(F)                      \
    F(Int, MinTime, "MinTime", .strict())                \
    F(Bool, IsAnalysisPath, "IsAnalysisPath", .strict()) \
    F(Obj<PolygonArea>, Region, "Region")
class LoiterRegionParam : public BaseDomain {
    // A Region that cannot be written fails this region's write, and through the guarded list in
    // LoiterParam the rule's write as well.
    DOMAIN_MEMBERS(LoiterRegionParam, BaseDomain, ANALYTICS_REGION_OPTS)
};
DOMAIN_XML_CLASS(LoiterRegionParam)

#define LoiterParam_FIELDS(F) ANALYTICS_RULE_FIELDS(F, LoiterRegionParam)
class LoiterParam : public IntelligentEvent {
    // The region class name is turned into text for the list element, "LoiterRegionParamList", so
    // renaming LoiterRegionParam would change the XML.
    DOMAIN_MEMBERS(LoiterParam, IntelligentEvent, ANALYTICS_RULE_OPTS(11))
};
DOMAIN_XML_CLASS(LoiterParam)

#define MultiLoiterAbility_FIELDS(F)                \
    ANALYTICS_ABILITY_LIB_ID(F)                     \
    ANALYTICS_ABILITY_ENABLE(F)                     \
    ANALYTICS_ABILITY_REGION(F)                     \
    ANALYTICS_ABILITY_SWITCH(F, DetailGet)          \
    ANALYTICS_ABILITY_RANGE(F, AnalysisPath)        \
    ANALYTICS_ABILITY_RANGE(F, TargetSizeConstrain) \
    ANALYTICS_ABILITY_RANGE(F, MinTargetSize)       \
    ANALYTICS_ABILITY_RANGE(F, MaxTargetSize)       \
    ANALYTICS_ABILITY_RANGE(F, MinTime)             \
    ANALYTICS_ABILITY_SWITCH(F, ForbiddenType)      \
    ANALYTICS_ABILITY_RANGE(F, Minimum)             \
    ANALYTICS_ABILITY_RANGE(F, Maximum)
class MultiLoiterAbility : public BaseDomain {
    // Minimum and Maximum are range items themselves, so the lower bound of Minimum is MinimumMin
    // and its upper bound MinimumMax.
    DOMAIN_MEMBERS(MultiLoiterAbility, BaseDomain)
};
DOMAIN_XML_CLASS(MultiLoiterAbility)

// No target type here.
#define MultiLoiterRegionParam_FIELDS(F)               \
    ANALYTICS_REGION_TARGET_SIZE(F)                    \
    F(Int, MinTime, "MinTime", .strict())              \
    F(Bool, AnalysisPath, "AnalysisPath", .strict())   \
    F(Bool, ForbiddenType, "ForbiddenType", .strict()) \
    F(Int, Minimum, "Minimum", .strict())              \
    F(Int, Maximum, "Maximum", .strict())              \
    F(Obj<PolygonArea>, Region, "Region")
class MultiLoiterRegionParam : public BaseDomain {
    // One missing strict attribute, such as "Minimum", fails this region, which fails the rule's
    // list read and keeps the old regions.
    DOMAIN_MEMBERS(MultiLoiterRegionParam, BaseDomain, ANALYTICS_REGION_OPTS)
};
DOMAIN_XML_CLASS(MultiLoiterRegionParam)

#define MultiLoiterParam_FIELDS(F) ANALYTICS_RULE_FIELDS(F, MultiLoiterRegionParam)
class MultiLoiterParam : public IntelligentEvent {
    // The kind goes into SourceType, which tells rules apart: 11 to 14 are taken here, 8 to 10 by
    // the perimeter rules and 20 by people counting.
    DOMAIN_MEMBERS(MultiLoiterParam, IntelligentEvent, ANALYTICS_RULE_OPTS(12))
};
DOMAIN_XML_CLASS(MultiLoiterParam)

// Object left behind and object moved away share their ability and region.
#define ANALYTICS_OBJECT_ABILITY_FIELDS_(F)   \
    ANALYTICS_ABILITY_LIB_ID(F)               \
    ANALYTICS_ABILITY_ENABLE(F)               \
    ANALYTICS_ABILITY_REGION(F)               \
    ANALYTICS_ABILITY_SWITCH(F, DetailGet)    \
    ANALYTICS_ABILITY_RANGE(F, MinTargetSize) \
    ANALYTICS_ABILITY_RANGE(F, MaxTargetSize) \
    ANALYTICS_ABILITY_RANGE(F, MinTime)
#define ANALYTICS_OBJECT_REGION_FIELDS_(F)            \
    F(Int, MinTargetSize, "MinTargetSize", .strict()) \
    F(Int, MaxTargetSize, "MaxTargetSize", .strict()) \
    F(Int, MinTime, "MinTime", .strict())             \
    F(Obj<PolygonArea>, Region, "Region")

#define ObjLeftAbility_FIELDS(F) ANALYTICS_OBJECT_ABILITY_FIELDS_(F)
class ObjLeftAbility : public BaseDomain {
    DOMAIN_MEMBERS(ObjLeftAbility, BaseDomain)
};
DOMAIN_XML_CLASS(ObjLeftAbility)

#define ObjLeftRegionParam_FIELDS(F) ANALYTICS_OBJECT_REGION_FIELDS_(F)
class ObjLeftRegionParam : public BaseDomain {
    // These regions have no "TargetSizeConstrain". Using ANALYTICS_REGION_TARGET_SIZE instead
    // would add it as a strict attribute and fail the read of every region without it.
    DOMAIN_MEMBERS(ObjLeftRegionParam, BaseDomain, ANALYTICS_REGION_OPTS)
};
DOMAIN_XML_CLASS(ObjLeftRegionParam)

#define ObjLeftParam_FIELDS(F) ANALYTICS_RULE_FIELDS(F, ObjLeftRegionParam)
class ObjLeftParam : public IntelligentEvent {
    DOMAIN_MEMBERS(ObjLeftParam, IntelligentEvent, ANALYTICS_RULE_OPTS(13))
};
DOMAIN_XML_CLASS(ObjLeftParam)

#define ObjMovedAbility_FIELDS(F) ANALYTICS_OBJECT_ABILITY_FIELDS_(F)
class ObjMovedAbility : public BaseDomain {
    // A change to the shared ability table changes ObjLeftAbility too.
    DOMAIN_MEMBERS(ObjMovedAbility, BaseDomain)
};
DOMAIN_XML_CLASS(ObjMovedAbility)

#define ObjMovedRegionParam_FIELDS(F) ANALYTICS_OBJECT_REGION_FIELDS_(F)
class ObjMovedRegionParam : public BaseDomain {
    // Same fields as ObjLeftRegionParam, but a class of its own, so that its list is named
    // "ObjMovedRegionParamList".
    DOMAIN_MEMBERS(ObjMovedRegionParam, BaseDomain, ANALYTICS_REGION_OPTS)
};
DOMAIN_XML_CLASS(ObjMovedRegionParam)

#define ObjMovedParam_FIELDS(F) ANALYTICS_RULE_FIELDS(F, ObjMovedRegionParam)
class ObjMovedParam : public IntelligentEvent {
    DOMAIN_MEMBERS(ObjMovedParam, IntelligentEvent, ANALYTICS_RULE_OPTS(14))
};
DOMAIN_XML_CLASS(ObjMovedParam)

// clang-format off
#define ANALYTICS_LOITER_CLASSES(X) \
    X(LoiterAbility) X(LoiterParam) X(MultiLoiterAbility) X(MultiLoiterParam) X(ObjLeftAbility) X(ObjLeftParam) \
    X(ObjMovedAbility) X(ObjMovedParam)
#define ANALYTICS_LOITER_UNREGISTERED_CLASSES(X) \
    X(LoiterRegionParam) X(MultiLoiterRegionParam) X(ObjLeftRegionParam) X(ObjMovedRegionParam)
// clang-format on
