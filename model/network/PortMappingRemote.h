#pragma once

// Remote management over CWMP and the device's port mapping setup. A port
// mapping entry and the setup are read strictly: the first missing attribute
// is reported and fails the read, the fields read before it keep their new
// values; the setup's entry list is required and replaced only whole.

#include "base/DomainEngine.h"

// Remote management settings (CWMP): where the configuration server is, the
// credentials on both sides, the device's listen port and inform period.
#define CWMPParam_FIELDS(F)                   \
    F(String, ACSUrl, "ACSUrl")               \
    F(String, ACSIP, "ACSIP")                 \
    F(Int, ACSPort, "ACSPort")                \
    F(String, ACSUserName, "ACSUserName")     \
    F(String, ACSPassword, "ACSPassword")     \
    F(String, CPEUserName, "CPEUserName")     \
    F(String, CPEPassword, "CPEPassword")     \
    F(Int, CPEListenPort, "CPEListenPort")    \
    F(String, CPERegisterID, "CPERegisterID") \
    F(Int, InformPeriodic, "InformPeriodic")

class CWMPParam : public BaseDomain {
    DOMAIN_MEMBERS(CWMPParam, BaseDomain)
};
DOMAIN_XML_CLASS(CWMPParam)

// One port mapping entry.
#define PortMapping_FIELDS(F)                                   \
    F(String, PortName, "PortName", .strict())                  \
    F(Int, OutPort, "OutPort", .strict().def(1))                \
    F(String, OutPortIP, "OutPortIP", .strict().def("0.0.0.0")) \
    F(Bool, WorkingFlag, "WorkingFlag", .strict())

class PortMapping : public BaseDomain {
    DOMAIN_MEMBERS(PortMapping, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(PortMapping)

// The device's port mapping setup. The entry list's element is appended only
// when all its entries were written.
#define DevicePortMappingParam_FIELDS(F)         \
    F(Bool, EnableFlag, "EnableFlag", .strict()) \
    F(Int, MapMode, "MapMode", .strict().def(1)) \
    F(List<PortMapping>, PortMappingList, "PortMappingList", .listRead(dom::ListRead::Required))

class DevicePortMappingParam : public BaseDomain {
    DOMAIN_MEMBERS(DevicePortMappingParam, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(DevicePortMappingParam)

// clang-format off
#define PORT_MAPPING_CLASSES(X) X(CWMPParam) X(PortMapping) X(DevicePortMappingParam)
// clang-format on
