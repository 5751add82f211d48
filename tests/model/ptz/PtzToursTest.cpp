// PTZ tours, scans and tracks: the container names "PTZTourPointV2List",
// "PTZPresetV2List" and "CmdItemList", written also when empty, read from the first container only
// whatever the item names, and emptied when missing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ptz/PtzTours.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::readFrom;
using bodytest::written;

const domaintest::ClassRow kTourRows[] = {PTZ_TOUR_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(PtzTourClasses, PtzTourRoundTrip, kTourRows, 9);

TEST(PtzProgrammeXml, EmptyListsWriteEmptyContainersUnderTheirOwnNames)
{
    // Default objects are used, so each container appears as a self-closed element after the zero
    // and empty attributes of its owner.
    EXPECT_EQ("<PTZTour TourId=\"0\" TourName=\"\">\n\t<PTZTourPointV2List />\n</PTZTour>\n",
              written<PTZTourXml>("PTZTour", PTZTour()));
    EXPECT_EQ(
        "<PTZTrack ID=\"0\" Name=\"\" StartPanPos=\"0\" StartTiltPos=\"0\" StartZoomPos=\"0\">\n"
        "\t<CmdItemList />\n</PTZTrack>\n",
        written<PTZTrackXml>("PTZTrack", PTZTrack()));
    EXPECT_EQ("<PTZScan ScanId=\"0\" ScanName=\"\">\n\t<PTZPresetV2List />\n</PTZScan>\n",
              written<PTZScanXml>("PTZScan", PTZScan()));
}

TEST(PTZScanXml, PresetsReadBackWithTheirOperationStateAndAMissingContainerEmptiesThem)
{
    PTZScan scan;
    std::vector<PTZPreset> presets(2);
    // Each preset gets its own values, ids 1 and 2, common ids 20 and 21, versions "v0" and "v1",
    // so that swapped or shared operation states would be noticed.
    for (int k = 0; k < 2; ++k) {
        presets[k].setPresetId(k + 1);
        PTZOperationInfo info;
        info.setCommonID(20 + k);
        info.setPTZVersion("v" + std::to_string(k));
        presets[k].setPTZOperationInfo(info);
    }
    scan.setPTZPresetV2List(presets);
    const std::string text = written<PTZScanXml>("PTZScan", scan);
    // The items are written under the element name PTZPreset, one level below the container, with
    // PresetId as the first attribute.
    EXPECT_NE(std::string::npos, text.find("\t<PTZPresetV2List>\n\t\t<PTZPreset PresetId=\"1\""));
    const PTZScan back = readFrom<PTZScanXml>(text);
    // The size check has to stop the test on failure, because the loop below indexes the list
    // without looking at its length.
    ASSERT_EQ(2u, back.getPTZPresetV2List().size());
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(k + 1, back.getPTZPresetV2List()[k].getPresetId());
        EXPECT_EQ(20 + k, back.getPTZPresetV2List()[k].getPTZOperationInfo().getCommonID());
        EXPECT_EQ("v" + std::to_string(k),
                  back.getPTZPresetV2List()[k].getPTZOperationInfo().getPTZVersion());
    }
    // Writing the read object again must give the same text, which also covers the attributes not
    // compared one by one above.
    EXPECT_EQ(text, written<PTZScanXml>("PTZScan", back));
    // Reading starts from the filled scan, so an empty result shows the two old presets were
    // dropped. PTZPresetList without the V2 does not count as the container.
    EXPECT_TRUE(readFrom<PTZScanXml>("<PTZScan><PTZPresetList><PTZPreset/></PTZPresetList></PTZScan>", scan)
                    .getPTZPresetV2List()
                    .empty());
}

TEST(PTZTourXml, PointsComeFromTheFirstContainerWhateverTheItemNames)
{
    struct Case {
        const char* xml;
        std::vector<int> presets;  // PresetId of each point read
    } const cases[] = {
        {"<PTZTour TourId=\"2\"/>", {}},
        {"<PTZTour><PTZTourPointList><PTZTourPoint PresetId=\"1\"/></PTZTourPointList></PTZTour>", {}},
        {"<PTZTour><PTZTourPointV2List><P PresetId=\"4\"/><Q/><PTZTourPoint PresetId=\"6\"/>"
         "</PTZTourPointV2List><PTZTourPointV2List><P PresetId=\"9\"/></PTZTourPointV2List></PTZTour>",
         {4, 0, 6}},
    };
    for (const Case& c : cases) {
        // The old name and two old points are there to be lost: no case gives a TourName, and the
        // first two have no container of the right name.
        PTZTour start;
        start.setTourName("old");
        start.setPTZTourPointV2List(std::vector<PTZTourPoint>(2));
        const PTZTour back = readFrom<PTZTourXml>(c.xml, start);
        std::vector<int> presets;
        for (const PTZTourPoint& p : back.getPTZTourPointV2List()) {
            presets.push_back(p.getPresetId());
            // No item in the cases gives a speed or a stop time, so both are expected at zero.
            EXPECT_EQ(0, p.getSpeedValue() + p.getStopTime());
        }
        // In the last case Q has no PresetId but still makes a point with 0, which gives 4, 0, 6.
        // The 9 belongs to the second container and is not read.
        EXPECT_EQ(c.presets, presets) << c.xml;
        // A missing name attribute resets the name to empty instead of keeping "old".
        EXPECT_EQ("", back.getTourName()) << c.xml;
    }
}

TEST(PTZTrackXml, CommandsKeepTheirOrderAndAMissingContainerEmptiesThem)
{
    PTZTrack track;
    track.setID(3);
    std::vector<PTZTraceCmdItem> items(4);
    for (int k = 0; k < 4; ++k) {
        // The ids fall from 10 to 7 while the zoom position counts up from 0, so a list sorted by
        // id would no longer match.
        items[k].setCmdID(10 - k);
        items[k].setZoomPos(k);
    }
    track.setCmdItemList(items);
    const std::string text = written<PTZTrackXml>("PTZTrack", track);
    const PTZTrack back = readFrom<PTZTrackXml>(text);
    ASSERT_EQ(4u, back.getCmdItemList().size());
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(10 - k, back.getCmdItemList()[k].getCmdID());
        EXPECT_EQ(k, back.getCmdItemList()[k].getZoomPos());
    }
    EXPECT_EQ(text, written<PTZTrackXml>("PTZTrack", back));
    // The container must be called CmdItemList. One named after the item class is passed over, and
    // the four commands of the starting track are cleared.
    EXPECT_TRUE(
        readFrom<PTZTrackXml>("<PTZTrack><PTZTraceCmdItemList><I/></PTZTraceCmdItemList></PTZTrack>", track)
            .getCmdItemList()
            .empty());
}

}  // namespace
