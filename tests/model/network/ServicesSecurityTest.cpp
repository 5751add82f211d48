// Servers and platforms, the mobile link, protocol settings, PPPoE and DDNS,
// platform registration and access security: nested reads when present,
// names of the composite elements, the strict DDNS provider and network
// privilege reads and the fixed texts of the maker's DDNS service.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/ConsoleSink.h"
#include "base/DomainImpl.h"
#include "model/ModelDomains.h"
#include "model/network/MobileNetwork.h"
#include "model/network/PlatformRegistration.h"
#include "model/network/PlatformsServers.h"
#include "model/network/PppoeDdns.h"
#include "model/network/ProtocolConfig.h"
#include "model/network/SecurityFilter.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::parse;
using bodytest::readFrom;
using bodytest::written;

// Six class lists feed one table through the same row macro, so a class added to one of those
// lists is tested here without further work. The expansions bring their own separators.
const domaintest::ClassRow kServicesSecurityRows[] = {
    PLATFORM_SERVER_CLASSES(DOMAIN_TEST_ROW) MOBILE_NETWORK_CLASSES(DOMAIN_TEST_ROW)
        PROTOCOL_CONFIG_CLASSES(DOMAIN_TEST_ROW) PPPOE_DDNS_CLASSES(DOMAIN_TEST_ROW)
            PLATFORM_REGISTRATION_CLASSES(DOMAIN_TEST_ROW) SECURITY_FILTER_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(ServicesSecurityClasses, ServicesSecurityRoundTrip, kServicesSecurityRows,
                                   9);

// Runs Mapping's per-object read of xml into object and answers what the
// console got.
template <class Mapping, class T>
std::string consoleOfRead(const char* xml, T& object, bool expected)
{
    SafePointer<DomainXmlNode> node = parse(xml);
    // The capture must begin before the read and be taken after it, or the failure message would
    // miss the returned text. The object is passed by reference so that callers can also inspect
    // what a failed read had already stored.
    ScopedConsoleCapture capture;
    EXPECT_EQ(expected, Mapping().parseDomainXmlNode(node, object)) << xml;
    return capture.take();
}

TEST(ServerParameterXml, MissingPortSetKeepsItAndPortWidthsDiffer)
{
    // The nested port set and the plain web port are both filled so that one read can show their
    // different treatment: the missing child element keeps 30001, while the missing attribute
    // turns 80 into 0.
    ServerParameter held;
    DevicePort ports;
    ports.setControlPort(30001);
    held.setDevicePort(ports);
    held.setWebServicePort(80);
    const ServerParameter kept = readFrom<ServerParameterXml>("<S DeviceId=\"d\"/>", held);
    EXPECT_EQ(30001, kept.getDevicePort().getControlPort());
    EXPECT_EQ(0, kept.getWebServicePort());
    // An empty DevicePort element is not the same as a missing one: it is read, its attributes are
    // absent, and the held 30001 becomes 0.
    EXPECT_EQ(0, readFrom<ServerParameterXml>("<S><DevicePort/></S>", held).getDevicePort().getControlPort());
    // The nested element is written even for a default object. Reading such text back therefore
    // resets held ports instead of keeping them.
    EXPECT_NE(std::string::npos,
              written<ServerParameterXml>("ServerParameter", ServerParameter()).find("<DevicePort "));

    // The register port keeps 16 bits, so 70000 turns into 70000 - 65536 = 4464, while the two
    // port fields below it are wider and return 70000 intact.
    EXPECT_EQ(4464, readFrom<RegisterParamXml>("<R RegisterServerPort=\"70000\"/>").getRegisterServerPort());
    EXPECT_TRUE(readFrom<RegisterParamXml>("<R RegisterEnableFlag=\"True\"/>").getRegisterEnableFlag());
    EXPECT_EQ(70000, readFrom<AlcatelSIPParamXml>("<A ServPort=\"70000\"/>").getServPort());
    EXPECT_EQ(70000, readFrom<Viss3XParamXml>("<V HttpServerPort=\"70000\"/>").getHttpServerPort());
    // Attributes follow the reset rule for text too: a held password is emptied when the XML does
    // not mention it.
    AlcatelSIPParam sip;
    sip.setPuPW("pw");
    EXPECT_EQ("", readFrom<AlcatelSIPParamXml>("<A PuID=\"x\"/>", sip).getPuPW());
}

TEST(I3GPolicyParamXml, MissingPoliciesKeepTheirValues)
{
    // Both nested policies get recognisable content, a phone number and a schedule of two entries,
    // so that keeping them can be told apart from rebuilding them with defaults.
    I3GPolicyParam held;
    I3GMessageConnectPolicyParam message;
    message.setConnectMessagePhoneNO("555");
    held.setI3GMessageConnectPolicyParam(message);
    I3GTimeConnectPolicyParam time;
    ScheduleTimeParam schedule;
    schedule.setScheduleTimeList(std::vector<ScheduleTime>(2));
    time.setScheduleTimeParam(schedule);
    held.setI3GTimeConnectPolicyParam(time);

    const I3GPolicyParam kept = readFrom<I3GPolicyParamXml>("<P EnableFlag=\"true\"/>", held);
    EXPECT_TRUE(kept.getEnableFlag());
    EXPECT_EQ("555", kept.getI3GMessageConnectPolicyParam().getConnectMessagePhoneNO());
    EXPECT_EQ(2u, kept.getI3GTimeConnectPolicyParam().getScheduleTimeParam().getScheduleTimeList().size());
    // The same XML read without a held object gives an empty number, which proves that the 555
    // above came from the held record.
    EXPECT_EQ("", readFrom<I3GPolicyParamXml>("<P EnableFlag=\"true\"/>")
                      .getI3GMessageConnectPolicyParam()
                      .getConnectMessagePhoneNO());
    // Once the schedule elements are present, the list is replaced and not extended: two held
    // entries and one in the XML give one, not three.
    EXPECT_EQ(1u,
              readFrom<I3GTimeConnectPolicyParamXml>(
                  "<T><ScheduleTimeParam><ScheduleTimeList><ScheduleTime WeekDay=\"1\"/></ScheduleTimeList>"
                  "</ScheduleTimeParam></T>",
                  time)
                  .getScheduleTimeParam()
                  .getScheduleTimeList()
                  .size());
    EXPECT_EQ(3, readFrom<I3GStateParamXml>("<S SignalQuality=\"3\"/>").getSignalQuality());
    // The default text nests down to the empty schedule list, so a reader of it meets each wrapper
    // on the way and does not fall back on held values.
    EXPECT_EQ(
        "<I3GPolicyParam EnableFlag=\"false\">\n\t<I3GMessageConnectPolicyParam EnableFlag=\"false\" "
        "ConnectMessagePhoneNO=\"\" ConnectMessageContent=\"\" DisconnectMessagePhoneNO=\"\" "
        "DisconnectMessageContent=\"\" />\n\t<I3GTimeConnectPolicyParam EnableFlag=\"false\" "
        "OnlineMode=\"0\">\n\t\t<ScheduleTimeParam>\n\t\t\t<ScheduleTimeList />\n\t\t</ScheduleTimeParam>\n"
        "\t</I3GTimeConnectPolicyParam>\n</I3GPolicyParam>\n",
        written<I3GPolicyParamXml>("I3GPolicyParam", I3GPolicyParam()));
}

TEST(ProtocolConfigXml, ChildNamesAndNestedReads)
{
    // The item is written under the same element name as its parent, ProtocolConfigParam, and not
    // under its class name. A change to either name would break the exact text below.
    ProtocolConfigParamItem item;
    item.setEnableFlag(true);
    item.setProtocol("p");
    ProtocolConfigParam param;
    param.setParamItem(item);
    EXPECT_EQ(
        "<ProtocolConfigParam>\n\t<ProtocolConfigParam EnableFlag=\"true\" Protocol=\"p\" ProtocolName=\"\" "
        "ProtocolVersion=\"\" />\n</ProtocolConfigParam>\n",
        written<ProtocolConfigParamXml>("ProtocolConfigParam", param));
    // The outer element is present but has no child of that name, so the nested item keeps its
    // flag and its protocol.
    const ProtocolConfigParam kept = readFrom<ProtocolConfigParamXml>("<ProtocolConfigParam/>", param);
    EXPECT_TRUE(kept.getParamItem().getEnableFlag());
    EXPECT_EQ("p", kept.getParamItem().getProtocol());

    // A list behaves the opposite way to a nested object: without its wrapper the two held entries
    // are dropped.
    ProtocolType type;
    type.setProtocolInfoList(std::vector<ProtocolInfo>(2));
    EXPECT_TRUE(readFrom<ProtocolTypeXml>("<ProtocolType/>", type).getProtocolInfoList().empty());
    // The protocol id is text, so letters survive the read; as a number, ab12 would be lost.
    const ProtocolTypeInfo info = readFrom<ProtocolTypeInfoXml>("<P ProtocolId=\"ab12\"/>");
    EXPECT_EQ("ab12", info.getProtocolId());
    EXPECT_FALSE(info.getEnable());
}

TEST(DDNSXml, DefaultsStrictProviderAndFixedTexts)
{
    // A fresh object has provider id -1, but a read without the attribute stores 0. Code that
    // tests for -1 will therefore not recognise a record that was read without a provider.
    EXPECT_EQ(-1, DDNSParam().getDDNSProviderId());
    const DDNSParam ddns = readFrom<DDNSParamXml>("<D DDNSEnableFlag=\"true\"/>");
    EXPECT_TRUE(ddns.getDDNSEnableFlag());
    EXPECT_EQ(0, ddns.getDDNSProviderId());

    // The strict read takes id, name and host in that order and stops at the first one missing.
    // Without a host, id 4 and name n are already stored when it fails. Without an id, nothing
    // after it is looked at, so the old name stays although the XML has one.
    const struct {
        const char* xml;
        const char* console;
        int id;
        const char* name;
    } cases[] = {
        {"<P ProviderId=\"4\" ProviderName=\"n\"/>",
         "DDNSProviderXml::parseDomainXmlNode get HostName failed \n", 4, "n"},
        {"<P ProviderName=\"n\" HostName=\"h\"/>",
         "DDNSProviderXml::parseDomainXmlNode get ProviderId failed \n", 1, "old"},
    };
    for (const auto& c : cases) {
        // The provider starts with known values in each case, because a failed read can leave a
        // mix of new and held members and the checks must tell them apart.
        DDNSProvider provider;
        provider.setProviderId(1);
        provider.setProviderName("old");
        provider.setHostName("host");
        EXPECT_EQ(c.console, consoleOfRead<DDNSProviderXml>(c.xml, provider, false));
        EXPECT_EQ(c.id, provider.getProviderId());
        EXPECT_EQ(c.name, provider.getProviderName());
        EXPECT_EQ("host", provider.getHostName());
    }

    // These are the longest texts the two fields accept, 64 and 32 characters. The first read
    // below appends one character to each, giving 65 and 33.
    const std::string d64(64, 'd'), n32(32, 'n');
    TarvekDDNSParam held;
    ASSERT_TRUE(held.setDDNSDomainName("old.example"));
    ASSERT_TRUE(held.setNetWorkCardName("eth0"));
    // Over-long texts are refused, and the read then leaves the held domain and card name alone;
    // it neither cuts them to fit nor clears the fields.
    const TarvekDDNSParam over = readFrom<TarvekDDNSParamXml>(
        "<T DDNSDomainName=\"" + d64 + "d\" NetWorkCardName=\"" + n32 + "n\"/>", held);
    EXPECT_STREQ("old.example", over.getDDNSDomainName());
    EXPECT_STREQ("eth0", over.getNetWorkCardName());
    const TarvekDDNSParam whole = readFrom<TarvekDDNSParamXml>(
        "<T DDNSEnableFlag=\"true\" DDNSDomainName=\"" + d64 + "\" NetWorkCardName=\"" + n32 + "\"/>", held);
    EXPECT_EQ(d64, whole.getDDNSDomainName());
    EXPECT_EQ(n32, whole.getNetWorkCardName());
    // Copying a record with full buffers must bring over the flag and the whole 64 characters.
    const TarvekDDNSParam copy(whole);
    EXPECT_TRUE(copy.getDDNSEnableFlag());
    EXPECT_EQ(d64, copy.getDDNSDomainName());

    TarvekDDNSAbility ability;
    ability.setIsSupportTarvekDDNS(true);
    // The refused host name of 65 characters leaves the field empty, and the written text shows
    // that no cut-off part of it was stored.
    EXPECT_FALSE(ability.setTarvekDDNSHostName((d64 + "x").c_str()));
    EXPECT_EQ("<TarvekDDNSAbility IsSupportTarvekDDNS=\"true\" TarvekDDNSHostName=\"\" />\n",
              written<TarvekDDNSAbilityXml>("TarvekDDNSAbility", ability));
}

TEST(CMSRegistrationXml, PlainNamedListsAndNestedReads)
{
    // The wrappers of these lists have no List suffix, so from the default text alone they look
    // like single nested objects.
    EXPECT_EQ(
        "<CMSRegisterInfoParam DeviceProtocolState=\"\" ProtocolName=\"\" ProtocolVersion=\"\">\n"
        "\t<CMSRegisterServerParam />\n\t<CMSDeviceRegisterInfoParam />\n\t<CMSCameraRegisterInfoParam />\n"
        "\t<CMSExternConfigParam />\n</CMSRegisterInfoParam>\n",
        written<CMSRegisterInfoParamXml>("CMSRegisterInfoParam", CMSRegisterInfoParam()));
    CMSRegisterInfoParam info;
    info.setCMSDeviceRegisterInfoParam(std::vector<CMSDeviceRegisterInfoParam>(2));
    info.setCMSRegisterServerParam(std::vector<CMSRegisterServerParamV2>(1));
    // Server items carry the name CMSRegisterServerParamV2 inside their wrapper, but device items
    // repeat the name of the wrapper itself. The two patterns are checked separately because the
    // names are not formed alike.
    const std::string text = written<CMSRegisterInfoParamXml>("CMSRegisterInfoParam", info);
    EXPECT_NE(std::string::npos, text.find("<CMSRegisterServerParam>\n\t\t<CMSRegisterServerParamV2 "))
        << text;
    EXPECT_NE(
        std::string::npos,
        text.find("<CMSDeviceRegisterInfoParam>\n\t\t<CMSDeviceRegisterInfoParam DeviceRegisterID=\"\" />\n"
                  "\t\t<CMSDeviceRegisterInfoParam DeviceRegisterID=\"\" />\n"))
        << text;
    // Since wrapper and item share a name, the reader has to go down exactly one level: two items
    // must come back, not one for the wrapper.
    EXPECT_EQ(2u, readFrom<CMSRegisterInfoParamXml>(text).getCMSDeviceRegisterInfoParam().size());

    // Both the extern parameter and the camera list are missing from the XML that follows. The
    // single nested object keeps its e, while the two camera entries are dropped.
    CMSRegisterParam held;
    CMSExternConfigParam extern1;
    extern1.setExternConfig1("e");
    held.setCMSExternConfigParam(extern1);
    held.setCMSCameraRegisterInfoParamList(std::vector<CMSCameraRegisterInfoParam>(2));
    const CMSRegisterParam read = readFrom<CMSRegisterParamXml>("<R><CMSDeviceRegisterInfoParam/></R>", held);
    EXPECT_EQ("e", read.getCMSExternConfigParam().getExternConfig1());
    EXPECT_TRUE(read.getCMSCameraRegisterInfoParamList().empty());

    // The second server port is an unsigned 16-bit value: 65535 is the largest that fits, and
    // 65536 wraps round to 0.
    EXPECT_EQ(65535,
              readFrom<CMSRegisterServerParamXml>("<S RegisterSrvPort2=\"65535\"/>").getRegisterSrvPort2());
    EXPECT_EQ(0,
              readFrom<CMSRegisterServerParamXml>("<S RegisterSrvPort2=\"65536\"/>").getRegisterSrvPort2());
    CMSStreamParam stream;
    stream.setVideoEncodeQualityList(std::vector<VideoEncodeQuality>(1));
    EXPECT_TRUE(readFrom<CMSStreamParamXml>("<S/>", stream).getVideoEncodeQualityList().empty());
}

TEST(SecurityXml, LenientFormsAndNames)
{
    // The password level is 1 in a fresh object but 0 after a read that lacks it, so constructing
    // a record and reading an incomplete one do not give the same level.
    EXPECT_EQ(1, SecurityParam().getPasswordLevel());
    EXPECT_EQ(0, readFrom<SecurityParamXml>("<S LoginMode=\"1\"/>").getPasswordLevel());
    // The closing mark in the searched text also fixes the position: PasswordLevel has to be the
    // last attribute and the element has no children.
    EXPECT_NE(std::string::npos,
              written<SecurityParamXml>("SecurityParam", SecurityParam()).find("PasswordLevel=\"1\" />"));
    // The nested security settings start at web mode 2 with encryption on. A missing child keeps
    // them, but an empty child resets the mode to 0 and turns encryption off.
    DeviceSecurityParam held;
    CommunicationSecurityParam comm;
    comm.setWebMode(2);
    comm.setCommunicationEncryptFlag(true);
    held.setCommunicationSecurityParam(comm);
    EXPECT_EQ(2, readFrom<DeviceSecurityParamXml>("<D/>", held).getCommunicationSecurityParam().getWebMode());
    const DeviceSecurityParam reset =
        readFrom<DeviceSecurityParamXml>("<D><CommunicationSecurityParam/></D>", held);
    EXPECT_EQ(0, reset.getCommunicationSecurityParam().getWebMode());
    EXPECT_FALSE(reset.getCommunicationSecurityParam().getCommunicationEncryptFlag());
    IPFilterParam filter;
    filter.setIPAddrList(std::vector<IPAddrSegment>(1));
    EXPECT_TRUE(readFrom<IPFilterParamXml>("<F/>", filter).getIPAddrList().empty());
    // The attribute is matched by its exact name, IPProVer. The longer spelling is ignored like
    // any unknown attribute and leaves 0.
    EXPECT_EQ(0, readFrom<IPAddrSegmentXml>("<S IPProtoVer=\"2\"/>").getIPProVer());
    EXPECT_EQ(2, readFrom<IPAddrSegmentXml>("<S IPProVer=\"2\"/>").getIPProVer());
}

IpRangeInfo range(const char* begin)
{
    IpRangeInfo r;
    r.setBeginIpAddr(begin);
    return r;
}

TEST(NetworkPrivilegeInfoXml, StrictReadsAndRequiredLists)
{
    // A complete range entry with its three attributes, for use where the items must not be the
    // reason a read fails.
    const char* kRange = "<IpRangeInfo BeginIpAddr=\"1\" EndIpAddr=\"2\" IpDescribeInfo=\"d\"/>";
    // The order is EnableFlag, WorkMode, black list, white list, and a failure stops the rest.
    // Without the flag nothing changes, not even the work mode. Without the white list wrapper the
    // read fails silently after storing two black entries. An incomplete range fails before the
    // white list is touched, so its held entry stays. The last case shows that element order and
    // item names do not matter.
    const struct {
        std::string xml;
        bool ok;
        const char* console;
        bool enable;
        std::size_t black, white;  // held before: one of each
    } cases[] = {
        {"<N WorkMode=\"1\"><IPBlackList/><IPWhiteList/></N>", false,
         "NetworkPrivilegeInfoXml::parseDomainXmlNode get EnableFlag failed \n", false, 1, 1},
        {"<N EnableFlag=\"true\" WorkMode=\"1\"><IPBlackList>" + std::string(kRange) + kRange +
             "</IPBlackList></N>",
         false, "", true, 2, 1},
        {"<N EnableFlag=\"true\" WorkMode=\"1\"><IPBlackList><IpRangeInfo BeginIpAddr=\"1\" EndIpAddr=\"2\"/>"
         "</IPBlackList><IPWhiteList/></N>",
         false, "IpRangeInfoXml::parseDomainXmlNode get IpDescribeInfo failed \n", true, 1, 1},
        {"<N EnableFlag=\"true\" WorkMode=\"1\"><IPWhiteList/><IPBlackList><X BeginIpAddr=\"1\" "
         "EndIpAddr=\"2\" "
         "IpDescribeInfo=\"d\"/></IPBlackList></N>",
         true, "", true, 1, 0},
    };
    for (const auto& c : cases) {
        NetworkPrivilegeInfo info;
        // Each list holds one entry beforehand, so a size of 1 can mean an untouched list, and a
        // size of 0 or 2 means the XML replaced it.
        info.setIPBlackList({range("held")});
        info.setIPWhiteList({range("held")});
        EXPECT_EQ(c.console, consoleOfRead<NetworkPrivilegeInfoXml>(c.xml.c_str(), info, c.ok));
        EXPECT_EQ(c.enable, info.getEnableFlag()) << c.xml;
        // The work mode is 1 in each XML text, but it is stored after the flag has been read, so
        // it stays 0 in the case that has no flag.
        EXPECT_EQ(c.enable ? 1 : 0, info.getWorkMode()) << c.xml;
        EXPECT_EQ(c.black, info.getIPBlackList().size()) << c.xml;
        EXPECT_EQ(c.white, info.getIPWhiteList().size()) << c.xml;
    }
    EXPECT_EQ(
        "<NetworkPrivilegeInfo EnableFlag=\"false\" WorkMode=\"0\">\n\t<IPBlackList />\n\t<IPWhiteList />\n"
        "</NetworkPrivilegeInfo>\n",
        written<NetworkPrivilegeInfoXml>("NetworkPrivilegeInfo", NetworkPrivilegeInfo()));

    // The flag is set to true first to show that a failed strict read does not reset it, unlike
    // the lenient reads, which would store false.
    NetworkPrivilegeAbility ability;
    ability.setSupportFlag(true);
    EXPECT_EQ("NetworkPrivilegeAbilityXml::parseDomainXmlNode get SupportFlag failed \n",
              consoleOfRead<NetworkPrivilegeAbilityXml>("<A/>", ability, false));
    EXPECT_TRUE(ability.getSupportFlag());
}

TEST(NetworkRegistration, NestedOnlyClassesAndBareListsMakeNothingByName)
{
    // The registry must be filled before names are looked up; otherwise the null results would
    // hold for registered classes too.
    ASSERT_TRUE(registerModelDomains());
    for (const char* name : {"NetworkPrivilegeInfoList", "NetworkPrivilegeAbilityList", "IpRangeInfo",
                             "IpRangeInfoList", "DDNSParamList", "TarvekDDNSAbilityList"}) {
        std::unique_ptr<BaseDomain> object(DomainFactory::createDomainByName(name));
        EXPECT_EQ(nullptr, object) << name;
    }
    // The range class knows its own type id, 1912, but no mapping can be created from that id. Its
    // XML is handled through the privilege record that contains it.
    std::unique_ptr<IDomainXml> mapping(DomainXmlFactory::createDomainXmlByType(1912));
    EXPECT_EQ(nullptr, mapping);
    EXPECT_EQ(1912, IpRangeInfo().getTypeId());
    // These names must produce objects, which shows that the lookup itself works and that the
    // nulls above are due to the names.
    for (const char* name : {"DDNSParam", "NetworkPrivilegeInfo", "TarvekDDNSAbility"}) {
        std::unique_ptr<BaseDomain> object(DomainFactory::createDomainByName(name));
        EXPECT_NE(nullptr, object) << name;
    }
}

}  // namespace
