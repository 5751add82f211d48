/*
 * Expands DOMAIN_CLASS_IMPL for the time stamp and clock classes in TIME_CLASSES.
 */
#include "model/device/TimeClasses.h"

#include "base/DomainImpl.h"

TIME_CLASSES(DOMAIN_CLASS_IMPL)
