// Fisheye classes: nested settings kept when their child is missing, the
// mounting types list kept when empty, the layout ability's console lines,
// and lists filed under the bare name made by no name.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/ConsoleSink.h"
#include "model/ModelDomains.h"
#include "model/registry/DomainFactory.h"
#include "model/video/Fisheye.h"
#include "tests/support/BodyXmlTestUtil.h"

namespace {

using bodytest::readFrom;
using bodytest::written;

// Pins the XML reading and writing rules of the fisheye classes, the console lines printed by the
// layout support class, and which names the factory accepts. Most reads start from a prepared
// object, because the rules differ by kind of content: a nested object or the mounting types
// survive when their element is missing, while the video ability and layout lists are emptied. The
// console test depends on the order of its calls, since captured text is taken after the step that
// printed it. The registry test needs the model domains registered before it asks for names.
TEST(FisheyeParamXml, DefaultFormAndAMissingChildKeptOnRead)
{
    EXPECT_EQ(
        "<FisheyeParam>\n"
        "\t<FisheyeDewarpModeParam VersionId=\"0\" FisheyeVideoMode=\"0\" DewarpMode=\"0\" />\n"
        "\t<FisheyeMountParam FisheyeMountType=\"0\" />\n"
        "</FisheyeParam>\n",
        written<FisheyeParamXml>("FisheyeParam", FisheyeParam()));
    FisheyeDewarpModeParam dewarp;
    dewarp.setDewarpMode(3);
    FisheyeParam start;
    start.setFisheyeDewarpModeParam(dewarp);
    // The text carries the mounting child alone, so the mounting type comes from the XML and the
    // dewarp mode 3 can come from nowhere but the start object.
    const FisheyeParam read =
        readFrom<FisheyeParamXml>("<F><FisheyeMountParam FisheyeMountType=\"2\"/></F>", start);
    EXPECT_EQ(2, read.getFisheyeMountParam().getFisheyeMountType());
    EXPECT_EQ(3, read.getFisheyeDewarpModeParam().getDewarpMode());
}

TEST(FisheyeAbilityXml, MountingChildIsFishMountAbility)
{
    FisheyeMountAbility mount;
    mount.setFisheyeMountTypeList({1, 2});
    FisheyeAbility start;
    start.setFishMountAbility(mount);
    start.setFisheyeVideoAbilityList(std::vector<FisheyeVideoAbility>(2));
    // The child is named after its class, FisheyeMountAbility, and is therefore not recognised:
    // the 9 is ignored and 1, 2 stay. The missing video ability list is emptied in the same read,
    // so the two rules are seen side by side.
    const FisheyeAbility read = readFrom<FisheyeAbilityXml>(
        "<F><FisheyeMountAbility><FisheyeMountTypeList><FisheyeMountType FisheyeMountType=\"9\"/>"
        "</FisheyeMountTypeList></FisheyeMountAbility></F>",
        start);
    EXPECT_EQ((std::vector<int>{1, 2}), read.getFishMountAbility().getFisheyeMountTypeList());
    EXPECT_TRUE(read.getFisheyeVideoAbilityList().empty());
    // The same content under FishMountAbility is accepted, and 9 replaces 1, 2 rather than being
    // added to them.
    EXPECT_EQ(
        (std::vector<int>{9}),
        readFrom<FisheyeAbilityXml>("<F><FishMountAbility><FisheyeMountTypeList><FisheyeMountType "
                                    "FisheyeMountType=\"9\"/></FisheyeMountTypeList></FishMountAbility></F>",
                                    start)
            .getFishMountAbility()
            .getFisheyeMountTypeList());
}

TEST(FisheyeMountAbilityXml, MountTypesKeptWhenTheListIsMissingOrEmpty)
{
    EXPECT_EQ("<FisheyeMountAbility>\n\t<FisheyeMountTypeList />\n</FisheyeMountAbility>\n",
              written<FisheyeMountAbilityXml>("FisheyeMountAbility", FisheyeMountAbility()));
    FisheyeMountAbility start;
    start.setFisheyeMountTypeList({1, 2});
    // The old types give way once the list yields at least one usable entry. A missing list, an
    // empty one and one holding just a foreign element all leave 1, 2 in place. In the last row
    // the entry without its attribute is skipped, so the result is 4, 5 and not 4, 0, 5.
    const struct {
        const char* text;
        std::vector<int> types;
    } cases[] = {
        {"<M/>", {1, 2}},
        {"<M><FisheyeMountTypeList/></M>", {1, 2}},
        {"<M><FisheyeMountTypeList><Other FisheyeMountType=\"7\"/></FisheyeMountTypeList></M>", {1, 2}},
        {"<M><FisheyeMountTypeList><FisheyeMountType FisheyeMountType=\"4\"/><FisheyeMountType/>"
         "<FisheyeMountType FisheyeMountType=\"5\"/></FisheyeMountTypeList></M>",
         {4, 5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.types, readFrom<FisheyeMountAbilityXml>(c.text, start).getFisheyeMountTypeList())
            << c.text;
    }
}

TEST(FisheyeVideoLayoutSupportXml, WritersAndReaderPrintTheirTraceLines)
{
    // The capture has to exist before the first write, because writing is what prints the line
    // checked below.
    ScopedConsoleCapture console;
    EXPECT_EQ(
        "<FisheyeVideoLayoutSupport SensorSize=\"0\" width=\"0\" height=\"0\">\n"
        "\t<FisheyeVideoLayoutList />\n"
        "</FisheyeVideoLayoutSupport>\n",
        written<FisheyeVideoLayoutSupportXml>("FisheyeVideoLayoutSupport", FisheyeVideoLayoutSupport()));
    EXPECT_EQ(".\\FisheyeVideoLayoutSupportXml41 nSensorSize = 0 ,nwidth = 0  nheight = 0  \n",
              console.take());

    // The list overload of the writer is called directly here, so the test builds the container
    // and the target node itself.
    DomainVectorContainer<FisheyeVideoLayoutSupport> list;
    list.elements.resize(2);
    list.elements[1].setSensorSize(8);
    list.elements[1].setwidth(1920);
    list.elements[1].setheight(1080);
    SafePointer<DomainXmlNode> node(new DomainXmlNode("FisheyeVideoLayoutSupportList"));
    EXPECT_TRUE(FisheyeVideoLayoutSupportXml().createDomainXmlNode(list, node));
    // The list writer prints its count first and then one line for each element in order. The
    // values 8, 1920 and 1080 belong to the second element, which shows that the lines follow the
    // container. The text from the single write above is absent because it was already taken.
    EXPECT_EQ(
        ".\\FisheyeVideoLayoutSupportXml113 p_objFisheyeVideoLayoutSupportList.size() = 2  \n"
        ".\\FisheyeVideoLayoutSupportXml41 nSensorSize = 0 ,nwidth = 0  nheight = 0  \n"
        ".\\FisheyeVideoLayoutSupportXml41 nSensorSize = 8 ,nwidth = 1920  nheight = 1080  \n",
        console.take());

    FisheyeVideoLayoutSupport start;
    start.setFisheyeVideoLayoutList(std::vector<FisheyeVideoLayout>(1));
    const FisheyeVideoLayoutSupport read = readFrom<FisheyeVideoLayoutSupportXml>("<F/>", start);
    EXPECT_TRUE(read.getFisheyeVideoLayoutList().empty());
    // The bare element lacks three attributes and the list, which gives five lines: one for each
    // attribute, then two for the list. The comparison is exact, so the space before the line end
    // in the first three lines and its absence in the last two both matter.
    EXPECT_EQ(
        "getProperty get SensorSize failed \n"
        "getProperty get m_nwidth failed \n"
        "getProperty get m_nheight failed \n"
        "getConfigNode NODE_FISHEYE_VIDEO_LAYOUT_LIST failed\n"
        "parseDomainXmlNode objFisheyeVideoLayoutList failed\n",
        console.take());
    // With the attributes present and the list element there, though empty, nothing is printed:
    // the list messages are about a missing element, not about a list without entries. The object
    // read is dropped because the console text is what counts.
    readFrom<FisheyeVideoLayoutSupportXml>(
        "<F SensorSize=\"1\" width=\"2\" height=\"3\"><FisheyeVideoLayoutList/></F>");
    EXPECT_EQ("", console.take());
}

TEST(FisheyeRegistry, ListsFiledUnderTheBareNameAreMadeByNoName)
{
    // Lookups by name depend on this registration, so the test stops here if it fails.
    ASSERT_TRUE(registerModelDomains());
    const char* bare[] = {"FisheyeMountParam",      "FisheyeMountAbility", "FisheyeVideoAbility",
                          "FisheyeAbility",         "FisheyeParam",        "FisheyeDewarpMode",
                          "FisheyeDewarpModeParam", "RegionDewarp",        "FisheyeRegionDewarp",
                          "FisheyeVideoLayout"};
    for (const char* name : bare) {
        std::unique_ptr<BaseDomain> single(DomainFactory::createDomainByName(name));
        ASSERT_NE(nullptr, single) << name;
        // A list made by the factory reports 99999, as the last check of this test shows. A
        // different id therefore means that the bare name made the class itself and not its list.
        EXPECT_NE(99999, single->getTypeId()) << name;
        EXPECT_EQ(nullptr,
                  std::unique_ptr<BaseDomain>(DomainFactory::createDomainByName(std::string(name) + "List")))
            << name;
    }
    // This class is the counterexample: its list is filed under the name with the List ending, so
    // the factory can make it.
    std::unique_ptr<BaseDomain> list(DomainFactory::createDomainByName("FisheyeVideoLayoutSupportList"));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(99999, list->getTypeId());
}

}  // namespace
