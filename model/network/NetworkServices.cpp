/*
 * Applies DOMAIN_CLASS_IMPL to each service settings class in the header's list.
 */
#include "model/network/NetworkServices.h"

#include "base/DomainImpl.h"

NETWORK_SERVICE_CLASSES(DOMAIN_CLASS_IMPL)
