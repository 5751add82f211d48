// Every class of the recorder intelligence alarms, the analysis libraries,
// people counting, the advanced analysis and the signal and tamper rules: a
// default and a filled object, alone and in a list, written, read back and
// written again give the same text; the forms are the golden lines of the
// folder.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/ConsoleSink.h"
#include "model/analytics/AdvancedAnalysis.h"
#include "model/analytics/AnalysisLibrary.h"
#include "model/analytics/PeopleCounting.h"
#include "model/analytics/RecorderIntelligenceAlarms.h"
#include "tests/support/DirectText.h"
#include "tests/support/DomainTestUtil.h"
#include "tests/support/DomainWalk.h"
#include "tests/support/GoldenXml.h"

namespace {

using domaintest::make;
using domaintest::Node;
using domaintest::parse;
using domaintest::print;

// What a class carries beyond its walked fields, filled by hand.
typedef void (*FillMore)(BaseDomain& object);

struct Row {
    const char* name;
    const dom::ClassDesc& (*desc)();
    BaseDomain* (*create)();
    DomainContainer* (*createList)();
    FillMore fillMore;
    const char* defaultReadLine;  // what reading the default form prints
};

void twoLibraries(BaseDomain& object)
{
    LibCommonAbility lib;
    lib.setLibId(3);
    lib.setEnable(true);
    lib.setVideoWidth(704);
    lib.setVideoHeight(576);
    lib.setTotalAnalyseRegionNum(8);
    lib.setMaxEnableFunsNum(4);
    static_cast<IntelligenceLibInfo&>(object).setLibCommonAbilityList({lib, LibCommonAbility()});
}

// The calibration items, which its hooks carry.
void calibrationItems(BaseDomain& object)
{
    AdvancedAbility& ability = static_cast<AdvancedAbility&>(object);
    ability.setPixelToRealSizeEnable(true);
    ability.setRealSizeEnable(true);
    ability.setRealSizeUnit("cm");
    ability.setSegmentLayTypeEnable(true);
    ability.setSegmentEnable(true);
}

const char kNoLibraries[] =
    "IntelligenceAnalyseAbilityXml::parseLibCommonNode get LibCommonAbilityList Failed! Node List isn't "
    "exist! "
    "\n";

#define RECORD_ROW(C) {#C, &C::domainDesc, &C::domainCreate, &C::domainCreateList, nullptr, ""},

const Row kRows[] = {
    ANALYTICS_RECORDER_ALARM_CLASSES(RECORD_ROW) ANALYTICS_PEOPLE_COUNTING_CLASSES(RECORD_ROW)
        ANALYTICS_PEOPLE_COUNTING_UNREGISTERED_CLASSES(RECORD_ROW){
            "IntelligenceLibInfo", &IntelligenceLibInfo::domainDesc, &IntelligenceLibInfo::domainCreate,
            &IntelligenceLibInfo::domainCreateList, &twoLibraries, kNoLibraries},
    {"AdvancedAbility", &AdvancedAbility::domainDesc, &AdvancedAbility::domainCreate,
     &AdvancedAbility::domainCreateList, &calibrationItems, ""},
    RECORD_ROW(AdvancedParam) RECORD_ROW(CLBRParam) RECORD_ROW(SignalBadAbility) RECORD_ROW(SignalBadParam)
        RECORD_ROW(CameraTamperAbility) RECORD_ROW(CameraTamperParam)};

std::string written(const Row& row, const BaseDomain& object, const std::string& name)
{
    Node node = make(name.c_str());
    EXPECT_TRUE(dom::entryWrite(row.desc(), object, node)) << row.name;
    return print(node);
}

// Reads text into a fresh object of the row (or list object) and writes it
// again: the same text, read with the console lines given.
void expectReadsBack(const Row& row, const std::string& text, bool list, const std::string& lines)
{
    std::unique_ptr<BaseDomain> target(list ? row.createList() : row.create());
    ScopedConsoleCapture console;
    Node node = parse(text);
    EXPECT_TRUE(dom::entryRead(row.desc(), node, *target)) << text;
    EXPECT_EQ(lines, console.take()) << text;
    EXPECT_EQ(text, written(row, *target, list ? std::string(row.name) + "List" : row.name));
}

TEST(AnalyticsRecordsRoundTrip, EveryClassReadsBackItsDefaultAndFilledFormsAloneAndInLists)
{
    EXPECT_EQ(16u, sizeof kRows / sizeof kRows[0]);
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<BaseDomain> object(row.create());
        const std::string defaultText = written(row, *object, row.name);
        golden::expectLine(std::string(row.name) + " default", defaultText);
        expectReadsBack(row, defaultText, false, row.defaultReadLine);

        // Every field apart from its default: no form of these records loses one.
        walk::fill(row.desc(), *object, 7);
        if (row.fillMore)
            row.fillMore(*object);
        const std::string filledText = written(row, *object, row.name);
        golden::expectLine(std::string(row.name) + " filled 7", filledText);
        expectReadsBack(row, filledText, false, "");

        // Printed straight from the description, where it can be: the bytes
        // and lines of the tree.
        directtext::expectEntryTextMatchesTree(row.desc(), row.name, *object);
        directtext::expectRegistryTextMatchesTree(row.name, *object);

        // A list object of a filled and a default item.
        std::unique_ptr<DomainContainer> list(row.createList());
        const dom::ClassDesc& desc = row.desc();
        void* items = desc.listElements(*list);
        BaseDomain& first = desc.vecEmplace(items);
        walk::fill(desc, first, 8);
        if (row.fillMore)
            row.fillMore(first);
        desc.vecEmplace(items);
        const std::string listText = written(row, *list, std::string(row.name) + "List");
        directtext::expectEntryTextMatchesTree(row.desc(), std::string(row.name) + "List", *list);
        expectReadsBack(row, listText, true, row.defaultReadLine);
    }
}

}  // namespace
