// Software upgrade: the computing setters of an upgrade order (also on
// reading and copying), the 16-bit server port and the partition list, with
// every message kept off the console.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/device/SoftwareUpgrade.h"
#include "tests/model/device/DeviceReadCapture.h"
#include "tests/support/DomainWalk.h"

namespace {

using devicetest::readCaptured;
using devicetest::writtenAs;

// Each order starts at percent 50 and flag 3, so a result can't be mistaken for an untouched
// default. The read has to give the same values as the setters: 150 becomes 100 and -3 becomes 0,
// while flags 5 and -1 both become 0.
TEST(UpdateSoftwareXml, PercentIsClampedAndFlagFilteredWithNothingOnTheConsole)
{
    const struct {
        const char* text;
        int percent;
        int flag;
    } cases[] = {
        {"<UpdateSoftware FilePath=\"f\" Percent=\"150\" Status=\"1\" Flag=\"4\"/>", 100, 4},
        {"<UpdateSoftware FilePath=\"f\" Percent=\"-3\" Status=\"1\" Flag=\"5\"/>", 0, 0},
        {"<UpdateSoftware FilePath=\"f\" Percent=\"42\" Status=\"1\" Flag=\"0\"/>", 42, 0},
        {"<UpdateSoftware FilePath=\"f\" Percent=\"100\" Status=\"1\" Flag=\"-1\"/>", 100, 0},
        {"<UpdateSoftware FilePath=\"f\" Percent=\"0\" Status=\"1\" Flag=\"1\"/>", 0, 1},
        {"<UpdateSoftware/>", 0, 0},  // four messages, to the level-filtered print only
    };
    // A corrected value is not a failed read: the answer stays true even where the number was
    // clamped or the flag dropped. In the last row both attributes are missing, and the order ends
    // at 0 and 0 instead of keeping 50 and 3.
    for (const auto& c : cases) {
        UpdateSoftware order;
        order.setPercent(50);
        order.setFlag(3);
        const devicetest::ReadOutcome outcome = readCaptured<UpdateSoftwareXml>(c.text, order);
        EXPECT_TRUE(outcome.answer) << c.text;
        EXPECT_EQ("", outcome.console) << c.text;
        EXPECT_EQ(c.percent, order.getPercent()) << c.text;
        EXPECT_EQ(c.flag, order.getFlag()) << c.text;
    }
}

TEST(UpdateSoftware, SettersCopiesAndAssignmentsKeepTheRules)
{
    // One number is given to both setters to show that their rules are separate. 4 passes both, 5
    // stays as a percent but is refused as a flag, and 150 is cut to 100 as a percent and becomes
    // 0 as a flag.
    const struct {
        int given;
        int percent;
        int flag;
    } cases[] = {{150, 100, 0}, {-3, 0, 0}, {2, 2, 2}, {4, 4, 4}, {5, 5, 0}, {100, 100, 0}};
    for (const auto& c : cases) {
        UpdateSoftware order;
        order.setPercent(c.given);
        order.setFlag(c.given);
        // Copy construction and assignment are separate code paths, so both are compared with the
        // source object. Clamping 100 again gives 100, so the expected values hold whether a copy
        // runs the rules again or takes the stored result.
        UpdateSoftware copy(order);
        UpdateSoftware assigned;
        assigned = order;
        for (const UpdateSoftware* o : {&order, &copy, &assigned}) {
            EXPECT_EQ(c.percent, o->getPercent()) << c.given;
            EXPECT_EQ(c.flag, o->getFlag()) << c.given;
        }
    }
}

TEST(UpdateParamXml, PortIsSixteenBitsWideAndMissingAttributesReset)
{
    UpdateParam param;
    // 65535 is the largest value of an unsigned 16-bit port, and it must be written without a
    // sign.
    param.setUpdateServerPort(65535);
    EXPECT_EQ(
        "<UpdateParam UpdateEnableFlag=\"false\" UpdateServerIP=\"\" UpdateServerPort=\"65535\" "
        "UpdatePeriod=\"0\" IPProtoVer=\"0\" />\n",
        writtenAs<UpdateParamXml>("UpdateParam", param));
    // Text outside the 16-bit range wraps and is not rejected: 70000 - 65536 = 4464, and -1
    // becomes 65535. The read still answers true and prints nothing, so a caller gets no hint that
    // the number changed.
    const struct {
        const char* port;
        unsigned short value;
    } cases[] = {{"70000", 4464}, {"-1", 65535}, {"8080", 8080}};
    for (const auto& c : cases) {
        UpdateParam read;
        // The address is set beforehand so that the empty text after the read proves the reset of
        // a missing attribute.
        read.setUpdateServerIP("10.0.0.1");
        const devicetest::ReadOutcome outcome = readCaptured<UpdateParamXml>(
            std::string("<UpdateParam UpdateServerPort=\"") + c.port + "\"/>", read);
        EXPECT_TRUE(outcome.answer);
        EXPECT_EQ("", outcome.console);
        EXPECT_EQ(c.value, read.getUpdateServerPort()) << c.port;
        EXPECT_EQ("", read.getUpdateServerIP());
    }
}

TEST(UpdateSoftwareDeviceInfoXml, PartitionsAlwaysWrittenAndAMissingListReadsEmpty)
{
    EXPECT_EQ(
        "<UpdateSoftwareDeviceInfo UpdateSoftwareDeviceName=\"\" UpdateSoftwareDeviceType=\"0\" "
        "UpdateSoftwareDeviceDiskID=\"0\" UpdateSoftwareTotalSpace=\"0\" UpdateSoftwareUsedSpace=\"0\">\n"
        "\t<PartionalDeviceList />\n</UpdateSoftwareDeviceInfo>\n",
        writtenAs<UpdateSoftwareDeviceInfoXml>("UpdateSoftwareDeviceInfo", UpdateSoftwareDeviceInfo()));
    // Here a missing wrapper empties the list. In the second row, Other counts as a partition
    // because the items are objects taken by position under the wrapper, whatever their element
    // name.
    const struct {
        const char* text;
        std::vector<std::string> partitions;
    } cases[] = {
        {"<UpdateSoftwareDeviceInfo UpdateSoftwareDeviceName=\"usb\"/>", {}},
        {"<UpdateSoftwareDeviceInfo UpdateSoftwareDeviceName=\"usb\"><PartionalDeviceList>"
         "<PartionalDevice PartionalDeviceName=\"p1\"/><Other PartionalDeviceName=\"p2\"/>"
         "</PartionalDeviceList></UpdateSoftwareDeviceInfo>",
         {"p1", "p2"}},
    };
    for (const auto& c : cases) {
        UpdateSoftwareDeviceInfo device;
        // The device is filled before the read, so type 0 shows that an absent attribute does not
        // keep its earlier value.
        walk::fill(UpdateSoftwareDeviceInfo::domainDesc(), device, 1);
        const devicetest::ReadOutcome outcome = readCaptured<UpdateSoftwareDeviceInfoXml>(c.text, device);
        EXPECT_TRUE(outcome.answer) << c.text;
        EXPECT_EQ("", outcome.console) << c.text;
        EXPECT_EQ("usb", device.getUpdateSoftwareDeviceName());
        EXPECT_EQ(0, device.getUpdateSoftwareDeviceType());
        std::vector<std::string> names;
        for (const PartionalDevice& p : device.getPartionalDeviceList())
            names.push_back(p.getPartionalDeviceName());
        EXPECT_EQ(c.partitions, names) << c.text;
    }
}

TEST(UpdateSoftwareXml, AListOfTwoOrdersReadsBack)
{
    DomainVectorContainer<UpdateSoftware> orders;
    orders.elements.resize(2);
    orders.elements[0].setFilePath("/a");
    orders.elements[0].setPercent(10);
    orders.elements[1].setFilePath("/b");
    orders.elements[1].setFlag(2);
    // The cast hands the container over as a plain domain object, so the mapping must recognise at
    // run time that it is a list of its own class. The caller's name goes on the wrapper, while
    // each item is written as UpdateSoftware.
    const std::string text =
        writtenAs<UpdateSoftwareXml>("UpdateSoftwareList", static_cast<const BaseDomain&>(orders));
    EXPECT_EQ(
        "<UpdateSoftwareList>\n\t<UpdateSoftware FilePath=\"/a\" Percent=\"10\" Status=\"0\" Flag=\"0\" />\n"
        "\t<UpdateSoftware FilePath=\"/b\" Percent=\"0\" Status=\"0\" Flag=\"2\" />\n</UpdateSoftwareList>\n",
        text);
    // The two orders have different fields set, so swapped entries or values carried from one item
    // into the next would show in these checks.
    DomainVectorContainer<UpdateSoftware> back;
    ASSERT_TRUE(readCaptured<UpdateSoftwareXml>(text, static_cast<BaseDomain&>(back)).answer);
    ASSERT_EQ(2u, back.elements.size());
    EXPECT_EQ("/b", back.elements[1].getFilePath());
    EXPECT_EQ(2, back.elements[1].getFlag());
    EXPECT_EQ(10, back.elements[0].getPercent());
}

}  // namespace
