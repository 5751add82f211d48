/*
 * Expands DOMAIN_CLASS_IMPL for the four classes in ALARM_SETTING_CLASSES.
 */
#include "model/alarm/AlarmSettings.h"

#include "base/DomainImpl.h"

ALARM_SETTING_CLASSES(DOMAIN_CLASS_IMPL)
