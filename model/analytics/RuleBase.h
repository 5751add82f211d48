#pragma once

// What every analysis rule is drawn with and shares: a line, a polygon and
// its corners, a segment with the real size it stands for, and the common
// part of every rule parameter (which rule, its source, enable flag, alarm
// interval, schedule and alarm actions). Also the pieces every rule family
// describes itself with: the ability items and the rule parameter's own part.

#include <vector>

#include "base/DomainEngine.h"
#include "model/alarm/AlarmActions.h"
#include "model/alarm/AlarmPolicies.h"
#include "model/device/Schedule.h"

// A line from a start to an end point. The coordinates are floats here but
// whole numbers on the wire: written cut toward zero (saturated to the int
// range, NaN as 0), read back from the int text.
#define LineCross_FIELDS(F)                           \
    F(FloatAsInt, LineCrossStartX, "LineCrossStartX") \
    F(FloatAsInt, LineCrossStartY, "LineCrossStartY") \
    F(FloatAsInt, LineCrossEndX, "LineCrossEndX")     \
    F(FloatAsInt, LineCrossEndY, "LineCrossEndY")
class LineCross : public BaseDomain {
    DOMAIN_MEMBERS(LineCross, BaseDomain)
    DOMAIN_EQUALITY(LineCross)
};
DOMAIN_XML_CLASS(LineCross)

// One corner of a polygon: a plain pair of floats, without type id.
class QKPoint {
public:
    QKPoint() = default;
    QKPoint(float x, float y) : m_Xval(x), m_Yval(y) {}
    float getXval() const { return m_Xval; }
    float getYval() const { return m_Yval; }
    void setXval(float x) { m_Xval = x; }
    void setYval(float y) { m_Yval = y; }
    bool operator==(const QKPoint& other) const { return m_Xval == other.m_Xval && m_Yval == other.m_Yval; }
    bool operator!=(const QKPoint& other) const { return !(*this == other); }

private:
    float m_Xval = 0.0f;
    float m_Yval = 0.0f;
};

bool polygonAreaWritePoints(const BaseDomain& object, TiXmlElement& element);
bool polygonAreaReadPoints(const TiXmlElement& element, BaseDomain& object);

// A polygon, its corners in order. Written as one "QKPoint" child per corner
// ("Xval", "Yval" as "%f"); read from every child element whatever its name
// (a missing coordinate gives 0), appended to the corners already held. An
// element without children is no polygon: the read answers false.
#define PolygonArea_FIELDS(F)
class PolygonArea : public BaseDomain {
    DOMAIN_MEMBERS(PolygonArea, BaseDomain,
                   .writeHook(&polygonAreaWritePoints).readHook(&polygonAreaReadPoints))

public:
    // Appends the corner (x, y).
    void addPoint(float x, float y) { m_PointList.push_back(QKPoint(x, y)); }
    // A copy of the corners.
    std::vector<QKPoint> getPointList() const { return m_PointList; }
    void setPointList(const std::vector<QKPoint>& points) { m_PointList = points; }
    bool operator==(const PolygonArea& other) const { return m_PointList == other.m_PointList; }
    bool operator!=(const PolygonArea& other) const { return !(*this == other); }

private:
    std::vector<QKPoint> m_PointList;
};
DOMAIN_XML_CLASS(PolygonArea)

// A segment of the picture and the real size it stands for. Both numbers
// are required, and so is the "Segment" child; a present one that cannot be
// read leaves the segment as it was and fails the read.
#define PixelToRealSize_FIELDS(F)                       \
    F(Int, RealSize, "RealSize", .strict())             \
    F(Int, SegmentLayType, "SegmentLayType", .strict()) \
    F(Obj<LineCross>, Segment, "Segment", .objRead(dom::ObjRead::Required).guardedWrite())
class PixelToRealSize : public BaseDomain {
    DOMAIN_MEMBERS(PixelToRealSize, BaseDomain)
    DOMAIN_EQUALITY(PixelToRealSize)
};
DOMAIN_XML_CLASS(PixelToRealSize)

// The common part of every rule parameter, carried in the rule's child
// "IntelligentEvent". The source's identity and enable flag are read
// silently (missing: 0, empty, false); "AlarmInterval" is required; then the
// schedule and the four action containers must all be there, read in this
// order: the first one missing stops the read (it and the later ones keep
// their values), a schedule that cannot be read is left as it was, and each
// action list is replaced by a complete read only. A nested part that cannot
// be written is left out and fails the write.
#define IntelligentEvent_FIELDS(F)                                                                        \
    F(Int, SourceType, "SourceType")                                                                      \
    F(Int, SourceID, "SourceID")                                                                          \
    F(String, SourceName, "SourceName")                                                                   \
    F(Bool, EnableFlag, "EnableFlag")                                                                     \
    F(Int, AlarmInterval, "AlarmInterval", .strict())                                                     \
    F(Obj<ScheduleTimeParam>, ScheduleTimeParam, "ScheduleTimeParam",                                     \
      .objRead(dom::ObjRead::RequiredTolerant))                                                           \
    F(List<AlarmLinkageParam>, AlarmLinkageParamList, "AlarmLinkageParamList",                            \
      .listRead(dom::ListRead::Required))                                                                 \
    F(List<PTZActionParam>, PTZActionParamList, "PTZActionParamList", .listRead(dom::ListRead::Required)) \
    F(List<AlarmOutAction>, AlarmOutActionList, "AlarmOutActionList", .listRead(dom::ListRead::Required)) \
    F(List<RecordActionParam>, RecordActionParamList, "RecordActionParamList",                            \
      .listRead(dom::ListRead::Required))
class IntelligentEvent : public BaseDomain {
    DOMAIN_MEMBERS(IntelligentEvent, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(IntelligentEvent)

// ---- The shared part of the rule families -------------------------------------

// A rule parameter's class options: its common part in the child
// "IntelligentEvent" (required; what that part reads is kept even when its
// read stops early) and its rule kind in SourceType.
#define ANALYTICS_RULE_OPTS(kind) \
    .baseChild("IntelligentEvent").baseChildRequired().baseDef("SourceType", kind)

// A rule parameter's own fields: the detail flag (required) and the list of
// its regions, in "<Region>List". The list must be there and be read whole,
// else the read fails with the regions as they were; a region that cannot be
// written fails the write and its container is left out.
#define ANALYTICS_RULE_FIELDS(F, Region)           \
    F(Bool, IsGetDetail, "IsGetDetail", .strict()) \
    F(List<Region>, Region##List, #Region "List", .listRead(dom::ListRead::Required).guardedWrite())

// A region's class options: a geometry child that cannot be written is left
// out and fails the write.
#define ANALYTICS_REGION_OPTS .strictWrite()

// The target filters that most regions carry; like every attribute of a
// region they are required ("<Region>Xml::parseDomainXmlNode get <name>
// failed \n" and false when missing).
#define ANALYTICS_REGION_TARGET_TYPE(F)                            \
    F(Bool, TargetTypeConstrain, "TargetTypeConstrain", .strict()) \
    F(Int, TargetType, "TargetType", .strict())
#define ANALYTICS_REGION_TARGET_SIZE(F)                            \
    F(Bool, TargetSizeConstrain, "TargetSizeConstrain", .strict()) \
    F(Int, MinTargetSize, "MinTargetSize", .strict())              \
    F(Int, MaxTargetSize, "MaxTargetSize", .strict())

// The ability items: child elements of an ability record, each a support
// flag "enable" with, by shape, "edgeNum" and "maxRegionNum" (the "Region"
// item), "min" and "max" (ranges) and a "unit" of at most 10 characters
// written only when not empty. A missing item or attribute reads as
// false/0/empty after its line; the unit setter refuses a longer text, so
// such a unit leaves the previous one.
namespace analytics {
constexpr char kItemMissing[] =
    "IntelligenceAnalyseAbilityXml Failed! get %s Node In %s Node failed! can not find this node! \n";
constexpr char kItemEnableMissing[] =
    "IntelligenceAnalyseAbilityXml Failed! get Enable of %s Node In %s Node failed! Default false! \n";
constexpr char kItemMinMissing[] =
    "IntelligenceAnalyseAbilityXml Failed! get Min of %s Node In %s Node failed! Default 0! \n";
constexpr char kItemMaxMissing[] =
    "IntelligenceAnalyseAbilityXml Failed! get Max of %s Node In %s Node failed! Default 0! \n";
constexpr char kRegionMissing[] =
    "IntelligenceAnalyseAbilityXml::getRegionParam get Region Node In %s Node Failed! \n";
constexpr char kRegionEnableMissing[] =
    "IntelligenceAnalyseAbilityXml::getRegionParam get Enable of Region Node In %s Node Failed! Default "
    "false! \n";
constexpr char kRegionEdgeNumMissing[] =
    "IntelligenceAnalyseAbilityXml::getRegionParam get EdgeNum of Region Node In %s Node Failed! Default 0! "
    "\n";
}  // namespace analytics

// The record's own attributes, strict with their messages ("Enable").
#define ANALYTICS_ABILITY_LIB_ID(F) F(Int, LibId, "LibId", .strict())
#define ANALYTICS_ABILITY_ENABLE(F) F(Bool, Enable, "enable", .strict().msgName("Enable"))

#define ANALYTICS_ITEM_(Item) .inChild(Item).childMissing(analytics::kItemMissing)
// "Region": RegionEnable, RegionEdgeNum, RegionMaxRegionNum.
#define ANALYTICS_ABILITY_REGION(F)                       \
    F(Bool, RegionEnable, "enable",                       \
      .inChild("Region")                                  \
          .childMissing(analytics::kRegionMissing)        \
          .attrMissing(analytics::kRegionEnableMissing))  \
    F(Int, RegionEdgeNum, "edgeNum",                      \
      .inChild("Region")                                  \
          .childMissing(analytics::kRegionMissing)        \
          .attrMissing(analytics::kRegionEdgeNumMissing)) \
    F(Int, RegionMaxRegionNum, "maxRegionNum", .inChild("Region").childMissing(analytics::kRegionMissing))
// A switch item: <Item>Enable.
#define ANALYTICS_ABILITY_SWITCH(F, Item) \
    F(Bool, Item##Enable, "enable", ANALYTICS_ITEM_(#Item).attrMissing(analytics::kItemEnableMissing))
// A switch item with a unit: <Item>Enable, <Item>Unit.
#define ANALYTICS_ABILITY_SWITCH_UNIT(F, Item) \
    ANALYTICS_ABILITY_SWITCH(F, Item)          \
    F(CharArr<11>, Item##Unit, "unit", ANALYTICS_ITEM_(#Item).onlyNonEmpty())
// A range item without unit: <Item>Enable, <Item>Min, <Item>Max.
#define ANALYTICS_ABILITY_RANGE_NO_UNIT(F, Item)                                             \
    ANALYTICS_ABILITY_SWITCH(F, Item)                                                        \
    F(Int, Item##Min, "min", ANALYTICS_ITEM_(#Item).attrMissing(analytics::kItemMinMissing)) \
    F(Int, Item##Max, "max", ANALYTICS_ITEM_(#Item).attrMissing(analytics::kItemMaxMissing))
// A range item: <Item>Enable, <Item>Min, <Item>Max, <Item>Unit.
#define ANALYTICS_ABILITY_RANGE(F, Item)     \
    ANALYTICS_ABILITY_RANGE_NO_UNIT(F, Item) \
    F(CharArr<11>, Item##Unit, "unit", ANALYTICS_ITEM_(#Item).onlyNonEmpty())
// A range item of floats ("%f"): <Item>Enable, <Item>Min, <Item>Max, <Item>Unit.
#define ANALYTICS_ABILITY_FLOAT_RANGE(F, Item)                                                 \
    ANALYTICS_ABILITY_SWITCH(F, Item)                                                          \
    F(Float, Item##Min, "min", ANALYTICS_ITEM_(#Item).attrMissing(analytics::kItemMinMissing)) \
    F(Float, Item##Max, "max", ANALYTICS_ITEM_(#Item).attrMissing(analytics::kItemMaxMissing)) \
    F(CharArr<11>, Item##Unit, "unit", ANALYTICS_ITEM_(#Item).onlyNonEmpty())

// clang-format off
#define ANALYTICS_BASE_CLASSES(X) X(LineCross)
#define ANALYTICS_BASE_UNREGISTERED_CLASSES(X) X(IntelligentEvent) X(PolygonArea) X(PixelToRealSize)
// clang-format on
