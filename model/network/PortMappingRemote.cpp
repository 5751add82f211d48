/*
 * Applies DOMAIN_CLASS_IMPL to the remote management and port mapping classes.
 */
#include "model/network/PortMappingRemote.h"

#include "base/DomainImpl.h"

PORT_MAPPING_CLASSES(DOMAIN_CLASS_IMPL)
