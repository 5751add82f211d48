/*
 * Applies DOMAIN_CLASS_IMPL to two lists: manual and system alarms, then GPIO items.
 */
#include "model/alarm/ManualSystemAlarms.h"

#include "base/DomainImpl.h"

ALARM_MANUAL_SYSTEM_CLASSES(DOMAIN_CLASS_IMPL)
ALARM_GPIO_CLASSES(DOMAIN_CLASS_IMPL)
