#pragma once

// Accessories of a pan/tilt/zoom unit (brush, light, tone arm, loudhailer)
// and how its position is shown (display items, tilt angle ranges, vertical
// limits). Flat records: every attribute reads 0 or false when missing. The
// display items, tilt angles and vertical limits travel only inside the PTZ
// ability record, so the registry does not know them.

#include "base/DomainEngine.h"

// Whether the brush is enabled.
#define BrushParam_FIELDS(F) F(Bool, Enable, "Enable")
class BrushParam : public BaseDomain {
    DOMAIN_MEMBERS(BrushParam, BaseDomain)
};
DOMAIN_XML_CLASS(BrushParam)

// Whether the light is enabled.
#define LightParam_FIELDS(F) F(Bool, Enable, "Enable")
class LightParam : public BaseDomain {
    DOMAIN_MEMBERS(LightParam, BaseDomain)
};
DOMAIN_XML_CLASS(LightParam)

// A channel's tone arm and tone ear arm: flag, type and volume of each.
#define ToneArmParam_FIELDS(F)                            \
    F(Int, ChannelId, "ChannelId")                        \
    F(Bool, ToneArmEnableFlag, "ToneArmEnableFlag")       \
    F(Int, ToneArmType, "ToneArmType")                    \
    F(Int, Volume, "Volume")                              \
    F(Bool, ToneEarArmEnableFlag, "ToneEarArmEnableFlag") \
    F(Int, ToneEarArmType, "ToneEarArmType")              \
    F(Int, EarVolume, "EarVolume")
class ToneArmParam : public BaseDomain {
    DOMAIN_MEMBERS(ToneArmParam, BaseDomain)
};
DOMAIN_XML_CLASS(ToneArmParam)

// A channel's loudhailer: flag, type and volume.
#define LoudhailerParam_FIELDS(F)                         \
    F(Int, ChannelId, "ChannelId")                        \
    F(Bool, LoudhailerEnableFlag, "LoudhailerEnableFlag") \
    F(Int, LoudhailerType, "LoudhailerType")              \
    F(Int, Volume, "Volume")
class LoudhailerParam : public BaseDomain {
    DOMAIN_MEMBERS(LoudhailerParam, BaseDomain)
};
DOMAIN_XML_CLASS(LoudhailerParam)

// One on-screen display item of the PTZ unit: kind, time shown and position
// (the single-letter attributes "X" and "Y").
#define PTZOSDParam_FIELDS(F)    \
    F(Int, OSDType, "OSDType")   \
    F(Int, ShowTime, "ShowTime") \
    F(Int, X, "X")               \
    F(Int, Y, "Y")
class PTZOSDParam : public BaseDomain {
    DOMAIN_MEMBERS(PTZOSDParam, BaseDomain)
};
DOMAIN_XML_CLASS(PTZOSDParam)

// The motor's tilt angle range and the range shown to the user.
#define TiltAngleDisplayParam_FIELDS(F)                \
    F(Int, MotorTiltMinAngle, "MotorTiltMinAngle")     \
    F(Int, MotorTiltMaxAngle, "MotorTiltMaxAngle")     \
    F(Int, DisplayTiltMinAngle, "DisplayTiltMinAngle") \
    F(Int, DisplayTiltMaxAngle, "DisplayTiltMaxAngle")
class TiltAngleDisplayParam : public BaseDomain {
    DOMAIN_MEMBERS(TiltAngleDisplayParam, BaseDomain)
};
DOMAIN_XML_CLASS(TiltAngleDisplayParam)

// Two values of the highest vertical position.
#define VerticalMaxPositionParam_FIELDS(F)                     \
    F(Int, VerticalMaxPositionMost, "VerticalMaxPositionMost") \
    F(Int, VerticalMaxPositionMore, "VerticalMaxPositionMore")
class VerticalMaxPositionParam : public BaseDomain {
    DOMAIN_MEMBERS(VerticalMaxPositionParam, BaseDomain)
};
DOMAIN_XML_CLASS(VerticalMaxPositionParam)

// clang-format off
#define PTZ_ACCESSORY_CLASSES(X) X(BrushParam) X(LightParam) X(ToneArmParam) X(LoudhailerParam)
#define PTZ_ACCESSORY_UNREGISTERED_CLASSES(X) \
    X(PTZOSDParam) X(TiltAngleDisplayParam) X(VerticalMaxPositionParam)
// clang-format on
