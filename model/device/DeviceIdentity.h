#pragma once

// Device identity and login records. Every read is lenient and silent: a
// missing attribute gives the empty string, 0 or false.

#include "base/DomainEngine.h"
#include "base/InetAddr.h"

// Hardware and software version texts.
#define Version_FIELDS(F)                 \
    F(String, HardwareVer, "HardwareVer") \
    F(String, SoftwareVer, "SoftwareVer")
class Version : public BaseDomain {
    DOMAIN_MEMBERS(Version, BaseDomain)
    DOMAIN_EQUALITY(Version)
};
DOMAIN_XML_CLASS(Version)

// A device's ID text.
#define DeviceId_FIELDS(F) F(String, Id, "Id")
class DeviceId : public BaseDomain {
    DOMAIN_MEMBERS(DeviceId, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceId)

// A user name and password with a source id, IP text and port.
#define User_FIELDS(F)              \
    F(String, SourceId, "SourceId") \
    F(String, IP, "IP")             \
    F(U16, Port, "Port")            \
    F(String, UserName, "UserName") \
    F(String, Password, "Password")
class User : public BaseDomain {
    DOMAIN_MEMBERS(User, BaseDomain)
};
DOMAIN_XML_CLASS(User)

// A device's address, login account and identity. The address is the child
// "DeviceAddr", read only when present.
#define DeviceInfo_FIELDS(F)                   \
    F(Obj<InetAddr>, DeviceAddr, "DeviceAddr") \
    F(String, UserID, "UserID")                \
    F(String, Password, "Password")            \
    F(String, DeviceID, "DeviceID")            \
    F(String, DeviceName, "DeviceName")        \
    F(Int, DeviceType, "DeviceType")
class DeviceInfo : public BaseDomain {
    DOMAIN_MEMBERS(DeviceInfo, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceInfo)

// The login record of a device session: DeviceInfo's members plus the router
// mapping through which a device behind a router is reached.
#define DeviceInfoEx_FIELDS(F)                                   \
    F(Obj<InetAddr>, DeviceAddr, "DeviceAddr")                   \
    F(String, UserID, "UserID")                                  \
    F(String, Password, "Password")                              \
    F(String, DeviceID, "DeviceID")                              \
    F(String, DeviceName, "DeviceName")                          \
    F(Int, DeviceType, "DeviceType")                             \
    F(Bool, RouterMappingEnableFlag, "RouterMappingEnableFlag")  \
    F(String, RouterAddr, "RouterAddr")                          \
    F(U16, RouterMappingControlPort, "RouterMappingControlPort") \
    F(U16, RouterMappingTCPAVPort, "RouterMappingTCPAVPort")     \
    F(U16, RouterMappingRTSPPort, "RouterMappingRTSPPort")       \
    F(U16, RouterMappingRTPPort, "RouterMappingRTPPort")         \
    F(U16, RouterMappingRTCPPort, "RouterMappingRTCPPort")
class DeviceInfoEx : public BaseDomain {
    DOMAIN_MEMBERS(DeviceInfoEx, BaseDomain)
    // The address a session connects to: the router address and control port
    // when router mapping is on, else DeviceAddr's IP and port; the IP version
    // is always DeviceAddr's. A text that neither is an address nor resolves
    // leaves the IP empty.
    InetAddr getConnectAddr() const;
};
DOMAIN_XML_CLASS(DeviceInfoEx)

// A device's summary as discovery replies and announcements carry it.
#define DeviceSummaryInfo_FIELDS(F)                 \
    F(String, DeviceId, "DeviceId")                 \
    F(Int, DeviceType, "DeviceType")                \
    F(String, DeviceName, "DeviceName")             \
    F(String, DeviceIP, "DeviceIP")                 \
    F(U16, DevicePort, "DevicePort")                \
    F(String, MACAddr, "MACAddr")                   \
    F(String, ManufacturerName, "ManufacturerName") \
    F(String, ManufacturerId, "ManufacturerId")     \
    F(String, ProductModel, "ProductModel")         \
    F(String, SN, "SN")                             \
    F(String, SoftWareInfo, "SoftWareInfo")         \
    F(String, HardWareInfo, "HardWareInfo")
class DeviceSummaryInfo : public BaseDomain {
    DOMAIN_MEMBERS(DeviceSummaryInfo, BaseDomain)
    DOMAIN_EQUALITY(DeviceSummaryInfo)
};
DOMAIN_XML_CLASS(DeviceSummaryInfo)

// clang-format off
#define DEVICE_IDENTITY_CLASSES(X) \
    X(Version) X(DeviceId) X(User) X(DeviceInfo) X(DeviceInfoEx) X(DeviceSummaryInfo)
// clang-format on
