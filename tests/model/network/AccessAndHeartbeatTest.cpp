// The access and heartbeat settings nested in the registration bodies.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/network/DevicePortsAccess.h"
#include "model/network/NetworkServices.h"
#include "model/registry/DomainFactory.h"
#include "model/registry/domains/AllDomains.h"

namespace {

std::string print(const SafePointer<DomainXmlNode>& node)
{
    std::string text;
    printDomainXmlNode(node, text);
    return text;
}

TEST(DeviceAccessParamXml, WritesPortsInOrderAndKeepsLowSixteenBits)
{
    DeviceAccessParam access;
    access.setLocalIp("10.0.0.2");
    access.setControlPort(65535);
    SafePointer<DomainXmlNode> node(new DomainXmlNode("DeviceAccessParam"));
    ASSERT_TRUE(DeviceAccessParamXml().createDomainXmlNode(access, node));
    EXPECT_EQ("<DeviceAccessParam LocalIp=\"10.0.0.2\" ControlPort=\"65535\" VideoTransferPort=\"0\" "
              "AudioTransferPort=\"0\" HttpPort=\"0\" />\n",
              print(node));

    access.setHttpPort(80);
    SafePointer<DomainXmlNode> in;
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
    EXPECT_EQ("<HeartbeatParam HeartbeatEnableFlag=\"false\" HeartbeatServerIp=\"\" HeartbeatServerPort=\"0\" "
              "HeartbeatInterval=\"0\" HeartbeatAckTimeout=\"0\" HeartbeatTimeoutCount=\"0\" IPProtoVer=\"0\" />\n",
              print(node));
}

TEST(NetworkRegistration, NamesCreateTheClassesAndTheirLists)
{
    ASSERT_TRUE(registerAllDomains());
    const struct {
        const char* name;
        int typeId;
    } rows[] = {{"DeviceAccessParam", 98}, {"HeartbeatParam", 135}};
    for (const auto& row : rows) {
        std::unique_ptr<BaseDomain> object(DomainFactory::createDomain(row.name));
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
