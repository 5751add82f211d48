// The heterogeneous output setting: its written form, the strict read of its
// children, monitor lists and flag, and what a failed read leaves stored.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/display/HeterogeneousOutput.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// Writes and reads the output setting, whose read is strict: a missing part makes it fail. The
// cases start from the object built by previous(), so a value still equal to the old one shows
// that the read never reached or never stored that part. Together they fix the reading order as
// major resolution, major list, flag, minor resolution, minor list. Parts stored before a fault
// stay stored, so a failed read can leave a mix of new and old values.
const char* const kFlagMessage =
    "HeterlogousOutputParamXml::parseDomainXmlNode get MinorMonitorFlag failed \n";

VideoResolution resolution(int height, int width, const char* name)
{
    VideoResolution r;
    r.setVideoHeight(height);
    r.setVideoWidth(width);
    r.setResolutionName(name);
    return r;
}

// A setting whose every field differs from what the test texts carry.
HeterlogousOutputParam previous()
{
    HeterlogousOutputParam p;
    p.setMajorResolution(resolution(1, 1, "old"));
    // The marks 7 and 8 occur in none of the monitor lists read below, so finding them again means
    // that the list was not replaced.
    p.setMajorMonitorList({7});
    p.setMinorMonitorFlag(true);
    p.setMinorResoletion(resolution(2, 2, "old"));
    p.setMinorMonitorList({8});
    return p;
}

// The flag is written as the word false, and the minor list, though empty, still gets its element.
// That matters because the strict read fails when a list element is absent.
TEST(HeterlogousOutputParamXml, WritesFlagThenTheFourChildrenInOrder)
{
    HeterlogousOutputParam p;
    p.setMajorResolution(resolution(1080, 1920, "1080P"));
    p.setMajorMonitorList({1, 2});
    EXPECT_EQ(
        "<H MinorMonitorFlag=\"false\">\n"
        "\t<MajorResolution VideoHeight=\"1080\" VideoWidth=\"1920\" ResolutionName=\"1080P\" />\n"
        "\t<MajorMonitorList>\n"
        "\t\t<MajorMonitor MajorMonitor=\"1\" />\n"
        "\t\t<MajorMonitor MajorMonitor=\"2\" />\n"
        "\t</MajorMonitorList>\n"
        "\t<MinorResoletion VideoHeight=\"0\" VideoWidth=\"0\" ResolutionName=\"\" />\n"
        "\t<MinorMonitorList />\n"
        "</H>\n",
        modeltest::write<HeterlogousOutputParamXml>(p, "H"));
}

// An empty list element satisfies the strict read but does not clear the target, so a written
// empty list does not survive a read into a filled object. The flag and the resolutions are
// overwritten as usual: "old" becomes an empty name.
TEST(HeterlogousOutputParamXml, EmptyListsWrittenAndReadBackKeepTheTargetLists)
{
    const std::string text = modeltest::write<HeterlogousOutputParamXml>(HeterlogousOutputParam(), "H");
    HeterlogousOutputParam p = previous();
    EXPECT_EQ("", modeltest::read<HeterlogousOutputParamXml>(text, p));
    EXPECT_EQ(std::vector<int>{7}, p.getMajorMonitorList());
    EXPECT_EQ(std::vector<int>{8}, p.getMinorMonitorList());
    EXPECT_FALSE(p.getMinorMonitorFlag());
    EXPECT_EQ("", p.getMajorResolution().getResolutionName());
}

TEST(HeterlogousOutputParamXml, StrictReadStopsAtTheFirstFaultAndKeepsWhatWasStored)
{
    // Each resolution carries a single attribute, which shows that strictness concerns the child
    // elements and not the attributes inside a resolution.
    const std::string major = "<MajorResolution VideoHeight=\"720\" />";
    const std::string majorList = "<MajorMonitorList><MajorMonitor MajorMonitor=\"3\" /></MajorMonitorList>";
    const std::string minor = "<MinorResoletion VideoWidth=\"640\" />";
    const std::string minorList = "<MinorMonitorList><MinorMonitor MinorMonitor=\"4\" /></MinorMonitorList>";
    struct Case {
        std::string xml;
        bool ok;
        // Of the failing cases just the missing flag prints a message; the others fail silently,
        // so callers must look at the result and not at the console.
        const char* printed;
        int majorHeight;  // 1: unchanged
        // A list is stored as a whole or not at all: with 5 followed by an item without a number
        // the read fails and {7} stays, not {5}. A list holding just an X element counts as empty,
        // so {7} stays but the read goes on.
        std::vector<int> majorList;
        // TRUE in capitals reads as true, while 1 and yes read as false without failing. A value
        // of true beside a failed read is the old one, left because the fault came at or before
        // the flag.
        bool flag;
        // Without the minor resolution the flag has already changed to false, while the width
        // stays 2 and the minor list {8}.
        int minorWidth;  // 2: unchanged
        std::vector<int> minorList;
    } const cases[] = {
        {"<H MinorMonitorFlag=\"TRUE\">" + major + majorList + minor + minorList + "</H>",
         true,
         "",
         720,
         {3},
         true,
         640,
         {4}},
        {"<H MinorMonitorFlag=\"1\">" + major + majorList + minor + minorList + "</H>",
         true,
         "",
         720,
         {3},
         false,
         640,
         {4}},
        {"<H MinorMonitorFlag=\"yes\">" + major + "<MajorMonitorList><X /></MajorMonitorList>" + minor +
             minorList + "</H>",
         true,
         "",
         720,
         {7},
         false,
         640,
         {4}},
        {"<H>" + major + majorList + minor + minorList + "</H>", false, kFlagMessage, 720, {3}, true, 2, {8}},
        {"<H MinorMonitorFlag=\"false\">" + major +
             "<MajorMonitorList><MajorMonitor MajorMonitor=\"5\" /><MajorMonitor /></MajorMonitorList>" +
             minor + minorList + "</H>",
         false,
         "",
         720,
         {7},
         true,
         2,
         {8}},
        {"<H MinorMonitorFlag=\"false\">" + majorList + minor + minorList + "</H>",
         false,
         "",
         1,
         {7},
         true,
         2,
         {8}},
        {"<H MinorMonitorFlag=\"false\">" + major + minor + minorList + "</H>",
         false,
         "",
         720,
         {7},
         true,
         2,
         {8}},
        {"<H MinorMonitorFlag=\"false\">" + major + majorList + minorList + "</H>",
         false,
         "",
         720,
         {3},
         false,
         2,
         {8}},
        {"<H MinorMonitorFlag=\"false\">" + major + majorList + minor + "</H>",
         false,
         "",
         720,
         {3},
         false,
         640,
         {8}},
    };
    for (const Case& c : cases) {
        // A new object for each case is needed because even a failed read changes its target.
        HeterlogousOutputParam p = previous();
        EXPECT_EQ(c.printed, modeltest::read<HeterlogousOutputParamXml>(c.xml, p, c.ok)) << c.xml;
        EXPECT_EQ(c.majorHeight, p.getMajorResolution().getVideoHeight()) << c.xml;
        EXPECT_EQ(c.majorList, p.getMajorMonitorList()) << c.xml;
        EXPECT_EQ(c.flag, p.getMinorMonitorFlag()) << c.xml;
        EXPECT_EQ(c.minorWidth, p.getMinorResoletion().getVideoWidth()) << c.xml;
        EXPECT_EQ(c.minorList, p.getMinorMonitorList()) << c.xml;
    }
}

TEST(HeterlogousOutputParamXml, ListItemsAreNamedByTheClass)
{
    DomainVectorContainer<HeterlogousOutputParam> list;
    list.elements.resize(1);
    // The caller names just the outer element L; the item's element name comes from the class.
    const std::string text = modeltest::write<HeterlogousOutputParamXml>(list, "L");
    EXPECT_EQ(0u, text.find("<L>\n\t<HeterlogousOutputParam MinorMonitorFlag=\"false\">")) << text;
    HeterlogousOutputParam copy(previous());
    // The type id and the list contents must both come through the copy constructor.
    EXPECT_EQ(5250, copy.getTypeId());
    EXPECT_EQ(5250, list.getElementTypeId());
    EXPECT_EQ(std::vector<int>{8}, copy.getMinorMonitorList());
}

}  // namespace
