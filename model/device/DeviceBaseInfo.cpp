/*
 * Emits the shared implementation once for each class in DEVICE_BASE_INFO_CLASSES.
 */
#include "model/device/DeviceBaseInfo.h"

#include "base/DomainImpl.h"

DEVICE_BASE_INFO_CLASSES(DOMAIN_CLASS_IMPL)
