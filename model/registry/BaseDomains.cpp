/*
 * Hands the factory the root class, with its three creators defined here, and then the value
 * classes, whose rows the base library supplies with their count.
 */
#include "model/registry/BaseDomains.h"

#include "base/ValueClasses.h"
#include "model/registry/DomainFactory.h"

namespace {

BaseDomain* newBaseDomain()
{
    return new BaseDomain();
}
DomainContainer* newBaseDomainList()
{
    return new DomainVectorContainer<BaseDomain>();
}
IDomainXml* newBaseDomainXml()
{
    return new BaseDomainXml();
}

}  // namespace

bool registerBaseDomains()
{
    const DomainClassInfo root = {0, "BaseDomain", &newBaseDomain, &newBaseDomainList, &newBaseDomainXml};
    std::size_t count = 0;
    const DomainClassInfo* values = baseValueClasses(&count);
    const bool rootOk = DomainFactory::registerClass(root);
    // The call stands left of && so a failed root still lets the value classes register.
    return DomainFactory::registerClasses(values, count) && rootOk;
}
