/*
 * Applies DOMAIN_CLASS_IMPL to the dial-up and dynamic DNS classes.
 */
#include "model/network/PppoeDdns.h"

#include "base/DomainImpl.h"

PPPOE_DDNS_CLASSES(DOMAIN_CLASS_IMPL)
