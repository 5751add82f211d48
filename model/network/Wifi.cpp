/*
 * Implements the registered Wi-Fi classes and the nested-only one, from separate lists.
 */
#include "model/network/Wifi.h"

#include "base/DomainImpl.h"

WIFI_UNREGISTERED_CLASSES(DOMAIN_CLASS_IMPL)
WIFI_CLASSES(DOMAIN_CLASS_IMPL)
