// PTZ port, protocol, user-defined operation and pan/tilt check settings.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/DomainImpl.h"
#include "model/ModelDomains.h"
#include "model/ptz/PtzPortProtocol.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::parse;
using bodytest::print;
using bodytest::readFrom;
using bodytest::written;

// Checks the port and protocol classes, first through the shared registry round trip and then for
// cases where reading does not simply mirror writing. Two tests call the mapping classes directly
// on typed objects. The protocol test goes through the registry and the general parseDomainXml
// entry, so it must register the model first. Together they show the reset of missing values, the
// free naming of list items and the reading of malformed numbers.
const domaintest::ClassRow kPtzPortProtocolRows[] = {PTZ_PORT_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(PtzPortClasses, PtzRoundTrip, kPtzPortProtocolRows, 3);

TEST(UserDefinedPTZXml, NewObjectWritesMinusOneAndAMissingAttributeReadsZero)
{
    EXPECT_EQ("<UserDefinedPTZ OperateType=\"-1\" OperateCmdID=\"-1\" />\n",
              written<UserDefinedPTZXml>("UserDefinedPTZ", UserDefinedPTZ()));
    // The constructor sets -1 but a read without the attribute stores 0, so an empty element does
    // not give back a new object.
    UserDefinedPTZ back = readFrom<UserDefinedPTZXml>("<UserDefinedPTZ/>");
    EXPECT_EQ(0, back.getOperateType());
    EXPECT_EQ(0, back.getOperateCmdID());
}

TEST(PTZParamExXml, MissingListEmptiesItAndItemsOfAnyNameAreRead)
{
    PTZParamEx start;
    // Two items are put in beforehand so that a missing PTZParamList can be seen to clear them.
    start.setPTZParamList(std::vector<PTZParam>(2));
    PTZParamEx back = readFrom<PTZParamExXml>("<PTZParamEx InternalPTZId=\"4\" PTZType=\"5\"/>", start);
    EXPECT_TRUE(back.getPTZParamList().empty());
    EXPECT_EQ(4, back.getInternalPTZId());
    EXPECT_EQ(5, back.getPTZType());
    // The names A and B play no part in reading the items. PTZEnableFlag "1" is not the word true
    // and gives false.
    back = readFrom<PTZParamExXml>(
        "<PTZParamEx><PTZParamList><A ComId=\"1\"/><B PTZEnableFlag=\"1\"/></PTZParamList></PTZParamEx>");
    ASSERT_EQ(2u, back.getPTZParamList().size());
    EXPECT_EQ(1, back.getPTZParamList()[0].getComId());
    EXPECT_FALSE(back.getPTZParamList()[1].getPTZEnableFlag());
    EXPECT_EQ("<PTZParamEx InternalPTZId=\"0\" PTZType=\"0\">\n\t<PTZParamList />\n</PTZParamEx>\n",
              written<PTZParamExXml>("PTZParamEx", PTZParamEx()));
}

TEST(PTZProtocolXml, ListObjectReadsChildrenOfAnyNameAndIsReplacedWhole)
{
    ASSERT_TRUE(registerModelDomains());
    // Element text without child elements leaves an empty list and still counts as a successful
    // read. A number without leading digits, such as "abc", reads as 0, while "12abc" reads as 12.
    struct Case {
        const char* xml;
        std::vector<int> ids;
    } const cases[] = {
        {"<PTZProtocolList><Other ProtocolId=\"3\"/></PTZProtocolList>", {3}},
        {"<PTZProtocolList>text</PTZProtocolList>", {}},
        {"<PTZProtocolList><A ProtocolId=\"12abc\"/><B ProtocolId=\"abc\"/></PTZProtocolList>", {12, 0}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<BaseDomain> list(DomainFactory::createDomainByName("PTZProtocolList"));
        ASSERT_NE(nullptr, list);
        // This is a reference into the container, not a copy, so it shows what the parse did and
        // is valid only while list lives.
        auto& items = static_cast<DomainVectorContainer<PTZProtocol>&>(*list).elements;
        // The two items put in here must be gone afterwards: the first case has to end with one
        // id, not three.
        items.resize(2);
        SafePointer<DomainXmlNode> node = parse(c.xml);
        std::string name;
        EXPECT_TRUE(parseDomainXml(node, name, list.get())) << c.xml;
        std::vector<int> ids;
        for (const PTZProtocol& p : items)
            ids.push_back(p.getProtocolId());
        EXPECT_EQ(c.ids, ids) << c.xml;
    }
}

}  // namespace
