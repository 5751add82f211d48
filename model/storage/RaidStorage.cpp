/*
 * A class added to STORAGE_RAID_CLASSES gets its DOMAIN_CLASS_IMPL expansion here.
 */
#include "model/storage/RaidStorage.h"

#include "base/DomainImpl.h"

STORAGE_RAID_CLASSES(DOMAIN_CLASS_IMPL)
