// The analysis library record: "Version" required, libraries by the exact
// element name "LIB", each missing value replaced by its default with its
// own line, and a library without its "Resolution" or "Common" child read
// with the defaults of the values that child would hold.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/analytics/AnalysisLibrary.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// Exercises reading and writing the library record through its XML class, and checks both the
// stored values and the exact text the read prints. Each library is flattened into a plain struct,
// so whole lists can be compared in one assertion. Records are given contents before a read, which
// tells a replaced list from a kept one. A successful read swaps in the parsed libraries, while a
// failed one leaves the record as it was.
struct Lib {
    int id;
    bool enable;
    int width;
    int height;
    int regions;
    int functions;
};

// Keeps the order of the record's list, so a comparison also checks that libraries come out in
// document order.
std::vector<Lib> libsOf(const IntelligenceLibInfo& info)
{
    std::vector<Lib> libs;
    for (const LibCommonAbility& l : info.getLibCommonAbilityList()) {
        libs.push_back({l.getLibId(), l.getEnable(), l.getVideoWidth(), l.getVideoHeight(),
                        l.getTotalAnalyseRegionNum(), l.getMaxEnableFunsNum()});
    }
    return libs;
}

// Needed for EXPECT_EQ on vectors of Lib, which compares them element by element. A field added to
// Lib must be added here too, or differences in it pass unnoticed.
bool operator==(const Lib& a, const Lib& b)
{
    return a.id == b.id && a.enable == b.enable && a.width == b.width && a.height == b.height &&
           a.regions == b.regions && a.functions == b.functions;
}

// These lines are matched character for character, including the space before the newline.
const char kIdLine[] = "LibCommon get LibId Failed! Set Default Value -1 \n";
const char kEnableLine[] = "LibCommon get Enable Failed! Set Default Value false \n";
const char kWidthLine[] = "LibCommon get VideoWidth Failed! Set Default Value 320 \n";
const char kHeightLine[] = "LibCommon get VideoHeight Failed! Set Default Value 240 \n";
const char kRegionsLine[] = "LibCommon get TotalAnalyseRegionNum Failed! Set Default Value 0 \n";
const char kFunctionsLine[] = "LibCommon get MaxEnableFunsNum Failed! Set Default Value 0 \n";
const char kNoLibLine[] =
    "IntelligenceAnalyseAbilityXml::parseLibCommonNode get LibCommonAbilityList Failed! Node List isn't "
    "exist! "
    "\n";

TEST(IntelligenceLibInfoXml, ReadsLibrariesWithDefaultsAndALinePerMissingValue)
{
    // The order of concatenation is the order in which the read reports missing values: identity
    // and enable first, then the resolution pair, then the common pair.
    const std::string all =
        std::string(kIdLine) + kEnableLine + kWidthLine + kHeightLine + kRegionsLine + kFunctionsLine;
    const Lib defaults = {-1, false, 320, 240, 0, 0};
    // A value that is present but malformed prints no line: enable "yes" gives false, "x9" gives 0
    // and "12abc" gives 12. Of two Resolution children the first counts, hence 704 by 576 and not
    // 1 by 1. "TRUE" is accepted as true.
    struct Case {
        const char* element;
        std::string lines;
        std::vector<Lib> libs;
    } const cases[] = {
        {"<I Version=\"1\"><LIB><Resolution /><Common /></LIB></I>", all, {defaults}},
        // A library without its two children reads as one whose children hold nothing.
        {"<I Version=\"1\"><LIB /></I>", all, {defaults}},
        {"<I Version=\"1\"><LIB ID=\"2\" enable=\"TRUE\"><Common MaxEnableFunsNum=\"3\" /></LIB></I>",
         std::string(kWidthLine) + kHeightLine + kRegionsLine,
         {{2, true, 320, 240, 0, 3}}},
        {"<I Version=\"1\"><LIB ID=\"2\" enable=\"yes\"><Resolution videoWidth=\"704\" videoHeight=\"576\" />"
         "<Resolution videoWidth=\"1\" videoHeight=\"1\" /><Common totalAnalyseRegionNum=\"x9\" "
         "MaxEnableFunsNum=\"12abc\" /></LIB></I>",
         "",
         {{2, false, 704, 576, 0, 12}}},
        // Only children named exactly "LIB" are libraries.
        {"<I Version=\"1\"><lib ID=\"1\" /><LIBS ID=\"2\" /><LI ID=\"3\" /></I>", kNoLibLine, {}},
        {"<I Version=\"1\" />", kNoLibLine, {}},
        {"<I Version=\"1\"><X /><LIB ID=\"5\" enable=\"false\"><Resolution videoWidth=\"1\" "
         "videoHeight=\"2\" />"
         "<Common totalAnalyseRegionNum=\"3\" MaxEnableFunsNum=\"4\" /></LIB><LIB ID=\"6\" enable=\"true\">"
         "<Resolution videoWidth=\"7\" videoHeight=\"8\" /><Common totalAnalyseRegionNum=\"9\" "
         "MaxEnableFunsNum=\"10\" /></LIB></I>",
         "",
         {{5, false, 1, 2, 3, 4}, {6, true, 7, 8, 9, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        IntelligenceLibInfo info;
        // The list starts with one library, so the cases expecting an empty list prove that the
        // read clears it even when it finds no LIB child.
        info.setLibCommonAbilityList({LibCommonAbility()});
        EXPECT_EQ(c.lines, modeltest::read<IntelligenceLibInfoXml>(c.element, info));
        EXPECT_EQ(1, info.getVersion());
        EXPECT_EQ(c.libs, libsOf(info));
    }
}

TEST(IntelligenceLibInfoXml, WithoutVersionTheReadFailsAndKeepsTheLibraries)
{
    IntelligenceLibInfo info;
    info.setVersion(4);
    LibCommonAbility lib;
    lib.setLibId(9);
    info.setLibCommonAbilityList({lib});
    EXPECT_EQ("IntelligenceLibInfoXml::parseDomainXmlNode get Version failed \n",
              modeltest::read<IntelligenceLibInfoXml>("<I><LIB ID=\"1\" /></I>", info, false));
    EXPECT_EQ(4, info.getVersion());
    // Width and height are 0 here because 320 and 240 are filled in by a read, not by the
    // constructor. The extra parentheses keep the preprocessor from splitting the braced list at
    // its commas.
    EXPECT_EQ((std::vector<Lib>{{9, false, 0, 0, 0, 0}}), libsOf(info));
}

TEST(IntelligenceLibInfoXml, ARecordWithoutLibrariesWritesOnlyItsVersion)
{
    IntelligenceLibInfo info;
    info.setVersion(3);
    EXPECT_EQ("<I Version=\"3\" />\n", modeltest::write<IntelligenceLibInfoXml>(info, "I"));
}

}  // namespace
