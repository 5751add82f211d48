// Motion detection: the rectangles and the cell grid, whose bytes travel as
// Base64 bounded by the announced count, and the two generations of settings
// and abilities with their own spellings.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/DomainImpl.h"
#include "model/alarm/DetectionGrids.h"
#include "model/alarm/MotionAbilities.h"
#include "model/alarm/MotionDetection.h"
#include "tests/support/ClassRoundTrip.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// Grid classes and motion classes share the round trip table, and the tests below concentrate on
// the byte buffer of DetectionAreaV2. A grid may have no buffer, a buffer of length zero or one
// with bytes, and these states are written differently. A read decodes the text first and changes
// the bytes only if the decoding succeeds within the limit, so a refused read leaves the old ones.
// The motion settings build on this: they take over a new grid only when its child could be
// decoded.
const domaintest::ClassRow kRows[] = {ALARM_DETECTION_GRID_CLASSES(DOMAIN_TEST_ROW)
                                          ALARM_MOTION_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(AlarmMotionClasses, AlarmMotionRoundTrip, kRows, 13);

typedef std::vector<unsigned char> Bytes;

// A grid without a buffer and one with an empty buffer both give an empty vector, so tests that
// need the difference ask hasData as well.
Bytes bytesOf(const DetectionAreaV2& grid)
{
    if (grid.getData() == nullptr)
        return {};
    return Bytes(grid.getData(), grid.getData() + grid.getDataLength());
}

// The bytes must not be empty: data() of an empty vector may be null, and setData refuses null,
// which this helper would not notice.
DetectionAreaV2 gridWith(const Bytes& bytes)
{
    DetectionAreaV2 grid;
    grid.setData(bytes.data(), static_cast<int>(bytes.size()));
    return grid;
}

// A count of zero on a fresh grid creates no buffer, so no Data attribute is written. On a grid
// that already had bytes the buffer remains with length 0 and Data appears as empty text. The
// bytes FF 00 0F split into the six-bit groups 63, 48, 0 and 15, which Base64 spells "/wAP".
TEST(DetectionAreaV2Xml, DataIsWrittenInBase64OnlyWhileABufferExists)
{
    DetectionAreaV2 none;
    none.setWidthCellNumber(22);
    none.setHighCellNumber(18);
    const unsigned char nothing = 0;
    DetectionAreaV2 empty;
    empty.setData(&nothing, 0);
    DetectionAreaV2 emptied = gridWith({1, 2});
    emptied.setData(&nothing, 0);
    struct Case {
        DetectionAreaV2 grid;
        const char* expected;
    } const cases[] = {
        {gridWith({0xFF, 0x00, 0x0F}),
         "<G WidthCellNumber=\"0\" HighCellNumber=\"0\" DataLength=\"3\" Data=\"/wAP\" />\n"},
        {gridWith({0xFF}),
         "<G WidthCellNumber=\"0\" HighCellNumber=\"0\" DataLength=\"1\" Data=\"/w==\" />\n"},
        {none, "<G WidthCellNumber=\"22\" HighCellNumber=\"18\" DataLength=\"0\" />\n"},
        {empty, "<G WidthCellNumber=\"0\" HighCellNumber=\"0\" DataLength=\"0\" />\n"},
        {emptied, "<G WidthCellNumber=\"0\" HighCellNumber=\"0\" DataLength=\"0\" Data=\"\" />\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, modeltest::write<DetectionAreaV2Xml>(c.grid, "G"));
}

// The announced count is a limit, not the stored length: "/wAP" gives three bytes whether 1 or
// 1000000 is announced. A count of 0 or none at all empties the grid, a negative one fails. The
// two long rows fit a slack of 1024 bytes: 26 + 1024 = 1050 is just enough, and 25 + 1024 = 1049
// is not. Line breaks inside the text are skipped, while "*" fails the read.
TEST(DetectionAreaV2Xml, ReadStoresWhatTheTextDecodesToWithinTheAnnouncedCount)
{
    const Bytes before{1, 2};
    const Bytes ff00of{0xFF, 0x00, 0x0F};
    const std::string long1050(1400, 'A');  // 1050 bytes of zeros
    struct Case {
        std::string element;
        bool answer;
        Bytes bytes;
        bool hasData;
        int width;
        int high;
    } const cases[] = {
        {"<G Data=\"/wAP\" DataLength=\"1\" />", true, ff00of, true, 5, 6},
        {"<G Data=\"/wAP\" DataLength=\"2147483647\" />", true, ff00of, true, 5, 6},
        {"<G Data=\"/wAP\" DataLength=\"1000000\" />", true, ff00of, true, 5, 6},
        {"<G Data=\"/wAP\" />", true, {}, true, 5, 6},
        {"<G Data=\"/wAP\" DataLength=\"0\" />", true, {}, true, 5, 6},
        {"<G DataLength=\"9\" WidthCellNumber=\"22\" />", true, before, true, 22, 6},
        {"<G Data=\"\" DataLength=\"9\" HighCellNumber=\"7x\" />", true, before, true, 5, 7},
        {"<G Data=\"/w*P\" DataLength=\"3\" />", false, before, true, 5, 6},
        {"<G Data=\"/wAP\" DataLength=\"-5\" />", false, before, true, 5, 6},
        {"<G Data=\"/wAP\" DataLength=\"-2147483648\" />", false, before, true, 5, 6},
        {"<G Data=\"" + long1050 + "\" DataLength=\"26\" />", true, Bytes(1050, 0), true, 5, 6},
        {"<G Data=\"" + long1050 + "\" DataLength=\"25\" />", false, before, true, 5, 6},
        {"<G Data=\"/w&#10;AP\" DataLength=\"3\" />", true, ff00of, true, 5, 6},
        {"<G Data=\"&#10;&#10;\" DataLength=\"4\" />", true, {}, true, 5, 6},
    };
    for (const Case& c : cases) {
        // Each row starts from the bytes 1 and 2 and the size 5 by 6, so an unchanged value can be
        // told from one that was read. Missing or empty Data keeps the bytes, yet the cell numbers
        // beside it are still stored.
        DetectionAreaV2 grid = gridWith(before);
        grid.setWidthCellNumber(5);
        grid.setHighCellNumber(6);
        modeltest::read<DetectionAreaV2Xml>(c.element, grid, c.answer);
        EXPECT_EQ(c.bytes, bytesOf(grid)) << c.element;
        EXPECT_EQ(static_cast<int>(c.bytes.size()), grid.getDataLength()) << c.element;
        EXPECT_EQ(c.hasData, grid.hasData()) << c.element;
        EXPECT_EQ(c.width, grid.getWidthCellNumber()) << c.element;
        EXPECT_EQ(c.high, grid.getHighCellNumber()) << c.element;
    }
    // The rows above started with a buffer, which a count of 0 leaves in place. A grid that never
    // had one must not gain one from the same element.
    DetectionAreaV2 fresh;
    modeltest::read<DetectionAreaV2Xml>("<G Data=\"/wAP\" DataLength=\"0\" />", fresh);
    EXPECT_FALSE(fresh.hasData());
}

TEST(DetectionAreaV2, SetDataRefusesNullAndNegativeAndCopiesOwnTheirBytes)
{
    DetectionAreaV2 grid = gridWith({7, 8, 9});
    const unsigned char one = 1;
    // A null pointer and a negative count are refused with -4 before anything is changed. INT_MIN
    // is tried too because it has no positive counterpart in an int.
    EXPECT_EQ(-4, grid.setData(nullptr, 3));
    EXPECT_EQ(-4, grid.setData(&one, -1));
    EXPECT_EQ(-4, grid.setData(&one, INT_MIN));
    EXPECT_EQ((Bytes{7, 8, 9}), bytesOf(grid));
    // Both copies are made before the original changes. If they shared its buffer, the next
    // setData would show up in them; the differing addresses also show that they do not share one
    // with each other.
    DetectionAreaV2 copy(grid);
    DetectionAreaV2 assigned;
    assigned = grid;
    EXPECT_EQ(0, grid.setData(&one, 1));
    EXPECT_EQ((Bytes{7, 8, 9}), bytesOf(copy));
    EXPECT_EQ((Bytes{7, 8, 9}), bytesOf(assigned));
    EXPECT_NE(copy.getData(), assigned.getData());
    EXPECT_EQ(96, copy.getTypeId());
    // Zero bytes from a valid pointer is a success, but on a grid without a buffer it leaves
    // things as they are.
    DetectionAreaV2 none;
    EXPECT_EQ(0, none.setData(&one, 0));
    EXPECT_FALSE(none.hasData());
    EXPECT_EQ(nullptr, none.getData());
}

// A missing child and an undecodable one both keep the bytes 1 and 2. The bad grid does not hold
// back the settings around it, since both numbers are stored in every row.
TEST(MotionDetectionParamV2Xml, TheGridIsReplacedOnlyByADecodableChild)
{
    struct Case {
        const char* element;
        Bytes bytes;
    } const cases[] = {
        {"<M CheckBlockNum=\"4\" Sensitivity=\"5\" />", {1, 2}},
        {"<M CheckBlockNum=\"4\" Sensitivity=\"5\"><DetectionArea Data=\"*\" DataLength=\"3\" /></M>",
         {1, 2}},
        {"<M CheckBlockNum=\"4\" Sensitivity=\"5\"><DetectionArea Data=\"/wAP\" DataLength=\"3\" /></M>",
         {0xFF, 0x00, 0x0F}},
    };
    for (const Case& c : cases) {
        MotionDetectionParamV2 motion;
        motion.setDetectionArea(gridWith({1, 2}));
        modeltest::read<MotionDetectionParamV2Xml>(c.element, motion);
        EXPECT_EQ(c.bytes, bytesOf(motion.getDetectionArea())) << c.element;
        EXPECT_EQ(4, motion.getCheckBlockNum()) << c.element;
        EXPECT_EQ(5, motion.getSensitivity()) << c.element;
    }
    EXPECT_EQ(
        "<M CheckBlockNum=\"0\" Sensitivity=\"0\">\n"
        "\t<DetectionArea WidthCellNumber=\"0\" HighCellNumber=\"0\" DataLength=\"0\" />\n</M>\n",
        modeltest::write<MotionDetectionParamV2Xml>(MotionDetectionParamV2(), "M"));
}

// Unlike the grid, the rectangle list does not survive a missing child: two rectangles become
// none. The flags are reset in the same way, so ToUpCheckFlag turns false when absent, and "1"
// does not count as true.
TEST(MotionDetectionParamXml, RectanglesAreAlwaysReplacedWhateverTheirElementNames)
{
    MotionDetectionParam motion;
    motion.setDetectionAreaList({DetectionArea(), DetectionArea()});
    motion.setToUpCheckFlag(true);
    modeltest::read<MotionDetectionParamXml>("<M ToDownCheckFlag=\"TRUE\" ToLeftCheckFlag=\"1\" />", motion);
    EXPECT_TRUE(motion.getDetectionAreaList().empty());
    EXPECT_FALSE(motion.getToUpCheckFlag());
    EXPECT_TRUE(motion.getToDownCheckFlag());
    EXPECT_FALSE(motion.getToLeftCheckFlag());
    modeltest::read<MotionDetectionParamXml>(
        "<M><DetectionAreaList><A TopX=\"1\" /><B High=\"2\" /></DetectionAreaList></M>", motion);
    ASSERT_EQ(2u, motion.getDetectionAreaList().size());
    EXPECT_EQ(1, motion.getDetectionAreaList()[0].getTopX());
    EXPECT_EQ(2, motion.getDetectionAreaList()[1].getHigh());
    // The V2 mapping is given a list of the older class and must refuse it.
    DomainVectorContainer<MotionDetectionParam> list;
    modeltest::read<MotionDetectionParamV2Xml>("<L><M /></L>", list, false);
}

// The older class takes MaxHighCellNumber and ignores both the "Height" spelling and a name that
// merely continues with a 2. The newer class ignores the older spelling in turn, so the two
// mappings cannot stand in for each other.
TEST(MotionDetectionAbilityXml, EachGenerationReadsOnlyItsOwnHeightSpelling)
{
    MotionDetectionAbility older;
    modeltest::read<MotionDetectionAbilityXml>("<A MaxHeightCellNumber=\"9\" MaxHighCellNumber2=\"1\" />",
                                               older);
    EXPECT_EQ(0, older.getMaxHighCellNumber());
    modeltest::read<MotionDetectionAbilityXml>("<A MaxHighCellNumber=\"9\" />", older);
    EXPECT_EQ(9, older.getMaxHighCellNumber());
    MotionDetectionAbilityConfigure newer;
    modeltest::read<MotionDetectionAbilityConfigureXml>("<A MaxHighCellNumber=\"9\" />", newer);
    EXPECT_EQ(0, newer.getMaxHeightCellNumber());
}

}  // namespace
