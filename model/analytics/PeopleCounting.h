#pragma once

// People counting: the rule (what the library supports, the counting lines
// and the rule's parameters, rule kind 20), the count query (which device, camera, span and interval)
// and its answer, one record per time with the persons in and out. Every
// attribute of a query or a record is required: a missing one is reported and
// fails the read, the values before it stored. The 64-bit times travel as the
// signed int of their low 32 bits; device id and address texts longer than
// their arrays (32 and 48 characters) are refused and the old text kept.

#include "base/DomainEngine.h"
#include "model/analytics/RuleBase.h"

// "LibId" before "enable"; no item carries a unit.
#define HCNTAbility_FIELDS(F)                     \
    ANALYTICS_ABILITY_LIB_ID(F)                   \
    ANALYTICS_ABILITY_ENABLE(F)                   \
    ANALYTICS_ABILITY_REGION(F)                   \
    ANALYTICS_ABILITY_SWITCH(F, DetailGet)        \
    ANALYTICS_ABILITY_SWITCH(F, TriggerDirection) \
    ANALYTICS_ABILITY_RANGE_NO_UNIT(F, MaxHCNT)
class HCNTAbility : public BaseDomain {
    DOMAIN_MEMBERS(HCNTAbility, BaseDomain)
};
DOMAIN_XML_CLASS(HCNTAbility)

// One counting line; known to no registry, it travels inside HCNTParam. A
// missing "TripWireLine" keeps the line.
#define HCNTRegionParam_FIELDS(F)                           \
    F(Int, TriggerDirection, "TriggerDirection", .strict()) \
    F(Obj<LineCross>, TripWireLine, "TripWireLine", .guardedWrite())
class HCNTRegionParam : public BaseDomain {
    DOMAIN_MEMBERS(HCNTRegionParam, BaseDomain)
};
DOMAIN_XML_CLASS(HCNTRegionParam)

// The rule: its common part is written first, but read only after the three
// attributes, which are required.
#define HCNTParam_FIELDS(F)                         \
    F(Int, SaveInterval, "SaveInterval", .strict()) \
    F(Int, MAXHCount, "MAXHCount", .strict())       \
    ANALYTICS_RULE_FIELDS(F, HCNTRegionParam)
class HCNTParam : public IntelligentEvent {
    DOMAIN_MEMBERS(HCNTParam, IntelligentEvent, ANALYTICS_RULE_OPTS(20).baseReadAfter("IsGetDetail"))
};
DOMAIN_XML_CLASS(HCNTParam)

#define HCNTQueryCondition_FIELDS(F)                \
    F(Int, Type, "Type", .strict())                 \
    F(Int, Interval, "Interval", .strict())         \
    F(CharArr<33>, DeviceId, "DeviceId", .strict()) \
    F(CharArr<49>, DeviceIp, "DeviceIp", .strict()) \
    F(Int, CameraId, "CameraId", .strict())         \
    F(I64Low32, BeginTime, "BeginTime", .strict())  \
    F(I64Low32, EndTime, "EndTime", .strict())
class HCNTQueryCondition : public BaseDomain {
    DOMAIN_MEMBERS(HCNTQueryCondition, BaseDomain)
};
DOMAIN_XML_CLASS(HCNTQueryCondition)

// One count record; known to no registry, it travels inside HCNTQueryResult.
#define HCNTItem_FIELDS(F)                                \
    F(I64Low32, Time, "Time", .strict().msgName("nTime")) \
    F(Int, NumIn, "NumIn", .strict())                     \
    F(Int, NumOut, "NumOut", .strict())                   \
    F(CharArr<33>, DeviceId, "DeviceId", .strict())       \
    F(CharArr<49>, DeviceIp, "DeviceIp", .strict())       \
    F(Int, CameraId, "CameraId", .strict())
class HCNTItem : public BaseDomain {
    DOMAIN_MEMBERS(HCNTItem, BaseDomain)
};
DOMAIN_XML_CLASS(HCNTItem)

// The answer: without "HCNTItemList", or with a record that fails, the read
// fails and the records stay as they were.
#define HCNTQueryResult_FIELDS(F) \
    F(List<HCNTItem>, HCNTItemList, "HCNTItemList", .listRead(dom::ListRead::Required).guardedWrite())
class HCNTQueryResult : public BaseDomain {
    DOMAIN_MEMBERS(HCNTQueryResult, BaseDomain)
};
DOMAIN_XML_CLASS(HCNTQueryResult)

// clang-format off
#define ANALYTICS_PEOPLE_COUNTING_CLASSES(X) \
    X(HCNTAbility) X(HCNTParam) X(HCNTQueryCondition) X(HCNTQueryResult)
#define ANALYTICS_PEOPLE_COUNTING_UNREGISTERED_CLASSES(X) X(HCNTRegionParam) X(HCNTItem)
// clang-format on
