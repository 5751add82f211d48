// The device's hardware description, its hardware and software capabilities
// and a recorder's abilities: child order, names unlike their classes, the
// console lines of missing attributes and lists, and what a read keeps.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "base/DomainXmlNode.h"
#include "model/device/HardwareRecords.h"
#include "tests/model/device/DeviceReadCapture.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using devicetest::readCaptured;
using devicetest::writtenAs;

// The class list macro applies DOMAIN_TEST_ROW to its classes, which turns the list into table
// rows. The round trip tests below take their cases from this table.
const domaintest::ClassRow kHardwareRows[] = {DEVICE_HARDWARE_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(DeviceHardwareClasses, DeviceHardwareRoundTrip, kHardwareRows, 3);

const domaintest::ClassRow kWebRows[] = {DEVICE_HARDWARE_UNREGISTERED_CLASSES(DOMAIN_TEST_ROW)};

// The fixture has no state; it exists so that each row of kWebRows becomes a test case of its own,
// with the row delivered by GetParam().
class DeviceHardwareNestedOnlyRoundTrip : public ::testing::TestWithParam<domaintest::ClassRow> {};

TEST_P(DeviceHardwareNestedOnlyRoundTrip, DefaultAndFilledFormsReadBackToTheSameText)
{
    domaintest::expectNestedOnlyGoldenRoundTrip(GetParam(), 3);
}

// rowName supplies the suffix of each case name. Googletest requires these suffixes to be unique
// within a suite, so two rows must not give the same name.
INSTANTIATE_TEST_SUITE_P(DeviceHardwareNestedOnly, DeviceHardwareNestedOnlyRoundTrip,
                         ::testing::ValuesIn(kWebRows), domaintest::rowName);

// The names of the element's attributes (from its printed start tag) or of
// its child elements, in order.
std::vector<std::string> namesOf(const std::string& text, bool attributes)
{
    std::vector<std::string> names;
    if (attributes) {
        // Cutting at the first '>' keeps attributes of child elements out of the result. It relies
        // on no attribute value containing a '>', which holds for the default forms passed in
        // here.
        const std::string tag = text.substr(0, text.find('>'));
        // Each name="..." of the start tag: the letters and digits before "=\"".
        for (std::size_t at = tag.find("=\""); at != std::string::npos; at = tag.find("=\"", at + 2)) {
            // Walks back from the equals sign to the start of the name: for DiskNumber="0" it
            // stops at the space before the D. The test for begin > 0 keeps the unsigned index
            // from wrapping, and the cast is needed because isalnum is undefined for negative char
            // values.
            std::size_t begin = at;
            while (begin > 0 && std::isalnum(static_cast<unsigned char>(tag[begin - 1])))
                --begin;
            names.push_back(tag.substr(begin, at - begin));
        }
        return names;
    }
    // Parsing the text again gives the direct children alone, so a nested element such as
    // PTZParamList inside PTZParam is not listed.
    domaintest::Node node = domaintest::parse(text);
    std::vector<SafePointer<DomainXmlNode> > children;
    node->getChildNodes(children);
    for (SafePointer<DomainXmlNode>& child : children) {
        std::string name;
        child->getName(name);
        names.push_back(name);
    }
    return names;
}

// Builds a layout with a single model. Its id acts as a marker that tells later whether a read
// kept this layout or put another in its place.
LayoutAbility layoutWith(int modelId)
{
    LayoutModel model;
    model.setModelId(modelId);
    LayoutAbility layout;
    layout.setLayoutModelList({model});
    return layout;
}

TEST(HardwareInfoXml, DefaultWritesItsTwentyTwoChildrenInOrder)
{
    const std::string text = writtenAs<HardwareInfoXml>("HardwareInfo", HardwareInfo());
    // The whole sequence is compared, so a child that is added, dropped, renamed or moved fails
    // the test.
    const std::vector<std::string> children = {"GPIOAlarmInList",
                                               "GPIOAlarmOutList",
                                               "GPIOLEDList",
                                               "PIRAlarmList",
                                               "GPIOABFList",
                                               "RS232List",
                                               "RS485List",
                                               "PTZParam",
                                               "VirtualUARTList",
                                               "VirtualAlarmIn",
                                               "VirtualAlarmOut",
                                               "VirtualPTZ",
                                               "FisheyePTZ",
                                               "GPIOHMotorOriginCheckList",
                                               "GPIOVMotorOriginCheckList",
                                               "PTZControlDeviceList",
                                               "PTZControlDeviceParam",
                                               "AudioInterphoneConfigure",
                                               "AudioInTypeAbility",
                                               "AudioOutTypeAbility",
                                               "DiskAbility",
                                               "NetworkAbility"};
    EXPECT_EQ(children, namesOf(text, false));
    // HardwareInfo carries all its data in children; its own start tag has no attributes.
    EXPECT_TRUE(namesOf(text, true).empty());
    // An empty list is still written as an empty element instead of being left out. The next two
    // checks look one level deeper, at the defaults written inside nested objects.
    EXPECT_NE(std::string::npos, text.find("\t<GPIOAlarmInList />\n")) << text;
    EXPECT_NE(std::string::npos,
              text.find("\t<PTZParam InternalFlag=\"false\" ThreeDimensionalPositioningFlag=\"false\" "
                        "OSDSupportFlag=\"false\" CtrlType=\"0\">\n\t\t<PTZParamList />\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("\t<VirtualAlarmIn VirtualUARTId=\"0\">\n")) << text;
}

TEST(HardwareInfoXml, MissingWrappersEmptyListsAndMissingObjectsKeepTheirMembers)
{
    // Lists and nested objects are both filled with values unlike their defaults, because a
    // missing element treats the two kinds differently.
    HardwareInfo start;
    start.setRS232List(std::vector<COMConfigItem>(2));
    start.setGPIOLEDList(std::vector<GPIOSignalConfigItem>(1));
    start.setPTZControlDeviceList(std::vector<PTZControlDeviceItem>(3));
    InternalPTZParam internal;
    internal.setCtrlType(5);
    start.setPTZParam(internal);
    VirtualGPIOSignalItem alarmIn;
    alarmIn.setVirtualUARTId(6);
    start.setVirtualAlarmIn(alarmIn);

    // Reading into a copy leaves start intact, so the second half of the test can begin from the
    // same filled state.
    HardwareInfo back = start;
    devicetest::ReadOutcome out = readCaptured<HardwareInfoXml>("<HardwareInfo/>", back);
    EXPECT_TRUE(out.answer);
    EXPECT_EQ("", out.console);
    // Lists whose container is missing are emptied, while the nested objects below keep their 5
    // and 6. None of this prints a console line.
    EXPECT_TRUE(back.getRS232List().empty());
    EXPECT_TRUE(back.getGPIOLEDList().empty());
    EXPECT_TRUE(back.getPTZControlDeviceList().empty());
    EXPECT_EQ(5, back.getPTZParam().getCtrlType());
    EXPECT_EQ(6, back.getVirtualAlarmIn().getVirtualUARTId());

    // Any order, first of a name, items of any name.
    back = start;
    out = readCaptured<HardwareInfoXml>(
        "<HardwareInfo><VirtualAlarmOut VirtualUARTId=\"8\"/><RS232List><A Id=\"1\"/><B "
        "Id=\"2\"/><C/></RS232List>"
        "<PTZParam CtrlType=\"9\"/><PTZParam CtrlType=\"10\"/><RS232List><D/></RS232List></HardwareInfo>",
        back);
    EXPECT_EQ("", out.console);
    // The items A, B and C all count, and the second RS232List with D is ignored. PTZParam follows
    // the same rule and gives 9, not 10. VirtualAlarmOut takes the new 8 while the absent
    // VirtualAlarmIn still holds 6.
    ASSERT_EQ(3u, back.getRS232List().size());
    EXPECT_EQ(2, back.getRS232List()[1].getId());
    EXPECT_EQ(9, back.getPTZParam().getCtrlType());
    EXPECT_EQ(8, back.getVirtualAlarmOut().getVirtualUARTId());
    EXPECT_EQ(6, back.getVirtualAlarmIn().getVirtualUARTId());
}

TEST(HardwareCapabilityXml, EmptyElementPrintsEighteenLinesInOrder)
{
    HardwareCapability cap;
    // One number and one flag are preset so that the checks at the end can tell a reset from a
    // member that was not touched.
    cap.setChannelNum(4);
    cap.setPOEEnable(true);
    devicetest::ReadOutcome out = readCaptured<HardwareCapabilityXml>("<HardwareCapability/>", cap);
    EXPECT_TRUE(out.answer);
    std::string expected;
    // The twelve numbers are reported first, under the name of the mapping class, and the six
    // flags after them in the shorter getProperty form: 18 lines in all. The space before each
    // line break belongs to the expected text.
    for (const char* name :
         {"ChannelNum", "AudioInNum", "SoundChannelType", "AudioOutNum", "AlarmInNum", "AlarmOutNum",
          "RS485Num", "RS232Num", "WireNetworkNum", "USBNum", "SDNum", "HardDiskNum"})
        expected += std::string("HardwareCapabilityXml::parseDomainXmlNode get ") + name + " failed \n";
    for (const char* name :
         {"WiFiEnable", "POEEnable", "IREnable", "PIREnable", "BNCEnable", "InternalPTZEnable"})
        expected += std::string("getProperty get ") + name + " failed \n";
    // The lines report the missing attributes, but the read as a whole still answers true and
    // resets the members to 0 and false.
    EXPECT_EQ(expected, out.console);
    EXPECT_EQ(0, cap.getChannelNum());
    EXPECT_FALSE(cap.getPOEEnable());
}

TEST(HardwareCapabilityXml, FeatureFlagsReadTrueInAnyCaseAndOtherTextSilentlyFalse)
{
    struct Case {
        const char* value;
        bool flag;
    } const cases[] = {{"TRUE", true}, {"true", true}, {"yes", false}, {"1", false}, {"False", false}};
    for (const Case& c : cases) {
        HardwareCapability cap;
        // Starting from the opposite value makes the check meaningful: a read that left the flag
        // alone would fail in every row.
        cap.setWiFiEnable(!c.flag);
        // All other attributes are present, so any console line could come only from WiFiEnable.
        // Values such as "yes" and "1" turn into false without a message, unlike a missing
        // attribute.
        devicetest::ReadOutcome out = readCaptured<HardwareCapabilityXml>(
            std::string(
                "<H ChannelNum=\"1\" AudioInNum=\"1\" SoundChannelType=\"1\" AudioOutNum=\"1\" "
                "AlarmInNum=\"1\" AlarmOutNum=\"1\" RS485Num=\"1\" RS232Num=\"1\" WireNetworkNum=\"1\" "
                "USBNum=\"1\" SDNum=\"1\" HardDiskNum=\"1\" POEEnable=\"true\" IREnable=\"true\" "
                "PIREnable=\"true\" BNCEnable=\"true\" InternalPTZEnable=\"true\" WiFiEnable=\"") +
                c.value + "\"/>",
            cap);
        EXPECT_EQ("", out.console) << c.value;
        EXPECT_EQ(c.flag, cap.getWiFiEnable()) << c.value;
    }
}

TEST(SoftwareCapabilityXml, FunctionListIsKeptUnlessItsContainerHoldsItems)
{
    // SupportFunctionList is written even when it is empty, which is why the read has to deal with
    // an empty container as well as a missing one.
    EXPECT_EQ(
        "<S LoginUserMaxNum=\"0\" PreviewMaxNum=\"0\" PlaybackMaxNum=\"0\">\n\t<SupportFunctionList "
        "/>\n</S>\n",
        writtenAs<SoftwareCapabilityXml>("S", SoftwareCapability()));
    // The first three rows offer no usable item: no container, an empty one, and one whose child
    // has another name. The old {9, 9} stays in each. In the last row the entry without a value
    // and the Other element are skipped, and the result {3, 7} replaces the old list instead of
    // extending it.
    struct Case {
        const char* children;
        std::vector<int> list;
    } const cases[] = {
        {"", {9, 9}},
        {"<SupportFunctionList/>", {9, 9}},
        {"<SupportFunctionList><Other SupportFunction=\"1\"/></SupportFunctionList>", {9, 9}},
        {"<SupportFunctionList><SupportFunction SupportFunction=\"3\"/><SupportFunction/>"
         "<Other SupportFunction=\"5\"/><SupportFunction SupportFunction=\"7\"/></SupportFunctionList>",
         {3, 7}},
    };
    for (const Case& c : cases) {
        SoftwareCapability cap;
        cap.setSupportFunctionList({9, 9});
        cap.setPreviewMaxNum(4);
        devicetest::ReadOutcome out = readCaptured<SoftwareCapabilityXml>(
            std::string("<S LoginUserMaxNum=\"2\">") + c.children + "</S>", cap);
        EXPECT_EQ("", out.console);
        EXPECT_EQ(c.list, cap.getSupportFunctionList()) << c.children;
        EXPECT_EQ(2, cap.getLoginUserMaxNum());
        // PreviewMaxNum was set to 4 and is missing from the element, so it drops to 0. This class
        // prints nothing for a missing attribute, unlike HardwareCapability.
        EXPECT_EQ(0, cap.getPreviewMaxNum());
    }
}

TEST(WebAbilityXml, MissingLayoutKeepsItAndMissingCountsReadZero)
{
    WebAbility web;
    // The layout is a child and the login count an attribute, so the read below, which has
    // neither, keeps the first and sets the second to 0.
    web.setLayoutAbility(layoutWith(3));
    web.setMaxLoginNum(8);
    devicetest::ReadOutcome out =
        readCaptured<WebAbilityXml>("<WebAbility MaxPlaybackChannelNum=\"2\"/>", web);
    EXPECT_EQ("", out.console);
    ASSERT_EQ(1u, web.getLayoutAbility().getLayoutModelList().size());
    EXPECT_EQ(3, web.getLayoutAbility().getLayoutModelList()[0].getModelId());
    EXPECT_EQ(2, web.getMaxPlaybackChannelNum());
    EXPECT_EQ(0, web.getMaxLoginNum());
}

TEST(NVRDeviceAbilityXml, DefaultFormHasTwelveAttributesThenEightChildren)
{
    const std::string text = writtenAs<NVRDeviceAbilityXml>("NVRDeviceAbility", NVRDeviceAbility());
    // The extra parentheses around the vector are required: without them the preprocessor would
    // split the braced list at its commas and pass too many arguments to the macro.
    EXPECT_EQ((std::vector<std::string>{"MaxChannelNumber", "DiskNumber", "MaxDispatchNumber",
                                        "MaxDecodeAbility", "MaxBitRate", "MaxPlaybackChannelNumber",
                                        "AlarmInDeviceNumber", "AlarmOutputDeviceNumber", "InterPhoneFlag",
                                        "PlaybackSpeed", "RS232Number", "RS485Number"}),
              namesOf(text, true));
    EXPECT_EQ((std::vector<std::string>{"MonitorAbilityList", "LayoutAbility", "DecodingAbility",
                                        "FileSystemAbilityList", "NetworkAbility", "WebAbility",
                                        "PlaybackLayoutAbility", "MonitorTypeAbility"}),
              namesOf(text, false));
    // PlaybackSpeed is text, so its default is an empty string among attributes that default to 0
    // or false.
    EXPECT_NE(std::string::npos, text.find("InterPhoneFlag=\"false\" PlaybackSpeed=\"\" RS232Number=\"0\""))
        << text;
    EXPECT_NE(std::string::npos, text.find("\t<MonitorTypeAbility />\n")) << text;
}

TEST(NVRDeviceAbilityXml, EmptyElementPrintsItsLinesInOrderAndKeepsNestedObjects)
{
    NVRDeviceAbility ability;
    // Each kind of member is preset here, a number, a text, two lists and a nested layout, to show
    // which of them survive an empty element.
    ability.setMaxBitRate(5);
    ability.setPlaybackSpeed("1,2");
    ability.setMonitorAbilityList(std::vector<MonitorAbility>(2));
    ability.setMonitorTypeAbility(std::vector<MonitorTypeAbility>(1));
    ability.setLayoutAbility(layoutWith(4));
    devicetest::ReadOutcome out = readCaptured<NVRDeviceAbilityXml>("<NVRDeviceAbility/>", ability);
    EXPECT_TRUE(out.answer);
    std::string expected;
    // These nine attributes are reported before any list, so the read handles them first.
    for (const char* name :
         {"MaxChannelNumber", "DiskNumber", "MaxDispatchNumber", "MaxDecodeAbility", "MaxBitRate",
          "MaxPlaybackChannelNumber", "AlarmInDeviceNumber", "AlarmOutputDeviceNumber", "InterPhoneFlag"})
        expected += std::string("getProperty get ") + name + " failed \n";
    // The order of the lines mirrors the order of the read: the two lists come before the last
    // three attributes, and the monitor types come last. A missing monitor or file system list
    // costs two lines, a missing monitor type list one, and the missing nested objects are passed
    // over in silence.
    expected +=
        "getConfigNode NODE_MONITOR_ABILITY_LIST failed\n"
        "parseDomainXmlNode objMonitorAbilityList failed\n"
        "getConfigNode NODE_FILE_SYSTEM_ABILITY_LIST failed\n"
        "parseDomainXmlNode objFileSystemAbilityList failed\n"
        "getProperty get PlaybackSpeed failed \n"
        "getProperty get RS232Number failed \n"
        "getProperty get RS485Number failed \n"
        "parseDomainXmlNode objMonitorTypeAbilityList failed\n";
    EXPECT_EQ(expected, out.console);
    EXPECT_EQ(0, ability.getMaxBitRate());
    EXPECT_EQ("", ability.getPlaybackSpeed());
    EXPECT_TRUE(ability.getMonitorAbilityList().empty());
    EXPECT_TRUE(ability.getMonitorTypeAbility().empty());
    // The layout is the one preset member that is kept, because its missing child does not touch
    // it.
    EXPECT_EQ(4, ability.getLayoutAbility().getLayoutModelList()[0].getModelId());
}

TEST(NVRDeviceAbilityXml, MonitorTypeItemsStopAtTheFirstIncompleteOneAndLayoutsAreIndependent)
{
    NVRDeviceAbility ability;
    ability.setLayoutAbility(layoutWith(4));
    // All twelve attributes and both of the other lists are supplied, which leaves the monitor
    // types as the sole source of console lines.
    devicetest::ReadOutcome out = readCaptured<NVRDeviceAbilityXml>(
        "<N MaxChannelNumber=\"1\" DiskNumber=\"1\" MaxDispatchNumber=\"1\" MaxDecodeAbility=\"1\" "
        "MaxBitRate=\"1\" "
        "MaxPlaybackChannelNumber=\"1\" AlarmInDeviceNumber=\"1\" AlarmOutputDeviceNumber=\"1\" "
        "InterPhoneFlag=\"true\" PlaybackSpeed=\"x\" RS232Number=\"1\" RS485Number=\"1\">"
        "<MonitorAbilityList/><FileSystemAbilityList/>"
        "<PlaybackLayoutAbility><LayoutModelList><LayoutModel ModelId=\"7\"/></LayoutModelList>"
        "</PlaybackLayoutAbility>"
        "<MonitorTypeAbility><M MonitorID=\"1\" MonitorName=\"a\"/><M MonitorID=\"2\"/>"
        "<M MonitorID=\"3\" MonitorName=\"c\"/></MonitorTypeAbility></N>",
        ability);
    // The failure inside the monitor type list is printed but does not turn the answer of the
    // whole read into false.
    EXPECT_TRUE(out.answer);
    EXPECT_EQ(
        "MonitorTypeAbilityXml::parseDomainXmlNode get MonitorName failed \n"
        "parseDomainXmlNode objMonitorTypeAbilityList failed\n",
        out.console);
    // The first item is complete and stays. The second lacks MonitorName and ends the loop, so the
    // third is not reached although it is complete.
    ASSERT_EQ(1u, ability.getMonitorTypeAbility().size());
    EXPECT_EQ("a", ability.getMonitorTypeAbility()[0].getMonitorName());
    // Both layouts have the same class but separate elements. The absent LayoutAbility keeps model
    // 4, and PlaybackLayoutAbility takes 7 from its own child.
    EXPECT_EQ(4, ability.getLayoutAbility().getLayoutModelList()[0].getModelId());
    EXPECT_EQ(7, ability.getPlaybackLayoutAbility().getLayoutModelList()[0].getModelId());
    EXPECT_TRUE(ability.getInterPhoneFlag());
}

TEST(HardwareRecordsXml, EntryPointsRefuseObjectsAndListsOfOtherClasses)
{
    // Pairs a mapping with an object of a class it does not handle. Both are held through base
    // pointers, so the calls below go through the virtual entry points, as they would for a caller
    // that does not know the concrete class.
    struct Case {
        std::unique_ptr<IDomainXml> xml;
        std::unique_ptr<BaseDomain> other;
    };
    std::vector<Case> cases;
    // The cases are pushed one at a time because unique_ptr can be moved but not copied, and a
    // vector built from a braced list would have to copy them.
    cases.push_back({std::make_unique<HardwareInfoXml>(), std::make_unique<HardwareCapability>()});
    cases.push_back({std::make_unique<HardwareCapabilityXml>(), std::make_unique<SoftwareCapability>()});
    cases.push_back({std::make_unique<NVRDeviceAbilityXml>(), std::make_unique<WebAbility>()});
    cases.push_back({std::make_unique<WebAbilityXml>(), std::make_unique<NVRDeviceAbility>()});
    // This row hands over a list instead of a single object. The container alone is not enough for
    // acceptance: its entries must be of the class the mapping handles.
    cases.push_back(
        {std::make_unique<NVRDeviceAbilityXml>(), std::make_unique<DomainVectorContainer<HardwareInfo> >()});
    for (Case& c : cases) {
        domaintest::Node node = domaintest::make("E");
        EXPECT_FALSE(c.xml->createDomainXmlNode(*c.other, node));
        EXPECT_FALSE(c.xml->parseDomainXmlNode(node, *c.other));
        // The refused write must add nothing, neither attributes nor children, so the element
        // still prints empty.
        EXPECT_EQ("<E />\n", domaintest::print(node));
    }
    DomainVectorContainer<HardwareInfo> list;
    list.elements.resize(2);
    domaintest::Node node = domaintest::make("HardwareInfoList");
    // The counterpart to the refusals: a list of the right class is accepted through the same
    // BaseDomain overload, and its two entries become two HardwareInfo children.
    EXPECT_TRUE(HardwareInfoXml().createDomainXmlNode(static_cast<const BaseDomain&>(list), node));
    EXPECT_EQ((std::vector<std::string>{"HardwareInfo", "HardwareInfo"}),
              namesOf(domaintest::print(node), false));
}

}  // namespace
