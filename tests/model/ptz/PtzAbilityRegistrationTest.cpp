// The registry rows of the PTZ programmes, timers, abilities, speeds and
// accessories: each class by name and type id, each list by its list name,
// the lists made from names of their own but written as "<Class>List", and
// the nested classes the registry does not know.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/ModelDomains.h"
#include "model/registry/DomainFactory.h"

namespace {

// Checks the name registry in both directions: a name must yield an object, and the object must
// yield its name back. The first test takes a table of class names, type ids and list names
// through DomainFactory and DomainXmlFactory, and the second gives the same factories names and
// ids that must lead to nothing. Both call registerModelDomains first and stop if it fails, since
// the lookups depend on that registration. The raw pointers the factories return go into
// unique_ptr, so the tests own what they make.
TEST(PtzAbilityRegistration, NamesMakeTheClassesAndTheirLists)
{
    ASSERT_TRUE(registerModelDomains());
    // Three rows have a list name that is not the class name plus "List": PTZTraceCmdItem uses a
    // V1 name, PTZSpeedParam a V2 name, and ScanAbilityParamV2 a name without its V2.
    const struct {
        const char* name;
        int typeId;
        const char* listName;  // the name a list is made from
    } rows[] = {
        {"PTZTour", 258, "PTZTourList"},
        {"PTZTourPoint", 263, "PTZTourPointList"},
        {"PTZTourNode", 260, "PTZTourNodeList"},
        {"PTZScan", 251, "PTZScanList"},
        {"PTZTrack", 267, "PTZTrackList"},
        {"PTZTraceCmdItem", 265, "PTZTraceCmdItemV1List"},
        {"PTZKeeper", 239, "PTZKeeperList"},
        {"PTZTimer", 256, "PTZTimerList"},
        {"PTZTimerTimeSegment", 257, "PTZTimerTimeSegmentList"},
        {"PTZAbility", 237, "PTZAbilityList"},
        {"PTZAbilityParam", 238, "PTZAbilityParamList"},
        {"TraceAbilityParam", 358, "TraceAbilityParamList"},
        {"TourAbilityParam", 357, "TourAbilityParamList"},
        {"ScanAbilityParamV2", 302, "ScanAbilityParamList"},
        {"PTZStageToSpeedParam", 255, "PTZStageToSpeedParamList"},
        {"PTZSpeedParam", 254, "PTZSpeedParamV2List"},
        {"MaxOpticalMagnificationParam", 1875, "MaxOpticalMagnificationParamList"},
        {"ZMAParam", 404, "ZMAParamList"},
        {"BrushParam", 417, "BrushParamList"},
        {"LightParam", 418, "LightParamList"},
        {"ToneArmParam", 356, "ToneArmParamList"},
        {"LoudhailerParam", 173, "LoudhailerParamList"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<BaseDomain> single(DomainFactory::createDomainByName(row.name));
        ASSERT_NE(nullptr, single);
        EXPECT_EQ(row.typeId, single->getTypeId());
        std::string name;
        EXPECT_TRUE(DomainFactory::domainNameOf(*single, name));
        EXPECT_EQ(row.name, name);
        std::unique_ptr<IDomainXml> mapping(DomainXmlFactory::createDomainXmlByType(row.typeId));
        EXPECT_NE(nullptr, mapping);
        std::unique_ptr<BaseDomain> list(DomainFactory::createDomainByName(row.listName));
        ASSERT_NE(nullptr, list);
        // The cast is unchecked and relies on the list name yielding a container. The id compared
        // is that of the elements, not of the container itself.
        EXPECT_EQ(row.typeId, static_cast<DomainContainer&>(*list).getElementTypeId());
        EXPECT_TRUE(DomainFactory::domainNameOf(*list, name));
        // Whatever name made the list, it reports the class name plus "List": PTZSpeedParamV2List
        // makes a list that calls itself PTZSpeedParamList.
        EXPECT_EQ(std::string(row.name) + "List", name);
    }
}

TEST(PtzAbilityRegistration, OtherNamesAndTheNestedClassesMakeNothing)
{
    ASSERT_TRUE(registerModelDomains());
    // Some of these are names that lists report for themselves, such as PTZSpeedParamList, so a
    // reported name cannot always be used to make the list again.
    for (const char* name :
         {"ScanAbilityParam", "ScanAbilityParamV2List", "PTZSpeedParamList", "PTZTraceCmdItemList",
          "PTZTourPointV2List", "PTZPresetV2List", "PTZOSDParam", "PTZOSDParamList", "PTSpeedTable",
          "MagnifyPTSpeedParam", "TiltAngleDisplayParam", "VerticalMaxPositionParam", "PresetPosAbilityParam",
          "GuardPosAbilityParam", "InfraredLampAbilityParam", "DueNorthAbilityParam", "TimerAbilityParam",
          "ThreeDimensionalPositionAbilityParam"}) {
        std::unique_ptr<BaseDomain> made(DomainFactory::createDomainByName(name));
        EXPECT_EQ(nullptr, made) << name;
    }
    // An unregistered id must be refused by both lookups, the XML mapping and the class
    // registration.
    for (int id : {244, 1879, 1880, 1881, 1882, 1883, 1884, 1885, 1886, 1887, 1888}) {
        std::unique_ptr<IDomainXml> mapping(DomainXmlFactory::createDomainXmlByType(id));
        EXPECT_EQ(nullptr, mapping) << id;
        EXPECT_FALSE(DomainFactory::isClassRegistered(id)) << id;
    }
}

}  // namespace
