#pragma once

// Data classes for the body tests, registered under real registry rows: a
// result with a Code (row 801, "Result"), a class whose read is strict (row
// 806, "ChannelId": a missing Id fails the read) and a class that no row
// knows. Their members are defined once, in BodyFixtures.cpp.

#include <cstddef>

#include "base/DomainImpl.h"
#include "base/ValueClasses.h"
#include "model/registry/BaseDomains.h"
#include "model/registry/DomainFactory.h"

#define FixtureResult_FIELDS(F) F(Int, Code, "Code")
DOMAIN_FIXTURE_TYPE_ID(FixtureResult, 801)
class FixtureResult : public BaseDomain {
    DOMAIN_MEMBERS(FixtureResult, BaseDomain, .element("Result"))
};
DOMAIN_XML_CLASS(FixtureResult)

#define FixtureStrict_FIELDS(F) F(Int, Id, "Id", .strict())
DOMAIN_FIXTURE_TYPE_ID(FixtureStrict, 806)
class FixtureStrict : public BaseDomain {
    DOMAIN_MEMBERS(FixtureStrict, BaseDomain, .element("ChannelId"))
};
DOMAIN_XML_CLASS(FixtureStrict)

// An object of a class that the registry cannot name.
class FixtureUnnamed : public BaseDomain {
public:
    FixtureUnnamed() { typeId = 7; }
    FixtureUnnamed(const FixtureUnnamed& other) : BaseDomain(other) { typeId = 7; }
};

inline bool registerFixtureDomains()
{
    static const bool ok = [] {
        const DomainClassInfo fixtures[] = {DOMAIN_CLASS_INFO(FixtureResult)
                                                DOMAIN_CLASS_INFO(FixtureStrict)};
        return registerBaseDomains() && DomainFactory::registerClasses(fixtures);
    }();
    return ok;
}
