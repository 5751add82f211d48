#pragma once

// Free-form named settings and display switches. Names, types and values are
// carried as text and never interpreted.

#include "base/DomainEngine.h"

// One named configuration value. Both attributes are required: a missing
// "Name" fails the read with nothing changed, a missing "Value" after the
// name was taken; an empty "Value" is present.
#define SmartConfigureParam_FIELDS(F)  \
    F(String, Name, "Name", .strict()) \
    F(String, Value, "Value", .strict())
class SmartConfigureParam : public BaseDomain {
    DOMAIN_MEMBERS(SmartConfigureParam, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(SmartConfigureParam)

// One item of a user-defined parameter.
#define UserDefineParamItem_FIELDS(F)         \
    F(String, ParamItemType, "ParamItemType") \
    F(String, ParamItemValue, "ParamItemValue")
class UserDefineParamItem : public BaseDomain {
    DOMAIN_MEMBERS(UserDefineParamItem, BaseDomain)
};
DOMAIN_XML_CLASS(UserDefineParamItem)

// A user-defined parameter: its type and its items under "ParamItemList"
// (emptied when that child is missing).
#define UserDefineParam_FIELDS(F)     \
    F(String, ParamType, "ParamType") \
    F(List<UserDefineParamItem>, ParamItemList, "ParamItemList")
class UserDefineParam : public BaseDomain {
    DOMAIN_MEMBERS(UserDefineParam, BaseDomain)
};
DOMAIN_XML_CLASS(UserDefineParam)

// Whether display information, the stream name, the encoding type, the
// resolution name, the frame rate and the bit rate are shown. The first
// attribute is spelled "DispalyInfoShowFlag", as devices send it.
#define SpecialCustom_FIELDS(F)                               \
    F(Bool, DispalyInfoShowFlag, "DispalyInfoShowFlag")       \
    F(Bool, StreamNameShowFlag, "StreamNameShowFlag")         \
    F(Bool, EncodeTypeShowFlag, "EncodeTypeShowFlag")         \
    F(Bool, ResolutionNameShowFlag, "ResolutionNameShowFlag") \
    F(Bool, FrameRateShowFlag, "FrameRateShowFlag")           \
    F(Bool, BitRateShowFlag, "BitRateShowFlag")
class SpecialCustom : public BaseDomain {
    DOMAIN_MEMBERS(SpecialCustom, BaseDomain)
};
DOMAIN_XML_CLASS(SpecialCustom)

// clang-format off
#define DEVICE_CUSTOM_CLASSES(X) \
    X(SmartConfigureParam) X(UserDefineParamItem) X(UserDefineParam) X(SpecialCustom)
// clang-format on
