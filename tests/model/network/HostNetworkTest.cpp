/*
 * Checks how HostNetwork objects and lists are read from and written to XML. Most tests start from
 * one fully filled object, so that a field reset by a read can be told from one that was never
 * set. The object then goes through HostNetworkXml, and the fields, the printed element or the
 * returned flag are compared. Creation by name needs registerNetworkDomains to run first.
 */
#include "model/network/HostNetwork.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/InetAddr.h"
#include "model/network/NetworkDomains.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/DomainTestUtil.h"

namespace {

using domaintest::make;
using domaintest::Node;
using domaintest::parse;
using domaintest::print;

HostNetwork filled()
{
    // Each field gets a value other than its reset value of 0, false or empty text; a new field
    // should get one too, or its reset goes unseen.
    HostNetwork h;
    h.setNetId(1);
    h.setWorkingType(2);
    h.setDHCP(true);
    h.setLocalIp("192.168.1.10");
    h.setLocalSubnetMask("255.255.255.0");
    h.setGateway("192.168.1.1");
    h.setPrimaryDNSIp("8.8.8.8");
    h.setSpareDNSIp("8.8.4.4");
    h.setIPProtoVer(1);
    return h;
}

TEST(HostNetwork, ElementWithoutAttributesResetsEveryField)
{
    HostNetwork h = filled();
    Node n = make("HostNetwork");
    ASSERT_TRUE(HostNetworkXml().parseDomainXmlNode(n, h));
    EXPECT_EQ(0, h.getNetId());
    EXPECT_FALSE(h.getDHCP());
    EXPECT_EQ("", h.getLocalIp());
    EXPECT_EQ("", h.getSpareDNSIp());
    EXPECT_EQ(0, h.getIPProtoVer());
}

TEST(HostNetwork, TextConversions)
{
    // The flag accepts "TRUE" in capitals but not "on". Numbers are read from their leading
    // digits: "12ab" gives 12, while "x1" has none and gives 0, not the 1 held before.
    struct Case {
        const char* xml;
        bool dhcp;
        int netId;
    } cases[] = {
        {"<HostNetwork DHCP=\"TRUE\" NetId=\"12ab\"/>", true, 12},
        {"<HostNetwork DHCP=\"on\" NetId=\"x1\"/>", false, 0},
    };
    for (const Case& c : cases) {
        HostNetwork h = filled();
        Node n = parse(c.xml);
        HostNetworkXml().parseDomainXmlNode(n, h);
        EXPECT_EQ(c.dhcp, h.getDHCP()) << c.xml;
        EXPECT_EQ(c.netId, h.getNetId()) << c.xml;
    }
}

TEST(HostNetwork, ListReadReplacesAllOrNothing)
{
    // The list starts with one object and ends with two, so a read replaces the content and does
    // not append. The items A and B are accepted whatever their name.
    DomainVectorContainer<HostNetwork> list(std::vector<HostNetwork>{filled()});
    EXPECT_EQ(410, list.getElementTypeId());
    Node any = parse("<HostNetworkList><A NetId=\"1\"/><B NetId=\"2\"/></HostNetworkList>");
    HostNetworkXml xml;
    ASSERT_TRUE(xml.parseDomainXmlNode(any, list));
    ASSERT_EQ(2u, list.elements.size());
    EXPECT_EQ(2, list.elements[1].getNetId());
    // An element without children is a valid empty list and clears the two objects.
    Node none = make("HostNetworkList");
    ASSERT_TRUE(xml.parseDomainXmlNode(none, list));
    EXPECT_TRUE(list.elements.empty());
    Node out = make("HostNetworkList");
    EXPECT_TRUE(xml.createDomainXmlNode(list, out));
    EXPECT_EQ("<HostNetworkList />\n", print(out));
    // A Node that was never given an element is refused, and the object just added survives.
    Node empty;
    list.elements.push_back(filled());
    EXPECT_FALSE(xml.parseDomainXmlNode(empty, list));
    EXPECT_EQ(1u, list.elements.size());
}

TEST(HostNetwork, OtherTypesAreRefused)
{
    Node n = make("HostNetwork");
    HostNetworkXml xml;
    DomainVectorContainer<InetAddr> others;
    InetAddr other;
    // The cast leads to the overload for any BaseDomain, which checks the class at run time; the
    // next call does the same for a container. The node stays bare after both.
    EXPECT_FALSE(xml.createDomainXmlNode(static_cast<const BaseDomain&>(other), n));
    EXPECT_FALSE(xml.createDomainXmlNode(others, n));
    EXPECT_EQ("<HostNetwork />\n", print(n));
}

TEST(HostNetwork, AssignmentCopiesFieldsNotTheTypeId)
{
    HostNetwork a = filled();
    HostNetwork b;
    b = a;
    EXPECT_EQ("8.8.4.4", b.getSpareDNSIp());
    EXPECT_EQ(410, b.getTypeId());
    ASSERT_TRUE(registerNetworkDomains());
    std::unique_ptr<BaseDomain> byName(DomainFactory::createDomain("HostNetwork"));
    ASSERT_NE(nullptr, byName);
    EXPECT_EQ(410, byName->getTypeId());
}

}  // namespace
