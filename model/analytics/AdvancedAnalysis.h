#pragma once

// The advanced scene analysis (what the library offers, the chosen settings
// with their calibration segments, one calibration record), and the two
// rules without regions: bad signal (rule kind 18) and camera tamper (19).

#include "base/DomainEngine.h"
#include "model/analytics/RuleBase.h"

bool advancedAbilityWritePixelItems(const BaseDomain& object, TiXmlElement& element);
bool advancedAbilityReadPixelItems(const TiXmlElement& element, BaseDomain& object);

// What the library's advanced analysis supports. "enable" and "LibId" are
// required, silently. The calibration items sit one level deeper, in the
// child "PixelToRealSize" (its own "enable", then "RealSize" with a unit,
// "SegmentLayType" and "Segment"), which the class's hooks write last and
// read; without that child the four flags read false and the unit empty,
// after the item's line.
#define AdvancedAbility_FIELDS(F)                                   \
    F(Bool, Enable, "enable", .strict().msg(dom::Msg::None))        \
    F(Int, LibId, "LibId", .strict().msg(dom::Msg::None))           \
    ANALYTICS_ABILITY_RANGE(F, Scene)                               \
    ANALYTICS_ABILITY_SWITCH_UNIT(F, Hight)                         \
    ANALYTICS_ABILITY_SWITCH_UNIT(F, Angle)                         \
    ANALYTICS_ABILITY_SWITCH_UNIT(F, FOV)                           \
    ANALYTICS_ABILITY_RANGE_NO_UNIT(F, CameraShake)                 \
    ANALYTICS_ABILITY_RANGE_NO_UNIT(F, HighNoise)                   \
    ANALYTICS_ABILITY_RANGE_NO_UNIT(F, LowContrast)                 \
    ANALYTICS_ABILITY_RANGE_NO_UNIT(F, PeriodMotion)                \
    ANALYTICS_ABILITY_RANGE(F, PeriodMotionTime)                    \
    F(Bool, PixelToRealSizeEnable, "PixelToRealSize", .noXmlForm()) \
    F(Bool, RealSizeEnable, "RealSize", .noXmlForm())               \
    F(CharArr<11>, RealSizeUnit, "RealSize", .noXmlForm())          \
    F(Bool, SegmentLayTypeEnable, "SegmentLayType", .noXmlForm())   \
    F(Bool, SegmentEnable, "Segment", .noXmlForm())
class AdvancedAbility : public BaseDomain {
    DOMAIN_MEMBERS(AdvancedAbility, BaseDomain,
                   .writeHook(&advancedAbilityWritePixelItems).readHook(&advancedAbilityReadPixelItems))
};
DOMAIN_XML_CLASS(AdvancedAbility)

// The chosen advanced settings: every attribute required, with its line.
// Without "PixelToRealSizeList" the segments stay as they were; a present
// list replaces them only when every segment reads whole.
#define AdvancedParam_FIELDS(F)                                          \
    F(Int, Scene, "Scene", .strict())                                    \
    F(Int, Hight, "Hight", .strict())                                    \
    F(Float, Angle, "Angle", .strict())                                  \
    F(Float, FOV, "FOV", .strict())                                      \
    F(Int, CameraShake, "CameraShake", .strict())                        \
    F(Int, HighNoise, "HighNoise", .strict())                            \
    F(Int, LowContrast, "LowContrast", .strict())                        \
    F(Int, PeriodMotion, "PeriodMotion", .strict())                      \
    F(Int, PeriodMotionTime, "PeriodMotionTime", .strict())              \
    F(List<PixelToRealSize>, PixelToRealSizeList, "PixelToRealSizeList", \
      .listRead(dom::ListRead::RequiredWhenPresent).guardedWrite())
class AdvancedParam : public BaseDomain {
    DOMAIN_MEMBERS(AdvancedParam, BaseDomain)
};
DOMAIN_XML_CLASS(AdvancedParam)

// One calibration: a position in the child "Pos" (required: without it the
// read fails before anything is stored; a missing coordinate reads 0) and
// four required doubles ("%lf", every digit of any magnitude).
#define CLBRParam_FIELDS(F)                                    \
    F(Float, PosXval, "Xval", .inChild("Pos").childRequired()) \
    F(Float, PosYval, "Yval", .inChild("Pos").childRequired()) \
    F(Double, Area, "Area", .strict())                         \
    F(Double, Ratio, "Ratio", .strict())                       \
    F(Double, Width, "Width", .strict())                       \
    F(Double, Height, "Height", .strict())
class CLBRParam : public BaseDomain {
    DOMAIN_MEMBERS(CLBRParam, BaseDomain)

public:
    QKPoint getPos() const { return QKPoint(getPosXval(), getPosYval()); }
    void setPos(const QKPoint& pos)
    {
        setPosXval(pos.getXval());
        setPosYval(pos.getYval());
    }
};
DOMAIN_XML_CLASS(CLBRParam)

// The bad-signal rule: "LibId" before "enable", one switch item.
#define SignalBadAbility_FIELDS(F) \
    ANALYTICS_ABILITY_LIB_ID(F)    \
    ANALYTICS_ABILITY_ENABLE(F)    \
    ANALYTICS_ABILITY_SWITCH(F, DetailGet)
class SignalBadAbility : public BaseDomain {
    DOMAIN_MEMBERS(SignalBadAbility, BaseDomain)
};
DOMAIN_XML_CLASS(SignalBadAbility)

#define SignalBadParam_FIELDS(F) F(Bool, IsGetDetail, "IsGetDetail", .strict())
class SignalBadParam : public IntelligentEvent {
    DOMAIN_MEMBERS(SignalBadParam, IntelligentEvent, ANALYTICS_RULE_OPTS(18))
};
DOMAIN_XML_CLASS(SignalBadParam)

// The camera-tamper rule: "enable" before "LibId", one range item with unit.
#define CameraTamperAbility_FIELDS(F) \
    ANALYTICS_ABILITY_ENABLE(F)       \
    ANALYTICS_ABILITY_LIB_ID(F)       \
    ANALYTICS_ABILITY_RANGE(F, MinTime)
class CameraTamperAbility : public BaseDomain {
    DOMAIN_MEMBERS(CameraTamperAbility, BaseDomain)
};
DOMAIN_XML_CLASS(CameraTamperAbility)

#define CameraTamperParam_FIELDS(F) F(Int, MinTime, "MinTime", .strict())
class CameraTamperParam : public IntelligentEvent {
    DOMAIN_MEMBERS(CameraTamperParam, IntelligentEvent, ANALYTICS_RULE_OPTS(19))
};
DOMAIN_XML_CLASS(CameraTamperParam)

// clang-format off
#define ANALYTICS_ADVANCED_CLASSES(X)                                                       \
    X(AdvancedAbility) X(AdvancedParam) X(CLBRParam) X(SignalBadAbility) X(SignalBadParam)  \
    X(CameraTamperAbility) X(CameraTamperParam)
// clang-format on
