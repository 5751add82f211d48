#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/network/HostNetwork.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/RegistryFixtures.h"

namespace {

// This program registers stand-in classes into an empty registry: the model's
// own classes must not fill it on the first look-up.
[[maybe_unused]] const bool kEmptyRegistry = (DomainFactory::setSelfFilling(false), true);

using Lines = std::vector<std::string>;

std::string missingDomain(const std::string& name)
{
    return "3:DomainFactory not have Domain(" + name + ")!! \n";
}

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

// A few rows get stand-in classes; every other row stays without a class.
class DomainFactoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const DomainClassInfo classes[] = {
            fixtureClass<410>("HostNetwork"),          fixtureClass<816>("HostNetwork"),
            fixtureClass<1106>("AlarmOutId"),          fixtureClass<5079>("AlarmOutId"),
            fixtureClass<802>("DeviceSummaryInfo"),    fixtureClass<242>("PTZNorth"),
            fixtureClass<302>("ScanAbilityParamV2"),   fixtureClass<52>("BlindAreaInfoV2"),
            fixtureClass<2001>("AbnormalSpeedAblity"), fixtureClass<801>("Result"),
            fixtureClass<1029>("StringList"),          fixtureClass<1079>("HoldTypeList"),
        };
        ASSERT_TRUE(DomainFactory::registerClass(
            {0, "BaseDomain", &newBaseDomain, &newBaseDomainList, &newBaseDomainXml}));
        ASSERT_TRUE(DomainFactory::registerClasses(classes));
    }
    LogCapture log;
};

struct Created {
    int typeId;         // -1: null
    int elementTypeId;  // for list objects
};

Created describe(const BaseDomain* object)
{
    if (object == nullptr) {
        return {-1, 0};
    }
    const auto* list = dynamic_cast<const DomainContainer*>(object);
    return {object->getTypeId(), list != nullptr ? list->getElementTypeId() : 0};
}

TEST_F(DomainFactoryTest, CreateDomainGivesTheClassOfTheFirstRowOfAName)
{
    const struct {
        const char* name;
        int typeId;  // -1: null with the miss line
    } cases[] = {
        {"HostNetwork", 410},  // never the body twin 816
        {"AlarmOutId", 1106},  // the body comes first, never the value class 5079
        {"Result", 801},
        {"EtResult", -1},
        {"BlindAreaInfoV2", 52},
        {"BlindAreaInfo", -1},
        {"ScanAbilityParamV2", 302},
        {"ScanAbilityParam", -1},
        {"AbnormalSpeedAblity", 2001},
        {"AbnormalSpeedAbility", -1},
        {"BaseDomain", 0},
        {"hostNetwork", -1},
        {"HOSTNETWORK", -1},
        {"", -1},
        {"DeviceSummaryInfo", -1},  // first row (409) has no class; its twin 802 does not step in
        {"CameraDevice", -1},       // a row without a class answers as an unknown name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<BaseDomain> object(DomainFactory::createDomain(c.name));
        EXPECT_EQ(describe(object.get()).typeId, c.typeId);
        EXPECT_EQ(dynamic_cast<DomainContainer*>(object.get()), nullptr);
        EXPECT_EQ(log.take(), c.typeId < 0 ? Lines{missingDomain(c.name)} : Lines{});
    }
}

TEST_F(DomainFactoryTest, CreateDomainListGivesAnEmptyListOfTheFirstRowOfAListName)
{
    const struct {
        const char* name;
        int elementTypeId;  // -1: null with the miss line
    } cases[] = {
        {"HostNetworkList", 410},      {"AlarmOutIdList", 1106},
        {"PTZNorthV2List", 242},       {"PTZNorthList", -1},
        {"ScanAbilityParamList", 302}, {"ScanAbilityParamV2List", -1},
        {"BlindAreaInfoV2List", 52},   {"BlindAreaInfoList", -1},
        {"AbnormalSpeedAblity", 2001}, {"AbnormalSpeedAblityList", -1},
        {"ResultList", 801},           {"StringListList", 1029},
        {"HoldTypeListList", 1079},    {"StringList", -1},
        {"BaseDomainList", 0},         {"DeviceSummaryInfoList", -1},
        {"HostNetwork", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<BaseDomain> object(DomainFactory::createDomainList(c.name));
        const Created created = describe(object.get());
        if (c.elementTypeId < 0) {
            EXPECT_EQ(created.typeId, -1);
            EXPECT_EQ(log.take(), Lines{missingDomain(c.name)});
            continue;
        }
        EXPECT_EQ(created.typeId, DOMAIN_LIST_TYPE_ID);
        EXPECT_EQ(created.elementTypeId, c.elementTypeId);
        EXPECT_EQ(log.take(), Lines{});
    }
    std::unique_ptr<BaseDomain> list(DomainFactory::createDomainList("HostNetworkList"));
    EXPECT_TRUE(static_cast<DomainVectorContainer<FixtureDomain<410>>&>(*list).elements.empty());
}

TEST_F(DomainFactoryTest, CreateDomainByNameTriesTheListTableOnlyForNamesContainingList)
{
    const struct {
        const char* name;
        int typeId;         // -1: null
        int elementTypeId;  // for a list object
        int misses;         // miss lines logged, each with the name
    } cases[] = {
        {"HostNetwork", 410, 0, 0},
        {"HostNetworkList", DOMAIN_LIST_TYPE_ID, 410, 0},
        {"AlarmOutIdList", DOMAIN_LIST_TYPE_ID, 1106, 0},
        {"StringList", 1029, 0, 1},  // no list name: one miss, then the single object
        {"StringListList", DOMAIN_LIST_TYPE_ID, 1029, 0},
        {"HoldTypeList", 1079, 0, 1},
        {"PTZNorthList", -1, 0, 2},
        {"ScanAbilityParamV2List", -1, 0, 2},
        {"NoSuchListInside", -1, 0, 2},  // "List" in the middle still tries both tables
        {"Listing", -1, 0, 2},
        {"Nothing", -1, 0, 1},
        {"list", -1, 0, 1},  // the substring test is case-sensitive too
    };
    // Twice: the second round meets the names the thread keeps, which must
    // answer alike and log the same misses.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
            std::unique_ptr<BaseDomain> object(DomainFactory::createDomainByName(c.name));
            const Created created = describe(object.get());
            EXPECT_EQ(created.typeId, c.typeId);
            EXPECT_EQ(created.elementTypeId, c.elementTypeId);
            EXPECT_EQ(log.take(), Lines(c.misses, missingDomain(c.name)));
        }
    }
}

// A list object of any element type id, for naming tests.
class AnyList : public DomainContainer {
public:
    explicit AnyList(int element) { elementTypeId = element; }
};

TEST_F(DomainFactoryTest, DomainNameOfNamesObjectsAndListsByTheirTypeIds)
{
    const struct {
        int typeId;
        bool list;
        const char* name;  // null: false and the id miss line
    } cases[] = {
        {410, false, "HostNetwork"},
        {410, true, "HostNetworkList"},
        {816, false, "HostNetwork"},  // the body twin is written under the same name
        {802, false, "DeviceSummaryInfo"},
        {801, false, "Result"},
        {52, true, "BlindAreaInfoV2List"},
        {242, true, "PTZNorthList"},  // not the name the list table holds
        {302, false, "ScanAbilityParamV2"},
        {302, true, "ScanAbilityParamV2List"},
        {0, false, "BaseDomain"},
        {1800, false, "HardwareInfo"},  // naming needs no registered class
        {4500, false, "VideoRect"},
        {416, false, nullptr},
        {7, false, nullptr},
        {1801, true, nullptr},
        {DOMAIN_LIST_TYPE_ID, true, nullptr},   // a list of lists is no row
        {DOMAIN_LIST_TYPE_ID, false, nullptr},  // a single object claiming the list id is no list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        BaseDomain single;
        single.getTypeIdRef() = c.typeId;
        AnyList list(c.typeId);
        std::string name = "unchanged";
        const bool found =
            DomainFactory::domainNameOf(c.list ? static_cast<BaseDomain&>(list) : single, name);
        if (c.name == nullptr) {
            EXPECT_FALSE(found);
            EXPECT_EQ(name, "unchanged");
            EXPECT_EQ(log.take(), Lines{"3:[DomainFactory getDomainName 28] DomainFactory not have Domain(" +
                                        std::to_string(c.typeId) + ") !! Failed\n"});
            continue;
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(log.take(), Lines{});
    }
}

TEST_F(DomainFactoryTest, CreateDomainXmlByTypeFollowsTheIdNotTheName)
{
    std::unique_ptr<IDomainXml> base(DomainXmlFactory::createDomainXmlByType(0));
    EXPECT_NE(dynamic_cast<BaseDomainXml*>(base.get()), nullptr);
    std::unique_ptr<IDomainXml> single(DomainXmlFactory::createDomainXmlByType(410));
    EXPECT_NE(dynamic_cast<FixtureXml<410>*>(single.get()), nullptr);
    std::unique_ptr<IDomainXml> body(DomainXmlFactory::createDomainXmlByType(816));
    EXPECT_NE(dynamic_cast<FixtureXml<816>*>(body.get()), nullptr);
    EXPECT_EQ(log.take(), Lines{});

    for (int id : {99999, 7, 1801, 416, 409, -1}) {  // 409 is a row without a class
        SCOPED_TRACE(id);
        EXPECT_EQ(DomainXmlFactory::createDomainXmlByType(id), nullptr);
        EXPECT_EQ(log.take(),
                  Lines{"3:DomainXmlFactory not have DomainXml(" + std::to_string(id) + ")!! \n"});
    }
}

TEST_F(DomainFactoryTest, IsClassRegisteredNeedsAllThreeFactories)
{
    EXPECT_TRUE(DomainFactory::isClassRegistered(0));
    EXPECT_TRUE(DomainFactory::isClassRegistered(410));
    EXPECT_FALSE(DomainFactory::isClassRegistered(409));
    EXPECT_FALSE(DomainFactory::isClassRegistered(416));

    const DomainClassInfo objectOnly = {5035, "QKInterger", &newFixture<5035>, nullptr, nullptr};
    ASSERT_TRUE(DomainFactory::registerClass(objectOnly));
    EXPECT_FALSE(DomainFactory::isClassRegistered(5035));
    std::unique_ptr<BaseDomain> object(DomainFactory::createDomain("QKInterger"));
    EXPECT_EQ(describe(object.get()).typeId, 5035);
    EXPECT_EQ(DomainFactory::createDomainList("QKIntergerList"), nullptr);
    EXPECT_EQ(DomainXmlFactory::createDomainXmlByType(5035), nullptr);
    log.take();

    const DomainClassInfo rest = {5035, "QKInterger", nullptr, &newFixtureList<5035>, &newFixtureXml<5035>};
    ASSERT_TRUE(DomainFactory::registerClass(rest));
    EXPECT_TRUE(DomainFactory::isClassRegistered(5035));
}

BaseDomain* newNull()
{
    return nullptr;
}
IDomainXml* newNullXml()
{
    return nullptr;
}

TEST_F(DomainFactoryTest, RegistrationRefusesFactoriesThatDoNotFitTheRow)
{
    const struct {
        const char* what;
        DomainClassInfo info;
    } cases[] = {
        {"id without row", {416, nullptr, &newFixture<416>, &newFixtureList<416>, &newFixtureXml<416>}},
        {"list id", {99999, nullptr, &newFixture<99999>, nullptr, nullptr}},
        {"object of another id", {409, "DeviceSummaryInfo", &newFixture<802>, nullptr, nullptr}},
        {"null object", {409, "DeviceSummaryInfo", &newNull, nullptr, nullptr}},
        {"list of another id", {409, "DeviceSummaryInfo", nullptr, &newFixtureList<802>, nullptr}},
        {"null mapping", {409, "DeviceSummaryInfo", nullptr, nullptr, &newNullXml}},
        {"description of another id",
         {409, "DeviceSummaryInfo", nullptr, nullptr, &newFixtureXml<409>, &HostNetwork::domainDesc}},
        {"name of another row", {409, "HostNetwork", nullptr, nullptr, nullptr}},
        {"name in another letter case", {409, "deviceSummaryInfo", nullptr, nullptr, nullptr}},
        {"another factory in a filled slot",
         {410, "HostNetwork", &newFixture<410>, nullptr, &newFixtureXml<816>}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(DomainFactory::registerClass(c.info));
        const Lines lines = log.take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].substr(0, 2), "1:");
    }
    // Nothing of the refused registrations was stored.
    EXPECT_FALSE(DomainFactory::isClassRegistered(409));
    EXPECT_EQ(DomainFactory::createDomain("DeviceSummaryInfo"), nullptr);
    std::unique_ptr<IDomainXml> xml(DomainXmlFactory::createDomainXmlByType(410));
    EXPECT_NE(dynamic_cast<FixtureXml<410>*>(xml.get()), nullptr);
    log.take();

    // The class name serves as well as the registered name.
    EXPECT_TRUE(DomainFactory::registerClass({52, "BlindAreaInfo", nullptr, nullptr, nullptr}));
    EXPECT_TRUE(DomainFactory::registerClass({801, "EtResult", nullptr, nullptr, nullptr}));

    // The same factories again are accepted; one refused entry fails the batch
    // but the others are still stored.
    const DomainClassInfo batch[] = {fixtureClass<410>("HostNetwork"), fixtureClass<7>(nullptr),
                                     fixtureClass<5034>("QKBool")};
    EXPECT_FALSE(DomainFactory::registerClasses(batch));
    EXPECT_TRUE(DomainFactory::isClassRegistered(5034));
}

}  // namespace
