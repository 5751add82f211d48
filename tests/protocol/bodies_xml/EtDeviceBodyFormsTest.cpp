// Written forms and reading rules of the device, network, time and
// configuration-file command bodies, and the element names they share with
// model classes.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/registry/DomainFactory.h"
#include "protocol/bodies_xml/EtDeviceBodies.h"
#include "registration/AllDomains.h"
#include "tests/support/BodyXmlTestUtil.h"

namespace {

using bodytest::parse;
using bodytest::print;
using bodytest::readFrom;
using bodytest::written;

// Pins the exact element text and the read-back values of the device bodies by running each one
// through its own mapping class. Writes go body to node to text. Reads parse text into a body that
// the test may fill beforehand, which shows which fields a read resets and which it leaves alone.
// List objects pass through the same mappings as single bodies. Only the shared-name test uses the
// registry, and it must register the domains before any lookup. The sample body leaves SpareDNSIp
// unset, so an empty string also reaches the output.
EtHostNetwork sampleHostNetwork()
{
    EtHostNetwork host;
    host.setNetId(1);
    host.setDHCP(false);
    host.setLocalIp("192.168.1.20");
    host.setLocalSubnetMask("255.255.255.0");
    host.setGateway("192.168.1.1");
    host.setPrimaryDNSIp("192.168.1.1");
    host.setIPProtoVer(1);
    return host;
}

TEST(EtHostNetworkXml, WritesEightAttributesInOrder)
{
    // SpareDNSIp was never set, so its empty attribute shows that empty strings are written out
    // rather than dropped.
    EXPECT_EQ(
        "<HostNetwork NetId=\"1\" DHCP=\"false\" LocalIp=\"192.168.1.20\" LocalSubnetMask=\"255.255.255.0\" "
        "Gateway=\"192.168.1.1\" PrimaryDNSIp=\"192.168.1.1\" SpareDNSIp=\"\" IPProtoVer=\"1\" />\n",
        written<EtHostNetworkXml>("HostNetwork", sampleHostNetwork()));
}

TEST(EtHostNetworkXml, ListObjectWritesOneClassNamedChildPerItem)
{
    DomainVectorContainer<EtHostNetwork> list;
    for (int i = 0; i < 3; ++i) {
        list.elements.push_back(sampleHostNetwork());
        // The item index serves as NetId so that the loop below can check order as well as count.
        list.elements.back().setNetId(i);
    }
    SafePointer<DomainXmlNode> node(new DomainXmlNode("HostNetworkList"));
    ASSERT_TRUE(EtHostNetworkXml().createDomainXmlNode(list, node));
    std::vector<SafePointer<DomainXmlNode> > children;
    ASSERT_TRUE(node->getChildNodes(children));
    ASSERT_EQ(3u, children.size());
    for (int i = 0; i < 3; ++i) {
        std::string name;
        children[i]->getName(name);
        // Items of a list carry the class name, while a body written on its own takes the name the
        // caller gives, here "HostNetwork".
        EXPECT_EQ("EtHostNetwork", name);
        // No item has NetId -1, so item 0 cannot pass on a variable that was never filled.
        int netId = -1;
        children[i]->getIntAttribute("NetId", &netId);
        EXPECT_EQ(i, netId);
    }
    // An empty list is still a successful write and gives a bare element without children.
    DomainVectorContainer<EtHostNetwork> empty;
    SafePointer<DomainXmlNode> emptyNode(new DomainXmlNode("HostNetworkList"));
    EXPECT_TRUE(EtHostNetworkXml().createDomainXmlNode(empty, emptyNode));
    EXPECT_EQ("<HostNetworkList />\n", print(emptyNode));
}

TEST(EtHostNetworkXml, MissingAttributesResetAndTextsConvertAsTheFamilyDoes)
{
    EtHostNetwork start = sampleHostNetwork();
    // The sample has DHCP off. Turning it on lets the first case, which has no DHCP attribute,
    // prove that a missing flag resets to false.
    start.setDHCP(true);
    // Numbers take the leading integer and otherwise become 0: "7abc" gives 7, " -3" gives -3,
    // "abc" and "" give 0. For the flag, "TRUE" counts as true, while "1" and "yes" both read as
    // false.
    const struct {
        const char* text;
        int netId;
        bool dhcp;
        const char* localIp;
    } cases[] = {
        {"<HostNetwork NetId=\"7abc\" LocalIp=\"10.0.0.1\"/>", 7, false, "10.0.0.1"},
        {"<HostNetwork NetId=\"abc\" DHCP=\"TRUE\"/>", 0, true, ""},
        {"<HostNetwork NetId=\"\" DHCP=\"1\"/>", 0, false, ""},
        {"<HostNetwork NetId=\" -3\" DHCP=\"yes\"/>", -3, false, ""},
    };
    for (const auto& c : cases) {
        EtHostNetwork host = readFrom<EtHostNetworkXml>(c.text, start);
        EXPECT_EQ(c.netId, host.getNetId()) << c.text;
        EXPECT_EQ(c.dhcp, host.getDHCP()) << c.text;
        EXPECT_EQ(c.localIp, host.getLocalIp()) << c.text;
        EXPECT_EQ("", host.getGateway()) << c.text;
        EXPECT_EQ(0, host.getIPProtoVer()) << c.text;
    }
}

TEST(EtHostNetworkXml, ListReadTakesEveryChildAndAnEmptyListEmptiesTheObject)
{
    DomainVectorContainer<EtHostNetwork> list;
    // Five old items make the difference between replacing and appending visible: three children
    // must leave a size of 3, not 8.
    list.elements.resize(5);
    SafePointer<DomainXmlNode> node = parse(
        "<HostNetworkList><HostNetwork NetId=\"1\"/><EtHostNetwork NetId=\"2\"/><Other NetId=\"3\"/>"
        "</HostNetworkList>");
    ASSERT_TRUE(EtHostNetworkXml().parseDomainXmlNode(node, list));
    ASSERT_EQ(3u, list.elements.size());
    // The third child is called "Other" and still becomes an item, so the list read does not
    // filter children by element name.
    EXPECT_EQ(3, list.elements[2].getNetId());

    // Text is not a child element, so this list counts as empty. The three items from the previous
    // read must go, and the read still succeeds.
    node = parse("<HostNetworkList>text only</HostNetworkList>");
    ASSERT_TRUE(EtHostNetworkXml().parseDomainXmlNode(node, list));
    EXPECT_TRUE(list.elements.empty());
}

TEST(SharedElementNames, ReadingCreatesTheFirstRegisteredClassAndWritingUsesTheSharedName)
{
    // The lookups by name and by type below depend on the registry being filled, so this has to
    // succeed first.
    ASSERT_TRUE(registerAllDomains());
    const struct {
        const char* name;
        int createdTypeId;
    } rows[] = {{"HostNetwork", 410}, {"DeviceSummaryInfo", 409}};
    // Each shared name leads to the model class, not to the body: "HostNetwork" creates type 410,
    // although EtHostNetwork is type 816. The "List" form of the name follows the same choice for
    // its element type.
    for (const auto& row : rows) {
        std::unique_ptr<BaseDomain> object(DomainFactory::createDomainByName(row.name));
        ASSERT_NE(nullptr, object) << row.name;
        EXPECT_EQ(row.createdTypeId, object->getTypeId());
        std::unique_ptr<BaseDomain> list(DomainFactory::createDomainByName(std::string(row.name) + "List"));
        ASSERT_NE(nullptr, list) << row.name;
        EXPECT_EQ(row.createdTypeId, static_cast<DomainContainer&>(*list).getElementTypeId());
    }
    std::string name;
    // The other direction still works for the body class. A body written under the shared name
    // therefore comes back as the model class when it is read through the registry.
    ASSERT_TRUE(DomainFactory::domainNameOf(EtHostNetwork(), name));
    EXPECT_EQ("HostNetwork", name);
    ASSERT_TRUE(DomainFactory::domainNameOf(EtDeviceSummaryInfo(), name));
    EXPECT_EQ("DeviceSummaryInfo", name);
    DomainVectorContainer<EtDeviceSummaryInfo> counts;
    ASSERT_TRUE(DomainFactory::domainNameOf(counts, name));
    EXPECT_EQ("DeviceSummaryInfoList", name);
    // The bodies' own mappings still serve callers that made the body themselves.
    std::unique_ptr<IDomainXml> mapping(DomainXmlFactory::createDomainXmlByType(816));
    ASSERT_NE(nullptr, mapping);
    EtHostNetwork host;
    SafePointer<DomainXmlNode> node = parse("<HostNetwork NetId=\"4\" LocalIp=\"1.2.3.4\"/>");
    ASSERT_TRUE(mapping->parseDomainXmlNode(node, host));
    EXPECT_EQ(4, host.getNetId());
}

TEST(EtBroadcastRespXml, DefaultMembersAreWrittenAsModelChildren)
{
    // The HostNetwork child has a WorkingType attribute, which EtHostNetworkXml does not write.
    // The member is thus the model class and not EtHostNetwork, even though the element name is
    // the same. Both children are written even when nothing in them was set.
    EXPECT_EQ(
        "<BroadcastResp>\n"
        "\t<HostNetwork NetId=\"0\" WorkingType=\"0\" DHCP=\"false\" LocalIp=\"\" LocalSubnetMask=\"\" "
        "Gateway=\"\" PrimaryDNSIp=\"\" SpareDNSIp=\"\" IPProtoVer=\"0\" />\n"
        "\t<DeviceSummaryInfo DeviceId=\"\" DeviceType=\"0\" DeviceName=\"\" DeviceIP=\"\" DevicePort=\"0\" "
        "MACAddr=\"\" ManufacturerName=\"\" ManufacturerId=\"\" ProductModel=\"\" SN=\"\" "
        "SoftWareInfo=\"\" HardWareInfo=\"\" />\n"
        "</BroadcastResp>\n",
        written<EtBroadcastRespXml>("BroadcastResp", EtBroadcastResp()));
}

TEST(EtBroadcastRespXml, ListOfBroadcastRespChildrenReadsEachOne)
{
    DomainVectorContainer<EtBroadcastResp> list;
    // Each entry holds just one of the two children. The read must accept that, so neither child
    // is required, and distinct values show that the entries are not mixed up.
    SafePointer<DomainXmlNode> node = parse(
        "<BroadcastRespList>"
        "<BroadcastResp><HostNetwork LocalIp=\"10.0.0.5\" WorkingType=\"2\"/></BroadcastResp>"
        "<BroadcastResp><DeviceSummaryInfo DeviceId=\"X\"/></BroadcastResp>"
        "</BroadcastRespList>");
    ASSERT_TRUE(EtBroadcastRespXml().parseDomainXmlNode(node, list));
    ASSERT_EQ(2u, list.elements.size());
    EXPECT_EQ("10.0.0.5", list.elements[0].getHostNetwork().getLocalIp());
    EXPECT_EQ(2, list.elements[0].getHostNetwork().getWorkingType());
    EXPECT_EQ("X", list.elements[1].getDeviceSummaryInfo().getDeviceId());
}

TEST(EtWebServerPortXml, PortKeepsTheLowSixteenBits)
{
    // The value wraps modulo 65536: 70000 - 65536 = 4464, and -1 has all sixteen low bits set,
    // which reads as 65535.
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"70000", 4464}, {"65535", 65535}, {"-1", 65535}, {"80", 80}};
    for (const auto& c : cases) {
        EtWebServerPort port =
            readFrom<EtWebServerPortXml>(std::string("<WebServerPort WebServerPort=\"") + c.text + "\"/>");
        EXPECT_EQ(c.expected, port.getWebServerPort()) << c.text;
    }
    EtWebServerPort port;
    // The highest port must be written as 65535; a signed sixteen-bit field would give -1.
    port.setWebServerPort(65535);
    EXPECT_EQ("<WebServerPort WebServerPort=\"65535\" />\n",
              written<EtWebServerPortXml>("WebServerPort", port));
}

TEST(EtAdapterTypeXml, MissingTypeResetsToZero)
{
    EtAdapterType start;
    // A start value other than zero is needed, or the test would pass even if the read left the
    // field alone.
    start.setType(1);
    EXPECT_EQ(0, readFrom<EtAdapterTypeXml>("<AdapterType/>", start).getType());
}

TEST(EtLongDeviceTimeXml, CarriesTheLowThirtyTwoBitsSignExtended)
{
    // Only the low 32 bits are written, taken as a signed number. 2^32 + 5 leaves 5, 2^32 - 1
    // leaves all ones and so -1, and 2147483647 is the largest value that comes through unchanged.
    const struct {
        long long value;
        const char* text;
    } writes[] = {{(1LL << 32) + 5, "5"}, {(1LL << 32) - 1, "-1"}, {-2, "-2"}, {0x7fffffffLL, "2147483647"}};
    for (const auto& w : writes) {
        EtLongDeviceTime time;
        time.setTime(w.value);
        EXPECT_EQ(std::string("<LongDeviceTime Time=\"") + w.text + "\" />\n",
                  written<EtLongDeviceTimeXml>("LongDeviceTime", time));
    }
    EtLongDeviceTime start;
    start.setTime(99);
    // The start value 99 shows that a present attribute overwrites the field and that a missing
    // one sets it to 0.
    EXPECT_EQ(-1, readFrom<EtLongDeviceTimeXml>("<LongDeviceTime Time=\"-1\"/>", start).getTime());
    EXPECT_EQ(0, readFrom<EtLongDeviceTimeXml>("<LongDeviceTime/>", start).getTime());

    EtLongDeviceTime big;
    // The narrowing belongs to the mapping, not to the body. 2^40 + 3 would be written as 3, but
    // the copy constructor and the assignment must keep all 64 bits.
    big.setTime((1LL << 40) + 3);
    EtLongDeviceTime copy(big);
    EtLongDeviceTime assigned;
    assigned = big;
    EXPECT_EQ((1LL << 40) + 3, copy.getTime());
    EXPECT_EQ((1LL << 40) + 3, assigned.getTime());
}

TEST(EtConfigureDeviceTimeReqXml, HighHalfIsWrittenBeforeTheLowHalf)
{
    EtConfigureDeviceTimeReq req;
    // Two different values make a swap of the halves visible, both in the text and after reading
    // back.
    req.setHigh32(1);
    req.setLow32(2);
    const std::string text = written<EtConfigureDeviceTimeReqXml>("ConfigureDeviceTimeReq", req);
    EXPECT_EQ("<ConfigureDeviceTimeReq High32=\"1\" Low32=\"2\" />\n", text);
    EtConfigureDeviceTimeReq back = readFrom<EtConfigureDeviceTimeReqXml>(text);
    EXPECT_EQ(1, back.getHigh32());
    EXPECT_EQ(2, back.getLow32());
}

TEST(EtDeviceNodeFileXml, NodesTravelAsADeviceNodeInfoList)
{
    EtDeviceNodeFile file;
    file.setPath("/cfg");
    std::vector<EtDeviceNodeInfo> nodes(2);
    // The nodes set different fields, so the expected text also shows the defaults of the fields
    // each one leaves out.
    nodes[0].setDomainName("a");
    nodes[0].setDomainVer(1);
    nodes[1].setDomainNode("n");
    file.setDeviceNodeInfoList(nodes);
    EXPECT_EQ(
        "<DeviceNodeFile Path=\"/cfg\">\n"
        "\t<DeviceNodeInfoList>\n"
        "\t\t<EtDeviceNodeInfo DomainName=\"a\" DomainNode=\"\" DomainVer=\"1\" />\n"
        "\t\t<EtDeviceNodeInfo DomainName=\"\" DomainNode=\"n\" DomainVer=\"0\" />\n"
        "\t</DeviceNodeInfoList>\n"
        "</DeviceNodeFile>\n",
        written<EtDeviceNodeFileXml>("DeviceNodeFile", file));

    // The start body has two nodes. A missing DeviceNodeInfoList empties them, unlike the nested
    // query of EtLogReq, which survives a missing child.
    EtDeviceNodeFile back = readFrom<EtDeviceNodeFileXml>("<DeviceNodeFile Path=\"/p\"/>", file);
    EXPECT_EQ("/p", back.getPath());
    EXPECT_TRUE(back.getDeviceNodeInfoList().empty());

    // The child named "Other" has no attribute the node knows, yet it still adds a node with
    // default values. The size is therefore 2 and not 1.
    back = readFrom<EtDeviceNodeFileXml>(
        "<DeviceNodeFile><DeviceNodeInfoList><EtDeviceNodeInfo DomainName=\"x\" DomainVer=\"3\"/>"
        "<Other Foo=\"1\"/></DeviceNodeInfoList></DeviceNodeFile>");
    ASSERT_EQ(2u, back.getDeviceNodeInfoList().size());
    EXPECT_EQ("x", back.getDeviceNodeInfoList()[0].getDomainName());
    EXPECT_EQ("", back.getDeviceNodeInfoList()[1].getDomainName());
    EXPECT_EQ(0, back.getDeviceNodeInfoList()[1].getDomainVer());
}

TEST(EtDeviceNodeFile, CopyHoldsIndependentNodesInOrder)
{
    EtDeviceNodeFile file;
    std::vector<EtDeviceNodeInfo> nodes(3);
    for (int i = 0; i < 3; ++i)
        nodes[i].setDomainVer(i);
    file.setDeviceNodeInfoList(nodes);
    EtDeviceNodeFile copy(file);
    // Neither the change to the local vector nor the new list given to the copy may reach the
    // first body. If storage were shared, its first node would read 9 instead of 0.
    nodes[0].setDomainVer(9);
    copy.setDeviceNodeInfoList(nodes);
    ASSERT_EQ(3u, file.getDeviceNodeInfoList().size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(i, file.getDeviceNodeInfoList()[i].getDomainVer());
    EXPECT_EQ(1121, copy.getTypeId());
}

TEST(EtLogReqXml, MissingQueryChildLeavesTheQueryAsItWas)
{
    EtLogReq start;
    LogRequestParam query;
    query.setCameraId(6);
    start.setLogRequestParam(query);
    // The three reads cover each outcome: the start value 6 is kept without a child, a fresh body
    // keeps its default 0, and a present child replaces 6 with 2.
    EXPECT_EQ(6, readFrom<EtLogReqXml>("<LogReq/>", start).getLogRequestParam().getCameraId());
    EXPECT_EQ(0, readFrom<EtLogReqXml>("<LogReq/>").getLogRequestParam().getCameraId());
    EXPECT_EQ(2, readFrom<EtLogReqXml>("<LogReq><LogRequestParam CameraId=\"2\"/></LogReq>", start)
                     .getLogRequestParam()
                     .getCameraId());
}

TEST(EtSystemLogCollectXml, PathAttributeAndQueryChild)
{
    EtSystemLogCollect collect;
    collect.setSystemLogPath("/var/log");
    const std::string text = written<EtSystemLogCollectXml>("SystemLogCollect", collect);
    // A find result of 0 ties the match to the start of the text. The query is long, so only its
    // opening is compared.
    EXPECT_EQ(0u,
              text.find("<SystemLogCollect SystemLogPath=\"/var/log\">\n\t<LogRequestParam DeviceId=\"\""))
        << text;
    // The two tabs place the times one level below the query, which itself sits one level below
    // the body.
    EXPECT_NE(std::string::npos, text.find("\t\t<StartTime")) << text;
    EXPECT_NE(std::string::npos, text.find("\t\t<EndTime")) << text;
}

TEST(EtDeviceBodies, DefaultsAreZeroEmptyAndFalse)
{
    EtHostNetwork host;
    // This is the same type id that the shared-name test uses to fetch the body's own mapping.
    EXPECT_EQ(816, host.getTypeId());
    EXPECT_EQ(0, host.getNetId());
    EXPECT_FALSE(host.getDHCP());
    EXPECT_EQ("", host.getLocalIp());
    EXPECT_EQ("", host.getSpareDNSIp());
    EXPECT_EQ(0, host.getIPProtoVer());
    EXPECT_EQ(0, EtAdapterType().getType());
    EXPECT_EQ(0, EtLongDeviceTime().getTime());
}

}  // namespace
