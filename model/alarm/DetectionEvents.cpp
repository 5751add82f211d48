/*
 * Applies DOMAIN_CLASS_IMPL to each detection event class the header lists.
 */
#include "model/alarm/DetectionEvents.h"

#include "base/DomainImpl.h"

ALARM_DETECTION_EVENT_CLASSES(DOMAIN_CLASS_IMPL)
