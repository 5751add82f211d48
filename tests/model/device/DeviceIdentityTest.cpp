/*
 * Checks the exact XML forms, the read rules, equality and the type ids of the classes that
 * identify a device, its user and its addresses. Most tests write a filled object, then read a
 * sparse element into the same object to see what is reset and what is kept. One helper builds a
 * device with both a router mapping and an address of its own, which the connect address test uses
 * to see which of the two wins.
 */
#include "model/device/DeviceIdentity.h"

#include "tests/support/ModelTestUtil.h"

using namespace modeltest;

namespace {

TEST(DeviceIdentity, DeviceIdWritesOneAttribute)
{
    DeviceId id;
    id.setId("A1");
    EXPECT_EQ("<DeviceId Id=\"A1\" />\n", (write<DeviceIdXml>(id, "DeviceId")));
    DomainVectorContainer<DeviceId> list;
    for (const char* v : {"1", "2", "3"}) {
        DeviceId d;
        d.setId(v);
        list.elements.push_back(d);
    }
    EXPECT_EQ(
        "<DeviceIdList>\n\t<DeviceId Id=\"1\" />\n\t<DeviceId Id=\"2\" />\n\t<DeviceId Id=\"3\" />\n"
        "</DeviceIdList>\n",
        (write<DeviceIdXml>(list, "DeviceIdList")));
    DomainVectorContainer<DeviceId> empty;
    EXPECT_EQ("<DeviceIdList />\n", (write<DeviceIdXml>(empty, "DeviceIdList")));
}

TEST(DeviceIdentity, DeviceIdReads)
{
    DomainVectorContainer<DeviceId> list;
    // Entries are taken whatever their element name, so X and Y both count. The second read
    // replaces the list instead of appending to it: an element with just text has no entries, and
    // the two from before are gone.
    EXPECT_EQ("", (read<DeviceIdXml>("<DeviceIdList><X Id=\"1\"/><Y Id=\"2\"/></DeviceIdList>", list)));
    EXPECT_EQ(2u, list.elements.size());
    EXPECT_EQ("", (read<DeviceIdXml>("<DeviceIdList>text</DeviceIdList>", list)));
    EXPECT_TRUE(list.elements.empty());
    DeviceId id;
    id.setId("x");
    read<DeviceIdXml>("<DeviceId/>", id);
    EXPECT_EQ("", id.getId());
    Version other;
    Node n = make("DeviceId");
    DeviceIdXml xml;
    // The cast selects the overload that takes a BaseDomain, where the class of the object can be
    // checked only at run time. Both refusals must leave the node as it was, which the empty
    // DeviceId printed below confirms.
    EXPECT_FALSE(xml.createDomainXmlNode(static_cast<const BaseDomain&>(other), n));
    DomainVectorContainer<Version> otherList;
    EXPECT_FALSE(xml.createDomainXmlNode(otherList, n));
    EXPECT_EQ("<DeviceId />\n", print(n));
    DeviceId copy(id);
    EXPECT_EQ(1069, copy.getTypeId());
}

TEST(DeviceIdentity, VersionEquality)
{
    Version a, b;
    a.setHardwareVer("h");
    a.setSoftwareVer("s");
    b = a;
    EXPECT_TRUE(a == b);
    Version copy(a);
    EXPECT_TRUE(a == copy);
    EXPECT_EQ(368, copy.getTypeId());
    // One differing field is enough to break equality, even though HardwareVer still matches.
    b.setSoftwareVer("t");
    EXPECT_FALSE(a == b);
}

TEST(DeviceIdentity, UserPortAndOrder)
{
    User u;
    u.setPort(65535);
    u.setUserName("n");
    EXPECT_EQ("<User SourceId=\"\" IP=\"\" Port=\"65535\" UserName=\"n\" Password=\"\" />\n",
              (write<UserXml>(u, "User")));
    // The port is kept in 16 bits, so 70000 wraps to 4464 instead of being refused or clamped.
    read<UserXml>("<User Port=\"70000\"/>", u);
    EXPECT_EQ(4464, u.getPort());
}

DeviceInfoEx routed(bool flag, const char* router)
{
    DeviceInfoEx d;
    d.setRouterMappingEnableFlag(flag);
    d.setRouterAddr(router);
    d.setRouterMappingControlPort(8000);
    InetAddr a;
    a.setIP("192.168.0.5");
    a.setPORT(30001);
    a.setIPProtoVer(2);
    d.setDeviceAddr(a);
    return d;
}

TEST(DeviceIdentity, ConnectAddressFollowsTheRouterMapping)
{
    // The flag alone decides between router and device address. In the last row the flag is on
    // with an empty router address, and the result is an empty IP with port 8000, with no fall
    // back to the device. The protocol version comes from the device address in every row, hence
    // the 2.
    struct Case {
        bool flag;
        const char* router;
        const char* ip;
        int port;
    } cases[] = {
        {true, "10.1.1.1", "10.1.1.1", 8000},
        {false, "10.1.1.1", "192.168.0.5", 30001},
        {true, "", "", 8000},
    };
    for (const Case& c : cases) {
        InetAddr a = routed(c.flag, c.router).getConnectAddr();
        EXPECT_EQ(c.ip, a.getIP()) << c.router;
        EXPECT_EQ(c.port, a.getPORT());
        EXPECT_EQ(2, a.getIPProtoVer());
    }
}

TEST(DeviceIdentity, DeviceInfoExForm)
{
    DeviceInfoEx d = routed(true, "r");
    d.setRouterMappingRTSPPort(554);
    EXPECT_EQ(
        "<DeviceInfoEx UserID=\"\" Password=\"\" DeviceID=\"\" DeviceName=\"\" DeviceType=\"0\" "
        "RouterMappingEnableFlag=\"true\" RouterAddr=\"r\" RouterMappingControlPort=\"8000\" "
        "RouterMappingTCPAVPort=\"0\" RouterMappingRTSPPort=\"554\" RouterMappingRTPPort=\"0\" "
        "RouterMappingRTCPPort=\"0\">\n"
        "\t<DeviceAddr IP=\"192.168.0.5\" PORT=\"30001\" IPProtoVer=\"2\" />\n</DeviceInfoEx>\n",
        (write<DeviceInfoExXml>(d, "DeviceInfoEx")));
    d.setUserID("u");
    // UserID has no attribute in this element and is reset, whereas the missing DeviceAddr child
    // leaves the stored address alone.
    read<DeviceInfoExXml>("<DeviceInfoEx RouterMappingRTSPPort=\"70000\"/>", d);
    EXPECT_EQ("192.168.0.5", d.getDeviceAddr().getIP());  // no child: kept
    EXPECT_EQ("", d.getUserID());
    EXPECT_EQ(4464, d.getRouterMappingRTSPPort());
    EXPECT_NE(std::string::npos,
              (write<DeviceInfoExXml>(d, "DeviceInfoEx")).find("RouterMappingRTSPPort=\"4464\""));
    read<DeviceInfoExXml>("<DeviceInfoEx><DeviceAddr IP=\"1.2.3.4\"/></DeviceInfoEx>", d);
    EXPECT_EQ("1.2.3.4", d.getDeviceAddr().getIP());
}

TEST(DeviceIdentity, DeviceInfoForm)
{
    DeviceInfo d;
    // The address is left unset, yet its child element is still written with default values.
    d.setDeviceType(3);
    EXPECT_EQ(
        "<DeviceInfo UserID=\"\" Password=\"\" DeviceID=\"\" DeviceName=\"\" DeviceType=\"3\">\n"
        "\t<DeviceAddr IP=\"\" PORT=\"0\" IPProtoVer=\"0\" />\n</DeviceInfo>\n",
        (write<DeviceInfoXml>(d, "DeviceInfo")));
}

TEST(DeviceIdentity, SummaryFormAndEquality)
{
    DeviceSummaryInfo a;
    EXPECT_EQ(
        "<DeviceSummaryInfo DeviceId=\"\" DeviceType=\"0\" DeviceName=\"\" DeviceIP=\"\" "
        "DevicePort=\"0\" MACAddr=\"\" ManufacturerName=\"\" ManufacturerId=\"\" ProductModel=\"\" "
        "SN=\"\" SoftWareInfo=\"\" HardWareInfo=\"\" />\n",
        (write<DeviceSummaryInfoXml>(a, "DeviceSummaryInfo")));
    DeviceSummaryInfo b;
    EXPECT_TRUE(a == b);
    b.setHardWareInfo("x");
    EXPECT_FALSE(a == b);
    // The assignment makes both equal again, so the SN set next is the sole difference the last
    // check sees.
    b = a;
    b.setSN("1");
    EXPECT_FALSE(a == b);
}

}  // namespace
