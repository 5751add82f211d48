/*
 * Expands DOMAIN_CLASS_IMPL once per recording policy and state class.
 */
#include "model/storage/RecordPolicies.h"

#include "base/DomainImpl.h"

// A class missing from the header's list gets no expansion here.
STORAGE_RECORD_CLASSES(DOMAIN_CLASS_IMPL)
