#pragma once

// How a device is reached and how it announces itself: its service ports,
// the address and ports a client uses, its multicast and broadcast
// announcements, the identity it announces and its detection service. Every
// port is unsigned 16-bit: written as 0..65535, read as the low 16 bits of
// the number.

#include "base/DomainEngine.h"

// The address and ports under which a client reaches a device. Ports are
// unsigned 16-bit; reading keeps the low 16 bits of the number.
#define DeviceAccessParam_FIELDS(F)                \
    F(String, LocalIp, "LocalIp")                  \
    F(U16, ControlPort, "ControlPort")             \
    F(U16, VideoTransferPort, "VideoTransferPort") \
    F(U16, AudioTransferPort, "AudioTransferPort") \
    F(U16, HttpPort, "HttpPort")

class DeviceAccessParam : public BaseDomain {
    DOMAIN_MEMBERS(DeviceAccessParam, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceAccessParam)

// The service ports of one device.
#define DevicePort_FIELDS(F)             \
    F(String, DeviceId, "DeviceId")      \
    F(U16, ControlPort, "ControlPort")   \
    F(U16, TCPAVPort, "TCPAVPort")       \
    F(U16, RTSPPort, "RTSPPort")         \
    F(U16, RTPPort, "RTPPort")           \
    F(U16, RTCPPort, "RTCPPort")         \
    F(U16, RegisterPort, "RegisterPort") \
    F(U16, HttpPort, "HttpPort")         \
    F(U16, ReservePort1, "ReservePort1") \
    F(U16, ReservePort2, "ReservePort2") \
    F(U16, ReservePort3, "ReservePort3") \
    F(U16, ReservePort4, "ReservePort4")

class DevicePort : public BaseDomain {
    DOMAIN_MEMBERS(DevicePort, BaseDomain)
};
DOMAIN_XML_CLASS(DevicePort)

// The device's multicast announcement settings.
#define MulticastParam_FIELDS(F)                        \
    F(Bool, MulticastEnableFlag, "MulticastEnableFlag") \
    F(U16, MulticastPort, "MulticastPort")              \
    F(Int, MulticastInterval, "MulticastInterval")      \
    F(String, MulticastHostIP, "MulticastHostIP")       \
    F(Int, MulticastIPProtoVer, "MulticastIPProtoVer")

class MulticastParam : public BaseDomain {
    DOMAIN_MEMBERS(MulticastParam, BaseDomain)
};
DOMAIN_XML_CLASS(MulticastParam)

// The device's broadcast announcement settings.
#define BroadcastParam_FIELDS(F)                        \
    F(Bool, BroadcastEnableFlag, "BroadcastEnableFlag") \
    F(U16, BroadcastPort, "BroadcastPort")              \
    F(Int, BroadcastInterval, "BroadcastInterval")      \
    F(Int, ReserveValue1, "ReserveValue1")              \
    F(Int, ReserveValue2, "ReserveValue2")              \
    F(Int, ReserveValue3, "ReserveValue3")

class BroadcastParam : public BaseDomain {
    DOMAIN_MEMBERS(BroadcastParam, BaseDomain)
};
DOMAIN_XML_CLASS(BroadcastParam)

// Control of the device's detection service.
#define DetectServiceCtrlParam_FIELDS(F)           \
    F(Int, DetectServiceMode, "DetectServiceMode") \
    F(Int, ActionType, "ActionType")

class DetectServiceCtrlParam : public BaseDomain {
    DOMAIN_MEMBERS(DetectServiceCtrlParam, BaseDomain)
};
DOMAIN_XML_CLASS(DetectServiceCtrlParam)

// The identity and address a device announces by multicast. A missing
// attribute reads as 0 or the empty text.
#define MulticastInfo_FIELDS(F)                     \
    F(String, DeviceID, "DeviceID")                 \
    F(Int, DeviceType, "DeviceType")                \
    F(String, ManufacturerName, "ManufacturerName") \
    F(String, ProductModel, "ProductModel")         \
    F(String, MACAddress, "MACAddress")             \
    F(String, BarCode, "BarCode")                   \
    F(String, HardwareVer, "HardwareVer")           \
    F(String, SoftwareVer, "SoftwareVer")           \
    F(String, DeviceIP, "DeviceIP")                 \
    F(String, SubnetMask, "SubnetMask")             \
    F(String, Gateway, "Gateway")                   \
    F(String, PreferredDNSIP, "PreferredDNSIP")     \
    F(U16, ControlPort, "ControlPort")

class MulticastInfo : public BaseDomain {
    DOMAIN_MEMBERS(MulticastInfo, BaseDomain)
};
DOMAIN_XML_CLASS(MulticastInfo)

// clang-format off
#define NETWORK_ACCESS_CLASSES(X)                                                         \
    X(DevicePort) X(DeviceAccessParam) X(MulticastParam) X(BroadcastParam)                \
    X(DetectServiceCtrlParam) X(MulticastInfo)
// clang-format on
