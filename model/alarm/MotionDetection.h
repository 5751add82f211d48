#pragma once

// A channel's motion detection settings in both generations: rectangles with
// direction flags (first), or one cell grid (second). Every read is silent.

#include "base/DomainEngine.h"
#include "model/alarm/DetectionGrids.h"

// First generation; a read always replaces the rectangles (a missing
// "DetectionAreaList" empties them).
#define MotionDetectionParam_FIELDS(F)            \
    F(Bool, ToUpCheckFlag, "ToUpCheckFlag")       \
    F(Bool, ToDownCheckFlag, "ToDownCheckFlag")   \
    F(Bool, ToLeftCheckFlag, "ToLeftCheckFlag")   \
    F(Bool, ToRightCheckFlag, "ToRightCheckFlag") \
    F(Bool, AreaMaskFlag, "AreaMaskFlag")         \
    F(Int, CheckBlockNum, "CheckBlockNum")        \
    F(Int, Sensitivity, "Sensitivity")            \
    F(Int, ImageFormatId, "ImageFormatId")        \
    F(Int, FrameInterval, "FrameInterval")        \
    F(List<DetectionArea>, DetectionAreaList, "DetectionAreaList")
class MotionDetectionParam : public BaseDomain {
    DOMAIN_MEMBERS(MotionDetectionParam, BaseDomain)
};
DOMAIN_XML_CLASS(MotionDetectionParam)

// Second generation: the grid travels in the child "DetectionArea"; a missing
// child, or one whose cells cannot be decoded, leaves the grid as it was.
#define MotionDetectionParamV2_FIELDS(F)   \
    F(Int, CheckBlockNum, "CheckBlockNum") \
    F(Int, Sensitivity, "Sensitivity")     \
    F(Obj<DetectionAreaV2>, DetectionArea, "DetectionArea")
class MotionDetectionParamV2 : public BaseDomain {
    DOMAIN_MEMBERS(MotionDetectionParamV2, BaseDomain)
};
DOMAIN_XML_CLASS(MotionDetectionParamV2)

// clang-format off
#define ALARM_MOTION_CLASSES(X) X(MotionDetectionParam) X(MotionDetectionParamV2)
// clang-format on
