#pragma once

// The motion detection limits that a camera's user video settings carry:
// sensitivity range and default, grid size maximum and default. The height
// is spelled "Height" here ("High" in the older motion ability).

#include "base/DomainEngine.h"

#define MotionDetectionAbilityConfigure_FIELDS(F)            \
    F(Int, MinSensitivity, "MinSensitivity")                 \
    F(Int, MaxSensitivity, "MaxSensitivity")                 \
    F(Int, MaxWidthCellNumber, "MaxWidthCellNumber")         \
    F(Int, MaxHeightCellNumber, "MaxHeightCellNumber")       \
    F(Int, DefaultSensitivity, "DefaultSensitivity")         \
    F(Int, DefaultWidthCellNumber, "DefaultWidthCellNumber") \
    F(Int, DefaultHeightCellNumber, "DefaultHeightCellNumber")
class MotionDetectionAbilityConfigure : public BaseDomain {
    DOMAIN_MEMBERS(MotionDetectionAbilityConfigure, BaseDomain)
};
DOMAIN_XML_CLASS(MotionDetectionAbilityConfigure)

// The older motion ability: ranges and defaults with the height spelled
// "High".
#define MotionDetectionAbility_FIELDS(F)                     \
    F(Int, MaxSensitivity, "MaxSensitivity")                 \
    F(Int, MinSensitivity, "MinSensitivity")                 \
    F(Int, DefaultSensitivity, "DefaultSensitivity")         \
    F(Int, DefaultWidthCellNumber, "DefaultWidthCellNumber") \
    F(Int, DefaultHighCellNumber, "DefaultHighCellNumber")   \
    F(Int, MaxWidthCellNumber, "MaxWidthCellNumber")         \
    F(Int, MinWidthCellNumber, "MinWidthCellNumber")         \
    F(Int, MaxHighCellNumber, "MaxHighCellNumber")           \
    F(Int, MinHighCellNumber, "MinHighCellNumber")
class MotionDetectionAbility : public BaseDomain {
    DOMAIN_MEMBERS(MotionDetectionAbility, BaseDomain)
};
DOMAIN_XML_CLASS(MotionDetectionAbility)

// clang-format off
#define ALARM_MOTION_ABILITY_CLASSES(X) X(MotionDetectionAbilityConfigure) X(MotionDetectionAbility)
// clang-format on
