/*
 * Pins the XML text that DeviceBaseInfoXml and the mappings for channels and cameras write, and
 * what their reads do to an object that is already filled. Objects are filled through setters,
 * passed through the write or read helper, and checked by exact text or getters. Presetting a
 * member before a read shows whether a missing attribute or child resets it or leaves it alone.
 */
#include "model/device/DeviceBaseInfo.h"

#include "tests/support/ModelTestUtil.h"

using namespace modeltest;

namespace {

TEST(DeviceBaseInfo, WriteOrderVersionAndEmptyChannelList)
{
    DeviceBaseInfo d;
    d.setDevicePort(65535);
    // This is 2 to the power 32, one more than 32 bits can hold. A narrower field would write
    // State as 0, so the exact text below proves the 64-bit width.
    d.setState(4294967296LL);
    Version v;
    v.setHardwareVer("h");
    d.setVersion(v);
    // Two channels are set, yet the expected text holds an empty CameraDevcieList element: the
    // write emits the container without its entries.
    d.setCameraDevcieList(std::vector<ChannelInfo>(2));
    EXPECT_EQ(
        "<DeviceBaseInfo DeviceID=\"\" DeviceName=\"\" DeviceType=\"0\" DeviceIP=\"\" "
        "DevicePort=\"65535\" IPProtoVer=\"0\" UserID=\"\" Password=\"\" ManufacturerId=\"\" "
        "ManufacturerName=\"\" ProductModel=\"\" ProductDescription=\"\" MACAddress=\"\" BarCode=\"\" "
        "ProductionTime=\"\" HardwareModel=\"\" HardwareDescription=\"\" CameraNum=\"0\" "
        "AlarmInNum=\"0\" AlarmOutNum=\"0\" RS485Num=\"0\" State=\"4294967296\">\n"
        "\t<Version HardwareVer=\"h\" SoftwareVer=\"\" />\n\t<CameraDevcieList />\n"
        "</DeviceBaseInfo>\n",
        (write<DeviceBaseInfoXml>(d, "DeviceBaseInfo")));
    d.setState(-1);
    EXPECT_NE(std::string::npos, (write<DeviceBaseInfoXml>(d, "DeviceBaseInfo")).find("State=\"-1\""));
}

TEST(DeviceBaseInfo, MissingVersionAndStateReadAsOne)
{
    DeviceBaseInfo d;
    Version v;
    v.setSoftwareVer("keep");
    d.setVersion(v);
    d.setCameraNum(5);
    d.setCameraDevcieList(std::vector<ChannelInfo>(1));
    // 70000 exceeds 16 bits, so the port wraps to 70000 - 65536 = 4464. The missing IPProtoVer and
    // State become 1 while the missing CameraNum becomes 0, and the absent Version and list keep
    // what was set.
    read<DeviceBaseInfoXml>("<DeviceBaseInfo DevicePort=\"70000\"/>", d);
    EXPECT_EQ(1, d.getIPProtoVer());
    EXPECT_EQ(1, d.getState());
    EXPECT_EQ(0, d.getCameraNum());
    EXPECT_EQ(4464, d.getDevicePort());
    EXPECT_EQ("keep", d.getVersion().getSoftwareVer());
    EXPECT_EQ(1u, d.getCameraDevcieList().size());
    read<DeviceBaseInfoXml>(
        "<DeviceBaseInfo State=\"4294967296\" IPProtoVer=\"2\"><Version SoftwareVer=\"n\"/>"
        "<CameraDevcieList><ChannelInfo/></CameraDevcieList></DeviceBaseInfo>",
        d);
    EXPECT_EQ(4294967296LL, d.getState());
    EXPECT_EQ(2, d.getIPProtoVer());
    EXPECT_EQ("n", d.getVersion().getSoftwareVer());
    EXPECT_EQ(1u, d.getCameraDevcieList().size());
}

TEST(DeviceBaseInfo, SpareMembersSurviveCopiesButNotXml)
{
    DeviceBaseInfo d;
    d.setSpareText("t");
    d.setSpareShort(7);
    d.setSpareFlag(true);
    DeviceBaseInfo copy(d);
    EXPECT_EQ("t", copy.getSpareText());
    EXPECT_EQ(7, copy.getSpareShort());
    EXPECT_TRUE(copy.getSpareFlag());
    EXPECT_EQ(100, copy.getTypeId());
    Node n = make("DeviceBaseInfo");
    // The write leaves the spare members out of the element, so the object read back shows their
    // defaults instead of "t" and 7.
    DeviceBaseInfoXml().createDomainXmlNode(d, n);
    DeviceBaseInfo fresh;
    DeviceBaseInfoXml().parseDomainXmlNode(n, fresh);
    EXPECT_EQ("", fresh.getSpareText());
    EXPECT_EQ(0, fresh.getSpareShort());
}

TEST(DeviceBaseInfo, ChannelClasses)
{
    DomainVectorContainer<ChannelInfo> list;
    list.elements.resize(2);
    EXPECT_EQ(
        "<ChannelInfoList>\n"
        "\t<ChannelInfo LocalChannelID=\"0\" State=\"0\" ChannelName=\"\" DeviceID=\"\" DeviceType=\"0\" />\n"
        "\t<ChannelInfo LocalChannelID=\"0\" State=\"0\" ChannelName=\"\" DeviceID=\"\" DeviceType=\"0\" />\n"
        "</ChannelInfoList>\n",
        (write<ChannelInfoXml>(list, "ChannelInfoList")));
    ChannelName name;
    name.setChannelName("Front");
    EXPECT_EQ("<ChannelName ChannelName=\"Front\" />\n", (write<ChannelNameXml>(name, "ChannelName")));
    CameraInfo camera;
    camera.setDeviceId("d");
    // DeviceId is missing here, so the earlier "d" is cleared instead of kept.
    read<CameraInfoXml>("<CameraInfo CameraId=\"4\"/>", camera);
    EXPECT_EQ("", camera.getDeviceId());
    EXPECT_EQ(4, camera.getCameraId());
    ChannelId id;
    // Number parsing takes the leading digits and drops the rest, so "7x" gives 7.
    read<ChannelIdXml>("<ChannelId Id=\"7x\"/>", id);
    EXPECT_EQ(7, id.getId());
    CameraDevice device;
    device.setNumber(2);
    EXPECT_EQ("<CameraDevice Number=\"2\" FirstText=\"\" SecondText=\"\" />\n",
              (write<CameraDeviceXml>(device, "CameraDevice")));
}

}  // namespace
