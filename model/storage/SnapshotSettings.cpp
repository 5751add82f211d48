/*
 * Expands DOMAIN_CLASS_IMPL for the snapshot settings, trigger and status classes.
 */
#include "model/storage/SnapshotSettings.h"

#include "base/DomainImpl.h"

STORAGE_SNAPSHOT_CLASSES(DOMAIN_CLASS_IMPL)
