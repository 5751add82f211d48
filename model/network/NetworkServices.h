#pragma once

// Settings of the network services a device runs besides its network setup.
// (The FTP upload action derives from the alarm actions and has a header of
// its own, FtpUploadAction.h.)

#include "base/DomainEngine.h"

// The device's heartbeat towards a server.
#define HeartbeatParam_FIELDS(F)                           \
    F(Bool, HeartbeatEnableFlag, "HeartbeatEnableFlag")    \
    F(String, HeartbeatServerIp, "HeartbeatServerIp")      \
    F(U16, HeartbeatServerPort, "HeartbeatServerPort")     \
    F(Int, HeartbeatInterval, "HeartbeatInterval")         \
    F(Int, HeartbeatAckTimeout, "HeartbeatAckTimeout")     \
    F(Int, HeartbeatTimeoutCount, "HeartbeatTimeoutCount") \
    F(Int, IPProtoVer, "IPProtoVer")

class HeartbeatParam : public BaseDomain {
    DOMAIN_MEMBERS(HeartbeatParam, BaseDomain)
};
DOMAIN_XML_CLASS(HeartbeatParam)

// Time synchronisation over NTP.
#define NTPParam_FIELDS(F)                  \
    F(Bool, NTPEnableFlag, "NTPEnableFlag") \
    F(String, NTPIp, "NTPIp")               \
    F(U16, NTPPort, "NTPPort")              \
    F(Int, NTPRunTime, "NTPRunTime")        \
    F(Int, IPProtoVer, "IPProtoVer")

class NTPParam : public BaseDomain {
    DOMAIN_MEMBERS(NTPParam, BaseDomain)
};
DOMAIN_XML_CLASS(NTPParam)

#define UpnpServiceParam_FIELDS(F) F(Bool, UpnpEnableFlag, "UpnpEnableFlag")

class UpnpServiceParam : public BaseDomain {
    DOMAIN_MEMBERS(UpnpServiceParam, BaseDomain)
};
DOMAIN_XML_CLASS(UpnpServiceParam)

#define BonjourServiceParam_FIELDS(F) F(Bool, BonjourEnableFlag, "BonjourEnableFlag")

class BonjourServiceParam : public BaseDomain {
    DOMAIN_MEMBERS(BonjourServiceParam, BaseDomain)
};
DOMAIN_XML_CLASS(BonjourServiceParam)

// P2P access. Both attributes are required: a missing one prints its message
// and fails the read; a failed attribute set fails the write.
#define P2PParam_FIELDS(F)                           \
    F(Bool, IsSupportP2P, "IsSupportP2P", .strict()) \
    F(String, UUID, "UUID", .strict())

class P2PParam : public BaseDomain {
    DOMAIN_MEMBERS(P2PParam, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(P2PParam)

// The web server's port, a full int here.
#define WebServerInfo_FIELDS(F) F(Int, WebServerPort, "WebServerPort")

class WebServerInfo : public BaseDomain {
    DOMAIN_MEMBERS(WebServerInfo, BaseDomain)
};
DOMAIN_XML_CLASS(WebServerInfo)

// Status of a channel's transpond service; a missing attribute is reported
// and read as 0.
#define TranspondServiceParam_FIELDS(F) \
    F(Int, ChannelId, "ChannelId")      \
    F(Int, Status, "Status")

class TranspondServiceParam : public BaseDomain {
    DOMAIN_MEMBERS(TranspondServiceParam, BaseDomain, .msg(dom::Msg::Property))
};
DOMAIN_XML_CLASS(TranspondServiceParam)

// clang-format off
#define NETWORK_SERVICE_CLASSES(X)                                                        \
    X(NTPParam) X(UpnpServiceParam) X(BonjourServiceParam) X(P2PParam) X(WebServerInfo)   \
    X(HeartbeatParam) X(TranspondServiceParam)
// clang-format on
