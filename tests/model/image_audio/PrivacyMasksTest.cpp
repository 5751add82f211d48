// Privacy masks: BlindType's two starting values, the "Color" child, the
// list of mask areas named otherwise than their registered name, and values
// carried without range checks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/image_audio/PrivacyMasks.h"
#include "tests/model/image_audio/ImageAudioCases.h"
#include "tests/support/ModelTestUtil.h"

namespace {

using iatest::ReadCase;
using iatest::readCase;

// Each case reads a text into a mask object, often one that a setup function has filled, and
// compares the written result, which shows what a read keeps, resets or ignores. A missing list
// ends up empty, a missing colour or position child keeps the old one, and a child that is present
// starts afresh. The later tests check the starting value of BlindType, a list of mask areas whose
// items have their own tag, and the refusal of a foreign class.
void twoMaskTypes(BlindAbility& ability)
{
    ability.setBlindTypeAbilityList(std::vector<BlindTypeAbility>(2));
}

// Blue and alpha are both non-zero, so a kept colour differs from a new one. When a Color child is
// read that gives only red 255, both must drop to 0.
void blueArea(BlindAreaParam& area)
{
    ColorParam blue;
    blue.setBlue(200);
    blue.setAlpha(9);
    area.setColor(blue);
}

// Fills the first and the last of the six position values and leaves the rest at 0. POINT_90 is
// the text of exactly this position, so the two have to be changed together.
void positioned(BlindAreaInfo& info)
{
    PTZPointParam point;
    point.setPanPosion(90);
    point.setNightFocusValue(-3);
    info.setPTZPointParam(point);
}

// The attribute names are spelled as the written text has them, PanPosion and TiltPosion.
// Correcting the spelling here would make the comparison fail.
#define POINT_90                                                                                             \
    "<PTZPointParam PanPosion=\"90\" TiltPosion=\"0\" ZoomValue=\"0\" DZoomValue=\"0\" DayFocusValue=\"0\" " \
    "NightFocusValue=\"-3\" />"
// The channel has to be given as a string literal, such as "2", because it is joined with the
// literals around it; a plain number would not compile.
#define AREA_ATTRIBUTES(channel) \
    "ChannelId=\"" channel "\" AreaId=\"0\" EnableFlag=\"false\" AreaName=\"\" MirrorValue=\"0\" Type=\"0\""
// Shared by the cases that do not set a rectangle, which is all of those that write a mask area
// here.
#define AREA_ZERO "<AreaParam TopX=\"0\" TopY=\"0\" Width=\"0\" Height=\"0\" />"

// Keeps apart the value an object starts with and the value a read gives for a missing attribute.
// For BlindType these differ, -1 against 0.
TEST(PrivacyMaskXml, ReadsOfMaskTypesAreasAndPositions)
{
    // The bare item X shows both steps for BlindType: the new mask type starts at -1, then the
    // read finds no attribute and sets 0, which is what gets written. In the last case PanPosition
    // and TiltPosition match no field and are ignored, so both positions are 0, while ZoomValue is
    // 3. The old 90 and -3 are gone as well, because the position child is present and therefore
    // replaces the whole position.
    const ReadCase cases[] = {
        {"a missing BlindType reads 0, not the new object's -1", &readCase<BlindTypeAbility>,
         "<T><RGBColorList><RGBColor R=\"1\" /></RGBColorList></T>", "", true,
         "<T BlindType=\"0\"><RGBColorList><RGBColor R=\"1\" G=\"0\" B=\"0\" /></RGBColorList></T>"},
        {"a mask type without its colour list loses its colours", &readCase<BlindTypeAbility>,
         "<T BlindType=\"7\" />", "", true, "<T BlindType=\"7\"><RGBColorList /></T>"},
        {"an ability without \"BlindTypeAbilityList\" holds no mask type",
         &readCase<BlindAbility, twoMaskTypes>, "<A MaxBlindAreaNum=\"-5\" />", "", true,
         "<A MaxBlindAreaNum=\"-5\" BlindAreaRate=\"0\" BlindDeviceType=\"0\"><BlindTypeAbilityList /></A>"},
        {"mask types of any item name start at -1 and read 0", &readCase<BlindAbility>,
         "<A><BlindTypeAbilityList><X /></BlindTypeAbilityList></A>", "", true,
         "<A MaxBlindAreaNum=\"0\" BlindAreaRate=\"0\" BlindDeviceType=\"0\"><BlindTypeAbilityList>"
         "<BlindTypeAbility BlindType=\"0\"><RGBColorList /></BlindTypeAbility></BlindTypeAbilityList></A>"},
        {"an area without \"Color\" keeps its colour", &readCase<BlindAreaParam, blueArea>,
         "<P ChannelId=\"2\" />", "", true,
         "<P " AREA_ATTRIBUTES("2") "><Color Red=\"0\" Green=\"0\" Blue=\"200\" Alpha=\"9\" />" AREA_ZERO
                                    "</P>"},
        {"a \"Color\" with red 255 and no alpha is red 255, green, blue and alpha 0",
         &readCase<BlindAreaParam, blueArea>, "<P><Color Red=\"255\" /></P>", "", true,
         "<P " AREA_ATTRIBUTES("0") "><Color Red=\"255\" Green=\"0\" Blue=\"0\" Alpha=\"0\" />" AREA_ZERO
                                    "</P>"},
        {"a \"ColorParam\" child is not the colour", &readCase<BlindAreaParam, blueArea>,
         "<P><ColorParam Red=\"1\" /></P>", "", true,
         "<P " AREA_ATTRIBUTES("0") "><Color Red=\"0\" Green=\"0\" Blue=\"200\" Alpha=\"9\" />" AREA_ZERO
                                    "</P>"},
        {"a mask area without \"PTZPointParam\" keeps its position and reads its area",
         &readCase<BlindAreaInfo, positioned>, "<I><BlindAreaParam ChannelId=\"4\" /></I>", "", true,
         "<I><BlindAreaParam " AREA_ATTRIBUTES(
             "4") "><Color Red=\"0\" Green=\"0\" Blue=\"0\" Alpha=\"0\" />" AREA_ZERO
                  "</BlindAreaParam>" POINT_90 "</I>"},
        {"position attributes are matched by their spelling", &readCase<BlindAreaInfo, positioned>,
         "<I><PTZPointParam PanPosition=\"1\" TiltPosition=\"2\" ZoomValue=\"3\" /></I>", "", true,
         "<I><BlindAreaParam " AREA_ATTRIBUTES(
             "0") "><Color Red=\"0\" Green=\"0\" Blue=\"0\" Alpha=\"0\" />" AREA_ZERO
                  "</BlindAreaParam><PTZPointParam PanPosion=\"0\" TiltPosion=\"0\" ZoomValue=\"3\" "
                  "DZoomValue=\"0\" DayFocusValue=\"0\" NightFocusValue=\"0\" /></I>"},
    };
    iatest::expectCases(cases);
}

// A copy has to take the value of its source: 7 here, not the -1 that a new object starts with.
TEST(BlindTypeAbilityXml, NewObjectsAndCopiesKeepTheirBlindType)
{
    BlindTypeAbility made;
    EXPECT_EQ(-1, made.getBlindType());
    made.setBlindType(7);
    const BlindTypeAbility copy(made);
    EXPECT_EQ(7, copy.getBlindType());
    EXPECT_EQ(1893, copy.getTypeId());
    // BlindAbilityConfigure has a field of the same name that starts at 0, so the -1 belongs to
    // BlindTypeAbility and not to the field name.
    EXPECT_EQ(0, BlindAbilityConfigure().getBlindType());
}

// The channel and the pan value end up in two different children, so reading back both shows that
// the children of one item stay together.
BlindAreaInfo maskArea(int channel, int pan)
{
    BlindAreaParam area;
    area.setChannelId(channel);
    PTZPointParam point;
    point.setPanPosion(pan);
    BlindAreaInfo info;
    info.setBlindAreaParam(area);
    info.setPTZPointParam(point);
    return info;
}

TEST(BlindAreaInfoXml, AListNamesItsItemsBlindAreaInfoAndReadsBackInOrder)
{
    DomainVectorContainer<BlindAreaInfo> list;
    // A negative pan and the largest 32-bit int, to show that list items carry positions without a
    // range check.
    list.elements = {maskArea(1, -90), maskArea(2, 2147483647)};
    // The same form takes a whole container as well as a single object. The name given here
    // becomes the tag of the list only; the items inside are tagged BlindAreaInfo, while the
    // round-trip table writes a single object as BlindAreaInfoV2.
    const std::string text = modeltest::write<BlindAreaInfoXml>(list, "BlindAreaInfoV2List");
    EXPECT_EQ("<BlindAreaInfoV2List><BlindAreaInfo><BlindAreaParam " AREA_ATTRIBUTES(
                  "1") "><Color Red=\"0\" Green=\"0\" Blue=\"0\" Alpha=\"0\" />" AREA_ZERO
                       "</BlindAreaParam>"
                       "<PTZPointParam PanPosion=\"-90\" TiltPosion=\"0\" ZoomValue=\"0\" DZoomValue=\"0\" "
                       "DayFocusValue=\"0\" NightFocusValue=\"0\" "
                       "/></BlindAreaInfo><BlindAreaInfo><BlindAreaParam " AREA_ATTRIBUTES(
                           "2") "><Color Red=\"0\" Green=\"0\" Blue=\"0\" Alpha=\"0\" />" AREA_ZERO
                                "</BlindAreaParam><PTZPointParam PanPosion=\"2147483647\" TiltPosion=\"0\" "
                                "ZoomValue=\"0\" "
                                "DZoomValue=\"0\" DayFocusValue=\"0\" NightFocusValue=\"0\" "
                                "/></BlindAreaInfo></BlindAreaInfoV2List>",
              iatest::oneLine(text));
    DomainVectorContainer<BlindAreaInfo> back;
    // Reading goes through the same form, with an empty container to be filled. The items are
    // found under the tag that the write gave them.
    modeltest::read<BlindAreaInfoXml>(text, back);
    // Fatal, because the checks below index both elements.
    ASSERT_EQ(2u, back.elements.size());
    EXPECT_EQ(1, back.elements[0].getBlindAreaParam().getChannelId());
    EXPECT_EQ(-90, back.elements[0].getPTZPointParam().getPanPosion());
    EXPECT_EQ(2147483647, back.elements[1].getPTZPointParam().getPanPosion());
}

TEST(BlindAbilityConfigureXml, AcceptsItsOwnClassAndCopiesOnly)
{
    BlindAbilityConfigure config;
    // A negative width makes the copy differ from a new object, so the text below also shows that
    // the copy carried the value, and that it is not limited to zero.
    config.setBlindWidth(-5);
    const BlindAbilityConfigure copy(config);
    BlindAbilityConfigureXml xml;
    IDomainXml& entry = xml;
    modeltest::Node node = modeltest::make("BlindAbilityConfigure");
    // An object of a related mask class is refused, and the same node is then used for the
    // accepted write. The printed text therefore also shows that the refusal left nothing behind
    // in the node.
    EXPECT_FALSE(entry.createDomainXmlNode(BlindAbility(), node));
    EXPECT_TRUE(entry.createDomainXmlNode(copy, node));
    EXPECT_EQ(
        "<BlindAbilityConfigure MaxBlindAreaNum=\"0\" BlindWidth=\"-5\" BlindHeight=\"0\" BlindType=\"0\" "
        "/>\n",
        modeltest::print(node));
}

}  // namespace
