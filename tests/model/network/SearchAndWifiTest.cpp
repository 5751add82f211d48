// A recorder's camera search and access records and the Wi-Fi classes:
// fixed texts, port widths, the always-read nested lists and the signal
// quality level that no registry table knows.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/DomainImpl.h"
#include "model/ModelDomains.h"
#include "model/network/RecorderSearch.h"
#include "model/network/Wifi.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::readFrom;
using bodytest::written;

// Each class list applies the row macro to its own classes, so a class added to either list joins
// the round-trip table without an edit here. The lists stand side by side without a comma, so
// their expansions must supply the separators.
const domaintest::ClassRow kSearchAndWifiRows[] = {RECORDER_SEARCH_CLASSES(DOMAIN_TEST_ROW)
                                                       WIFI_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(SearchAndWifiClasses, SearchAndWifiRoundTrip, kSearchAndWifiRows, 8);

TEST(SearchDeviceInfoEx, FixedTextsRefuseOverLongTexts)
{
    const std::string mac17 = "00:11:22:33:44:55";
    // The held address has 17 characters. A text of 21 is refused and leaves those 17 in place, a
    // text of 20 just fits and replaces them, and a missing attribute clears the field instead of
    // keeping it.
    const struct {
        const char* xml;
        std::string mac;
    } cases[] = {
        {"<SearchDeviceInfoEx MACAddress=\"123456789012345678901\"/>", mac17},
        {"<SearchDeviceInfoEx MACAddress=\"12345678901234567890\"/>", "12345678901234567890"},
        {"<SearchDeviceInfoEx/>", ""},
    };
    for (const auto& c : cases) {
        SearchDeviceInfoEx held;
        // The setters report refusal through their result, so the setup is asserted: if the held
        // texts had not gone in, the comparisons below would prove nothing about what the read
        // kept or cleared.
        ASSERT_TRUE(held.setMACAddress(mac17.c_str()));
        ASSERT_TRUE(held.setDeviceName("cam"));
        const SearchDeviceInfoEx read = readFrom<SearchDeviceInfoExXml>(c.xml, held);
        EXPECT_EQ(c.mac, read.getMACAddress()) << c.xml;
        // No case carries a device name, so the held "cam" must be gone each time, even when the
        // address in the same element was refused.
        EXPECT_STREQ("", read.getDeviceName()) << c.xml;
    }
    SearchDeviceInfoEx info;
    // The pairs pin the longest text each buffer takes: 32 characters for the names and 48 for the
    // IP address. One character more is refused, not cut short, and null is refused as well.
    EXPECT_FALSE(info.setDeviceName(std::string(33, 'n').c_str()));
    EXPECT_FALSE(info.setDeviceName(nullptr));
    EXPECT_TRUE(info.setDeviceName(std::string(32, 'n').c_str()));
    EXPECT_TRUE(info.setDeviceIP(std::string(48, '1').c_str()));
    EXPECT_FALSE(info.setDeviceIP(std::string(49, '1').c_str()));
    EXPECT_TRUE(info.setDeviceId(std::string(128, 'i').c_str()));
    EXPECT_FALSE(info.setRouteNetWorkCardName(std::string(33, 'r').c_str()));
    // The copy is made from buffers filled to the limit, 32 and 128 characters, so a copy that
    // dropped the last character or the terminator would show up here.
    const SearchDeviceInfoEx copy(info);
    EXPECT_EQ(std::string(32, 'n'), copy.getDeviceName());
    EXPECT_EQ(std::string(128, 'i'), copy.getDeviceId());
}

TEST(RecorderSearchXml, PortWidths)
{
    // These fields keep the low 16 bits of the number read: 65536 becomes 0, -1 becomes 65535, and
    // 70000 becomes 70000 - 65536 = 4464. No range error is reported.
    EXPECT_EQ(0, readFrom<SearchDeviceInfoExXml>("<S DevicePort=\"65536\"/>").getDevicePort());
    EXPECT_EQ(65535, readFrom<SearchDeviceInfoExXml>("<S DevicePort=\"-1\"/>").getDevicePort());
    EXPECT_EQ(4464, readFrom<SearchDeviceInfoExXml>("<S CameraNum=\"70000\"/>").getCameraNum());
    EXPECT_EQ(0, readFrom<VideoDeviceAccessParamXml>("<V DevicePort=\"65536\"/>").getDevicePort());
    EXPECT_EQ(65535, readFrom<VideoDeviceAccessParamXml>("<V DevicePort=\"-1\"/>").getDevicePort());
    EXPECT_EQ(65535, readFrom<ChannelAccessParamXml>("<C Port=\"-1\"/>").getPort());
    // This port is signed, so the same -1 that gives 65535 in the classes above comes back
    // unchanged.
    EXPECT_EQ(-1, readFrom<ResponseInfoXml>("<R Port=\"-1\"/>").getPort());
    // A protocol of 3 is set beforehand to show that the read overwrites it with 0 when the
    // attribute is missing; the held object is not a source of defaults here.
    ChannelAccessParam held;
    held.setProtocol(3);
    const ChannelAccessParam access = readFrom<ChannelAccessParamXml>("<C Port=\"8000\"/>", held);
    EXPECT_EQ(8000, access.getPort());
    EXPECT_EQ(0, access.getProtocol());
    EXPECT_FALSE(readFrom<VideoDeviceAccessParamXml>("<V RouterMappingEnableFlag=\"yes\"/>")
                     .getRouterMappingEnableFlag());
}

TEST(NestedAlwaysReadLists, MissingWrapperEmptiesAndAnyChildNameIsAnItem)
{
    // Two held entries make the reset visible: without the wrapper element the list ends up empty,
    // not left at two. With a wrapper, children are counted whatever their name, so A, B and
    // DeviceSearchParam give three.
    std::vector<DeviceSearchParam> ranges(2);
    DeviceDetectSearchParam search;
    search.setDeviceSearchParamList(ranges);
    EXPECT_TRUE(readFrom<DeviceDetectSearchParamXml>("<D/>", search).getDeviceSearchParamList().empty());
    EXPECT_EQ(3u, readFrom<DeviceDetectSearchParamXml>(
                      "<D><DeviceSearchParamList><A/><B/><DeviceSearchParam/></DeviceSearchParamList></D>")
                      .getDeviceSearchParamList()
                      .size());
    // An empty list is still written as an empty wrapper, so the default text always shows the
    // child element.
    EXPECT_EQ(
        "<DeviceDetectSearchParam UseBroadcastDetectMode=\"false\" UseIPRangesDetectMode=\"false\" "
        "NetworkCardName=\"\">\n\t<DeviceSearchParamList />\n</DeviceDetectSearchParam>\n",
        written<DeviceDetectSearchParamXml>("DeviceDetectSearchParam", DeviceDetectSearchParam()));

    WifiAbilityParam ability;
    ability.setWifiSignalQualityList(std::vector<SignalQuality>(2));
    EXPECT_TRUE(readFrom<WifiAbilityParamXml>("<W/>", ability).getWifiSignalQualityList().empty());
    EXPECT_EQ(2u, readFrom<WifiAbilityParamXml>("<W><WifiSignalQualityList><Q Id=\"1\"/><R/>"
                                                "</WifiSignalQualityList></W>")
                      .getWifiSignalQualityList()
                      .size());
    EXPECT_EQ(
        "<WifiAbilityParam SupportFlag=\"false\" WifiDeviceName=\"\" WifiVersion=\"0\" Group=\"0\" "
        "BitPosition=\"0\" WorkValue=\"0\">\n\t<WifiSignalQualityList />\n</WifiAbilityParam>\n",
        written<WifiAbilityParamXml>("WifiAbilityParam", WifiAbilityParam()));
}

TEST(WifiXml, LenientReads)
{
    // The flag is true for the word true in upper case too, but not for 1; a missing attribute
    // reads as false.
    const struct {
        const char* xml;
        bool enabled;
    } flags[] = {{"<W/>", false}, {"<W EnableFlag=\"TRUE\"/>", true}, {"<W EnableFlag=\"1\"/>", false}};
    for (const auto& c : flags) {
        EXPECT_EQ(c.enabled, readFrom<WifiParamXml>(c.xml).getEnableFlag()) << c.xml;
    }
    // A password missing from the XML is cleared, so a caller that reads a partial record over a
    // held one loses the stored password.
    WifiParam held;
    held.setPassword("secret");
    EXPECT_EQ("", readFrom<WifiParamXml>("<W SSID=\"n\"/>", held).getPassword());
    EXPECT_EQ(0, readFrom<WifiHotspotParamXml>("<H SignalQuality=\"abc\"/>").getSignalQuality());
}

TEST(SignalQuality, TheRegistryKnowsNoSuchClass)
{
    // Registration has to succeed first; against an unfilled registry the null results below would
    // say nothing about this class.
    ASSERT_TRUE(registerModelDomains());
    for (const char* name : {"SignalQuality", "SignalQualityList"}) {
        std::unique_ptr<BaseDomain> byName(DomainFactory::createDomainByName(name));
        EXPECT_EQ(nullptr, byName) << name;
        std::unique_ptr<BaseDomain> list(DomainFactory::createDomainList(name));
        EXPECT_EQ(nullptr, list) << name;
    }
    // The object still reports type 427 although the mapping factory returns null for that number,
    // so code that looks up a mapping by type id must be ready for null.
    std::unique_ptr<IDomainXml> mapping(DomainXmlFactory::createDomainXmlByType(427));
    EXPECT_EQ(nullptr, mapping);
    EXPECT_EQ(427, SignalQuality().getTypeId());
}

}  // namespace
