/*
 * Emits the shared implementation once for each class in DEVICE_CUSTOM_CLASSES.
 */
#include "model/device/Customisation.h"

#include "base/DomainImpl.h"

DEVICE_CUSTOM_CLASSES(DOMAIN_CLASS_IMPL)
