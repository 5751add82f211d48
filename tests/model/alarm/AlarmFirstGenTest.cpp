// First-generation alarm actions and the detection events that carry them:
// the children each writes and in what order, which children a read keeps
// and which it always replaces, and the names the camera mask uses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/DomainImpl.h"
#include "model/alarm/AlarmFirstGen.h"
#include "model/alarm/AlarmSettings.h"
#include "model/alarm/DetectionEvents.h"
#include "model/alarm/ManualSystemAlarms.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/ClassRoundTrip.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// The rows of four class groups share one table for the registered round trip tests. The tests
// below them compare the written text of default objects and then read short handmade elements
// into objects filled beforehand, because the outcome depends on what the object held. They cover
// three rules for missing children: nested objects stay, action lists are emptied, and the alarm
// output numbers stay until a matching item appears. The last tests cover the disk, system and
// signal settings with the same method.
const domaintest::ClassRow kAlarmFirstGenRows[] = {
    ALARM_FIRST_GENERATION_CLASSES(DOMAIN_TEST_ROW) ALARM_DETECTION_EVENT_CLASSES(DOMAIN_TEST_ROW)
        ALARM_SETTING_CLASSES(DOMAIN_TEST_ROW) ALARM_MANUAL_SYSTEM_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(AlarmFirstGenClasses, AlarmFirstGenRoundTrip, kAlarmFirstGenRows, 19);

// The single default slot makes a kept schedule (size 1) distinguishable from one that a read has
// emptied (size 0).
ScheduleTimeParam oneSlot()
{
    ScheduleTimeParam schedule;
    schedule.setScheduleTimeList({ScheduleTime()});
    return schedule;
}

TEST(AlarmFirstGenXml, DefaultObjectsWriteTheirChildrenInMemberOrder)
{
    // CameraMaskEvent writes its lists under the singular names, such as AlarmOutAction, while
    // MotionDetectionEvent uses AlarmOutActionList and the like. The two forms are not
    // interchangeable, and a change to either name changes the stored text.
    struct Case {
        std::string written;
        const char* expected;
    } const cases[] = {
        {modeltest::write<AlarmActionXml>(AlarmAction(), "A"),
         "<A DeviceId=\"\" MajorType=\"0\" MinorType=\"0\" SourceId=\"\">\n"
         "\t<SendMailAction SendMailFlag=\"false\" CameraId=\"0\" SendPictureFlag=\"false\" />\n"
         "\t<AlarmPTZList />\n\t<AlarmOutList />\n</A>\n"},
        {modeltest::write<AlarmRecordActionXml>(AlarmRecordAction(), "R"),
         "<R ActionType=\"0\" ActionID=\"0\" ActionName=\"\" DeviceId=\"\" CameraId=\"0\" "
         "PreRecordTime=\"0\" "
         "RecordTime=\"0\" EventTypeId=\"0\" EnableRecordAudio=\"false\" />\n"},
        {modeltest::write<CameraMaskEventXml>(CameraMaskEvent(), "C"),
         "<C DetectType=\"0\" EventId=\"0\" PolicyId=\"0\" DeviceId=\"\" CameraId=\"0\">\n"
         "\t<AlarmOutAction />\n\t<AlarmRecordAction />\n\t<AlarmPTZAction />\n\t<AlarmOverlayAction "
         "/>\n</C>\n"},
        {modeltest::write<MotionDetectionEventXml>(MotionDetectionEvent(), "M"),
         "<M EventId=\"0\" PolicyId=\"0\" DeviceId=\"\" CameraId=\"0\" MotionDetectionEnableFlag=\"false\">\n"
         "\t<MotionDetectionParam ToUpCheckFlag=\"false\" ToDownCheckFlag=\"false\" "
         "ToLeftCheckFlag=\"false\" "
         "ToRightCheckFlag=\"false\" AreaMaskFlag=\"false\" CheckBlockNum=\"0\" Sensitivity=\"0\" "
         "ImageFormatId=\"0\" FrameInterval=\"0\">\n\t\t<DetectionAreaList />\n\t</MotionDetectionParam>\n"
         "\t<ScheduleTimeParam>\n\t\t<ScheduleTimeList />\n\t</ScheduleTimeParam>\n"
         "\t<AlarmOutActionList />\n\t<AlarmRecordActionList />\n\t<AlarmPTZActionList />\n"
         "\t<AlarmOverlayActionList />\n</M>\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.written);
}

TEST(AlarmActionXml, AlarmOutNumbersAreReplacedOnlyByItemsThatCarryThem)
{
    // The repeated 3 checks that the list is neither sorted nor stripped of duplicates.
    AlarmAction action;
    action.setAlarmOutList({3, 1, 3});
    const std::string written = modeltest::write<AlarmActionXml>(action, "A");
    EXPECT_NE(std::string::npos,
              written.find("<AlarmOutList>\n\t\t<AlarmOut AlarmOut=\"3\" />\n"
                           "\t\t<AlarmOut AlarmOut=\"1\" />\n\t\t<AlarmOut AlarmOut=\"3\" />\n"
                           "\t</AlarmOutList>"))
        << written;
    // The 9 stays while no AlarmOut item is found. One such item is enough to clear the list, even
    // if it has no AlarmOut attribute and so adds no number, which gives the empty result. An
    // attribute that is not a number still counts: "x" adds 0, while the bare item next to it adds
    // nothing.
    const std::vector<int> before{9};
    struct Case {
        std::string element;
        std::vector<int> numbers;
    } const cases[] = {
        {written, {3, 1, 3}},
        {"<A />", before},
        {"<A><AlarmOutList><Other AlarmOut=\"2\" /></AlarmOutList></A>", before},
        {"<A><AlarmOutList><AlarmOut /><AlarmOut X=\"1\" /></AlarmOutList></A>", {}},
        {"<A><AlarmOutList><AlarmOut AlarmOut=\"x\" /><AlarmOut /></AlarmOutList></A>", {0}},
    };
    for (const Case& c : cases) {
        AlarmAction read;
        read.setAlarmOutList(before);
        // The PTZ list follows a different rule from the output numbers: it ends up empty in all
        // the cases, also for an element without any children.
        read.setAlarmPTZList({AlarmPTZActionEx()});
        modeltest::read<AlarmActionXml>(c.element, read);
        EXPECT_EQ(c.numbers, read.getAlarmOutList()) << c.element;
        EXPECT_TRUE(read.getAlarmPTZList().empty()) << c.element;
    }
}

TEST(AlarmPTZActionXml, TheCommandLengthIsCarriedUncorrected)
{
    // The length 7 does not match the three characters of "abc" on purpose. Both members travel
    // independently, so code that uses the length cannot take it as the size of the command.
    AlarmPTZAction ptz;
    ptz.setPtzOperationCmd("abc");
    ptz.setPtzOperationCmdLen(7);
    AlarmPTZAction back;
    modeltest::read<AlarmPTZActionXml>(modeltest::write<AlarmPTZActionXml>(ptz, "P"), back);
    EXPECT_EQ("abc", back.getPtzOperationCmd());
    EXPECT_EQ(7, back.getPtzOperationCmdLen());
}

TEST(AlarmEventsXml, NestedObjectsAreKeptAndListsReplacedWhenTheirChildIsMissing)
{
    // The element has no children at all. The schedule, a nested object, keeps its slot, while the
    // record action list loses its entry. The flag word is matched without regard to case.
    AlarmIOEvent io;
    io.setScheduleTimeParam(oneSlot());
    io.setAlarmRecordActionList({AlarmRecordAction()});
    modeltest::read<AlarmIOEventXml>("<E AlarmIOEnableFlag=\"tRuE\" />", io);
    EXPECT_EQ(1u, io.getScheduleTimeParam().getScheduleTimeList().size());
    EXPECT_TRUE(io.getAlarmRecordActionList().empty());
    EXPECT_TRUE(io.getAlarmIOEnableFlag());

    // The AlarmOutActionList child is not looked at, because this class uses the singular name. Of
    // the two AlarmOutAction children only the first counts: its X and Y give 2 entries, where
    // joining both would give 3 and taking the last would give 1. Item names do not matter here.
    CameraMaskEvent mask;
    mask.setAlarmPTZAction({AlarmPTZAction()});
    modeltest::read<CameraMaskEventXml>(
        "<C><AlarmOutActionList><AlarmOutAction /></AlarmOutActionList>"
        "<AlarmOutAction><X /><Y /></AlarmOutAction><AlarmOutAction><Z /></AlarmOutAction></C>",
        mask);
    EXPECT_EQ(2u, mask.getAlarmOutAction().size());
    EXPECT_TRUE(mask.getAlarmPTZAction().empty());

    // The first ScheduleTimeParam is present but empty, so it clears the slot, and the second one
    // with two entries is ignored. The motion settings have no child in this element and keep
    // their flag.
    MotionDetectionEvent motion;
    MotionDetectionParam settings;
    settings.setToUpCheckFlag(true);
    motion.setMotionDetectionParam(settings);
    motion.setScheduleTimeParam(oneSlot());
    modeltest::read<MotionDetectionEventXml>(
        "<M><ScheduleTimeParam /><ScheduleTimeParam><ScheduleTimeList><A /><B /></ScheduleTimeList>"
        "</ScheduleTimeParam></M>",
        motion);
    EXPECT_TRUE(motion.getMotionDetectionParam().getToUpCheckFlag());
    EXPECT_TRUE(motion.getScheduleTimeParam().getScheduleTimeList().empty());

    // The text written for the V2 class is read by the first-generation Xml class. It carries a
    // MotionDetectionParam child, so the flag kept by the previous read is now replaced by false.
    MotionDetectionEventV2 second;
    second.getMotionDetectionParam();
    modeltest::read<MotionDetectionEventXml>(modeltest::write<MotionDetectionEventV2Xml>(second, "M"),
                                             motion);
    EXPECT_FALSE(motion.getMotionDetectionParam().getToUpCheckFlag());
    EXPECT_TRUE(motion.getMotionDetectionParam().getDetectionAreaList().empty());

    // When the nested child is present, the object is read by its own rules. Sensitivity is taken
    // over, and the area set before is dropped because the child has no area list.
    OcclusionDetectionEvent occlusion;
    OcclusionDetectionParam covered;
    covered.setDetectionAreaList({DetectionArea()});
    occlusion.setOcclusionDetectionParam(covered);
    modeltest::read<OcclusionDetectionEventXml>("<O><OcclusionDetectionParam Sensitivity=\"4\" /></O>",
                                                occlusion);
    EXPECT_EQ(4, occlusion.getOcclusionDetectionParam().getSensitivity());
    EXPECT_TRUE(occlusion.getOcclusionDetectionParam().getDetectionAreaList().empty());
}

TEST(AlarmEventsXml, FlagsAreWordsOrNumbersAsEachClassCarriesThem)
{
    // Each element is read by two classes with opposite rules. The video loss flag accepts the
    // word in mixed case but takes "1" as false; the change flag is a number, so "2" stays 2 and
    // "true" becomes 0.
    struct Case {
        const char* element;
        bool lost;
        int changed;
    } const cases[] = {
        {"<E VideoLoseDetectionEnableFlag=\"True\" MotionDetectChangeFlag=\"2\" />", true, 2},
        {"<E VideoLoseDetectionEnableFlag=\"1\" MotionDetectChangeFlag=\"true\" />", false, 0},
        {"<E><AlarmRecordActionList /><ScheduleTimeParam /></E>", false, 0},
    };
    for (const Case& c : cases) {
        VideoLoseDetectionEvent lost;
        modeltest::read<VideoLoseDetectionEventXml>(c.element, lost);
        EXPECT_EQ(c.lost, lost.getVideoLoseDetectionEnableFlag()) << c.element;
        // Starting from 5 shows that the missing attribute in the last case resets the number to
        // 0.
        ConfigChangeFlag changed;
        changed.setMotionDetectChangeFlag(5);
        modeltest::read<ConfigChangeFlagXml>(c.element, changed);
        EXPECT_EQ(c.changed, changed.getMotionDetectChangeFlag()) << c.element;
    }
}

TEST(DiskAlarmParamXml, BothFormsWriteTheirOwnMembersInTheirOrder)
{
    EXPECT_EQ(
        "<D Interval=\"0\" AlarmThreshold=\"0\" AlarmEnableFlag=\"false\">\n\t<AlarmOutActionList />\n"
        "\t<AlarmPTZActionList />\n</D>\n",
        modeltest::write<DiskAlarmParamV2Xml>(DiskAlarmParamV2(), "D"));
    // The attributes come in a different order from the written one, which shows that reading goes
    // by name. "85%" gives 85, and the error flag "1" is not the word true, so it is written back
    // as false.
    DiskAlarmParam disk;
    modeltest::read<DiskAlarmParamXml>(
        "<D MinDiskPercent=\"10\" MaxDiskPercent=\"85%\" DiskFullAlarmCheckFlag=\"TRUE\" "
        "DiskErrorAlarmCheckFlag=\"1\" />",
        disk);
    EXPECT_EQ(
        "<D DiskFullAlarmCheckFlag=\"true\" MaxDiskPercent=\"85\" MinDiskPercent=\"10\" "
        "DiskErrorAlarmCheckFlag=\"false\" />\n",
        modeltest::write<DiskAlarmParamXml>(disk, "D"));
    // Again the first of two equal children decides, giving 2 entries from A and B, and the PTZ
    // list is emptied because its child is missing.
    DiskAlarmParamV2 second;
    second.setAlarmPTZActionList({AlarmPTZAction()});
    modeltest::read<DiskAlarmParamV2Xml>(
        "<D><AlarmOutActionList><A /><B /></AlarmOutActionList><AlarmOutActionList><C "
        "/></AlarmOutActionList></D>",
        second);
    EXPECT_EQ(2u, second.getAlarmOutActionList().size());
    EXPECT_TRUE(second.getAlarmPTZActionList().empty());
    modeltest::read<DiskAlarmParamV2Xml>("<D />", disk, false);
}

TEST(ManualSystemAlarmsXml, FlagsSignalsAndTheirList)
{
    EXPECT_EQ(
        "<S DiskFullAlarmEnableFlag=\"false\" DiskIOErrorAlarmEnableFlag=\"false\" "
        "DiskLostAlarmEnableFlag=\"false\" />\n",
        modeltest::write<SystemAlarmParamXml>(SystemAlarmParam(), "S"));
    // The full flag is given as a word and the lost flag as "1"; only the word switches a flag on.
    SystemAlarmParam system;
    modeltest::read<SystemAlarmParamXml>(
        "<S DiskFullAlarmEnableFlag=\"TRUE\" DiskLostAlarmEnableFlag=\"1\" />", system);
    EXPECT_TRUE(system.getDiskFullAlarmEnableFlag());
    EXPECT_FALSE(system.getDiskLostAlarmEnableFlag());

    VirtualGPIOSignalItem uart;
    uart.setGPIOSignalConfigItemList({GPIOSignalConfigItem(), GPIOSignalConfigItem()});
    EXPECT_EQ(
        "<V VirtualUARTId=\"0\">\n\t<GPIOSignalConfigItemList>\n"
        "\t\t<GPIOSignalConfigItem Id=\"0\" Group=\"0\" BitPosition=\"0\" ValidLevel=\"0\" AlarmLevel=\"0\" "
        "CurrentLevel=\"0\" SignalSig=\"\" />\n"
        "\t\t<GPIOSignalConfigItem Id=\"0\" Group=\"0\" BitPosition=\"0\" ValidLevel=\"0\" AlarmLevel=\"0\" "
        "CurrentLevel=\"0\" SignalSig=\"\" />\n\t</GPIOSignalConfigItemList>\n</V>\n",
        modeltest::write<VirtualGPIOSignalItemXml>(uart, "V"));
    // The two items set above must be gone after this read, since the element has no list child.
    modeltest::read<VirtualGPIOSignalItemXml>("<V VirtualUARTId=\"3\" />", uart);
    EXPECT_TRUE(uart.getGPIOSignalConfigItemList().empty());
    EXPECT_EQ(3, uart.getVirtualUARTId());
    // Both children become items whatever their names are, so A and B give two, and the Id of A
    // lands in the first.
    modeltest::read<VirtualGPIOSignalItemXml>(
        "<V><GPIOSignalConfigItemList><A Id=\"4\" /><B /></GPIOSignalConfigItemList></V>", uart);
    ASSERT_EQ(2u, uart.getGPIOSignalConfigItemList().size());
    EXPECT_EQ(4, uart.getGPIOSignalConfigItemList()[0].getId());
    // The factories answer null for this name and for type 1810, so callers that create objects
    // through them have to check the result.
    EXPECT_EQ(nullptr, DomainFactory::createDomainByName("GPIOSignalConfigItem"));
    EXPECT_EQ(nullptr, DomainXmlFactory::createDomainXmlByType(1810));
}

}  // namespace
