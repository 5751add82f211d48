/*
 * Hands out a table of registry rows holding just the HostNetwork group.
 */
#include "model/network/NetworkClasses.h"

#include "base/DomainImpl.h"
#include "model/network/HostNetwork.h"

// count is written without a check, so it must not be null.
const DomainClassInfo* modelNetworkClasses(std::size_t* count)
{
    static const DomainClassInfo classes[] = {HOST_NETWORK_CLASSES(DOMAIN_CLASS_INFO)};
    *count = sizeof(classes) / sizeof(classes[0]);
    return classes;
}
