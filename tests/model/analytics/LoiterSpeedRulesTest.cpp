// The loitering, object, speed, converse and no-parking families: rule kinds,
// ability items, and what a rule or region read keeps when a part is missing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/ConsoleSink.h"
#include "model/analytics/LoiterRules.h"
#include "model/analytics/PerimeterRules.h"
#include "model/analytics/SpeedRules.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using domaintest::make;
using domaintest::Node;
using domaintest::parse;
using domaintest::print;

// The AlarmInterval of 1 is a marker: a rule reporting 1 after a read has stored its common part.
// The five empty child elements are there so that the common part reads without a console line,
// which the tests using it compare exactly.
const char kEvent[] =
    "<IntelligentEvent AlarmInterval=\"1\"><ScheduleTimeParam/><AlarmLinkageParamList/>"
    "<PTZActionParamList/><AlarmOutActionList/><RecordActionParamList/></IntelligentEvent>";

// The text is compared for equality, so the blank before the newline is part of the expected line.
std::string missingItem(const char* item, const char* owner)
{
    return std::string("IntelligenceAnalyseAbilityXml Failed! get ") + item + " Node In " + owner +
           " Node failed! can not find this node! \n";
}

// Region has its own helper because its line names getRegionParam and is worded differently from
// the lines of the other items.
std::string regionMissing(const char* owner)
{
    return std::string("IntelligenceAnalyseAbilityXml::getRegionParam get Region Node In ") + owner +
           " Node Failed! \n";
}

TEST(AnalyticsLoiterSpeedFamilies, RuleKindsAreSetByTheConstructorsAndCopiesKeepTheirs)
{
    // The macro expands to the class row with its trailing comma, which is why the kind follows it
    // without one here. The kinds run from 11 to 17 without a gap, while the type ids follow no
    // such order.
    const struct {
        domaintest::ClassRow rule;
        int kind;
        int typeId;
    } cases[] = {
        {DOMAIN_TEST_ROW(LoiterParam) 11, 2010},        {DOMAIN_TEST_ROW(MultiLoiterParam) 12, 2013},
        {DOMAIN_TEST_ROW(ObjLeftParam) 13, 2022},       {DOMAIN_TEST_ROW(ObjMovedParam) 14, 2024},
        {DOMAIN_TEST_ROW(AbnormalSpeedParam) 15, 2002}, {DOMAIN_TEST_ROW(ConverseParam) 16, 2007},
        {DOMAIN_TEST_ROW(NoParkingParam) 17, 2019},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule.name);
        std::unique_ptr<BaseDomain> rule(c.rule.create());
        // The row creates a BaseDomain, and the unchecked downcast is valid because each class
        // listed is an IntelligentEvent. A row for another kind of class would make this undefined
        // behaviour instead of a failed check.
        IntelligentEvent& event = static_cast<IntelligentEvent&>(*rule);
        EXPECT_EQ(event.getSourceType(), c.kind);
        EXPECT_EQ(rule->getTypeId(), c.typeId);
    }
    // The values 3 and 4 differ from the preset kinds 16 and 17, so a copy or assignment that fell
    // back to the constructor's value would be noticed.
    ConverseParam converse;
    converse.setSourceType(3);
    EXPECT_EQ(ConverseParam(converse).getSourceType(), 3);
    NoParkingParam parking;
    parking.setSourceType(4);
    // This object starts with kind 17 and must take over 4, while its type id stays 2019.
    NoParkingParam assigned;
    assigned = parking;
    EXPECT_EQ(assigned.getSourceType(), 4);
    EXPECT_EQ(assigned.getTypeId(), 2019);
}

TEST(AnalyticsLoiterSpeedFamilies, BareAbilitiesReadWithOneNoticePerItem)
{
    // The items stand in the order in which the reader looks for them, because the console text is
    // compared as a whole. Moving a name within a row breaks the test even though the set of items
    // is the same.
    const struct {
        domaintest::ClassRow ability;
        const char* element;
        std::vector<const char*> items;  // after "Region"
    } cases[] = {
        {DOMAIN_TEST_ROW(LoiterAbility) "LoiterAbility",
         {"DetailGet", "AnalysisPath", "TargetTypeConstrain", "TargetType", "TargetSizeConstrain",
          "MinTargetSize", "MaxTargetSize", "MinTime"}},
        {DOMAIN_TEST_ROW(MultiLoiterAbility) "MultiLoiterAbility",
         {"DetailGet", "AnalysisPath", "TargetSizeConstrain", "MinTargetSize", "MaxTargetSize", "MinTime",
          "ForbiddenType", "Minimum", "Maximum"}},
        {DOMAIN_TEST_ROW(ObjLeftAbility) "ObjLeftAbility",
         {"DetailGet", "MinTargetSize", "MaxTargetSize", "MinTime"}},
        {DOMAIN_TEST_ROW(NoParkingAbility) "NoParkingAbility",
         {"DetailGet", "MinTargetSize", "MaxTargetSize", "MinTime"}},
        // The owner is the element's name, here the registered one.
        {DOMAIN_TEST_ROW(AbnormalSpeedAbility) "AbnormalSpeedAblity",
         {"DetailGet", "TargetTypeConstrain", "TargetType", "TargetSizeConstrain", "MinTargetSize",
          "MaxTargetSize", "RateLimitingType", "MinRate", "MaxRate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        // The Region line comes first, then one line per item. For NoParkingAbility that makes
        // five lines: Region, DetailGet, MinTargetSize, MaxTargetSize and MinTime.
        std::string expected = regionMissing(c.element);
        for (const char* item : c.items)
            expected += missingItem(item, c.element);
        // Both attributes are given because a missing one ends the read before the items are
        // reached.
        Node node = parse(std::string("<") + c.element + " LibId=\"2\" enable=\"true\"/>");
        std::unique_ptr<BaseDomain> ability(c.ability.create());
        ScopedConsoleCapture console;
        // A missing item costs a console line but does not fail the read.
        EXPECT_TRUE(dom::readOne(c.ability.desc(), node, *ability));
        EXPECT_EQ(console.take(), expected);
    }
}

// The two readers take the attributes in opposite orders, and a value read before the failure
// stays in the object. Callers therefore cannot assume that an ability is unchanged after a false
// answer.
TEST(AnalyticsLoiterSpeedFamilies, AbilityAttributesAreReadInTheirOrderAndStoredAtOnce)
{
    AbnormalSpeedAbility speed;
    // Enable is read first here, so it is already stored as true when the missing LibId ends the
    // read.
    Node node = parse("<AbnormalSpeedAblity enable=\"true\"/>");
    ScopedConsoleCapture console;
    EXPECT_FALSE(AbnormalSpeedAbilityXml().parseDomainXmlNode(node, speed));
    EXPECT_TRUE(speed.getEnable());
    EXPECT_EQ(console.take(), "AbnormalSpeedAbilityXml::parseDomainXmlNode get LibId failed \n");

    NoParkingAbility parking;
    // Here LibId comes first: 6 is stored, then the missing enable ends the read. The console
    // comparison below also relies on the earlier take() having emptied the capture.
    node = parse("<NoParkingAbility LibId=\"6\"/>");
    EXPECT_FALSE(NoParkingAbilityXml().parseDomainXmlNode(node, parking));
    EXPECT_EQ(parking.getLibId(), 6);
    EXPECT_EQ(console.take(), "NoParkingAbilityXml::parseDomainXmlNode get Enable failed \n");

    // MinTime stands before Region in this text and is still found, so the items are looked up by
    // name and not by position.
    node = parse(
        "<NoParkingAbility LibId=\"6\" enable=\"false\"><MinTime enable=\"true\" min=\"5\" max=\"60\"/>"
        "<Region enable=\"true\" edgeNum=\"4\" maxRegionNum=\"2\"/></NoParkingAbility>");
    EXPECT_TRUE(NoParkingAbilityXml().parseDomainXmlNode(node, parking));
    EXPECT_EQ(parking.getMinTimeMin(), 5);
    EXPECT_EQ(parking.getMinTimeMax(), 60);
    // DetailGet and the two size items are absent and leave notices; these are dropped, as this
    // test does not compare them.
    console.take();
    Node out = make("NoParkingAbility");
    ASSERT_TRUE(NoParkingAbilityXml().createDomainXmlNode(parking, out));
    EXPECT_NE(print(out).find("<MinTime enable=\"true\" min=\"5\" max=\"60\" />"), std::string::npos);

    // Unlike the whole-number MinTime limits, the angle limits are fractions. 0.5 and 179.5 have
    // exact binary forms, so comparing the floats for equality is sound.
    ConverseAbility converse;
    node = parse(
        "<ConverseAbility LibId=\"1\" enable=\"true\"><ConverseAngle enable=\"true\" min=\"0.5\" "
        "max=\"179.5\" unit=\"degree\"/></ConverseAbility>");
    EXPECT_TRUE(ConverseAbilityXml().parseDomainXmlNode(node, converse));
    EXPECT_EQ(converse.getConverseAngleMin(), 0.5f);
    EXPECT_EQ(converse.getConverseAngleMax(), 179.5f);
    console.take();
    out = make("ConverseAbility");
    ASSERT_TRUE(ConverseAbilityXml().createDomainXmlNode(converse, out));
    // The leading tab and the closing tag in the searched text pin ConverseAngle as the last
    // child, with six decimals in its limits.
    EXPECT_NE(print(out).find("\t<ConverseAngle enable=\"true\" min=\"0.500000\" max=\"179.500000\" "
                              "unit=\"degree\" />\n</ConverseAbility>"),
              std::string::npos);
}

TEST(AnalyticsLoiterSpeedFamilies, RuleWithoutRegionContainerFailsExceptConverse)
{
    // MultiTripWireParam belongs to the perimeter header but follows the same rule, so it is
    // checked here beside the others. ConverseParam is the one row that accepts a missing region
    // container.
    const struct {
        domaintest::ClassRow rule;
        bool answer;
    } cases[] = {
        {DOMAIN_TEST_ROW(LoiterParam) false},        {DOMAIN_TEST_ROW(MultiLoiterParam) false},
        {DOMAIN_TEST_ROW(ObjLeftParam) false},       {DOMAIN_TEST_ROW(ObjMovedParam) false},
        {DOMAIN_TEST_ROW(AbnormalSpeedParam) false}, {DOMAIN_TEST_ROW(NoParkingParam) false},
        {DOMAIN_TEST_ROW(MultiTripWireParam) false}, {DOMAIN_TEST_ROW(ConverseParam) true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule.name);
        std::unique_ptr<BaseDomain> rule(c.rule.create());
        // The root is called R for all the rules, which works because the readers do not check the
        // name of the element they are given.
        Node node = parse(std::string("<R IsGetDetail=\"true\">") + kEvent + "</R>");
        ScopedConsoleCapture console;
        EXPECT_EQ(dom::readOne(c.rule.desc(), node, *rule), c.answer);
        // The common part is stored before the region container is looked for, so the interval is
        // 1 even where the answer is false. The missing container itself prints nothing.
        EXPECT_EQ(static_cast<IntelligentEvent&>(*rule).getAlarmInterval(), 1);
        EXPECT_EQ(console.take(), "");
    }
}

TEST(AnalyticsLoiterSpeedFamilies, RegionListsAreReplacedOnlyByACompleteRead)
{
    NoParkingParam parking;
    // Three held regions make a kept list (3) distinguishable from a replaced one (0 or 1).
    parking.setNoParkingRegionParamList(std::vector<NoParkingRegionParam>(3));
    // Both cases work on the same object, so their order matters: the failed read must leave three
    // regions before the empty container clears them. Swapped, the failing case would find a list
    // of size 0.
    const struct {
        const char* regions;
        bool answer;
        std::size_t count;
        const char* console;
    } cases[] = {
        {"<NoParkingRegionParamList><NoParkingRegionParam MinTargetSize=\"1\" MaxTargetSize=\"2\"/>"
         "</NoParkingRegionParamList>",
         false, 3, "NoParkingRegionParamXml::parseDomainXmlNode get MinTime failed \n"},
        {"<NoParkingRegionParamList/>", true, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.regions);
        Node node = parse(std::string("<NoParkingParam IsGetDetail=\"false\">") + kEvent + c.regions +
                          "</NoParkingParam>");
        ScopedConsoleCapture console;
        EXPECT_EQ(NoParkingParamXml().parseDomainXmlNode(node, parking), c.answer);
        EXPECT_EQ(parking.getNoParkingRegionParamList().size(), c.count);
        EXPECT_EQ(console.take(), c.console);
    }

    // The region list read on its own appends what it read before the failure.
    std::vector<ObjMovedRegionParam> regions;
    // The items are called A and B, so they are taken as children whatever their name. A is
    // complete and is appended; B stops at MaxTargetSize, and its equally missing MinTime is not
    // reported.
    Node list =
        parse("<L><A MinTargetSize=\"1\" MaxTargetSize=\"2\" MinTime=\"3\"/><B MinTargetSize=\"1\"/></L>");
    ScopedConsoleCapture console;
    EXPECT_FALSE(ObjMovedRegionParamXml().parseDomainXmlNodeList(list, regions));
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].getMinTime(), 3);
    EXPECT_EQ(console.take(), "ObjMovedRegionParamXml::parseDomainXmlNode get MaxTargetSize failed \n");
}

TEST(AnalyticsLoiterSpeedFamilies, ListOfRulesKeepsItsEntriesWhenAnItemLacksItsCommonPart)
{
    // The domains are registered before the factory is asked for a list by class name.
    ASSERT_TRUE(registerModelDomains());
    std::unique_ptr<BaseDomain> list(DomainFactory::createDomainList("LoiterParam"));
    ASSERT_NE(list, nullptr);
    // This is a reference into the container that the unique_ptr owns, so it shows the state after
    // the read without another cast.
    auto& entries = static_cast<DomainVectorContainer<LoiterParam>&>(*list).elements;
    entries.resize(2);
    // The first item is complete with interval 1, the second lacks its IntelligentEvent. Both the
    // held list and the text have two entries, so the size alone proves little; the interval still
    // being 0 shows that the first item was not stored either.
    Node node = parse(std::string("<LoiterParam><LoiterParam IsGetDetail=\"true\">") + kEvent +
                      "<LoiterRegionParamList/></LoiterParam><LoiterParam IsGetDetail=\"true\">"
                      "<LoiterRegionParamList/></LoiterParam></LoiterParam>");
    EXPECT_FALSE(LoiterParamXml().parseDomainXmlNode(node, *list));
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].getAlarmInterval(), 0);
}

TEST(AnalyticsLoiterSpeedFamilies, RegionsKeepTheirOwnNamesAndValues)
{
    ConverseRegionParam converse;
    converse.setConverseAngle(12.5f);
    MultiLoiterRegionParam loiter;
    // The multiple-loiter region says AnalysisPath where the single one says IsAnalysisPath, so
    // the two accessors are not interchangeable.
    loiter.setAnalysisPath(true);
    loiter.setForbiddenType(true);
    LoiterRegionParam single;
    single.setIsAnalysisPath(true);
    Node a = make("ConverseRegionParam");
    Node b = make("MultiLoiterRegionParam");
    Node c = make("LoiterRegionParam");
    ASSERT_TRUE(ConverseRegionParamXml().createDomainXmlNode(converse, a));
    ASSERT_TRUE(MultiLoiterRegionParamXml().createDomainXmlNode(loiter, b));
    ASSERT_TRUE(LoiterRegionParamXml().createDomainXmlNode(single, c));
    EXPECT_NE(print(a).find("ConverseAngle=\"12.500000\""), std::string::npos);
    ConverseRegionParam converseBack;
    MultiLoiterRegionParam loiterBack;
    LoiterRegionParam singleBack;
    // Reading from the printed text instead of the node just built takes the values through their
    // written form as well.
    Node a2 = parse(print(a));
    Node b2 = parse(print(b));
    Node c2 = parse(print(c));
    EXPECT_TRUE(ConverseRegionParamXml().parseDomainXmlNode(a2, converseBack));
    EXPECT_TRUE(MultiLoiterRegionParamXml().parseDomainXmlNode(b2, loiterBack));
    EXPECT_TRUE(LoiterRegionParamXml().parseDomainXmlNode(c2, singleBack));
    EXPECT_EQ(converseBack.getConverseAngle(), 12.5f);
    EXPECT_TRUE(loiterBack.getAnalysisPath());
    EXPECT_TRUE(loiterBack.getForbiddenType());
    EXPECT_TRUE(singleBack.getIsAnalysisPath());
}

}  // namespace
