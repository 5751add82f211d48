#pragma once

// Fisheye cameras: dewarp modes and the chosen dewarp setting, regions and
// view layouts of a dewarp mode, a sensor's layout ability, mounting types,
// and the device's fisheye ability and setting. Every class but the layout
// ability files its list under its bare registered name, so the registry makes
// no list of them. Only the layout ability's form prints.

#include "base/DomainEngine.h"
#include "base/ValueClasses.h"

// One dewarp mode and whether its view can be moved.
#define FisheyeDewarpMode_FIELDS(F)  \
    F(Int, DewarpMode, "DewarpMode") \
    F(Bool, Moveable, "Moveable")
class FisheyeDewarpMode : public BaseDomain {
    DOMAIN_MEMBERS(FisheyeDewarpMode, BaseDomain)
};
DOMAIN_XML_CLASS(FisheyeDewarpMode)

// The chosen dewarp setting.
#define FisheyeDewarpModeParam_FIELDS(F)         \
    F(Int, VersionId, "VersionId")               \
    F(Int, FisheyeVideoMode, "FisheyeVideoMode") \
    F(Int, DewarpMode, "DewarpMode")
class FisheyeDewarpModeParam : public BaseDomain {
    DOMAIN_MEMBERS(FisheyeDewarpModeParam, BaseDomain)
};
DOMAIN_XML_CLASS(FisheyeDewarpModeParam)

// One region of a dewarp mode and whether it is zoomed in.
#define RegionDewarp_FIELDS(F)   \
    F(Int, RegionID, "RegionID") \
    F(Bool, ZoomInFlag, "ZoomInFlag")
class RegionDewarp : public BaseDomain {
    DOMAIN_MEMBERS(RegionDewarp, BaseDomain)
};
DOMAIN_XML_CLASS(RegionDewarp)

// The regions of one dewarp mode.
#define FisheyeRegionDewarp_FIELDS(F) \
    F(Int, DewarpMode, "DewarpMode")  \
    F(List<RegionDewarp>, RegionDewarpList, "RegionDewarpList")
class FisheyeRegionDewarp : public BaseDomain {
    DOMAIN_MEMBERS(FisheyeRegionDewarp, BaseDomain)
};
DOMAIN_XML_CLASS(FisheyeRegionDewarp)

// The view rectangles of one dewarp mode.
#define FisheyeVideoLayout_FIELDS(F) \
    F(Int, DewarpMode, "DewarpMode") \
    F(List<VideoRect>, VideoRectList, "VideoRectList")
class FisheyeVideoLayout : public BaseDomain {
    DOMAIN_MEMBERS(FisheyeVideoLayout, BaseDomain)
};
DOMAIN_XML_CLASS(FisheyeVideoLayout)

// The trace lines of the layout ability's form: its values when an object is
// written, the item count when a list is written.
void fisheyeVideoLayoutSupportConsole(dom::Step step, const BaseDomain* object, std::size_t index);

// A sensor's layout ability; "width" and "height" in lower case. A missing
// attribute or layout list is reported on the console.
#define FisheyeVideoLayoutSupport_FIELDS(F)                                 \
    F(Int, SensorSize, "SensorSize", .msg(dom::Msg::Property))              \
    F(Int, width, "width", .msg(dom::Msg::Property).msgName("m_nwidth"))    \
    F(Int, height, "height", .msg(dom::Msg::Property).msgName("m_nheight")) \
    F(List<FisheyeVideoLayout>, FisheyeVideoLayoutList, "FisheyeVideoLayoutList", .listMessages())
class FisheyeVideoLayoutSupport : public BaseDomain {
    DOMAIN_MEMBERS(FisheyeVideoLayoutSupport, BaseDomain, .consoleHook(&fisheyeVideoLayoutSupportConsole))
};
DOMAIN_XML_CLASS(FisheyeVideoLayoutSupport)

// The mounting types a camera supports ("FisheyeMountTypeList" of
// "FisheyeMountType" items; a missing or empty list keeps the values).
#define FisheyeMountAbility_FIELDS(F) F(IntList, FisheyeMountTypeList, "FisheyeMountType")
class FisheyeMountAbility : public BaseDomain {
    DOMAIN_MEMBERS(FisheyeMountAbility, BaseDomain)
};
DOMAIN_XML_CLASS(FisheyeMountAbility)

// The chosen mounting type.
#define FisheyeMountParam_FIELDS(F) F(Int, FisheyeMountType, "FisheyeMountType")
class FisheyeMountParam : public BaseDomain {
    DOMAIN_MEMBERS(FisheyeMountParam, BaseDomain)
};
DOMAIN_XML_CLASS(FisheyeMountParam)

// The dewarp modes of one fisheye video mode.
#define FisheyeVideoAbility_FIELDS(F)            \
    F(Int, FisheyeVideoMode, "FisheyeVideoMode") \
    F(List<FisheyeDewarpMode>, DewarpModeList, "DewarpModeList")
class FisheyeVideoAbility : public BaseDomain {
    DOMAIN_MEMBERS(FisheyeVideoAbility, BaseDomain)
};
DOMAIN_XML_CLASS(FisheyeVideoAbility)

// A device's fisheye ability; the mounting ability's child is named
// "FishMountAbility".
#define FisheyeAbility_FIELDS(F)                                      \
    F(Bool, FisheyeSupportFlag, "FisheyeSupportFlag")                 \
    F(Obj<FisheyeMountAbility>, FishMountAbility, "FishMountAbility") \
    F(List<FisheyeVideoAbility>, FisheyeVideoAbilityList, "FisheyeVideoAbilityList")
class FisheyeAbility : public BaseDomain {
    DOMAIN_MEMBERS(FisheyeAbility, BaseDomain)
};
DOMAIN_XML_CLASS(FisheyeAbility)

// The device's fisheye setting; no attribute of its own.
#define FisheyeParam_FIELDS(F)                                                       \
    F(Obj<FisheyeDewarpModeParam>, FisheyeDewarpModeParam, "FisheyeDewarpModeParam") \
    F(Obj<FisheyeMountParam>, FisheyeMountParam, "FisheyeMountParam")
class FisheyeParam : public BaseDomain {
    DOMAIN_MEMBERS(FisheyeParam, BaseDomain)
};
DOMAIN_XML_CLASS(FisheyeParam)

// clang-format off
#define VIDEO_FISHEYE_CLASSES(X)                                                                \
    X(FisheyeDewarpMode) X(FisheyeDewarpModeParam) X(RegionDewarp) X(FisheyeRegionDewarp)      \
    X(FisheyeVideoLayout) X(FisheyeVideoLayoutSupport) X(FisheyeMountAbility) X(FisheyeMountParam) \
    X(FisheyeVideoAbility) X(FisheyeAbility) X(FisheyeParam)
// clang-format on
