/*
 * Expands DOMAIN_CLASS_IMPL for each identity class that DEVICE_MACHINE_CLASSES names.
 */
#include "model/device/MachineIdentity.h"

#include "base/DomainImpl.h"

DEVICE_MACHINE_CLASSES(DOMAIN_CLASS_IMPL)
