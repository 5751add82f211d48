/*
 * Applies DOMAIN_CLASS_IMPL to the adapter setup class through the header's list.
 */
#include "model/network/HostNetwork.h"

#include "base/DomainImpl.h"

HOST_NETWORK_CLASSES(DOMAIN_CLASS_IMPL)
