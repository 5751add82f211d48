// The RS-485 port record: seven attributes in order, lenient reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/device/SerialPorts.h"
#include "tests/model/device/DeviceReadCapture.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// One port object serves both halves. It is written with four fields set, then read into again
// from text that names just ComId. It still holds COM1, 115200 and parity 2 at that moment, so the
// empty and zero results prove that a read overwrites absent attributes instead of skipping them.
TEST(RS485DeviceXml, WritesSevenAttributesAndResetsMissingOnes)
{
    RS485Device port;
    port.setComId(1);
    port.setComName("COM1");
    port.setBaudRate(115200);
    port.setParity(2);
    // DataBits, StopBits and FlowControl were not set, so their zeros pin the defaults and show
    // that unset fields are written too.
    EXPECT_EQ(
        "<RS485Device ComId=\"1\" ComName=\"COM1\" BaudRate=\"115200\" DataBits=\"0\" StopBits=\"0\" "
        "Parity=\"2\" FlowControl=\"0\" />\n",
        modeltest::write<RS485DeviceXml>(port, "RS485Device"));
    modeltest::read<RS485DeviceXml>("<RS485Device ComId=\"3\" />", port);
    EXPECT_EQ(3, port.getComId());
    EXPECT_EQ("", port.getComName());
    EXPECT_EQ(0, port.getBaudRate());
    EXPECT_EQ(0, port.getParity());
}

}  // namespace

namespace {

TEST(ExternUARTAbilityXml, EmptyListsWriteFiveEmptyWrappers)
{
    EXPECT_EQ(
        "<ExternUARTAbility>\n"
        "\t<ExternComInfoList />\n"
        "\t<BaudRateList />\n"
        "\t<DataBitsList />\n"
        "\t<StopBitsList />\n"
        "\t<ParityList />\n"
        "</ExternUARTAbility>\n",
        modeltest::write<ExternUARTAbilityXml>(ExternUARTAbility(), "ExternUARTAbility"));
}

TEST(ExternUARTAbilityXml, PortListIsEmptiedButValueListsAreKept)
{
    ExternComInfo info;
    info.setExternComType("485");
    info.setExternComIDList({1, 2});
    ExternUARTAbility ability;
    ability.setExternComInfoList({info});
    ability.setBaudRateList({9600});
    ability.setStopBitsList({"1.5"});
    ExternUARTAbility back;
    // The root is written as A and still reads back, so the mapping does not depend on the root
    // element's name.
    modeltest::read<ExternUARTAbilityXml>(modeltest::write<ExternUARTAbilityXml>(ability, "A"), back);
    ASSERT_EQ(1u, back.getExternComInfoList().size());
    EXPECT_EQ((std::vector<int>{1, 2}), back.getExternComInfoList()[0].getExternComIDList());
    EXPECT_EQ((std::vector<std::string>{"1.5"}), back.getStopBitsList());

    // The baud list ends as 1200 and 2400: the BaudRate item without a value is skipped, and Other
    // is passed over although it carries a BaudRate attribute. The old 9600 goes because the
    // wrapper holds items of the right name.
    modeltest::read<ExternUARTAbilityXml>(
        "<A><BaudRateList><BaudRate BaudRate=\"1200\" /><BaudRate /><Other BaudRate=\"5\" />"
        "<BaudRate BaudRate=\"2400\" /></BaudRateList><ParityList /></A>",
        back);
    // Two missing wrappers, two outcomes: the list of port objects is emptied, while the stop bits
    // keep 1.5 from the first read. Code that reads into a used object has to expect both.
    EXPECT_TRUE(back.getExternComInfoList().empty());
    EXPECT_EQ((std::vector<int>{1200, 2400}), back.getBaudRateList());
    EXPECT_EQ((std::vector<std::string>{"1.5"}), back.getStopBitsList());
}

TEST(ExternComInfoXml, IdListKeptWhenItHoldsNoItems)
{
    ExternComInfo info;
    EXPECT_EQ("<ExternComInfo ExternComType=\"\">\n\t<ExternComIDList />\n</ExternComInfo>\n",
              modeltest::write<ExternComInfoXml>(info, "ExternComInfo"));
    info.setExternComIDList({7});
    // X carries an ExternComID value but has the wrong element name, so it does not count as an
    // item and the old 7 survives.
    modeltest::read<ExternComInfoXml>("<E><ExternComIDList><X ExternComID=\"1\" /></ExternComIDList></E>",
                                      info);
    EXPECT_EQ((std::vector<int>{7}), info.getExternComIDList());
}

TEST(SerialPortRecords, RefuseAnotherClassAndReadListsWhole)
{
    modeltest::Node node = modeltest::make("X");
    // Binding the temporary to a reference keeps it alive until the test ends. Calls then go
    // through the general interface, so a wrong class is found at run time and answered with
    // false, not caught by the compiler.
    IDomainXml&& mapping = RS232ParamXml();
    RS485Device other;
    EXPECT_FALSE(mapping.createDomainXmlNode(other, node));
    EXPECT_FALSE(mapping.parseDomainXmlNode(node, other));
    // The same mapping also takes a container of its own class and handles it as one object.
    // Function 3 is set on the second entry, so its return at index 1 checks the order as well as
    // the count.
    DomainVectorContainer<RS232Param> list;
    list.elements.resize(2);
    list.elements[1].setFunction(3);
    EXPECT_TRUE(mapping.createDomainXmlNode(list, node));
    DomainVectorContainer<RS232Param> back;
    EXPECT_TRUE(mapping.parseDomainXmlNode(node, back));
    ASSERT_EQ(2u, back.elements.size());
    EXPECT_EQ(3, back.elements[1].getFunction());
    EXPECT_EQ(
        "<UARTParam DeviceName=\"ttyS1\" BaudRate=\"0\" DataBits=\"0\" StopBits=\"0\" Parity=\"0\" />\n", [] {
            UARTParam uart;
            uart.setDeviceName("ttyS1");
            return modeltest::write<UARTParamXml>(uart, "UARTParam");
        }());
}

// Each value list of the ability, and the id list of a port type, is replaced
// only by items of its own name; items without the value are skipped; stop
// bits and parities stay texts.
TEST(SerialValueLists, ReplacedOnlyByItemsOfTheirNameAndSkippingItemsWithoutAValue)
{
    // Each list starts with a different single value, so a kept list can be told from an emptied
    // one and from a neighbour's.
    ExternUARTAbility start;
    start.setBaudRateList({1});
    start.setDataBitsList({2});
    start.setStopBitsList({"3"});
    start.setParityList({"4"});
    // In the second row the X item has a DataBits value but the wrong name, so 2 is kept. In the
    // third row the DataBits item has the right name but no value: it is enough to replace the
    // list, yet adds nothing, so the result is empty and not 2.
    const struct {
        const char* children;
        std::vector<int> baud;
        std::vector<int> dataBits;
        std::vector<std::string> stopBits;
        std::vector<std::string> parity;
    } cases[] = {
        {"", {1}, {2}, {"3"}, {"4"}},
        {"<BaudRateList/><DataBitsList><X DataBits=\"8\"/></DataBitsList><StopBitsList/><ParityList/>",
         {1},
         {2},
         {"3"},
         {"4"}},
        {"<BaudRateList><BaudRate BaudRate=\"9600\"/><BaudRate/><BaudRate BaudRate=\"19200\"/></BaudRateList>"
         "<DataBitsList><DataBits/></DataBitsList>"
         "<StopBitsList><StopBits StopBits=\"1.5\"/><StopBits StopBits=\"two\"/></StopBitsList>"
         "<ParityList><Parity Parity=\"Even\"/><Parity/></ParityList>",
         {9600, 19200},
         {},
         {"1.5", "two"},
         {"Even"}},
    };
    for (const auto& c : cases) {
        ExternUARTAbility ability = start;
        const std::string text = std::string("<ExternUARTAbility>") + c.children + "</ExternUARTAbility>";
        const devicetest::ReadOutcome outcome = devicetest::readCaptured<ExternUARTAbilityXml>(text, ability);
        EXPECT_TRUE(outcome.answer) << text;
        // Skipped items and absent wrappers are normal input here, so they must leave the console
        // empty.
        EXPECT_EQ("", outcome.console) << text;
        EXPECT_EQ(c.baud, ability.getBaudRateList()) << text;
        EXPECT_EQ(c.dataBits, ability.getDataBitsList()) << text;
        EXPECT_EQ(c.stopBits, ability.getStopBitsList()) << text;
        EXPECT_EQ(c.parity, ability.getParityList()) << text;
    }
    ExternComInfo info;
    info.setExternComIDList({7});
    // The old 7 is replaced by 2 and 5; the middle item has the right name but no value and is
    // dropped.
    ASSERT_TRUE(devicetest::readCaptured<ExternComInfoXml>(
                    "<ExternComInfo ExternComType=\"RS485\"><ExternComIDList><ExternComID ExternComID=\"2\"/>"
                    "<ExternComID/><ExternComID ExternComID=\"5\"/></ExternComIDList></ExternComInfo>",
                    info)
                    .answer);
    EXPECT_EQ((std::vector<int>{2, 5}), info.getExternComIDList());
    EXPECT_EQ("RS485", info.getExternComType());
}

}  // namespace
