// The device work state and the statistics it nests: written form, reading
// rules and a round trip of every class through the registry.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/DomainImpl.h"
#include "model/ModelDomains.h"
#include "model/device/WorkState.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::readFrom;
using bodytest::written;
using domaintest::parse;
using domaintest::print;

// Each list macro applies the row macro to its classes, so a class added to one of those lists
// gets a round trip here without another edit. The disk and video channel statistics are named one
// by one.
const domaintest::ClassRow kRows[] = {DEVICE_WORK_STATE_CLASSES(DOMAIN_TEST_ROW) DEVICE_SELF_CHECK_CLASSES(
    DOMAIN_TEST_ROW) DOMAIN_TEST_ROW(DiskStatistic) DOMAIN_TEST_ROW(VideoChannelStatistic)
                                          ALARM_STATE_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(WorkStateClasses, WorkStateRoundTrip, kRows, 4);

TEST(DeviceWorkStateXml, MissingObjectChildKeepsItAndMissingListChildEmptiesIt)
{
    DeviceWorkState state;
    // The state is filled first so that kept and emptied members can be told apart. The memory
    // total is remembered before the read, because its value comes from the fill and is not
    // written out in this test.
    walk::fill(DeviceWorkState::domainDesc(), state, 2);
    const int memTotal = state.getMemStatistic().getMemTotalSize();
    SafePointer<DomainXmlNode> node =
        parse("<DeviceWorkState><CpuStatistic CpuPercent=\"12.5\" CpuStatus=\"1\"/></DeviceWorkState>");
    ASSERT_TRUE(DeviceWorkStateXml().parseDomainXmlNode(node, state));
    // 12.5 has an exact binary form, so comparing floats for equality is sound here.
    EXPECT_EQ(12.5f, state.getCpuStatistic().getCpuPercent());
    EXPECT_TRUE(state.getCpuStatistic().getCpuStatus());
    // A missing child object leaves the member as it was, while the four missing lists below are
    // cleared. A partial document therefore mixes old statistics with empty lists when it is read
    // into a used state.
    EXPECT_EQ(memTotal, state.getMemStatistic().getMemTotalSize());
    EXPECT_TRUE(state.getDiskStatisticList().empty());
    EXPECT_TRUE(state.getVideoChannelStatisticList().empty());
    EXPECT_TRUE(state.getAlarmInStatisticList().empty());
    EXPECT_TRUE(state.getAlarmOutStatisticList().empty());
}

TEST(DeviceWorkStateXml, ListChildrenOfAnyNameAreReadInOrder)
{
    DeviceWorkState state;
    // A and B are taken as disks because position under the wrapper counts, not the name. Status
    // 300 is cut to one byte: 300 - 256 = 44.
    SafePointer<DomainXmlNode> node = parse(
        "<DeviceWorkState><DiskStatisticList>"
        "<DiskStatistic DiskId=\"1\"/><A DiskId=\"2\"/><B DiskId=\"3\" DiskStatus=\"300\"/>"
        "</DiskStatisticList></DeviceWorkState>");
    ASSERT_TRUE(DeviceWorkStateXml().parseDomainXmlNode(node, state));
    ASSERT_EQ(3u, state.getDiskStatisticList().size());
    EXPECT_EQ(1, state.getDiskStatisticList()[0].getDiskId());
    EXPECT_EQ(3, state.getDiskStatisticList()[2].getDiskId());
    EXPECT_EQ(44, state.getDiskStatisticList()[2].getDiskStatus());
}

TEST(CpuStatisticXml, StatusIsANumberWhoseLowByteDecides)
{
    // The text is first read as a number, then its low byte is tested. 256 has a low byte of 0 and
    // is false, 257 leaves 1, and -1 leaves 255, so both are true. The word true is no number,
    // reads as 0 and so gives false.
    const struct {
        const char* text;
        bool expected;
    } cases[] = {{"1", true}, {"0", false}, {"256", false}, {"257", true}, {"true", false}, {"-1", true}};
    for (const auto& c : cases) {
        CpuStatistic cpu;
        // Set to 3 so that the 0 after the read shows the missing percent being reset.
        cpu.setCpuPercent(3.0f);
        SafePointer<DomainXmlNode> node = parse(std::string("<CpuStatistic CpuStatus=\"") + c.text + "\"/>");
        ASSERT_TRUE(CpuStatisticXml().parseDomainXmlNode(node, cpu));
        EXPECT_EQ(c.expected, cpu.getCpuStatus()) << c.text;
        EXPECT_EQ(0.0f, cpu.getCpuPercent());
    }
}

TEST(CpuStatisticXml, PercentTravelsWithSixDecimals)
{
    CpuStatistic cpu;
    // The value has more digits than the text keeps: 2.7182818 is rounded to 2.718282. The status
    // is written as 1 and not as the word true, which matches the numeric way it is read.
    cpu.setCpuPercent(2.7182818f);
    cpu.setCpuStatus(true);
    SafePointer<DomainXmlNode> node(new DomainXmlNode("CpuStatistic"));
    ASSERT_TRUE(CpuStatisticXml().createDomainXmlNode(cpu, node));
    EXPECT_EQ("<CpuStatistic CpuPercent=\"2.718282\" CpuStatus=\"1\" />\n", print(node));
}

TEST(StatisticXml, StatusBytesKeepTheLowEightBits)
{
    AlarmInStatistic in;
    // -1 has all low bits set, so the stored byte is 255.
    SafePointer<DomainXmlNode> node = parse("<AlarmInStatistic AlarmInStatus=\"-1\"/>");
    ASSERT_TRUE(AlarmInStatisticXml().parseDomainXmlNode(node, in));
    EXPECT_EQ(255, in.getAlarmInStatus());
    VideoChannelStatistic channel;
    // 257 - 256 = 1 for the record status. The signal status is a number as well, so the word true
    // reads as 0.
    node = parse("<VideoChannelStatistic RecordStatus=\"257\" SignalStatus=\"true\"/>");
    ASSERT_TRUE(VideoChannelStatisticXml().parseDomainXmlNode(node, channel));
    EXPECT_EQ(1, channel.getRecordStatus());
    EXPECT_EQ(0, channel.getSignalStatus());
}

TEST(SystemServiceInfoXml, FlagsAreTrueOnlyForTheWordTrue)
{
    SystemServiceInfo start;
    start.setWebLanguageID(3);
    // These flags work the other way round from the CPU status: the word counts, in any letter
    // case, and yes is false. The language id is absent from the text, so its earlier 3 falls back
    // to 0.
    SafePointer<DomainXmlNode> node =
        parse("<SystemServiceInfo FTPEnableFlag=\"TRUE\" TelnetEnableFlag=\"yes\"/>");
    ASSERT_TRUE(SystemServiceInfoXml().parseDomainXmlNode(node, start));
    EXPECT_TRUE(start.getFTPEnableFlag());
    EXPECT_FALSE(start.getTelnetEnableFlag());
    EXPECT_EQ(0, start.getWebLanguageID());
}

TEST(MCUSelfCheckParamXml, ChildrenInOrderAndAMissingOneIsKept)
{
    const std::string text = written<MCUSelfCheckParamXml>("MCUSelfCheckParam", MCUSelfCheckParam());
    // The order is checked by comparing positions in the written text, so the other attributes of
    // the children need not be spelled out.
    const std::size_t pt = text.find("<PTCheckParam MaxRetryTimes=\"0\" />");
    const std::size_t temperature = text.find("<TemperatureCheckParam ");
    const std::size_t uart = text.find("<UARTParam ");
    ASSERT_NE(std::string::npos, pt) << text;
    EXPECT_LT(pt, temperature);
    EXPECT_LT(temperature, uart);
    // A failed find returns npos, the largest possible position. A missing UARTParam would thus
    // pass the comparison above, and this separate check is what catches it. A missing temperature
    // element already fails there, since npos is not less than any position.
    EXPECT_NE(std::string::npos, uart) << text;

    MCUSelfCheckParam start;
    UARTParam uartParam;
    // The baud rate marks the starting object. The text has no UARTParam child, so 9600 must still
    // be there after the read, next to the two children that were replaced.
    uartParam.setBaudRate(9600);
    start.setUARTParam(uartParam);
    MCUSelfCheckParam back = readFrom<MCUSelfCheckParamXml>(
        "<MCUSelfCheckParam><PTCheckParam MaxRetryTimes=\"3\"/>"
        "<TemperatureCheckParam LowestTemperature=\"-20\"/></MCUSelfCheckParam>",
        start);
    EXPECT_EQ(3, back.getPTCheckParam().getMaxRetryTimes());
    EXPECT_EQ(-20, back.getTemperatureCheckParam().getLowestTemperature());
    EXPECT_EQ(9600, back.getUARTParam().getBaudRate());
}

}  // namespace
