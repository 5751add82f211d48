/*
 * Expands DOMAIN_CLASS_IMPL for the serial port classes that DEVICE_SERIAL_PORT_CLASSES names.
 */
#include "model/device/SerialPorts.h"

#include "base/DomainImpl.h"

DEVICE_SERIAL_PORT_CLASSES(DOMAIN_CLASS_IMPL)
