/*
 * Applies DOMAIN_CLASS_IMPL to the six mobile link classes, nested policies before their holder.
 */
#include "model/network/MobileNetwork.h"

#include "base/DomainImpl.h"

MOBILE_NETWORK_CLASSES(DOMAIN_CLASS_IMPL)
