#pragma once

// Settings of the network services a device runs besides its network setup.

#include "base/DomainEngine.h"

// The device's heartbeat towards a server.
#define HeartbeatParam_FIELDS(F)                              \
    F(Bool, HeartbeatEnableFlag, "HeartbeatEnableFlag")       \
    F(String, HeartbeatServerIp, "HeartbeatServerIp")         \
    F(U16, HeartbeatServerPort, "HeartbeatServerPort")        \
    F(Int, HeartbeatInterval, "HeartbeatInterval")            \
    F(Int, HeartbeatAckTimeout, "HeartbeatAckTimeout")        \
    F(Int, HeartbeatTimeoutCount, "HeartbeatTimeoutCount")    \
    F(Int, IPProtoVer, "IPProtoVer")

class HeartbeatParam : public BaseDomain {
    DOMAIN_MEMBERS(HeartbeatParam, BaseDomain, 135)
};
DOMAIN_XML_CLASS(HeartbeatParam)

#define NETWORK_SERVICE_CLASSES(X) X(HeartbeatParam)
