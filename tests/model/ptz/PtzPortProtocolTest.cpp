// PTZ port, protocol, user-defined operation and pan/tilt check settings.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/DomainImpl.h"
#include "model/ptz/PtzPortProtocol.h"
#include "model/registry/DomainFactory.h"
#include "model/registry/domains/AllDomains.h"
#include "tests/protocol/bodies_xml/BodyXmlTestUtil.h"
#include "tests/protocol/bodies_xml/DomainWalk.h"

namespace {

using bodytest::parse;
using bodytest::print;
using bodytest::readFrom;
using bodytest::written;

struct PtzRow {
    const char* name;
    const dom::ClassDesc& (*desc)();
    BaseDomain* (*create)();
};

#define PTZ_ROW(C) {#C, &C::domainDesc, &dom::ClassOps<C>::create},
const PtzRow kRows[] = {PTZ_PORT_CLASSES(PTZ_ROW)};
#undef PTZ_ROW

class PtzRoundTrip : public ::testing::TestWithParam<PtzRow> {};

TEST_P(PtzRoundTrip, RegisteredNameCreatesTheClassAndChangedValuesReadBack)
{
    ASSERT_TRUE(registerAllDomains());
    const PtzRow& row = GetParam();
    std::unique_ptr<BaseDomain> byName(DomainFactory::createDomain(row.name));
    ASSERT_NE(nullptr, byName);
    std::unique_ptr<BaseDomain> object(row.create());
    EXPECT_EQ(object->getTypeId(), byName->getTypeId());
    walk::fill(row.desc(), *object, 3);
    SafePointer<DomainXmlNode> node;
    ASSERT_TRUE(createDomainXml(row.name, object.get(), node));
    SafePointer<DomainXmlNode> again = parse(print(node));
    std::string name;
    ASSERT_TRUE(parseDomainXml(again, name, byName.get()));
    std::string where;
    EXPECT_TRUE(walk::equal(row.desc(), *object, *byName, &where)) << where << "\n" << print(node);
}

INSTANTIATE_TEST_SUITE_P(PtzPortClasses, PtzRoundTrip, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<PtzRow>& info) { return info.param.name; });

TEST(UserDefinedPTZXml, NewObjectWritesMinusOneAndAMissingAttributeReadsZero)
{
    EXPECT_EQ("<UserDefinedPTZ OperateType=\"-1\" OperateCmdID=\"-1\" />\n",
              written<UserDefinedPTZXml>("UserDefinedPTZ", UserDefinedPTZ()));
    UserDefinedPTZ back = readFrom<UserDefinedPTZXml>("<UserDefinedPTZ/>");
    EXPECT_EQ(0, back.getOperateType());
    EXPECT_EQ(0, back.getOperateCmdID());
}

TEST(PTZParamExXml, MissingListEmptiesItAndItemsOfAnyNameAreRead)
{
    PTZParamEx start;
    start.setPTZParamList(std::vector<PTZParam>(2));
    PTZParamEx back = readFrom<PTZParamExXml>("<PTZParamEx InternalPTZId=\"4\" PTZType=\"5\"/>", start);
    EXPECT_TRUE(back.getPTZParamList().empty());
    EXPECT_EQ(4, back.getInternalPTZId());
    EXPECT_EQ(5, back.getPTZType());
    back = readFrom<PTZParamExXml>(
        "<PTZParamEx><PTZParamList><A ComId=\"1\"/><B PTZEnableFlag=\"1\"/></PTZParamList></PTZParamEx>");
    ASSERT_EQ(2u, back.getPTZParamList().size());
    EXPECT_EQ(1, back.getPTZParamList()[0].getComId());
    EXPECT_FALSE(back.getPTZParamList()[1].getPTZEnableFlag());
    EXPECT_EQ("<PTZParamEx InternalPTZId=\"0\" PTZType=\"0\">\n\t<PTZParamList />\n</PTZParamEx>\n",
              written<PTZParamExXml>("PTZParamEx", PTZParamEx()));
}

}  // namespace
