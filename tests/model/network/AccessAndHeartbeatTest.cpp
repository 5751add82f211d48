// Device ports, access and announcement settings and the network services:
// written forms, reading rules and a round trip of every class.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/DomainImpl.h"
#include "model/ModelDomains.h"
#include "model/network/DevicePortsAccess.h"
#include "model/network/NetworkServices.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::parse;
using bodytest::print;
using bodytest::readFrom;
using bodytest::written;

// The two class lists stand side by side without a comma, so their expansion has to supply the
// separators between rows. A class added to either list gets its round trip without a change here.
const domaintest::ClassRow kRows[] = {NETWORK_ACCESS_CLASSES(DOMAIN_TEST_ROW)
                                          NETWORK_SERVICE_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(NetworkClasses, NetworkRoundTrip, kRows, 6);

TEST(DevicePortXml, DefaultObjectWritesAnEmptyIdAndElevenZeroPorts)
{
    // Comparing the whole text fixes the order of the attributes as well as their default values.
    EXPECT_EQ(
        "<DevicePort DeviceId=\"\" ControlPort=\"0\" TCPAVPort=\"0\" RTSPPort=\"0\" RTPPort=\"0\" "
        "RTCPPort=\"0\" RegisterPort=\"0\" HttpPort=\"0\" ReservePort1=\"0\" ReservePort2=\"0\" "
        "ReservePort3=\"0\" ReservePort4=\"0\" />\n",
        written<DevicePortXml>("DevicePort", DevicePort()));
}

TEST(P2PParamXml, BothAttributesAreRequired)
{
    // The read goes attribute by attribute and stops at the first one missing. Here IsSupportP2P
    // is absent, so the read fails before UUID "u" is stored and "keep" remains.
    P2PParam p2p;
    p2p.setUUID("keep");
    SafePointer<DomainXmlNode> node = parse("<P2PParam UUID=\"u\"/>");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(P2PParamXml().parseDomainXmlNode(node, p2p));
    EXPECT_EQ("P2PParamXml::parseDomainXmlNode get IsSupportP2P failed \n",
              testing::internal::GetCapturedStdout());
    EXPECT_FALSE(p2p.getIsSupportP2P());
    EXPECT_EQ("keep", p2p.getUUID());

    // Now the flag is present and UUID is missing. The flag is stored before the failure, so a
    // failed read can leave the object partly changed: the flag is true while UUID is still
    // "keep".
    node = parse("<P2PParam IsSupportP2P=\"true\"/>");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(P2PParamXml().parseDomainXmlNode(node, p2p));
    EXPECT_EQ("P2PParamXml::parseDomainXmlNode get UUID failed \n", testing::internal::GetCapturedStdout());
    EXPECT_TRUE(p2p.getIsSupportP2P());
    EXPECT_EQ("keep", p2p.getUUID());
}

TEST(TranspondServiceParamXml, MissingAttributesAreReportedAndReadAsZero)
{
    TranspondServiceParam param;
    // The nonzero values 3 and 4 make the reset visible. Unlike the P2P read, this one reports
    // each missing attribute, stores 0 and still returns true.
    param.setChannelId(3);
    param.setStatus(4);
    SafePointer<DomainXmlNode> node = parse("<TranspondServiceParam/>");
    // Capture has to start before the read, and GetCapturedStdout ends it, so each further read
    // that is checked needs its own start.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(TranspondServiceParamXml().parseDomainXmlNode(node, param));
    EXPECT_EQ("getProperty get ChannelId failed \ngetProperty get Status failed \n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, param.getChannelId());
    EXPECT_EQ(0, param.getStatus());
}

TEST(NetworkServiceXml, PortWidthsDiffer)
{
    // The NTP port keeps only the low sixteen bits: 70000 - 65536 = 4464. The web server port has
    // room for the full 70000.
    EXPECT_EQ(4464, readFrom<NTPParamXml>("<NTPParam NTPPort=\"70000\"/>").getNTPPort());
    EXPECT_EQ(0, readFrom<NTPParamXml>("<NTPParam/>").getNTPPort());
    EXPECT_EQ(70000,
              readFrom<WebServerInfoXml>("<WebServerInfo WebServerPort=\"70000\"/>").getWebServerPort());
    EXPECT_FALSE(
        readFrom<MulticastParamXml>("<MulticastParam MulticastHostIP=\"x\"/>").getMulticastEnableFlag());
    // Text that does not start with a number reads as 0 without failing.
    EXPECT_EQ(0, readFrom<MulticastInfoXml>("<MulticastInfo DeviceType=\"abc\"/>").getDeviceType());
}

TEST(DevicePortXml, AnotherClassIsRefused)
{
    DeviceAccessParam access;
    SafePointer<DomainXmlNode> node(new DomainXmlNode("X"));
    // The cast selects the overload that takes any BaseDomain, which has to find out the real
    // class itself. The element printed below stays bare, so nothing was written before the
    // refusal.
    EXPECT_FALSE(DevicePortXml().createDomainXmlNode(static_cast<const BaseDomain&>(access), node));
    EXPECT_EQ("<X />\n", print(node));
}

TEST(DeviceAccessParamXml, WritesPortsInOrderAndKeepsLowSixteenBits)
{
    DeviceAccessParam access;
    access.setLocalIp("10.0.0.2");
    // 65535 is the largest value that fits in sixteen bits and must be written without a sign.
    access.setControlPort(65535);
    SafePointer<DomainXmlNode> node(new DomainXmlNode("DeviceAccessParam"));
    ASSERT_TRUE(DeviceAccessParamXml().createDomainXmlNode(access, node));
    EXPECT_EQ(
        "<DeviceAccessParam LocalIp=\"10.0.0.2\" ControlPort=\"65535\" VideoTransferPort=\"0\" "
        "AudioTransferPort=\"0\" HttpPort=\"0\" />\n",
        print(node));

    // Set only after the write was checked, so that the 0 expected at the end can come only from
    // the read, which resets attributes missing from the element.
    access.setHttpPort(80);
    SafePointer<DomainXmlNode> in;
    // Both ports lie outside the sixteen-bit range: 70000 wraps to 4464, and -1 has all its low
    // bits set, which gives 65535.
    ASSERT_TRUE(loadDomainXmlNode("<DeviceAccessParam ControlPort=\"70000\" VideoTransferPort=\"-1\"/>", in));
    ASSERT_TRUE(DeviceAccessParamXml().parseDomainXmlNode(in, access));
    EXPECT_EQ(4464, access.getControlPort());
    EXPECT_EQ(65535, access.getVideoTransferPort());
    EXPECT_EQ(0, access.getHttpPort());
    EXPECT_EQ("", access.getLocalIp());
}

TEST(HeartbeatParamXml, DefaultObjectWritesSevenAttributes)
{
    HeartbeatParam heartbeat;
    SafePointer<DomainXmlNode> node(new DomainXmlNode("HeartbeatParam"));
    ASSERT_TRUE(HeartbeatParamXml().createDomainXmlNode(heartbeat, node));
    EXPECT_EQ(
        "<HeartbeatParam HeartbeatEnableFlag=\"false\" HeartbeatServerIp=\"\" HeartbeatServerPort=\"0\" "
        "HeartbeatInterval=\"0\" HeartbeatAckTimeout=\"0\" HeartbeatTimeoutCount=\"0\" IPProtoVer=\"0\" />\n",
        print(node));
}

TEST(NetworkRegistration, NamesCreateTheClassesAndTheirLists)
{
    // Registration comes first, because the lookups by name and by type id below depend on it.
    ASSERT_TRUE(registerModelDomains());
    const struct {
        const char* name;
        int typeId;
    } rows[] = {{"DeviceAccessParam", 98}, {"HeartbeatParam", 135}, {"DevicePort", 111},
                {"MulticastInfo", 196},    {"NTPParam", 206},       {"WebServerInfo", 394}};
    // Each class must be reachable in three ways: as an object by its name, as a list by its name
    // with "List" added, and as an XML mapping by its type id. The list reports the type id of its
    // elements, which ties it to the same class.
    for (const auto& row : rows) {
        std::unique_ptr<BaseDomain> object(DomainFactory::createDomain(row.name));
        // A null result has to end the test here, since the next line dereferences the object.
        ASSERT_NE(nullptr, object) << row.name;
        EXPECT_EQ(row.typeId, object->getTypeId());
        std::unique_ptr<BaseDomain> list(DomainFactory::createDomainList(std::string(row.name) + "List"));
        ASSERT_NE(nullptr, list) << row.name;
        EXPECT_EQ(row.typeId, static_cast<DomainContainer&>(*list).getElementTypeId());
        std::unique_ptr<IDomainXml> mapping(DomainXmlFactory::createDomainXmlByType(row.typeId));
        EXPECT_NE(nullptr, mapping) << row.name;
    }
}

}  // namespace
