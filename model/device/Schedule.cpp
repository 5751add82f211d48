/*
 * Expands DOMAIN_CLASS_IMPL for the four schedule classes in SCHEDULE_CLASSES.
 */
#include "model/device/Schedule.h"

#include "base/DomainImpl.h"

SCHEDULE_CLASSES(DOMAIN_CLASS_IMPL)
