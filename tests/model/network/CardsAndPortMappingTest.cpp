// Network cards, remote management and port mapping: written forms, the
// strict reads of the mapping entries and their required list.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/ConsoleSink.h"
#include "base/DomainImpl.h"
#include "model/ModelDomains.h"
#include "model/network/NetworkCards.h"
#include "model/network/PortMappingRemote.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::parse;
using bodytest::print;
using bodytest::readFrom;
using bodytest::written;

const domaintest::ClassRow kCardsAndPortMappingRows[] = {NETWORK_CARD_CLASSES(DOMAIN_TEST_ROW)
                                                             PORT_MAPPING_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(CardAndMappingClasses, CardAndMappingRoundTrip, kCardsAndPortMappingRows,
                                   7);

PortMapping mapping(const char* name, int port)
{
    PortMapping entry;
    entry.setPortName(name);
    entry.setOutPort(port);
    return entry;
}

TEST(NetworkCardXml, LenientReadsAndSpellings)
{
    // Attributes absent from the element read as false, empty or 0, and the read does not fail
    // because of them.
    const NetworkParam param = readFrom<NetworkParamXml>(
        "<NetworkParam NetworkCardId=\"2\" LocalIp=\"10.0.0.9\" Gateway=\"10.0.0.1\"/>");
    EXPECT_EQ(2, param.getNetworkCardId());
    EXPECT_FALSE(param.getAutoGetIpFlag());
    EXPECT_FALSE(param.getAutoGetDNSFlag());
    EXPECT_EQ("", param.getDhcpIp());
    EXPECT_EQ(0, param.getIPProtoVer());

    // Attribute names are matched by exact case. This class uses the spelling NetWorkCardId with a
    // capital W, so NetworkCardId is not found and gives 0, while the next check finds its 5.
    EXPECT_EQ(
        0, readFrom<NetworkCardAbilityXml>("<NetworkCardAbility NetworkCardId=\"5\"/>").getNetWorkCardId());
    EXPECT_EQ(
        5, readFrom<NetworkCardAbilityXml>("<NetworkCardAbility NetWorkCardId=\"5\"/>").getNetWorkCardId());

    // The status class writes NetworkCardId with a small w, so the two spellings must not be
    // unified: stored documents would no longer be read.
    EXPECT_EQ(
        "<NetworkCardStatus NetworkCardId=\"0\" ConnectStatus=\"0\" Speed=\"0\" IPConflictedFlag=\"false\" "
        "State=\"0\" />\n",
        written<NetworkCardStatusXml>("NetworkCardStatus", NetworkCardStatus()));
}

TEST(NetworkAbilityXml, CardListIsAlwaysReadAndWrittenWhole)
{
    // Two cards are held before each read, so a count of 0 or 3 shows that the old list was
    // replaced and not extended. Even an element without the list child empties it. The children A
    // and B are counted as cards, because the item name is not checked.
    NetworkAbility held;
    held.setNetworkCardAbilityList(std::vector<NetworkCardAbility>(2));
    const struct {
        const char* xml;
        std::size_t cards;
    } cases[] = {
        {"<NetworkAbility NetworkCardNum=\"4\"/>", 0},
        {"<NetworkAbility><NetworkCardAbilityList/></NetworkAbility>", 0},
        {"<NetworkAbility><NetworkCardAbilityList><A/><B/><NetworkCardAbility/></NetworkCardAbilityList>"
         "</NetworkAbility>",
         3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.cards, readFrom<NetworkAbilityXml>(c.xml, held).getNetworkCardAbilityList().size())
            << c.xml;
    }

    // The number 2 differs from the three cards on purpose: NetworkCardNum is written as it was
    // set and is not worked out from the list.
    NetworkAbility ability;
    ability.setNetworkCardNum(2);
    ability.setNetworkCardAbilityList(std::vector<NetworkCardAbility>(3));
    const std::string text = written<NetworkAbilityXml>("NetworkAbility", ability);
    EXPECT_EQ(0u, text.find("<NetworkAbility NetworkCardNum=\"2\">")) << text;
    std::size_t items = 0;
    // The space at the end of the search text keeps the enclosing NetworkCardAbilityList tag from
    // being counted. Searching on from at + 1 steps past the last hit, otherwise the loop would
    // never end.
    for (std::size_t at = text.find("<NetworkCardAbility "); at != std::string::npos;
         at = text.find("<NetworkCardAbility ", at + 1)) {
        ++items;
    }
    EXPECT_EQ(3u, items);
}

TEST(PortMappingXml, DefaultsAndStrictRead)
{
    EXPECT_EQ("<PortMapping PortName=\"\" OutPort=\"1\" OutPortIP=\"0.0.0.0\" WorkingFlag=\"false\" />\n",
              written<PortMappingXml>("PortMapping", PortMapping()));
    EXPECT_EQ(
        "<DevicePortMappingParam EnableFlag=\"false\" MapMode=\"1\">\n\t<PortMappingList />\n"
        "</DevicePortMappingParam>\n",
        written<DevicePortMappingParamXml>("DevicePortMappingParam", DevicePortMappingParam()));

    // Attributes are stored in reading order until one is missing. In the first row the name and
    // port 8080 are stored before OutPortIP fails, so the address stays "old". In the second the
    // name is missing, so even the port given in the element is not taken and 7 remains. The third
    // row is complete: this port is not cut to sixteen bits, so 70000 stays, and a WorkingFlag of
    // "1" does not count as true.
    const struct {
        const char* xml;
        const char* console;
        const char* name;
        int port;
        const char* ip;
        bool working;
    } cases[] = {
        {"<PortMapping PortName=\"web\" OutPort=\"8080\" WorkingFlag=\"true\"/>",
         "PortMappingXml::parseDomainXmlNode get OutPortIP failed \n", "web", 8080, "old", true},
        {"<PortMapping OutPort=\"8080\"/>", "PortMappingXml::parseDomainXmlNode get PortName failed \n", "x",
         7, "old", true},
        {"<PortMapping PortName=\"a\" OutPort=\"70000\" OutPortIP=\"1.2.3.4\" WorkingFlag=\"1\"/>", "", "a",
         70000, "1.2.3.4", false},
    };
    for (const auto& c : cases) {
        PortMapping entry = mapping("x", 7);
        entry.setOutPortIP("old");
        // Preset to true so that the false expected in the last row must come from the read.
        entry.setWorkingFlag(true);
        SafePointer<DomainXmlNode> node = parse(c.xml);
        ScopedConsoleCapture capture;
        // A row with no console text expects success and a row with text expects failure, so the
        // two columns cannot disagree.
        EXPECT_EQ(c.console[0] == '\0', PortMappingXml().parseDomainXmlNode(node, entry)) << c.xml;
        EXPECT_EQ(c.console, capture.take()) << c.xml;
        EXPECT_EQ(c.name, entry.getPortName());
        EXPECT_EQ(c.port, entry.getOutPort());
        EXPECT_EQ(c.ip, entry.getOutPortIP());
        EXPECT_EQ(c.working, entry.getWorkingFlag()) << c.xml;
    }
}

TEST(DevicePortMappingParamXml, EntryListIsRequiredAndAllOrNothing)
{
    // A missing list fails silently, whereas an empty list is valid and clears the held entry. If
    // one entry fails, as the second one without WorkingFlag does, the whole new list is dropped,
    // including the good first entry. A missing MapMode ends the read before the list, leaving 9
    // and the held entry. In the last row X and Y are accepted, since the item name is not
    // checked.
    const struct {
        const char* xml;
        bool ok;
        const char* console;
        std::size_t entries;  // the list held before had one entry
        int mapMode;
    } cases[] = {
        {"<P EnableFlag=\"true\" MapMode=\"3\"/>", false, "", 1, 3},
        {"<P EnableFlag=\"true\" MapMode=\"3\"><PortMappingList><PortMapping PortName=\"a\" OutPort=\"1\" "
         "OutPortIP=\"i\" WorkingFlag=\"true\"/><PortMapping PortName=\"b\" OutPort=\"2\" OutPortIP=\"j\"/>"
         "</PortMappingList></P>",
         false, "PortMappingXml::parseDomainXmlNode get WorkingFlag failed \n", 1, 3},
        {"<P EnableFlag=\"true\" MapMode=\"3\"><PortMappingList/></P>", true, "", 0, 3},
        {"<P EnableFlag=\"true\"><PortMappingList/></P>", false,
         "DevicePortMappingParamXml::parseDomainXmlNode get MapMode failed \n", 1, 9},
        {"<P EnableFlag=\"true\" MapMode=\"3\"><PortMappingList><X PortName=\"a\" OutPort=\"1\" "
         "OutPortIP=\"i\" "
         "WorkingFlag=\"true\"/><Y PortName=\"b\" OutPort=\"2\" OutPortIP=\"j\" WorkingFlag=\"false\"/>"
         "</PortMappingList></P>",
         true, "", 2, 3},
    };
    for (const auto& c : cases) {
        DevicePortMappingParam param;
        param.setMapMode(9);
        param.setPortMappingList({mapping("held", 5)});
        SafePointer<DomainXmlNode> node = parse(c.xml);
        ScopedConsoleCapture capture;
        EXPECT_EQ(c.ok, DevicePortMappingParamXml().parseDomainXmlNode(node, param)) << c.xml;
        EXPECT_EQ(c.console, capture.take()) << c.xml;
        // The flag is false in a new object and true in every input, so this holds even for failed
        // reads: it is stored before anything that can fail here.
        EXPECT_TRUE(param.getEnableFlag()) << c.xml;
        EXPECT_EQ(c.mapMode, param.getMapMode()) << c.xml;
        // The size has to be asserted, because the access to element 0 below needs an entry to
        // exist.
        ASSERT_EQ(c.entries, param.getPortMappingList().size()) << c.xml;
        // In this table one entry is expected only where the read failed, so the entry must be the
        // held one and not one from the input.
        if (c.entries == 1) {
            EXPECT_EQ("held", param.getPortMappingList()[0].getPortName());
        }
    }
}

TEST(CWMPParamXml, MissingAttributeReadsAsZero)
{
    CWMPParam held;
    // A held value of 30 shows that the missing attribute is overwritten with 0, in contrast to
    // the strict mapping reads above.
    held.setInformPeriodic(30);
    EXPECT_EQ(0, readFrom<CWMPParamXml>("<CWMPParam ACSUrl=\"u\"/>", held).getInformPeriodic());
}

TEST(NetworkRegistration, MappingListsAreMadeByNoName)
{
    ASSERT_TRUE(registerModelDomains());
    // Both classes can be created by their own name, but adding "List" to it gives null. Code that
    // needs such a list cannot get it from the factory by that name.
    for (const char* name : {"PortMapping", "DevicePortMappingParam"}) {
        std::unique_ptr<BaseDomain> object(DomainFactory::createDomain(name));
        EXPECT_NE(nullptr, object) << name;
        std::unique_ptr<BaseDomain> list(DomainFactory::createDomainByName(std::string(name) + "List"));
        EXPECT_EQ(nullptr, list) << name;
    }
    // These classes do have a list name, which shows that the null results above belong to the
    // mapping classes alone and not to missing registration.
    for (const char* name : {"NetworkAbilityList", "CWMPParamList", "MTUParamList"}) {
        std::unique_ptr<BaseDomain> list(DomainFactory::createDomainList(name));
        EXPECT_NE(nullptr, list) << name;
    }
}

}  // namespace
