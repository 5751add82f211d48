/*
 * Expands DOMAIN_CLASS_IMPL for the record query, answer and file classes.
 */
#include "model/storage/RecordSearch.h"

#include "base/DomainImpl.h"

STORAGE_RECORD_SEARCH_CLASSES(DOMAIN_CLASS_IMPL)
