/*
 * Implements MCUSelfCheckParam alone; listing it in DEVICE_WORK_STATE_CLASSES too would implement
 * it twice.
 */
#include "base/DomainImpl.h"
#include "model/device/WorkState.h"

DEVICE_SELF_CHECK_CLASSES(DOMAIN_CLASS_IMPL)
