// Written forms and reading rules of the session, registration, heartbeat
// and generic command bodies.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/registry/DomainFactory.h"
#include "protocol/bodies_xml/EtSessionBodies.h"
#include "registration/AllDomains.h"
#include "tests/support/BodyXmlTestUtil.h"

namespace {

using bodytest::parse;
using bodytest::print;
using bodytest::readFrom;
using bodytest::written;

// Checks session, registration, heartbeat and generic bodies by two routes. The first two tests go
// through the registry by name, so they call registerAllDomains() before any lookup. The later XML
// tests name the mapping class directly through written() and readFrom(), often with a filled
// starting body that separates reset fields from kept ones. The last test leaves XML aside and
// checks that copies are independent.
TEST(EtSessionIdXml, WritesTheIdUnderTheElementsOwnNameAndAListOfTwo)
{
    ASSERT_TRUE(registerAllDomains());
    EtSessionId id;
    id.setSessionId(90);
    SafePointer<DomainXmlNode> node;
    ASSERT_TRUE(createDomainXml("SessionId", &id, node));
    EXPECT_EQ("<SessionId SessionId=\"90\" />\n", print(node));

    DomainVectorContainer<EtSessionId> list;
    list.elements.resize(2);
    list.elements[0].setSessionId(1);
    list.elements[1].setSessionId(2);
    std::string name;
    // The list's name is derived from its element type: SessionId plus the suffix List. The
    // entries inside are nevertheless written under the class name EtSessionId.
    ASSERT_TRUE(DomainFactory::domainNameOf(list, name));
    EXPECT_EQ("SessionIdList", name);
    // The same node holder is used again; the print below must show the list alone, with nothing
    // left of the single id.
    ASSERT_TRUE(createDomainXml(name, &list, node));
    EXPECT_EQ(
        "<SessionIdList>\n"
        "\t<EtSessionId SessionId=\"1\" />\n"
        "\t<EtSessionId SessionId=\"2\" />\n"
        "</SessionIdList>\n",
        print(node));
}

TEST(EtSessionBodies, RegisteredNamesGiveTheBodiesAndTheirLists)
{
    ASSERT_TRUE(registerAllDomains());
    // Each row is a registered name with the type id its object must report. A new body needs both
    // its name and its list to pass the loop below.
    const struct {
        const char* name;
        int typeId;
    } rows[] = {{"Result", 801},
                {"ResultNumber", 815},
                {"UserName", 1006},
                {"Register", 1016},
                {"RegisterResp", 1017},
                {"Security", 1021},
                {"SessionId", 1023},
                {"State", 1024},
                {"StringList", 1029},
                {"SystemReq", 1031},
                {"SystemResp", 1032},
                {"ChangePasswordReq", 1063},
                {"CommunicationMode", 1065},
                {"ModeID", 1075},
                {"HoldTypeList", 1079},
                {"HeartbeatReq", 1092},
                {"Parameters", 1100},
                {"ParamMode", 1101},
                {"Scheme", 1102},
                {"ModuleInfo", 1124}};
    for (const auto& row : rows) {
        std::unique_ptr<BaseDomain> object(DomainFactory::createDomain(row.name));
        ASSERT_NE(nullptr, object) << row.name;
        EXPECT_EQ(row.typeId, object->getTypeId()) << row.name;
        // The suffix is added even to names that already end in List, so the row HoldTypeList asks
        // for HoldTypeListList.
        std::unique_ptr<BaseDomain> list(DomainFactory::createDomainByName(std::string(row.name) + "List"));
        ASSERT_NE(nullptr, list) << row.name;
        // Lists report one common type id, so only the element type id shows which list was made.
        EXPECT_EQ(DOMAIN_LIST_TYPE_ID, list->getTypeId());
        EXPECT_EQ(row.typeId, static_cast<DomainContainer&>(*list).getElementTypeId()) << row.name;
        // The lookup also has to work backwards: the object made from a name must lead to that
        // same name again.
        std::string name;
        EXPECT_TRUE(DomainFactory::domainNameOf(*object, name));
        EXPECT_EQ(row.name, name);
    }
}

TEST(EtRegisterXml, DefaultBodyWritesBothModelChildren)
{
    // Nothing is set, yet both children appear with their default attributes. The Register element
    // itself carries no attributes.
    EXPECT_EQ(
        "<Register>\n"
        "\t<DeviceSummaryInfo DeviceId=\"\" DeviceType=\"0\" DeviceName=\"\" DeviceIP=\"\" DevicePort=\"0\" "
        "MACAddr=\"\" ManufacturerName=\"\" ManufacturerId=\"\" ProductModel=\"\" SN=\"\" "
        "SoftWareInfo=\"\" HardWareInfo=\"\" />\n"
        "\t<DeviceAccessParam LocalIp=\"\" ControlPort=\"0\" VideoTransferPort=\"0\" "
        "AudioTransferPort=\"0\" HttpPort=\"0\" />\n"
        "</Register>\n",
        written<EtRegisterXml>("Register", EtRegister()));
}

TEST(EtRegisterRespXml, MissingHeartbeatChildKeepsItWhileAttributesReset)
{
    // The starting values 30, "dev-1" and 9 differ from the defaults, so a kept field and a reset
    // one cannot be confused.
    EtRegisterResp start;
    HeartbeatParam heartbeat;
    heartbeat.setHeartbeatInterval(30);
    start.setHeartbeatParam(heartbeat);
    start.setDeviceId("dev-1");
    start.setCommunicationVerifyCode(9);
    EtRegisterResp back = readFrom<EtRegisterRespXml>("<RegisterResp/>", start);
    EXPECT_EQ(30, back.getHeartbeatParam().getHeartbeatInterval());
    EXPECT_EQ("", back.getDeviceId());
    EXPECT_EQ(0, back.getCommunicationVerifyCode());

    // With the child present its interval replaces 30. The verify code is held in eight bits, so
    // 300 becomes 300 - 256 = 44.
    back = readFrom<EtRegisterRespXml>(
        "<RegisterResp DeviceId=\"d\" CommunicationVerifyCode=\"300\"><HeartbeatParam "
        "HeartbeatInterval=\"5\"/>"
        "</RegisterResp>",
        start);
    EXPECT_EQ(5, back.getHeartbeatParam().getHeartbeatInterval());
    EXPECT_EQ("d", back.getDeviceId());
    EXPECT_EQ(44, back.getCommunicationVerifyCode());
}

TEST(EtRegisterRespXml, HeartbeatChildWithTheByteCode)
{
    EtRegisterResp resp;
    resp.setDeviceId("A");
    // 255 is the largest value the code can hold and must be written as a positive number, not as
    // -1.
    resp.setCommunicationVerifyCode(255);
    EXPECT_EQ(
        "<RegisterResp DeviceId=\"A\" CommunicationVerifyCode=\"255\">\n"
        "\t<HeartbeatParam HeartbeatEnableFlag=\"false\" HeartbeatServerIp=\"\" HeartbeatServerPort=\"0\" "
        "HeartbeatInterval=\"0\" HeartbeatAckTimeout=\"0\" HeartbeatTimeoutCount=\"0\" IPProtoVer=\"0\" />\n"
        "</RegisterResp>\n",
        written<EtRegisterRespXml>("RegisterResp", resp));
}

TEST(EtSecurityXml, SubCommandIdKeepsTheLowSixteenBits)
{
    // The id wraps modulo 65536: 70000 - 65536 = 4464, and -1 becomes 65535. Text that is no
    // number gives 0.
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"-1", 65535}, {"70000", 4464}, {"12", 12}, {"x", 0}};
    for (const auto& c : cases) {
        EtSecurity security =
            readFrom<EtSecurityXml>(std::string("<Security SubCommandID=\"") + c.text + "\"/>");
        EXPECT_EQ(c.expected, security.getSubCommandID()) << c.text;
    }
}

TEST(EtHeartbeatReqXml, WorkStateChildFollowsTheAttributesAndTheFirstOneIsRead)
{
    EtHeartbeatReq req;
    req.setDeviceId("D");
    req.setDeviceType(3);
    // The verify code is text in this body, so "300" comes back whole, whereas the numeric code of
    // the register response would turn it into 44.
    req.setCommunicationVerifyCode("300");
    const std::string text = written<EtHeartbeatReqXml>("HeartbeatReq", req);
    // Finding the text at position 0 checks only how the output begins; the rest of the work state
    // is left open.
    EXPECT_EQ(0u, text.find("<HeartbeatReq DeviceId=\"D\" DeviceType=\"3\" CommunicationVerifyCode=\"300\">\n"
                            "\t<DeviceWorkState>\n"
                            "\t\t<CpuStatistic"))
        << text;

    // Of two work states the first is taken, so the total size is 1. A later duplicate neither
    // overwrites nor extends it.
    EtHeartbeatReq back = readFrom<EtHeartbeatReqXml>(
        "<HeartbeatReq CommunicationVerifyCode=\"300\">"
        "<DeviceWorkState><MemStatistic MemTotalSize=\"1\"/></DeviceWorkState>"
        "<DeviceWorkState><MemStatistic MemTotalSize=\"2\"/></DeviceWorkState></HeartbeatReq>");
    EXPECT_EQ(1, back.getDeviceWorkState().getMemStatistic().getMemTotalSize());
    EXPECT_EQ("300", back.getCommunicationVerifyCode());
}

TEST(EtStringListXml, TextsStandInAWrapperOfTheElementsOwnName)
{
    EtStringList list;
    // The empty string counts as an entry of its own. It must be written as an element and still
    // be there after reading, or the lists compared at the end would differ in size.
    list.setStringList({"a", "b", ""});
    const std::string text = written<EtStringListXml>("StringList", list);
    EXPECT_EQ(
        "<StringList>\n"
        "\t<StringList>\n"
        "\t\t<String String=\"a\" />\n"
        "\t\t<String String=\"b\" />\n"
        "\t\t<String String=\"\" />\n"
        "\t</StringList>\n"
        "</StringList>\n",
        text);
    EXPECT_EQ(list.getStringList(), readFrom<EtStringListXml>(text).getStringList());
}

TEST(EtHoldTypeListXml, ValueListReadingRules)
{
    // The filled start separates a list that is kept, {7, 8}, from one that is replaced by
    // nothing, {}.
    EtHoldTypeList start;
    start.setTypeList({7, 8});
    // The old values stay unless TypeList has at least one Type child; an element of another name
    // does not count. One Type child is enough to replace the list. Then "3" gives 3, "x" gives 0,
    // and a Type without its attribute adds nothing, so two such children leave the list empty.
    const struct {
        const char* text;
        std::vector<int> expected;
    } cases[] = {
        {"<HoldTypeList/>", {7, 8}},
        {"<HoldTypeList><TypeList/></HoldTypeList>", {7, 8}},
        {"<HoldTypeList><TypeList><Other Type=\"1\"/></TypeList></HoldTypeList>", {7, 8}},
        {"<HoldTypeList><TypeList><Type Type=\"3\"/><Type Type=\"x\"/><Type/></TypeList></HoldTypeList>",
         {3, 0}},
        {"<HoldTypeList><TypeList><Type/><Type/></TypeList></HoldTypeList>", {}},
        {"<HoldTypeList><TypeList><Type Type=\"-2\"/><Skip Type=\"5\"/><Type Type=\"4\"/></TypeList>"
         "</HoldTypeList>",
         {-2, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, readFrom<EtHoldTypeListXml>(c.text, start).getTypeList()) << c.text;
    }
    // The wrapper is written even for an empty list. Reading this form into a filled body keeps
    // that body's values, as the second case above shows.
    EtHoldTypeList empty;
    EXPECT_EQ("<HoldTypeList>\n\t<TypeList />\n</HoldTypeList>\n",
              written<EtHoldTypeListXml>("HoldTypeList", empty));
}

TEST(EtModuleInfoXml, EnableIsTrueOnlyForTheWordTrue)
{
    // Letter case does not matter, but no other word or digit stands for true.
    const struct {
        const char* text;
        bool expected;
    } cases[] = {{"TRUE", true}, {"true", true}, {"1", false}, {"yes", false}, {"False", false}};
    for (const auto& c : cases) {
        EtModuleInfo start;
        // Starts from the opposite of the expected flag, so a read that left the flag untouched
        // would fail.
        start.setEnable(!c.expected);
        start.setModuleID(4);
        EtModuleInfo info =
            readFrom<EtModuleInfoXml>(std::string("<ModuleInfo Enable=\"") + c.text + "\"/>", start);
        EXPECT_EQ(c.expected, info.getEnable()) << c.text;
        // The element has no ModuleID, so the 4 set above must fall back to 0.
        EXPECT_EQ(0, info.getModuleID());
    }
}

TEST(EtSessionBodies, CopiesAreDeepAndKeepTheirTypeId)
{
    EtRegister first;
    DeviceSummaryInfo summary;
    summary.setDeviceId("one");
    first.setDeviceSummaryInfo(summary);
    EtRegister copy(first);
    EXPECT_EQ(1016, copy.getTypeId());
    // The changed summary goes into the copy only. If both registers shared one summary, the first
    // would now read "two".
    summary.setDeviceId("two");
    copy.setDeviceSummaryInfo(summary);
    EXPECT_EQ("one", first.getDeviceSummaryInfo().getDeviceId());

    EtStringList strings;
    strings.setStringList({"x"});
    EtStringList other;
    other = strings;
    other.setStringList({"y"});
    EXPECT_EQ(std::vector<std::string>{"x"}, strings.getStringList());
    EXPECT_EQ(1029, other.getTypeId());

    EtSessionId id;
    id.setSessionId(5);
    // Assigns the body to itself through a reference; id and type id must come through unchanged.
    EtSessionId& self = id;
    id = self;
    EXPECT_EQ(5, id.getSessionId());
    EXPECT_EQ(1023, id.getTypeId());

    // Copying a body whose list was never filled must give an empty list as well.
    EtHoldTypeList holds;
    EtHoldTypeList holdsCopy(holds);
    EXPECT_TRUE(holdsCopy.getTypeList().empty());
}

}  // namespace
