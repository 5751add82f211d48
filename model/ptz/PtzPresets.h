#pragma once

// Camera presets with the operation state recorded for them, the due-north
// position, a channel's speed and the presets of a fisheye camera. Every
// attribute is read under reset, every nested object only when its child is
// there and reads; nothing is printed.

#include <array>

#include "base/DomainEngine.h"
#include "model/ptz/PtzPositions.h"

// The operation state recorded with a preset. The position travels as
// "PTZPointParamV2"; the three alarm I/O states as "AlarmIOStateList", whose
// first three "AlarmIOState" items are read (low 8 bits), slots not read
// giving 0.
#define PTZOperationInfo_FIELDS(F)                            \
    F(Int, CommonID, "CommonID")                              \
    F(Int, PanSpeed, "PanSpeed")                              \
    F(Int, TiltSpeed, "TiltSpeed")                            \
    F(Int, ZoomSpeedValue, "ZoomSpeedValue")                  \
    F(Int, FocusSpeedValue, "FocusSpeedValue")                \
    F(Int, DirectionValue, "DirectionValue")                  \
    F(Int, StopTime, "StopTime")                              \
    F(Int, Type, "Type")                                      \
    F(Obj<PTZPointParam>, PTZPointParamV2, "PTZPointParamV2") \
    F(U8Arr<3>, AlarmIOState, "AlarmIOState")                 \
    F(String, PTZVersion, "PTZVersion")                       \
    F(Double, MCUTemperature, "MCUTemperature")               \
    F(Int, VerticalMaxPosition, "VerticalMaxPosition")
class PTZOperationInfo : public BaseDomain {
    DOMAIN_MEMBERS(PTZOperationInfo, BaseDomain)

    static const int kAlarmIOStates = 3;
    // Copies count values into the first count slots, the others kept;
    // refuses (false, nothing changed) a null pointer or a count outside 0..3.
    bool setAlarmIOState(const unsigned char* values, int count);
    // Copies the three values into buffer; refuses a null buffer or a size
    // below three.
    bool getAlarmIOState(unsigned char* buffer, int size) const;
};
DOMAIN_XML_CLASS(PTZOperationInfo)

// A camera preset and the operation state recorded for it.
#define PTZPreset_FIELDS(F)             \
    F(Int, PresetId, "PresetId")        \
    F(String, PresetName, "PresetName") \
    F(Int, DNMode, "DNMode")            \
    F(Obj<PTZOperationInfo>, PTZOperationInfo, "PTZOperationInfo")
class PTZPreset : public BaseDomain {
    DOMAIN_MEMBERS(PTZPreset, BaseDomain)
};
DOMAIN_XML_CLASS(PTZPreset)

// The due-north position. Its list is made from "PTZNorthV2List".
#define PTZNorth_FIELDS(F) F(Int, NorthPos, "NorthPos")
class PTZNorth : public BaseDomain {
    DOMAIN_MEMBERS(PTZNorth, BaseDomain)
};
DOMAIN_XML_CLASS(PTZNorth)

// A channel's PTZ speed. A new one holds 32; a read without "Speed" stores 0.
#define PTZSpeed_FIELDS(F)         \
    F(Int, ChannelId, "ChannelId") \
    F(Int, Speed, "Speed", .def(32))
class PTZSpeed : public BaseDomain {
    DOMAIN_MEMBERS(PTZSpeed, BaseDomain)
};
DOMAIN_XML_CLASS(PTZSpeed)

// A preset of a fisheye camera. The name holds at most 33 characters: a
// longer one is refused by the setter, and a read of one keeps the old name.
// Its list is registered under the bare class name.
#define FisheyePTZPreset_FIELDS(F)   \
    F(Int, CameraId, "CameraId")     \
    F(Int, DewarpMode, "DewarpMode") \
    F(Int, PtzId, "PtzId")           \
    F(Int, PresetId, "PresetId")     \
    F(CharArr<34>, PresetName, "PresetName")
class FisheyePTZPreset : public BaseDomain {
    DOMAIN_MEMBERS(FisheyePTZPreset, BaseDomain)
};
DOMAIN_XML_CLASS(FisheyePTZPreset)

// clang-format off
#define PTZ_PRESET_CLASSES(X) \
    X(PTZOperationInfo) X(PTZPreset) X(PTZNorth) X(PTZSpeed) X(FisheyePTZPreset)
// clang-format on
