#pragma once

// Serial port settings. The line settings are the device's own codes,
// carried unchanged. Every read is lenient and silent.

#include "base/DomainEngine.h"

// One RS-485 port: its id and name and its line settings.
#define RS485Device_FIELDS(F)               \
    F(Int, ComId, "ComId")                  \
    F(String, ComName, "ComName")           \
    F(Int, BaudRate, "BaudRate")            \
    F(Int, DataBits, "DataBits")            \
    F(Int, StopBits, "StopBits")            \
    F(Int, Parity, "Parity")                \
    F(Int, FlowControl, "FlowControl")
class RS485Device : public BaseDomain {
    DOMAIN_MEMBERS(RS485Device, BaseDomain, 298)
};
DOMAIN_XML_CLASS(RS485Device)

#define DEVICE_SERIAL_PORT_CLASSES(X) X(RS485Device)
