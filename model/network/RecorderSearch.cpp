/*
 * Expands the implementation macro once per class in the header's list.
 */
#include "model/network/RecorderSearch.h"

#include "base/DomainImpl.h"

RECORDER_SEARCH_CLASSES(DOMAIN_CLASS_IMPL)
