/*
 * Applies DOMAIN_CLASS_IMPL once to each class that ALARM_ACTION_CLASSES lists.
 */
#include "model/alarm/AlarmActions.h"

#include "base/DomainImpl.h"

ALARM_ACTION_CLASSES(DOMAIN_CLASS_IMPL)
