/*
 * Expands DOMAIN_CLASS_IMPL over both reboot lists, so the unregistered RebootWeekTime is covered
 * too.
 */
#include "model/device/RebootSchedules.h"

#include "base/DomainImpl.h"

DEVICE_REBOOT_CLASSES(DOMAIN_CLASS_IMPL)
DEVICE_REBOOT_UNREGISTERED_CLASSES(DOMAIN_CLASS_IMPL)
