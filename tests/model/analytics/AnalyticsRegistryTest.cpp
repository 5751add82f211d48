// The registry and the area's classes: the nested-only ones are unknown to it
// by name and id; the rules, abilities, queries and the library record file
// their lists under the bare name, the recorder's alarms under "<Name>List".

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/ModelDomains.h"
#include "model/registry/DomainFactory.h"
#include "model/registry/DomainTable.h"
#include "tests/support/RegistryFixtures.h"

namespace {

// Checks which analytics classes the registry can find and create, once the model domains are
// registered. Nested-only classes must be missing from every lookup, by name as well as by type
// id. Other classes must be creatable under their bare name as single objects, and the two alarm
// lists under their list names.
TEST(AnalyticsRegistry, NestedOnlyClassesAreUnknownToTheRegistry)
{
    ASSERT_TRUE(registerModelDomains());
    LogCapture log;
    const struct {
        const char* name;
        int typeId;
    } cases[] = {{"IntelligentEvent", 2000},
                 {"PolygonArea", 2036},
                 {"PixelToRealSize", 2035},
                 {"HCNTRegionParam", 2042},
                 {"HCNTItem", 2045},
                 {"PerimeterRegionParam", 2029},
                 {"TripWireRegionParam", 2032},
                 {"MultiTripWireRegionParam", 2017}};
    // Both directions are tried for each class, lookup and creation, so registering one by only
    // its name or only its id would still be caught.
    for (const auto& c : cases) {
        EXPECT_EQ(-1, findDomainByTypeId(c.typeId)) << c.name;
        EXPECT_EQ(-1, findDomainByName(c.name)) << c.name;
        EXPECT_EQ(nullptr, DomainFactory::createDomain(c.name)) << c.name;
        EXPECT_EQ(nullptr, DomainXmlFactory::createDomainXmlByType(c.typeId)) << c.name;
    }
}

TEST(AnalyticsRegistry, ListsOfRulesQueriesAndLibrariesAreMadeByNoElementName)
{
    // Registration is repeated in each test so that either can run alone. When both run in one
    // process, the second call must also return true.
    ASSERT_TRUE(registerModelDomains());
    LogCapture log;
    for (const char* name :
         {"HCNTQueryCondition", "HCNTQueryResult", "HCNTParam", "HCNTAbility", "CLBRParam", "AdvancedAbility",
          "AdvancedParam", "SignalBadParam", "CameraTamperAbility", "IntelligenceLibInfo"}) {
        SCOPED_TRACE(name);
        // The factory returns a raw pointer that the caller owns, so it is wrapped at once.
        std::unique_ptr<BaseDomain> single(DomainFactory::createDomainByName(name));
        // An assertion that ends the test is needed here, because the next check dereferences the
        // pointer.
        ASSERT_NE(nullptr, single);
        EXPECT_NE(DOMAIN_LIST_TYPE_ID, single->getTypeId());
        // For example, "HCNTParam" creates a single object while "HCNTParamList" must create
        // nothing.
        EXPECT_EQ(nullptr, DomainFactory::createDomainByName(std::string(name) + "List"));
    }
    for (const char* name : {"NVRIntelligenceAlarmList", "NVRIntelligenceAlarmEventList"}) {
        std::unique_ptr<BaseDomain> list(DomainFactory::createDomainByName(name));
        ASSERT_NE(nullptr, list) << name;
        EXPECT_EQ(DOMAIN_LIST_TYPE_ID, list->getTypeId()) << name;
    }
}

}  // namespace
