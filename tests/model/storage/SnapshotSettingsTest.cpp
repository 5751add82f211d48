// Snapshot settings: the alarm input value list, the storage list, the
// nested resolution replaced whole, attribute spellings, and the recording
// policy that nests a series of snapshots.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/ModelDomains.h"
#include "model/registry/DomainFactory.h"
#include "model/storage/RecordPolicies.h"
#include "model/storage/SnapshotSettings.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// This list follows another rule than the storage list in the next test. An empty list element
// leaves the stored values alone, so writing an empty trigger and reading it into a filled one
// does not clear the alarm inputs.
TEST(SnapshotTriggerParameterXml, AlarmInputListKeptWhenEmptyAndItemsWithoutValueSkipped)
{
    SnapshotTriggerParameter trigger;
    const std::string text = modeltest::write<SnapshotTriggerParameterXml>(trigger, "T");
    EXPECT_NE(std::string::npos, text.find("SparkDelay=\"0\">\n\t<AlarmInIdList />\n</T>")) << text;
    trigger.setAlarmInIdList({1, 2});
    modeltest::read<SnapshotTriggerParameterXml>(text, trigger);
    EXPECT_EQ((std::vector<int>{1, 2}), trigger.getAlarmInIdList());
    // Once there are values, they replace the old ones and are not added to them. The middle item
    // has no value and is left out, so 5, empty, 7 gives {5, 7} and not a 0 in between.
    modeltest::read<SnapshotTriggerParameterXml>(
        "<T><AlarmInIdList><AlarmInId AlarmInId=\"5\" /><AlarmInId /><AlarmInId AlarmInId=\"7\" "
        "/></AlarmInIdList></T>",
        trigger);
    EXPECT_EQ((std::vector<int>{5, 7}), trigger.getAlarmInIdList());
}

TEST(SnapshotParamEXXml, StorageListEmptiedWhenMissingAndReadBackInOrder)
{
    SnapshotStorageParam a;
    a.setServerAddress("ftp://a");
    SnapshotStorageParam b;
    b.setServerType(2);
    SnapshotParamEX ex;
    // Each entry sets a different field, an address in the first and a type in the second, so
    // swapped entries would be noticed.
    ex.setSnapshotStorageParamList({a, b});
    SnapshotParamEX back;
    modeltest::read<SnapshotParamEXXml>(modeltest::write<SnapshotParamEXXml>(ex, "E"), back);
    ASSERT_EQ(2u, back.getSnapshotStorageParamList().size());
    EXPECT_EQ("ftp://a", back.getSnapshotStorageParamList()[0].getServerAddress());
    EXPECT_EQ(2, back.getSnapshotStorageParamList()[1].getServerType());
    // With the list element missing, both stored entries are removed.
    modeltest::read<SnapshotParamEXXml>("<E />", back);
    EXPECT_TRUE(back.getSnapshotStorageParamList().empty());
}

TEST(ManualSnapshotParameterXml, NestedSeriesKeptWhenMissingAndReplacedWholeWhenPresent)
{
    VideoResolution resolution;
    resolution.setVideoWidth(704);
    SnapshotParameter series;
    series.setVideoResolution(resolution);
    series.setInterval(3);
    ManualSnapshotParameter manual;
    manual.setSnapshotParameter(series);
    // Without the SnapshotParameter child, the whole stored series stays, down to the width of 704
    // inside its resolution.
    modeltest::read<ManualSnapshotParameterXml>("<M CameraId=\"4\" />", manual);
    EXPECT_EQ(4, manual.getCameraId());
    EXPECT_EQ(704, manual.getSnapshotParameter().getVideoResolution().getVideoWidth());
    // The child gives an Interval but no resolution. The width becomes 0 and not the old 704, so a
    // caller who wants to change the interval alone has to send the resolution as well.
    modeltest::read<ManualSnapshotParameterXml>("<M><SnapshotParameter Interval=\"9\" /></M>", manual);
    EXPECT_EQ(0, manual.getSnapshotParameter().getVideoResolution().getVideoWidth());
    EXPECT_EQ(9, manual.getSnapshotParameter().getInterval());
}

TEST(SnapshotClasses, SpellingsAndFlags)
{
    RemoteSnapshotParam remote;
    // Attribute names are matched by exact case. CameraId with a small d does not fill CameraID,
    // which reads 0 and not 3.
    modeltest::read<RemoteSnapshotParamXml>("<R CameraId=\"3\" />", remote);
    EXPECT_EQ(0, remote.getCameraID());
    SnapshotParam param;
    // Flag values are more tolerant than names: TRUE in capitals counts as true. A missing flag
    // then resets it to false.
    modeltest::read<SnapshotParamXml>("<P SnapshotEnableFlag=\"TRUE\" />", param);
    EXPECT_TRUE(param.getSnapshotEnableFlag());
    modeltest::read<SnapshotParamXml>("<P />", param);
    EXPECT_FALSE(param.getSnapshotEnableFlag());
    DomainVectorContainer<SnapShotConfig> configs;
    configs.elements.resize(1);
    // For a container, the entry is written under its class name SnapShotConfig, while the name
    // passed in goes to the element around the list.
    EXPECT_EQ("<L>\n\t<SnapShotConfig SnapShotStreamId=\"0\" />\n</L>\n",
              modeltest::write<SnapShotConfigXml>(configs, "L"));
}

// The starting value and the value for a missing attribute differ. A new policy has RecordMode 1,
// but reading a text without the attribute gives 0, so an empty element does not bring back the
// defaults.
TEST(RecordPolicyXml, RecordModeStartsAtOneButReadsZeroWhenMissing)
{
    RecordPolicy policy;
    EXPECT_EQ(1, policy.getRecordMode());
    const std::string text = modeltest::write<RecordPolicyXml>(policy, "RecordPolicy");
    EXPECT_EQ(
        0u, text.find("<RecordPolicy RecordOpenFlag=\"false\" RecordMode=\"1\" DeviceId=\"\" ChannelId=\"0\" "
                      "StreamId=\"0\" SaveDays=\"0\" AudioOpenFlag=\"false\" DiskGroupId=\"0\">\n"
                      "\t<ScheduleTimeList />\n\t<SnapshotParameter "))
        << text;
    ScheduleTime day;
    day.setWeekDay(2);
    policy.setScheduleTimeList({day});
    SnapshotParameter series;
    series.setShootTimes(4);
    policy.setSnapshotParameter(series);
    // One empty element shows three rules at once: the mode falls to 0, the missing schedule list
    // is emptied, and the missing snapshot series keeps its 4 shots.
    modeltest::read<RecordPolicyXml>("<RecordPolicy />", policy);
    EXPECT_EQ(0, policy.getRecordMode());
    EXPECT_TRUE(policy.getScheduleTimeList().empty());
    EXPECT_EQ(4, policy.getSnapshotParameter().getShootTimes());

    // The names have to be registered before the factory is asked for one. Both checks are fatal
    // because the pointer is used right after them.
    ASSERT_TRUE(registerModelDomains());
    std::unique_ptr<BaseDomain> byName(DomainFactory::createDomainByName("RecordPolicy"));
    ASSERT_NE(nullptr, byName);
    EXPECT_EQ(411, byName->getTypeId());
}

}  // namespace
