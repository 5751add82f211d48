/*
 * Expands DOMAIN_CLASS_IMPL for the snapshot query, result and space classes.
 */
#include "model/storage/SnapshotSearch.h"

#include "base/DomainImpl.h"

STORAGE_SNAPSHOT_SEARCH_CLASSES(DOMAIN_CLASS_IMPL)
