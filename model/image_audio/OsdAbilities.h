#pragma once

// What a device's OSD can do: its limits, fonts, colours, alpha values, font
// sizes, OSD item kinds and time formats. Every read is lenient and silent;
// the numbers and texts are the device's and are not checked. Lists of
// objects are emptied when their child is missing, lists of plain values
// keep what they held.

#include "base/DomainEngine.h"
#include "model/image_audio/OsdSettings.h"

// One kind of OSD item by number and name. Its type id lies in the block of
// the later abilities, apart from the other OSD classes.
#define OSDType_FIELDS(F) \
    F(Int, ID, "ID")      \
    F(String, Name, "Name")
class OSDType : public BaseDomain {
    DOMAIN_MEMBERS(OSDType, BaseDomain)
};
DOMAIN_XML_CLASS(OSDType)

// One time format the device can print.
#define OSDTimeFormatType_FIELDS(F) \
    F(Int, FormatId, "FormatId")    \
    F(String, Description, "Description")
class OSDTimeFormatType : public BaseDomain {
    DOMAIN_MEMBERS(OSDTimeFormatType, BaseDomain)
};
DOMAIN_XML_CLASS(OSDTimeFormatType)

// One font the device offers.
#define VideoOSDFontType_FIELDS(F) \
    F(Int, FontID, "FontID")       \
    F(String, Description, "Description")
class VideoOSDFontType : public BaseDomain {
    DOMAIN_MEMBERS(VideoOSDFontType, BaseDomain)
};
DOMAIN_XML_CLASS(VideoOSDFontType)

// The font choices: six children always written in this order. The two
// colour lists hold "RGBColor" items under the members' names; alpha values
// and font-size texts are lists of plain values ("VideoOSDFontAlpha" and
// "FontSizeAbility" items carrying an attribute of the same name).
#define OSDFontAbility_FIELDS(F)                                                    \
    F(List<VideoOSDFontType>, VideoOSDFontTypeList, "VideoOSDFontTypeList")         \
    F(List<RGBColor>, VideoOSDFontColorList, "VideoOSDFontColorList")               \
    F(IntList, VideoOSDFontAlphaList, "VideoOSDFontAlpha")                          \
    F(List<RGBColor>, VideoOSDFontInverseColorList, "VideoOSDFontInverseColorList") \
    F(StrList, FontSizeAbilityList, "FontSizeAbility")                              \
    F(List<OSDType>, OSDTypeList, "OSDTypeList")
class OSDFontAbility : public BaseDomain {
    DOMAIN_MEMBERS(OSDFontAbility, BaseDomain)
};
DOMAIN_XML_CLASS(OSDFontAbility)

// The time formats, in the child "OSDFormatTypeList" (not the time format's
// own list name) with "OSDTimeFormatType" items.
#define OSDFormatAbility_FIELDS(F) F(List<OSDTimeFormatType>, OSDFormatTypeList, "OSDFormatTypeList")
class OSDFormatAbility : public BaseDomain {
    DOMAIN_MEMBERS(OSDFormatAbility, BaseDomain)
};
DOMAIN_XML_CLASS(OSDFormatAbility)

// The whole OSD ability: four limits, then the font and format abilities.
#define OSDAbility_FIELDS(F)                                 \
    F(Int, OSDMaxNum, "OSDMaxNum")                           \
    F(Int, CanvasMaxNum, "CanvasMaxNum")                     \
    F(Int, OSDMaxWidth, "OSDMaxWidth")                       \
    F(Int, OSDMaxHeight, "OSDMaxHeight")                     \
    F(Obj<OSDFontAbility>, OSDFontAbility, "OSDFontAbility") \
    F(Obj<OSDFormatAbility>, OSDFormatAbility, "OSDFormatAbility")
class OSDAbility : public BaseDomain {
    DOMAIN_MEMBERS(OSDAbility, BaseDomain)
};
DOMAIN_XML_CLASS(OSDAbility)

// clang-format off
#define OSD_ABILITY_CLASSES(X) \
    X(OSDType) X(OSDTimeFormatType) X(VideoOSDFontType) X(OSDFontAbility) X(OSDFormatAbility) X(OSDAbility)
// clang-format on
