#pragma once

// A device's OSD settings and the two colour classes of the model. Every
// read is lenient and silent; no colour, alpha or number is checked against
// a range or against what the device's abilities offer. A present nested
// child is read into a fresh object (its missing attributes read 0), a
// missing one leaves the member; a missing list child empties the list.

#include "base/DomainEngine.h"

// A colour by its red, green and blue channels ("R", "G", "B").
#define RGBColor_FIELDS(F) \
    F(Int, R, "R")         \
    F(Int, G, "G")         \
    F(Int, B, "B")
class RGBColor : public BaseDomain {
    DOMAIN_MEMBERS(RGBColor, BaseDomain)
};
DOMAIN_XML_CLASS(RGBColor)

// A colour with its alpha value; the channels are spelt out here, unlike
// RGBColor's.
#define ColorParam_FIELDS(F) \
    F(Int, Red, "Red")       \
    F(Int, Green, "Green")   \
    F(Int, Blue, "Blue")     \
    F(Int, Alpha, "Alpha")
class ColorParam : public BaseDomain {
    DOMAIN_MEMBERS(ColorParam, BaseDomain)
};
DOMAIN_XML_CLASS(ColorParam)

// One OSD text item.
#define OSDInfo_FIELDS(F)             \
    F(Int, AreaID, "AreaID")          \
    F(Int, ArrowID, "ArrowID")        \
    F(Int, Type, "Type")              \
    F(Bool, EnableFlag, "EnableFlag") \
    F(Int, ShowMode, "ShowMode")      \
    F(String, Info, "Info")
class OSDInfo : public BaseDomain {
    DOMAIN_MEMBERS(OSDInfo, BaseDomain)
};
DOMAIN_XML_CLASS(OSDInfo)

// The OSD items of one camera.
#define VideoOSDInfo_FIELDS(F)   \
    F(Int, CameraId, "CameraId") \
    F(List<OSDInfo>, OSDInfoList, "OSDInfoList")
class VideoOSDInfo : public BaseDomain {
    DOMAIN_MEMBERS(VideoOSDInfo, BaseDomain)
};
DOMAIN_XML_CLASS(VideoOSDInfo)

// An OSD type with a time value.
#define OSDPrintTime_FIELDS(F) \
    F(Int, OSDType, "OSDType") \
    F(Int, Time, "Time")
class OSDPrintTime : public BaseDomain {
    DOMAIN_MEMBERS(OSDPrintTime, BaseDomain)
};
DOMAIN_XML_CLASS(OSDPrintTime)

// The OSD items of a whole device: a position type, one print time and the
// items of every camera.
#define DeviceOSDInfo_FIELDS(F)                        \
    F(Int, PositionOSDType, "PositionOSDType")         \
    F(Obj<OSDPrintTime>, OSDPrintTime, "OSDPrintTime") \
    F(List<VideoOSDInfo>, VideoOSDInfoList, "VideoOSDInfoList")
class DeviceOSDInfo : public BaseDomain {
    DOMAIN_MEMBERS(DeviceOSDInfo, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceOSDInfo)

// The OSD font of one camera stream; both colours are plain attributes.
// The camera is "CameraID" here, "CameraId" elsewhere.
#define VideoOSDFont_FIELDS(F)   \
    F(Int, CameraID, "CameraID") \
    F(Int, StreamID, "StreamID") \
    F(Int, FontID, "FontID")     \
    F(Int, Red, "Red")           \
    F(Int, Green, "Green")       \
    F(Int, Blue, "Blue")         \
    F(Int, Alpha, "Alpha")       \
    F(Int, Red1, "Red1")         \
    F(Int, Green1, "Green1")     \
    F(Int, Blue1, "Blue1")       \
    F(Int, Alpha1, "Alpha1")     \
    F(Bool, InverseFlag, "InverseFlag")
class VideoOSDFont : public BaseDomain {
    DOMAIN_MEMBERS(VideoOSDFont, BaseDomain)
};
DOMAIN_XML_CLASS(VideoOSDFont)

// The OSD settings shared by a channel; the two colours are children named
// after their members, each with "R", "G" and "B".
#define OSDGlobalParam_FIELDS(F)                                 \
    F(Int, TimeFormatID, "TimeFormatID")                         \
    F(Obj<RGBColor>, OSDFontColor, "OSDFontColor")               \
    F(Obj<RGBColor>, OSDFontInverseColor, "OSDFontInverseColor") \
    F(Int, OSDFontAlpha, "OSDFontAlpha")                         \
    F(Bool, InverseFlag, "InverseFlag")                          \
    F(Int, ChannelId, "ChannelId")
class OSDGlobalParam : public BaseDomain {
    DOMAIN_MEMBERS(OSDGlobalParam, BaseDomain)
};
DOMAIN_XML_CLASS(OSDGlobalParam)

// clang-format off
#define OSD_SETTING_CLASSES(X)                                                  \
    X(RGBColor) X(ColorParam) X(OSDInfo) X(VideoOSDInfo) X(OSDPrintTime)        \
    X(DeviceOSDInfo) X(VideoOSDFont) X(OSDGlobalParam)
// clang-format on
