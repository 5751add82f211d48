// Every registered class of the area's groups that has no table of its own: its
// golden forms and a round trip through the registry.

#include <gtest/gtest.h>

#include "model/storage/Backup.h"
#include "model/storage/QueryConditions.h"
#include "model/storage/RaidStorage.h"
#include "model/storage/RecordPlayback.h"
#include "model/storage/RecordPolicies.h"
#include "model/storage/RecordSearch.h"
#include "model/storage/RecordStatistics.h"
#include "model/storage/SnapshotSearch.h"
#include "model/storage/SnapshotSettings.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

const domaintest::ClassRow kRows[] = {
    STORAGE_QUERY_CLASSES(DOMAIN_TEST_ROW) STORAGE_RECORD_CLASSES(DOMAIN_TEST_ROW)
        STORAGE_RECORD_STAT_CLASSES(DOMAIN_TEST_ROW) STORAGE_PLAYBACK_CLASSES(DOMAIN_TEST_ROW)
            STORAGE_BACKUP_CLASSES(DOMAIN_TEST_ROW) STORAGE_SNAPSHOT_SEARCH_CLASSES(DOMAIN_TEST_ROW)
                STORAGE_RAID_CLASSES(DOMAIN_TEST_ROW) STORAGE_RECORD_SEARCH_CLASSES(DOMAIN_TEST_ROW)
                    STORAGE_SNAPSHOT_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(StorageGroupClasses, StorageGroupRoundTrip, kRows, 5);

}  // namespace
