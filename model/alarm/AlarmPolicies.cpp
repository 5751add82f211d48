/*
 * Expands DOMAIN_CLASS_IMPL for the linkage and policy classes, with NVRAlarmAction, absent from
 * the list, on its own line.
 */
#include "model/alarm/AlarmPolicies.h"

#include "base/DomainImpl.h"

ALARM_POLICY_CLASSES(DOMAIN_CLASS_IMPL)
DOMAIN_CLASS_IMPL(NVRAlarmAction)
