/*
 * Expands DOMAIN_CLASS_IMPL for the first-generation action, policy and event classes.
 */
#include "model/alarm/AlarmFirstGen.h"

#include "base/DomainImpl.h"

ALARM_FIRST_GENERATION_CLASSES(DOMAIN_CLASS_IMPL)
