// The RS-485 port record: seven attributes in order, lenient reads.

#include <gtest/gtest.h>

#include "model/device/SerialPorts.h"
#include "tests/model/device/ModelTestUtil.h"

namespace {

TEST(RS485DeviceXml, WritesSevenAttributesAndResetsMissingOnes)
{
    RS485Device port;
    port.setComId(1);
    port.setComName("COM1");
    port.setBaudRate(115200);
    port.setParity(2);
    EXPECT_EQ("<RS485Device ComId=\"1\" ComName=\"COM1\" BaudRate=\"115200\" DataBits=\"0\" StopBits=\"0\" "
              "Parity=\"2\" FlowControl=\"0\" />\n",
              modeltest::write<RS485DeviceXml>(port, "RS485Device"));
    modeltest::read<RS485DeviceXml>("<RS485Device ComId=\"3\" />", port);
    EXPECT_EQ(3, port.getComId());
    EXPECT_EQ("", port.getComName());
    EXPECT_EQ(0, port.getBaudRate());
    EXPECT_EQ(0, port.getParity());
}

}  // namespace
