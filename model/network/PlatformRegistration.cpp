/*
 * Applies DOMAIN_CLASS_IMPL to the registration classes of both generations.
 */
#include "model/network/PlatformRegistration.h"

#include "base/DomainImpl.h"

PLATFORM_REGISTRATION_CLASSES(DOMAIN_CLASS_IMPL)
