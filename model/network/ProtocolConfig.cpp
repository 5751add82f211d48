/*
 * Applies DOMAIN_CLASS_IMPL to the protocol settings classes, listed from ProtocolInfo upwards.
 */
#include "model/network/ProtocolConfig.h"

#include "base/DomainImpl.h"

PROTOCOL_CONFIG_CLASSES(DOMAIN_CLASS_IMPL)
