/*
 * Expands DOMAIN_CLASS_IMPL for the query conditions, alarm records and query answers.
 */
#include "model/alarm/AlarmQueries.h"

#include "base/DomainImpl.h"

ALARM_QUERY_CLASSES(DOMAIN_CLASS_IMPL)
