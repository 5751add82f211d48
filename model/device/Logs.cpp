/*
 * Expands DOMAIN_CLASS_IMPL once per log class; a class joins through DEVICE_LOG_CLASSES.
 */
#include "model/device/Logs.h"

#include "base/DomainImpl.h"

DEVICE_LOG_CLASSES(DOMAIN_CLASS_IMPL)
