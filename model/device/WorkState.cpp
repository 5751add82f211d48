/*
 * Implements the classes in DEVICE_WORK_STATE_CLASSES, a list that leaves out MCUSelfCheckParam.
 */
#include "model/device/WorkState.h"

#include "base/DomainImpl.h"

DEVICE_WORK_STATE_CLASSES(DOMAIN_CLASS_IMPL)
