#pragma once

// Privacy masks ("blind areas"): what a device can mask, the mask areas of
// a channel with their colours and PTZ positions, and mosaic sizes. Every
// read is lenient and silent; a mask that exceeds what the ability announces
// is carried unchanged.

#include "base/DomainEngine.h"
#include "base/ValueClasses.h"
#include "model/image_audio/OsdSettings.h"
#include "model/ptz/PtzPositions.h"

// One mask type with the colours it may take. A new object's BlindType is
// -1, but a read without the attribute stores 0 like any int. Registered
// without a list name of its own: the name gives a single object.
#define BlindTypeAbility_FIELDS(F)           \
    F(Int, BlindType, "BlindType", .def(-1)) \
    F(List<RGBColor>, RGBColorList, "RGBColorList")
class BlindTypeAbility : public BaseDomain {
    DOMAIN_MEMBERS(BlindTypeAbility, BaseDomain)
};
DOMAIN_XML_CLASS(BlindTypeAbility)

// The privacy-mask ability of a device.
#define BlindAbility_FIELDS(F)                 \
    F(Int, MaxBlindAreaNum, "MaxBlindAreaNum") \
    F(Int, BlindAreaRate, "BlindAreaRate")     \
    F(Int, BlindDeviceType, "BlindDeviceType") \
    F(List<BlindTypeAbility>, BlindTypeAbilityList, "BlindTypeAbilityList")
class BlindAbility : public BaseDomain {
    DOMAIN_MEMBERS(BlindAbility, BaseDomain)
};
DOMAIN_XML_CLASS(BlindAbility)

// The compact privacy-mask ability; its BlindType starts at 0.
#define BlindAbilityConfigure_FIELDS(F)        \
    F(Int, MaxBlindAreaNum, "MaxBlindAreaNum") \
    F(Int, BlindWidth, "BlindWidth")           \
    F(Int, BlindHeight, "BlindHeight")         \
    F(Int, BlindType, "BlindType")
class BlindAbilityConfigure : public BaseDomain {
    DOMAIN_MEMBERS(BlindAbilityConfigure, BaseDomain)
};
DOMAIN_XML_CLASS(BlindAbilityConfigure)

// One mask area of a channel. The colour travels as the child "Color"
// ("Red", "Green", "Blue", "Alpha"), the rectangle as "AreaParam".
#define BlindAreaParam_FIELDS(F)              \
    F(Int, ChannelId, "ChannelId")            \
    F(Int, AreaId, "AreaId")                  \
    F(Bool, EnableFlag, "EnableFlag")         \
    F(Obj<ColorParam>, Color, "Color")        \
    F(Obj<AreaParam>, AreaParam, "AreaParam") \
    F(String, AreaName, "AreaName")           \
    F(Int, MirrorValue, "MirrorValue")        \
    F(Int, Type, "Type")
class BlindAreaParam : public BaseDomain {
    DOMAIN_MEMBERS(BlindAreaParam, BaseDomain)
};
DOMAIN_XML_CLASS(BlindAreaParam)

// A mask area with a PTZ position. The registry knows it only as
// "BlindAreaInfoV2" (list "BlindAreaInfoV2List"), while a list of it names
// its items "BlindAreaInfo".
#define BlindAreaInfo_FIELDS(F)                              \
    F(Obj<BlindAreaParam>, BlindAreaParam, "BlindAreaParam") \
    F(Obj<PTZPointParam>, PTZPointParam, "PTZPointParam")
class BlindAreaInfo : public BaseDomain {
    DOMAIN_MEMBERS(BlindAreaInfo, BaseDomain, .element("BlindAreaInfoV2"))
};
DOMAIN_XML_CLASS(BlindAreaInfo)

// A mosaic's width and height.
#define MosaicParam_FIELDS(F) \
    F(Int, Width, "Width")    \
    F(Int, Height, "Height")
class MosaicParam : public BaseDomain {
    DOMAIN_MEMBERS(MosaicParam, BaseDomain)
};
DOMAIN_XML_CLASS(MosaicParam)

// clang-format off
#define PRIVACY_MASK_CLASSES(X) \
    X(BlindTypeAbility) X(BlindAbility) X(BlindAbilityConfigure) X(BlindAreaParam) X(BlindAreaInfo) X(MosaicParam)
// clang-format on
