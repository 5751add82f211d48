/*
 * Expands DOMAIN_CLASS_IMPL for each class in the recorder alarm list.
 */
#include "model/analytics/RecorderIntelligenceAlarms.h"

#include "base/DomainImpl.h"

ANALYTICS_RECORDER_ALARM_CLASSES(DOMAIN_CLASS_IMPL)
