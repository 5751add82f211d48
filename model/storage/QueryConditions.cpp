/*
 * Applies DOMAIN_CLASS_IMPL to the four query and record directory classes.
 */
#include "model/storage/QueryConditions.h"

#include "base/DomainImpl.h"

STORAGE_QUERY_CLASSES(DOMAIN_CLASS_IMPL)
