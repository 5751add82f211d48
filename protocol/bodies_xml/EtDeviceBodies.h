#pragma once

// Command bodies of device counts, host network and addressing, web port,
// time and time zone, sensor and infrared settings, log requests, and the
// configuration and text files read from or written to a device. Text files
// and paths are only carried: nothing on this side opens them.
//
// Element and list naming and the reading rules are those of
// EtSessionBodies.h.

#include "base/DomainEngine.h"
#include "model/device/DeviceIdentity.h"
#include "model/device/Logs.h"
#include "model/network/HostNetwork.h"

// Seven device counts. Shares its element name with the model class
// DeviceSummaryInfo, which the registry creates for that name.
#define EtDeviceSummaryInfo_FIELDS(F)                          \
    F(Int, MaxChannelNumber, "MaxChannelNumber")               \
    F(Int, DiskNumber, "DiskNumber")                           \
    F(Int, NetworkCardNumber, "NetworkCardNumber")             \
    F(Int, AlarmInDeviceNumber, "AlarmInDeviceNumber")         \
    F(Int, AlarmOutputDeviceNumber, "AlarmOutputDeviceNumber") \
    F(Int, MaxDispatchNumber, "MaxDispatchNumber")             \
    F(Int, MaxPlaybackChannelNumber, "MaxPlaybackChannelNumber")
class EtDeviceSummaryInfo : public BaseDomain {
    DOMAIN_MEMBERS(EtDeviceSummaryInfo, BaseDomain, .element("DeviceSummaryInfo"))
};
DOMAIN_XML_CLASS(EtDeviceSummaryInfo)

// One adapter's settings. Shares its element name with the model class
// HostNetwork, which the registry creates for that name.
#define EtHostNetwork_FIELDS(F) \
    F(Int, NetId, "NetId")      \
    HOST_NETWORK_ADDRESS_FIELDS(F)
class EtHostNetwork : public BaseDomain {
    DOMAIN_MEMBERS(EtHostNetwork, BaseDomain, .element("HostNetwork"))
};
DOMAIN_XML_CLASS(EtHostNetwork)

#define EtAddressReq_FIELDS(F)         \
    F(Int, AddressType, "AddressType") \
    F(Int, IPProtoVer, "IPProtoVer")   \
    F(Int, LinkType, "LinkType")
class EtAddressReq : public BaseDomain {
    DOMAIN_MEMBERS(EtAddressReq, BaseDomain, .element("AddressReq"))
};
DOMAIN_XML_CLASS(EtAddressReq)

#define EtLogReq_FIELDS(F) F(Obj<LogRequestParam>, LogRequestParam, "LogRequestParam")
class EtLogReq : public BaseDomain {
    DOMAIN_MEMBERS(EtLogReq, BaseDomain, .element("LogReq"))
};
DOMAIN_XML_CLASS(EtLogReq)

// Collects the system log into a path on the device.
#define EtSystemLogCollect_FIELDS(F)                            \
    F(Obj<LogRequestParam>, LogRequestParam, "LogRequestParam") \
    F(String, SystemLogPath, "SystemLogPath")
class EtSystemLogCollect : public BaseDomain {
    DOMAIN_MEMBERS(EtSystemLogCollect, BaseDomain, .element("SystemLogCollect"))
};
DOMAIN_XML_CLASS(EtSystemLogCollect)

#define EtTextFileData_FIELDS(F) F(String, FileData, "FileData")
class EtTextFileData : public BaseDomain {
    DOMAIN_MEMBERS(EtTextFileData, BaseDomain, .element("TextFileData"))
};
DOMAIN_XML_CLASS(EtTextFileData)

#define EtTextFileReadReq_FIELDS(F) F(String, FileName, "FileName")
class EtTextFileReadReq : public BaseDomain {
    DOMAIN_MEMBERS(EtTextFileReadReq, BaseDomain, .element("TextFileReadReq"))
};
DOMAIN_XML_CLASS(EtTextFileReadReq)

#define EtTextFileWriteReq_FIELDS(F) \
    F(String, FileName, "FileName")  \
    F(String, FileData, "FileData")
class EtTextFileWriteReq : public BaseDomain {
    DOMAIN_MEMBERS(EtTextFileWriteReq, BaseDomain, .element("TextFileWriteReq"))
};
DOMAIN_XML_CLASS(EtTextFileWriteReq)

#define EtHeadDate_FIELDS(F) F(String, HeadDate, "HeadDate")
class EtHeadDate : public BaseDomain {
    DOMAIN_MEMBERS(EtHeadDate, BaseDomain, .element("HeadDate"))
};
DOMAIN_XML_CLASS(EtHeadDate)

// The web server's port, one unsigned 16-bit value.
#define EtWebServerPort_FIELDS(F) F(U16, WebServerPort, "WebServerPort")
class EtWebServerPort : public BaseDomain {
    DOMAIN_MEMBERS(EtWebServerPort, BaseDomain, .element("WebServerPort"))
};
DOMAIN_XML_CLASS(EtWebServerPort)

// A device's answer to a broadcast: the model HostNetwork and the model
// DeviceSummaryInfo, both always written as children.
#define EtBroadcastResp_FIELDS(F)                   \
    F(Obj<HostNetwork>, HostNetwork, "HostNetwork") \
    F(Obj<DeviceSummaryInfo>, DeviceSummaryInfo, "DeviceSummaryInfo")
class EtBroadcastResp : public BaseDomain {
    DOMAIN_MEMBERS(EtBroadcastResp, BaseDomain, .element("BroadcastResp"))
};
DOMAIN_XML_CLASS(EtBroadcastResp)

// A 64-bit device time held as two 32-bit halves, each its own attribute.
#define EtConfigureDeviceTimeReq_FIELDS(F) \
    F(Int, High32, "High32")               \
    F(Int, Low32, "Low32")
class EtConfigureDeviceTimeReq : public BaseDomain {
    DOMAIN_MEMBERS(EtConfigureDeviceTimeReq, BaseDomain, .element("ConfigureDeviceTimeReq"))
};
DOMAIN_XML_CLASS(EtConfigureDeviceTimeReq)

#define EtDeviceConfigurXmlString_FIELDS(F) F(String, XmlString, "XmlString")
class EtDeviceConfigurXmlString : public BaseDomain {
    DOMAIN_MEMBERS(EtDeviceConfigurXmlString, BaseDomain, .element("DeviceConfigurXmlString"))
};
DOMAIN_XML_CLASS(EtDeviceConfigurXmlString)

#define EtAdapterType_FIELDS(F) F(Int, Type, "Type")
class EtAdapterType : public BaseDomain {
    DOMAIN_MEMBERS(EtAdapterType, BaseDomain, .element("AdapterType"))
};
DOMAIN_XML_CLASS(EtAdapterType)

#define EtIPProtoVer_FIELDS(F) F(Int, IPProtoVer, "IPProtoVer")
class EtIPProtoVer : public BaseDomain {
    DOMAIN_MEMBERS(EtIPProtoVer, BaseDomain, .element("IPProtoVer"))
};
DOMAIN_XML_CLASS(EtIPProtoVer)

// A 64-bit device time; its element carries only the low 32 bits, read back
// sign-extended.
#define EtLongDeviceTime_FIELDS(F) F(I64Low32, Time, "Time")
class EtLongDeviceTime : public BaseDomain {
    DOMAIN_MEMBERS(EtLongDeviceTime, BaseDomain, .element("LongDeviceTime"))
};
DOMAIN_XML_CLASS(EtLongDeviceTime)

#define EtSensorType_FIELDS(F) F(Int, SensorType, "SensorType")
class EtSensorType : public BaseDomain {
    DOMAIN_MEMBERS(EtSensorType, BaseDomain, .element("SensorType"))
};
DOMAIN_XML_CLASS(EtSensorType)

#define EtTimeZone_FIELDS(F) F(Int, TimeZone, "TimeZone")
class EtTimeZone : public BaseDomain {
    DOMAIN_MEMBERS(EtTimeZone, BaseDomain, .element("TimeZone"))
};
DOMAIN_XML_CLASS(EtTimeZone)

// One configuration node of a device.
#define EtDeviceNodeInfo_FIELDS(F)      \
    F(String, DomainName, "DomainName") \
    F(String, DomainNode, "DomainNode") \
    F(Int, DomainVer, "DomainVer")
class EtDeviceNodeInfo : public BaseDomain {
    DOMAIN_MEMBERS(EtDeviceNodeInfo, BaseDomain, .element("DeviceNodeInfo"))
};
DOMAIN_XML_CLASS(EtDeviceNodeInfo)

// A device's configuration node file: its path and its nodes. The nodes
// travel as "DeviceNodeInfoList" with one "EtDeviceNodeInfo" per node, the
// shape of a list of EtDeviceNodeInfo bodies; a missing list reads as empty.
#define EtDeviceNodeFile_FIELDS(F) \
    F(String, Path, "Path")        \
    F(List<EtDeviceNodeInfo>, DeviceNodeInfoList, "DeviceNodeInfoList", .item("EtDeviceNodeInfo"))
class EtDeviceNodeFile : public BaseDomain {
    DOMAIN_MEMBERS(EtDeviceNodeFile, BaseDomain, .element("DeviceNodeFile"))
};
DOMAIN_XML_CLASS(EtDeviceNodeFile)

#define EtInfraredParam_FIELDS(F) \
    F(Int, Mode, "Mode")          \
    F(Int, Near, "Near")          \
    F(Int, Middle, "Middle")      \
    F(Int, Far, "Far")            \
    F(Int, BrightnessMode, "BrightnessMode")
class EtInfraredParam : public BaseDomain {
    DOMAIN_MEMBERS(EtInfraredParam, BaseDomain, .element("InfraredParam"))
};
DOMAIN_XML_CLASS(EtInfraredParam)

// clang-format off
#define ET_DEVICE_BODY_CLASSES(X)                                                              \
    X(EtDeviceSummaryInfo) X(EtHostNetwork) X(EtAddressReq) X(EtLogReq) X(EtSystemLogCollect)  \
    X(EtTextFileData) X(EtTextFileReadReq) X(EtTextFileWriteReq) X(EtHeadDate)                 \
    X(EtWebServerPort) X(EtBroadcastResp) X(EtConfigureDeviceTimeReq)                          \
    X(EtDeviceConfigurXmlString) X(EtAdapterType) X(EtIPProtoVer) X(EtLongDeviceTime)          \
    X(EtSensorType) X(EtTimeZone) X(EtDeviceNodeInfo) X(EtDeviceNodeFile) X(EtInfraredParam)
// clang-format on
