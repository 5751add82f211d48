/*
 * Applies the implementation macro to each time zone class its header lists.
 */
#include "model/device/TimeZones.h"

#include "base/DomainImpl.h"

DEVICE_TIME_ZONE_CLASSES(DOMAIN_CLASS_IMPL)
