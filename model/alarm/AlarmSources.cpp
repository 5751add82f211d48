/*
 * Expands DOMAIN_CLASS_IMPL for the source classes, with PIRAlarmSourceParam, absent from the
 * list, on its own line.
 */
#include "model/alarm/AlarmSources.h"

#include "base/DomainImpl.h"

ALARM_SOURCE_CLASSES(DOMAIN_CLASS_IMPL)
DOMAIN_CLASS_IMPL(PIRAlarmSourceParam)
