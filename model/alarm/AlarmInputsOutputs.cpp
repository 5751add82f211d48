/*
 * Expands DOMAIN_CLASS_IMPL for the alarm input and output records and states.
 */
#include "model/alarm/AlarmInputsOutputs.h"

#include "base/DomainImpl.h"

ALARM_STATE_CLASSES(DOMAIN_CLASS_IMPL)
