// Command bodies inside a whole XML command body: the element names they
// are written under and the classes the body parser makes of them.

#include <gtest/gtest.h>

#include <string>

#include "protocol/bodies_xml/EtDeviceBodies.h"
#include "protocol/bodies_xml/EtSessionBodies.h"
#include "tests/protocol/bodies_xml/CommandBodyFixture.h"

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class EtBodiesInCommandBody : public CommandBodyFixture {};

TEST_F(EtBodiesInCommandBody, SharedNamesAreWrittenByTheBodyAndReadAsTheModelClass)
{
    EtHostNetwork host;
    host.setNetId(2);
    host.setLocalIp("10.1.1.1");
    EtAdapterType adapter;
    adapter.setType(1);
    CommandBodyList objects;
    // The list holds pointers, so each body is copied to the heap and the local one stays free for
    // further use.
    objects.push_back(SafePointer<BaseDomain>(new EtAdapterType(adapter)));
    objects.push_back(SafePointer<BaseDomain>(new EtHostNetwork(host)));
    const std::string text = write(objects);
    // The leading tab is part of the check: it shows the element one level below the root.
    EXPECT_NE(std::string::npos, text.find("\t<AdapterType Type=\"1\" />\n")) << text;
    // Fields that were never set are written too, such as DHCP as false and IPProtoVer as 0.
    EXPECT_NE(std::string::npos,
              text.find("\t<HostNetwork NetId=\"2\" DHCP=\"false\" LocalIp=\"10.1.1.1\" LocalSubnetMask=\"\" "
                        "Gateway=\"\" PrimaryDNSIp=\"\" SpareDNSIp=\"\" IPProtoVer=\"0\" />\n"))
        << text;

    CommandBodyList back;
    ASSERT_TRUE(read(text, back));
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(1096, back[0]->getTypeId());
    EXPECT_EQ(410, back[1]->getTypeId());  // the model class, not the body
}

TEST_F(EtBodiesInCommandBody, ParametersBodyUnderARootOfTheSameNameIsAnOrdinaryChild)
{
    // The name Parameters appears twice: the outer element is the root and carries only the
    // version, the inner one is a body with its own attributes. Were the inner one taken for a
    // root, the list and the result after it would be lost or the count of three would be wrong.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Parameters Version=\"1\">\n"
        "\t<Parameters Parameters=\"a=b\" ChannelId=\"3\" />\n"
        "\t<SessionIdList>\n\t\t<EtSessionId SessionId=\"7\" />\n\t</SessionIdList>\n"
        "\t<Result Code=\"-507\" />\n"
        "</Parameters>\n";
    CommandBodyList objects;
    ASSERT_TRUE(read(text, objects));
    ASSERT_EQ(3u, objects.size());
    // The type id is asserted before the cast, because static_cast does not check the class.
    ASSERT_EQ(1100, objects[0]->getTypeId());
    const EtParameters& parameters = static_cast<const EtParameters&>(*objects[0]);
    EXPECT_EQ("a=b", parameters.getParameters());
    EXPECT_EQ(3, parameters.getChannelId());
    ASSERT_EQ(DOMAIN_LIST_TYPE_ID, objects[1]->getTypeId());
    const DomainVectorContainer<EtSessionId>& ids =
        static_cast<const DomainVectorContainer<EtSessionId>&>(*objects[1]);
    // Asserted, not just expected, since the next line reads the first element.
    ASSERT_EQ(1u, ids.elements.size());
    EXPECT_EQ(7, ids.elements[0].getSessionId());
    EXPECT_EQ(-507, static_cast<const EtResult&>(*objects[2]).getCode());
}

}  // namespace
