#pragma once

// The heterogeneous output setting of a recorder: a major and a minor group
// of monitors, each with its own resolution, and whether the minor group is
// used. Its read is strict: each of the four children is required, a monitor
// item without its value fails the read with that list left as it was, a
// container without items keeps the list, and a missing "MinorMonitorFlag"
// prints "HeterlogousOutputParamXml::parseDomainXmlNode get MinorMonitorFlag
// failed \n" and fails the read. A failed read keeps what earlier fields
// stored.

#include "base/DomainEngine.h"
#include "model/video/ResolutionVideoSystem.h"

#define HeterlogousOutputParam_FIELDS(F)                                                          \
    F(Obj<VideoResolution>, MajorResolution, "MajorResolution", .objRead(dom::ObjRead::Required)) \
    F(IntList, MajorMonitorList, "MajorMonitor", .valuesRead(dom::ValuesRead::Strict))            \
    F(Bool, MinorMonitorFlag, "MinorMonitorFlag", .strict())                                      \
    F(Obj<VideoResolution>, MinorResoletion, "MinorResoletion", .objRead(dom::ObjRead::Required)) \
    F(IntList, MinorMonitorList, "MinorMonitor", .valuesRead(dom::ValuesRead::Strict))
class HeterlogousOutputParam : public BaseDomain {
    DOMAIN_MEMBERS(HeterlogousOutputParam, BaseDomain)
};
DOMAIN_XML_CLASS(HeterlogousOutputParam)

// clang-format off
#define DISPLAY_HETEROGENEOUS_OUTPUT_CLASSES(X) X(HeterlogousOutputParam)
// clang-format on
