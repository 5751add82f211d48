#pragma once

// Languages, working modes and device naming: small records and the two
// abilities that list what a device offers. Every read is lenient and
// silent; a missing list reads as empty.

#include "base/DomainEngine.h"

// One language: its id and name.
#define LanguageType_FIELDS(F)       \
    F(Int, LanguageID, "LanguageID") \
    F(String, LanguageName, "LanguageName")
class LanguageType : public BaseDomain {
    DOMAIN_MEMBERS(LanguageType, BaseDomain)
};
DOMAIN_XML_CLASS(LanguageType)

// The languages a device offers.
#define LanguageAbility_FIELDS(F) F(List<LanguageType>, LanguageTypeList, "LanguageTypeList")
class LanguageAbility : public BaseDomain {
    DOMAIN_MEMBERS(LanguageAbility, BaseDomain)
};
DOMAIN_XML_CLASS(LanguageAbility)

// A language given by its id alone.
#define LanguageId_FIELDS(F) F(Int, Id, "Id")
class LanguageId : public BaseDomain {
    DOMAIN_MEMBERS(LanguageId, BaseDomain)
};
DOMAIN_XML_CLASS(LanguageId)

// One working mode: its id and name.
#define WorkingMode_FIELDS(F) \
    F(Int, ModeID, "ModeID")  \
    F(String, ModeName, "ModeName")
class WorkingMode : public BaseDomain {
    DOMAIN_MEMBERS(WorkingMode, BaseDomain)
};
DOMAIN_XML_CLASS(WorkingMode)

// The working modes a device offers.
#define WorkingModeAbility_FIELDS(F) F(List<WorkingMode>, WorkingModeList, "WorkingModeList")
class WorkingModeAbility : public BaseDomain {
    DOMAIN_MEMBERS(WorkingModeAbility, BaseDomain)
};
DOMAIN_XML_CLASS(WorkingModeAbility)

// A device type: its id and name.
#define DeviceType_FIELDS(F)             \
    F(Int, DeviceTypeId, "DeviceTypeId") \
    F(String, DeviceTypeName, "DeviceTypeName")
class DeviceType : public BaseDomain {
    DOMAIN_MEMBERS(DeviceType, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceType)

// A device's name.
#define DeviceName_FIELDS(F) F(String, Name, "Name")
class DeviceName : public BaseDomain {
    DOMAIN_MEMBERS(DeviceName, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceName)

// The common ability record of one video analytics library. A value class
// only: not registered, no list object of its own, and no form of its own in
// the registry; the analytics library description holds a list of it and
// writes and reads each entry itself (its field names here are the members').
#define LibCommonAbility_FIELDS(F)                         \
    F(Int, LibId, "LibId")                                 \
    F(Bool, Enable, "Enable")                              \
    F(Int, VideoWidth, "VideoWidth")                       \
    F(Int, VideoHeight, "VideoHeight")                     \
    F(Int, TotalAnalyseRegionNum, "TotalAnalyseRegionNum") \
    F(Int, MaxEnableFunsNum, "MaxEnableFunsNum")
class LibCommonAbility : public BaseDomain {
    DOMAIN_MEMBERS(LibCommonAbility, BaseDomain)
};
DOMAIN_XML_CLASS(LibCommonAbility)

// clang-format off
#define DEVICE_LANGUAGE_MODE_CLASSES(X)                                                     \
    X(LanguageType) X(LanguageAbility) X(LanguageId) X(WorkingMode) X(WorkingModeAbility)   \
    X(DeviceType) X(DeviceName)
// clang-format on
// clang-format off
#define DEVICE_LANGUAGE_MODE_UNREGISTERED_CLASSES(X) X(LibCommonAbility)
// clang-format on
