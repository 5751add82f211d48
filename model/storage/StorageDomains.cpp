/*
 * Gathers the class lists of the storage group headers into one constant table and hands it to the
 * domain factory in a single call. Each group macro applies DOMAIN_CLASS_INFO to its own classes,
 * so a class added to a group's list reaches the table without an edit here, while a new group
 * needs both its include and its macro.
 */
#include "model/storage/StorageDomains.h"

#include "base/DomainImpl.h"
#include "model/registry/DomainFactory.h"
#include "model/storage/Backup.h"
#include "model/storage/DiskFileSystems.h"
#include "model/storage/QueryConditions.h"
#include "model/storage/RaidStorage.h"
#include "model/storage/RecordPlayback.h"
#include "model/storage/RecordPolicies.h"
#include "model/storage/RecordSearch.h"
#include "model/storage/RecordStatistics.h"
#include "model/storage/SnapshotSearch.h"
#include "model/storage/SnapshotSettings.h"

namespace {

// One line per group header of this library.
const DomainClassInfo kClasses[] = {
    STORAGE_DISK_CLASSES(DOMAIN_CLASS_INFO) STORAGE_RECORD_CLASSES(DOMAIN_CLASS_INFO)
        STORAGE_RECORD_STAT_CLASSES(DOMAIN_CLASS_INFO) STORAGE_PLAYBACK_CLASSES(DOMAIN_CLASS_INFO)
            STORAGE_BACKUP_CLASSES(DOMAIN_CLASS_INFO) STORAGE_SNAPSHOT_SEARCH_CLASSES(DOMAIN_CLASS_INFO)
                STORAGE_RAID_CLASSES(DOMAIN_CLASS_INFO) STORAGE_QUERY_CLASSES(DOMAIN_CLASS_INFO)
                    STORAGE_RECORD_SEARCH_CLASSES(DOMAIN_CLASS_INFO)
                        STORAGE_SNAPSHOT_CLASSES(DOMAIN_CLASS_INFO)};

}  // namespace

bool registerStorageDomains()
{
    // The factory's result goes back unchanged, so the caller has to check it.
    return DomainFactory::registerClasses(kClasses);
}
