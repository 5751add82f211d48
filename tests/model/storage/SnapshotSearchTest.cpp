// Snapshot searches: 64-bit times carried as their low 32 bits, the nested
// condition read into a fresh object, and the file list emptied when missing.

#include <gtest/gtest.h>

#include <string>

#include "model/storage/SnapshotSearch.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// Both writers shorten the times in the same way, so each value goes through a file and through a
// condition. A value that fits into signed 32 bits comes back unchanged, while a larger one comes
// back as a different number.
TEST(SnapshotTimesXml, SixtyFourBitTimesTravelAsTheirLow32Bits)
{
    struct Case {
        // 2^32 - 1 has all low 32 bits set and turns into -1, and 2^32 + 5 keeps just the 5. The
        // last value is the smallest signed 32-bit number, which must pass through without any
        // change.
        long long value;
        const char* text;
        long long readBack;
    } const cases[] = {
        {(1LL << 32) - 1, "-1", -1},
        {(1LL << 32) + 5, "5", 5},
        {-2147483648LL, "-2147483648", -2147483648LL},
    };
    for (const Case& c : cases) {
        SnapshotFile file;
        file.setSnapshotFileTime(c.value);
        const std::string fileText = modeltest::write<SnapshotFileXml>(file, "SnapshotFile");
        EXPECT_NE(std::string::npos, fileText.find(std::string("SnapshotFileTime=\"") + c.text + "\""))
            << fileText;
        SnapshotFile fileBack;
        modeltest::read<SnapshotFileXml>(fileText, fileBack);
        EXPECT_EQ(c.readBack, fileBack.getSnapshotFileTime());

        SnapshotQueryCondition condition;
        condition.setQueryBeginTime(c.value);
        condition.setQueryEndTime(c.value);
        const std::string conditionText = modeltest::write<SnapshotQueryConditionXml>(condition, "C");
        // Begin and end are searched as one piece of text, which also pins that QueryEndTime
        // follows directly after QueryBeginTime.
        EXPECT_NE(std::string::npos, conditionText.find(std::string("QueryBeginTime=\"") + c.text +
                                                        "\" QueryEndTime=\"" + c.text + "\""))
            << conditionText;
        SnapshotQueryCondition conditionBack;
        modeltest::read<SnapshotQueryConditionXml>(conditionText, conditionBack);
        EXPECT_EQ(c.readBack, conditionBack.getQueryBeginTime());
        EXPECT_EQ(c.readBack, conditionBack.getQueryEndTime());
    }
}

TEST(SnapshotQueryConditionXml, MissingTimeStampIsKeptBesideTheNumber)
{
    TimeStruct stamp;
    stamp.setYear(2016);
    SnapshotQueryCondition condition;
    condition.setStructQueryBeginTime(stamp);
    // The number is read from its attribute, while the stamp has no child in this text and stays
    // at 2016. Setting one does not update the other.
    modeltest::read<SnapshotQueryConditionXml>("<C QueryBeginTime=\"7\"/>", condition);
    EXPECT_EQ(7, condition.getQueryBeginTime());
    EXPECT_EQ(2016, condition.getStructQueryBeginTime().getYear());
}

TEST(SnapshotQueryInfoXml, PresentConditionIsReadFreshAndAMissingOneKept)
{
    TimeStruct begin;
    begin.setYear(2020);
    QueryInfo query;
    query.setBeginTime(begin);
    query.setChannelId(4);
    SnapshotQueryInfo info;
    info.setQueryInfo(query);
    // No QueryInfo child, so the stored query keeps its year 2020 while the camera changes.
    modeltest::read<SnapshotQueryInfoXml>("<S CameraId=\"2\"/>", info);
    EXPECT_EQ(2020, info.getQueryInfo().getBeginTime().getYear());
    EXPECT_EQ(2, info.getCameraId());
    // The child now has a ChannelId but no BeginTime. The year drops to 0, which shows that the
    // nested query starts from defaults and does not build on the stored one.
    modeltest::read<SnapshotQueryInfoXml>("<S CameraId=\"3\"><QueryInfo ChannelId=\"5\"/></S>", info);
    EXPECT_EQ(0, info.getQueryInfo().getBeginTime().getYear());
    EXPECT_EQ(5, info.getQueryInfo().getChannelId());
}

TEST(SnapshotQueryResultAndSpaceXml, MissingListEmptiesAndTheSpaceKeepsItsSpelling)
{
    SnapshotQueryResult result;
    result.setSnapshotFileList(std::vector<SnapshotFile>(2));
    // Two files are stored beforehand, because on an empty result the clearing could not be seen.
    modeltest::read<SnapshotQueryResultXml>("<R/>", result);
    EXPECT_TRUE(result.getSnapshotFileList().empty());

    SnapshotSpaceInfo space;
    space.setUseableSpace(9);
    // The attribute is spelled UsableSpace here, without the e that the setter has. The reader
    // does not accept this spelling: it treats the value as missing, so the preset 9 becomes 0 and
    // the 5 is ignored.
    modeltest::read<SnapshotSpaceInfoXml>("<S UsableSpace=\"5\"/>", space);
    EXPECT_EQ(0, space.getUseableSpace());
}

}  // namespace
