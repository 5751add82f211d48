/*
 * Applies DOMAIN_CLASS_IMPL to the listed disk classes, then separately to RecordAbility, which
 * STORAGE_DISK_CLASSES leaves out.
 */
#include "model/storage/DiskFileSystems.h"

#include "base/DomainImpl.h"

STORAGE_DISK_CLASSES(DOMAIN_CLASS_IMPL)
DOMAIN_CLASS_IMPL(RecordAbility)
