// XML texts of the older discovery protocol.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "searcher/older/OldConfigureCommand.h"
#include "searcher/older/OldProtocolXml.h"

using namespace oldproto;

// Checks how device descriptions and commands turn into XML text and back, through free functions
// for DeviceBaseInfo and MulticastCommand and a member function for ConfigureCommand. Writing is
// compared with literal text or its beginning, and reading starts from literal text or from what
// the writer just made. Several tests fill the target before reading, because the two free readers
// treat absent attributes differently: one resets them, the other leaves them alone. Each test
// builds its own objects, so the order of the tests does not matter.
TEST(OldProtocolXmlTest, EmptyBaseInfoIsWrittenWithAllAttributesAndTwoChildren)
{
    DeviceBaseInfo info;
    info.setState(0);
    std::string text;
    ASSERT_TRUE(writeDeviceBaseInfoText(info, text));
    // The whole text is compared, so attribute order, tabs, the last newline and the spelling of
    // CameraDevcieList all count. Empty values are still written.
    const char* expected =
        "<DeviceBaseInfo DeviceID=\"\" DeviceName=\"\" DeviceType=\"0\" DeviceIP=\"\" DevicePort=\"0\" "
        "IPProtoVer=\"0\" UserID=\"\" Password=\"\" ManufacturerId=\"\" ManufacturerName=\"\" "
        "ProductModel=\"\" ProductDescription=\"\" MACAddress=\"\" BarCode=\"\" ProductionTime=\"\" "
        "HardwareModel=\"\" HardwareDescription=\"\" CameraNum=\"0\" AlarmInNum=\"0\" AlarmOutNum=\"0\" "
        "RS485Num=\"0\" State=\"0\">\n"
        "\t<Version HardwareVer=\"\" SoftwareVer=\"\" />\n"
        "\t<CameraDevcieList />\n"
        "</DeviceBaseInfo>\n";
    EXPECT_EQ(text, expected);
}

TEST(OldProtocolXmlTest, MissingBaseInfoAttributesTakeTheirDefaults)
{
    DeviceBaseInfo info;
    info.setDeviceName("old");
    Version version;
    version.setSoftwareVer("V1.0");
    info.setVersion(version);
    ASSERT_TRUE(readDeviceBaseInfoText("<DeviceBaseInfo DeviceID=\"X\"/>", info));
    EXPECT_EQ(info.getDeviceID(), "X");
    EXPECT_EQ(info.getDeviceName(), "");
    // An absent IPProtoVer reads as 1, although the untouched object in the test above writes 0.
    EXPECT_EQ(info.getIPProtoVer(), 1);
    EXPECT_EQ(info.getState(), 1);
    // The text has no Version child, so the earlier version stays, while the absent DeviceName
    // attribute was reset to empty.
    EXPECT_EQ(info.getVersion().getSoftwareVer(), "V1.0");
}

TEST(OldProtocolXmlTest, StateReadsAsSixtyFourBits)
{
    DeviceBaseInfo info;
    // 4294967296 is 2^32, the first value beyond 32 bits; cut to 32 bits it would read as 0.
    ASSERT_TRUE(readDeviceBaseInfoText("<DeviceBaseInfo State=\"4294967296\"/>", info));
    EXPECT_EQ(info.getState(), 4294967296LL);
}

TEST(OldProtocolXmlTest, BaseInfoRoundTrip)
{
    DeviceBaseInfo info;
    info.setDeviceID("D9");
    info.setDeviceIP("10.0.0.9");
    info.setDevicePort(30001);
    info.setProductModel("IPC-1");
    info.setManufacturerId("M7");
    Version version;
    version.setHardwareVer("H2");
    version.setSoftwareVer("T2.1");
    info.setVersion(version);
    std::string text;
    ASSERT_TRUE(writeDeviceBaseInfoText(info, text));
    DeviceBaseInfo back;
    ASSERT_TRUE(readDeviceBaseInfoText(text, back));
    EXPECT_EQ(back.getDeviceID(), "D9");
    EXPECT_EQ(back.getDevicePort(), 30001);
    EXPECT_EQ(back.getVersion().getHardwareVer(), "H2");
    EXPECT_EQ(back.getVersion().getSoftwareVer(), "T2.1");
}

TEST(OldProtocolXmlTest, DeviceInfoCutsLongTextsAndKeepsLowPortBits)
{
    MulticastCommand command;
    std::strcpy(command.ProductModel, "kept");
    std::string mac(30, 'm');
    std::string text = "<DeviceInfo DeviceID=\"D1\" MACAddress=\"" + mac + "\" ControlPort=\"70000\"/>";
    ASSERT_TRUE(readDeviceInfoText(text, command));
    EXPECT_STREQ(command.DeviceID, "D1");
    // Of the 30 characters, the first 20 are kept and the read still succeeds.
    EXPECT_EQ(std::string(command.MACAddress), mac.substr(0, 20));
    // The port keeps its low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(command.ControlPort, 4464);
    // An absent attribute leaves the field as it was, so a reused command carries old values over.
    EXPECT_STREQ(command.ProductModel, "kept");
}

TEST(OldProtocolXmlTest, WrongRootOrBrokenTextFailsToRead)
{
    MulticastCommand command;
    DeviceBaseInfo info;
    // The root name must match in full; DeviceInfoX merely starts with the right one.
    for (const char* text : {"<DeviceInfoX DeviceID=\"D\"/>", "<DeviceInfo DeviceID=\"D\"", ""}) {
        EXPECT_FALSE(readDeviceInfoText(text, command)) << text;
    }
    EXPECT_FALSE(readDeviceBaseInfoText("<DeviceInfo/>", info));
}

TEST(OldProtocolXmlTest, DeviceInfoRoundTrip)
{
    MulticastCommand command;
    std::strcpy(command.DeviceID, "D1");
    command.DeviceType = 2;
    std::strcpy(command.SoftwareVer, "V2.0");
    std::strcpy(command.DeviceIP, "10.0.0.3");
    command.ControlPort = 30001;
    std::string text;
    ASSERT_TRUE(writeDeviceInfoText(command, text));
    // Position 0 means the text begins with the root and these attributes in this order.
    EXPECT_EQ(text.find("<DeviceInfo DeviceID=\"D1\" DeviceType=\"2\" ManufacturerName=\"\""), 0u);
    MulticastCommand back;
    ASSERT_TRUE(readDeviceInfoText(text, back));
    EXPECT_STREQ(back.SoftwareVer, "V2.0");
    EXPECT_STREQ(back.DeviceIP, "10.0.0.3");
    EXPECT_EQ(back.ControlPort, 30001);
    EXPECT_EQ(back.DeviceType, 2);
}

TEST(OldProtocolXmlTest, ConfigureTextReserveBufferKeepsEightBytes)
{
    ConfigureCommand command;
    const char* text =
        "<ConfigureCommand OperatorType=\"257\" ConfigType=\"65548\">"
        "<DeviceParam DeviceId=\"A1\" ReserveBuf2=\"123456789012\" ReserveBuf2Len=\"99\"/>"
        "</ConfigureCommand>";
    ASSERT_TRUE(command.readXmlText(text));
    // The length comes out as 8, neither the 99 the text claims nor its 12 characters.
    EXPECT_EQ(command.record.ReserveBuf2Len, 8);
    EXPECT_EQ(std::memcmp(command.record.ReserveBuf2, "12345678", 8), 0);
    // 257 is 256 + 1, and only the low byte stays.
    EXPECT_EQ(command.operatorType, 1);
    // 65548 is 65536 + 12, so the part above 16 bits is dropped.
    EXPECT_EQ(command.configType, 12);
    EXPECT_STREQ(command.record.DeviceId, "A1");
    EXPECT_FALSE(command.readXmlText("<ConfigureCommand OperatorType=\"1\"/>"));
}
