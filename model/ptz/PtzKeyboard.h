#pragma once

// The PTZ keyboard setting: whether the keyboard is on and the external
// interface it is attached to. A missing "ExternInterface" child keeps the
// interface as it was.

#include "base/DomainEngine.h"
#include "model/device/ExternInterfaces.h"

#define PTZKeyboardParam_FIELDS(F)    \
    F(Bool, EnableFlag, "EnableFlag") \
    F(Obj<ExternInterface>, ExternInterface, "ExternInterface")
class PTZKeyboardParam : public BaseDomain {
    DOMAIN_MEMBERS(PTZKeyboardParam, BaseDomain)
};
DOMAIN_XML_CLASS(PTZKeyboardParam)

// clang-format off
#define PTZ_KEYBOARD_CLASSES(X) X(PTZKeyboardParam)
// clang-format on
