/*
 * Implements the port, access and announcement classes named in NETWORK_ACCESS_CLASSES.
 */
#include "model/network/DevicePortsAccess.h"

#include "base/DomainImpl.h"

NETWORK_ACCESS_CLASSES(DOMAIN_CLASS_IMPL)
