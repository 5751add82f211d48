/*
 * Applies DOMAIN_CLASS_IMPL to the four server and platform access classes.
 */
#include "model/network/PlatformsServers.h"

#include "base/DomainImpl.h"

PLATFORM_SERVER_CLASSES(DOMAIN_CLASS_IMPL)
