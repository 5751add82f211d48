/*
 * Expands DOMAIN_CLASS_IMPL for the keeper, segment and timer classes.
 */
#include "model/ptz/PtzTimers.h"

#include "base/DomainImpl.h"

PTZ_TIMER_CLASSES(DOMAIN_CLASS_IMPL)
