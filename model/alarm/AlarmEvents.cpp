/*
 * Expands DOMAIN_CLASS_IMPL once for each event class named in ALARM_EVENT_CLASSES.
 */
#include "model/alarm/AlarmEvents.h"

#include "base/DomainImpl.h"

ALARM_EVENT_CLASSES(DOMAIN_CLASS_IMPL)
