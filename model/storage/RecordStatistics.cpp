/*
 * Expands DOMAIN_CLASS_IMPL for the manual recording, storage policy and statistics classes.
 */
#include "model/storage/RecordStatistics.h"

#include "base/DomainImpl.h"

STORAGE_RECORD_STAT_CLASSES(DOMAIN_CLASS_IMPL)
