#pragma once

// Pan/tilt/zoom/focus positions. The model only carries the numbers; their
// units are the device's.

#include "base/DomainEngine.h"

// One PTZ position. "PanPosion" and "TiltPosion" are the attribute names on
// the wire, spelt so; every attribute reads 0 when missing. Its list is made
// from "PTZPointParamV2List".
#define PTZPointParam_FIELDS(F)            \
    F(Int, PanPosion, "PanPosion")         \
    F(Int, TiltPosion, "TiltPosion")       \
    F(Int, ZoomValue, "ZoomValue")         \
    F(Int, DZoomValue, "DZoomValue")       \
    F(Int, DayFocusValue, "DayFocusValue") \
    F(Int, NightFocusValue, "NightFocusValue")
class PTZPointParam : public BaseDomain {
    DOMAIN_MEMBERS(PTZPointParam, BaseDomain)
};
DOMAIN_XML_CLASS(PTZPointParam)

// clang-format off
#define PTZ_POSITION_CLASSES(X) X(PTZPointParam)
// clang-format on
