/*
 * Expands DOMAIN_CLASS_IMPL for the classes named in ALARM_TYPE_CLASSES.
 */
#include "model/alarm/AlarmTypes.h"

#include "base/DomainImpl.h"

ALARM_TYPE_CLASSES(DOMAIN_CLASS_IMPL)
