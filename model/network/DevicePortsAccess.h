#pragma once

// How a device is reached: the address and ports a client uses.

#include "base/DomainEngine.h"

// The address and ports under which a client reaches a device. Ports are
// unsigned 16-bit; reading keeps the low 16 bits of the number.
#define DeviceAccessParam_FIELDS(F)                       \
    F(String, LocalIp, "LocalIp")                         \
    F(U16, ControlPort, "ControlPort")                    \
    F(U16, VideoTransferPort, "VideoTransferPort")        \
    F(U16, AudioTransferPort, "AudioTransferPort")        \
    F(U16, HttpPort, "HttpPort")

class DeviceAccessParam : public BaseDomain {
    DOMAIN_MEMBERS(DeviceAccessParam, BaseDomain, 98)
};
DOMAIN_XML_CLASS(DeviceAccessParam)

#define NETWORK_ACCESS_CLASSES(X) X(DeviceAccessParam)
