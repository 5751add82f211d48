#pragma once

// A recorder's monitors and display outputs: which monitor uses which type
// and resolution, the types and resolutions offered, each monitor's
// resolutions, and the display mode. Reads are lenient and silent unless a
// class says otherwise; a missing resolution list empties the list.

#include "base/DomainEngine.h"

#define MonitorParam_FIELDS(F)         \
    F(Int, MonitorId, "MonitorId")     \
    F(Int, MonitorType, "MonitorType") \
    F(Int, MonitorResolutionID, "MonitorResolutionID")
class MonitorParam : public BaseDomain {
    DOMAIN_MEMBERS(MonitorParam, BaseDomain)
};
DOMAIN_XML_CLASS(MonitorParam)

// One monitor type. Its id travels as "TypeId"; the member is MonitorTypeId
// so that its getter does not hide the class's own type id getter.
#define MonitorType_FIELDS(F)       \
    F(Int, MonitorTypeId, "TypeId") \
    F(String, TypeName, "TypeName")
class MonitorType : public BaseDomain {
    DOMAIN_MEMBERS(MonitorType, BaseDomain)
};
DOMAIN_XML_CLASS(MonitorType)

#define MonitorResolution_FIELDS(F)             \
    F(Int, ResolutionId, "ResolutionId")        \
    F(String, ResolutionName, "ResolutionName") \
    F(Int, InputType, "InputType")              \
    F(Int, Width, "Width")                      \
    F(Int, Height, "Height")
class MonitorResolution : public BaseDomain {
    DOMAIN_MEMBERS(MonitorResolution, BaseDomain)
};
DOMAIN_XML_CLASS(MonitorResolution)

// The resolutions one monitor supports.
#define MonitorAbility_FIELDS(F)   \
    F(Int, MonitorId, "MonitorId") \
    F(List<MonitorResolution>, MonitorResolutionList, "MonitorResolutionList")
class MonitorAbility : public BaseDomain {
    DOMAIN_MEMBERS(MonitorAbility, BaseDomain)
};
DOMAIN_XML_CLASS(MonitorAbility)

// A monitor's id ("MonitorID") and name as a capability. Read strictly: a
// missing attribute prints "MonitorTypeAbilityXml::parseDomainXmlNode get
// <name> failed \n" and fails the read. Not registered: only the recorder
// ability's form makes it.
#define MonitorTypeAbility_FIELDS(F)          \
    F(Int, MonitorID, "MonitorID", .strict()) \
    F(String, MonitorName, "MonitorName", .strict())
class MonitorTypeAbility : public BaseDomain {
    DOMAIN_MEMBERS(MonitorTypeAbility, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(MonitorTypeAbility)

#define DisplayParam_FIELDS(F)         \
    F(Int, FrameMode, "FrameMode")     \
    F(Int, DisplayType, "DisplayType") \
    F(Int, FrameRate, "FrameRate")
class DisplayParam : public BaseDomain {
    DOMAIN_MEMBERS(DisplayParam, BaseDomain)
};
DOMAIN_XML_CLASS(DisplayParam)

// clang-format off
#define DISPLAY_MONITOR_CLASSES(X) \
    X(MonitorParam) X(MonitorType) X(MonitorResolution) X(MonitorAbility) X(DisplayParam)
// clang-format on
// clang-format off
#define DISPLAY_MONITOR_UNREGISTERED_CLASSES(X) X(MonitorTypeAbility)
// clang-format on
