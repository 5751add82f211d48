/*
 * Applies DOMAIN_CLASS_IMPL to both motion ability classes the header lists.
 */
#include "model/alarm/MotionAbilities.h"

#include "base/DomainImpl.h"

ALARM_MOTION_ABILITY_CLASSES(DOMAIN_CLASS_IMPL)
