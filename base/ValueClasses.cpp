/*
 * Expands the implementation macro for the value classes and serves their registry rows from one
 * static table.
 */
#include "base/ValueClasses.h"

#include "base/DomainImpl.h"

BASE_VALUE_CLASSES(DOMAIN_CLASS_IMPL)
DOMAIN_CLASS_IMPL(QKAttributeList)

const DomainClassInfo* baseValueClasses(std::size_t* count)
{
    static const DomainClassInfo classes[] = {BASE_VALUE_CLASSES(DOMAIN_CLASS_INFO)};
    *count = sizeof(classes) / sizeof(classes[0]);
    return classes;
}
