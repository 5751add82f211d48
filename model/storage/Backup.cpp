/*
 * Expands DOMAIN_CLASS_IMPL once for each class in STORAGE_BACKUP_CLASSES.
 */
#include "model/storage/Backup.h"

#include "base/DomainImpl.h"

STORAGE_BACKUP_CLASSES(DOMAIN_CLASS_IMPL)
