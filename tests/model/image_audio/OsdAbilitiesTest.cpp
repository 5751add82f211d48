// OSD abilities: object lists emptied when their child is missing, plain
// value lists kept, item names, and OSDType's id outside its block.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/image_audio/OsdAbilities.h"
#include "tests/model/image_audio/ImageAudioCases.h"
#include "tests/support/ModelTestUtil.h"

namespace {

using iatest::ReadCase;
using iatest::readCase;

// The tests read short texts into font and format abilities and compare what is written back, then
// check a full round trip and the refusal of objects of another class. Many cases start from an
// object filled by fontAbilityWithValues, so a kept value and an emptied list both show in the
// output. This text is the part of that output after the alpha list: the inverse colours are
// empty, but the size list holds the 16x16 from that function, so it fits only cases that start
// from it and keep its sizes.
#define EMPTY_FONT_LISTS_AFTER_ALPHA                                                                     \
    "<VideoOSDFontInverseColorList /><FontSizeAbilityList><FontSizeAbility FontSizeAbility=\"16x16\" />" \
    "</FontSizeAbilityList>"

// A font ability that holds a font size, an alpha value and an OSD type.
void fontAbilityWithValues(OSDFontAbility& ability)
{
    ability.setFontSizeAbilityList({"16x16"});
    // The value 5 appears in no input text below, so a 5 in the output can only have been kept
    // from here.
    ability.setVideoOSDFontAlphaList({5});
    OSDType type;
    // Id 2 differs from the id 4 that one case reads, so the output tells a replaced list from a
    // kept one.
    type.setID(2);
    ability.setOSDTypeList({type});
}

// Plain value lists and object lists follow different rules. A value list is replaced only when
// the text brings at least one usable item, while an object list always takes the state of the
// text and ends up empty when its element is missing.
TEST(OSDFontAbilityXml, ValueListsAreKeptAndObjectListsEmptied)
{
    // In the alpha case the text offers 10, an item without a value, 99 under another name and 30,
    // and the result is 10 and 30 with the old 5 gone. In the size case no item has the right
    // name, so 16x16 stays although the list element is present. Object lists ignore item names:
    // the item C becomes a colour with B 3 and R and G 0, and the bare X becomes a time format
    // with id 0 and an empty description.
    const ReadCase cases[] = {
        {"an element without children keeps the values and empties the object lists",
         &readCase<OSDFontAbility, fontAbilityWithValues>, "<F />", "", true,
         "<F><VideoOSDFontTypeList /><VideoOSDFontColorList /><VideoOSDFontAlphaList>"
         "<VideoOSDFontAlpha VideoOSDFontAlpha=\"5\" /></VideoOSDFontAlphaList>" EMPTY_FONT_LISTS_AFTER_ALPHA
         "<OSDTypeList /></F>"},
        {"alpha items: without the value or of another name are skipped",
         &readCase<OSDFontAbility, fontAbilityWithValues>,
         "<F><VideoOSDFontAlphaList><VideoOSDFontAlpha VideoOSDFontAlpha=\"10\" /><VideoOSDFontAlpha />"
         "<Other VideoOSDFontAlpha=\"99\" /><VideoOSDFontAlpha VideoOSDFontAlpha=\"30\" "
         "/></VideoOSDFontAlphaList>"
         "<OSDTypeList><OSDType ID=\"4\" Name=\"time\" /></OSDTypeList></F>",
         "", true,
         "<F><VideoOSDFontTypeList /><VideoOSDFontColorList /><VideoOSDFontAlphaList>"
         "<VideoOSDFontAlpha VideoOSDFontAlpha=\"10\" /><VideoOSDFontAlpha VideoOSDFontAlpha=\"30\" />"
         "</VideoOSDFontAlphaList>" EMPTY_FONT_LISTS_AFTER_ALPHA
         "<OSDTypeList><OSDType ID=\"4\" Name=\"time\" /></OSDTypeList></F>"},
        {"a size list without \"FontSizeAbility\" items keeps the sizes",
         &readCase<OSDFontAbility, fontAbilityWithValues>,
         "<F><FontSizeAbilityList><Size FontSizeAbility=\"8\" /></FontSizeAbilityList></F>", "", true,
         "<F><VideoOSDFontTypeList /><VideoOSDFontColorList /><VideoOSDFontAlphaList>"
         "<VideoOSDFontAlpha VideoOSDFontAlpha=\"5\" /></VideoOSDFontAlphaList>" EMPTY_FONT_LISTS_AFTER_ALPHA
         "<OSDTypeList /></F>"},
        {"colour lists hold RGBColor items under the members' names, read whatever the item name",
         &readCase<OSDFontAbility>,
         "<F><VideoOSDFontColorList><RGBColor R=\"-1\" G=\"1000\" /></VideoOSDFontColorList>"
         "<VideoOSDFontInverseColorList><C B=\"3\" /></VideoOSDFontInverseColorList></F>",
         "", true,
         "<F><VideoOSDFontTypeList /><VideoOSDFontColorList><RGBColor R=\"-1\" G=\"1000\" B=\"0\" />"
         "</VideoOSDFontColorList><VideoOSDFontAlphaList /><VideoOSDFontInverseColorList>"
         "<RGBColor R=\"0\" G=\"0\" B=\"3\" /></VideoOSDFontInverseColorList><FontSizeAbilityList "
         "/><OSDTypeList />"
         "</F>"},
        {"time formats of any item name in \"OSDFormatTypeList\"", &readCase<OSDFormatAbility>,
         "<A><OSDFormatTypeList><Fmt FormatId=\"2\" Description=\"yyyy-mm-dd\" /><X "
         "/></OSDFormatTypeList></A>",
         "", true,
         "<A><OSDFormatTypeList><OSDTimeFormatType FormatId=\"2\" Description=\"yyyy-mm-dd\" />"
         "<OSDTimeFormatType FormatId=\"0\" Description=\"\" /></OSDFormatTypeList></A>"},
        {"a time format list under the registered list name is not the one read", &readCase<OSDFormatAbility>,
         "<A><OSDTimeFormatTypeList><OSDTimeFormatType FormatId=\"2\" /></OSDTimeFormatTypeList></A>", "",
         true, "<A><OSDFormatTypeList /></A>"},
    };
    iatest::expectCases(cases);
}

TEST(OSDFontAbilityXml, AlphaValuesAndSizeTextsTravelInOrderUnchanged)
{
    OSDFontAbility ability;
    ability.setVideoOSDFontAlphaList({0, 50, 100});
    // Sizes are free text and are not taken apart: spaces, a comma and markup characters have to
    // come back exactly as they went in.
    ability.setFontSizeAbilityList({"32 x 32, large!", "a<b&c"});
    const std::string text = modeltest::write<OSDFontAbilityXml>(ability, "OSDFontAbility");
    // oneLine is applied only for this comparison, so the expected text needs no line breaks or
    // tabs. The read below uses the text as it was written.
    EXPECT_EQ(
        "<OSDFontAbility><VideoOSDFontTypeList /><VideoOSDFontColorList /><VideoOSDFontAlphaList>"
        "<VideoOSDFontAlpha VideoOSDFontAlpha=\"0\" /><VideoOSDFontAlpha VideoOSDFontAlpha=\"50\" />"
        "<VideoOSDFontAlpha VideoOSDFontAlpha=\"100\" /></VideoOSDFontAlphaList>"
        "<VideoOSDFontInverseColorList /><FontSizeAbilityList>"
        "<FontSizeAbility FontSizeAbility=\"32 x 32, large!\" />"
        "<FontSizeAbility FontSizeAbility=\"a&lt;b&amp;c\" /></FontSizeAbilityList><OSDTypeList />"
        "</OSDFontAbility>",
        iatest::oneLine(text));
    // A new object, because a value list keeps its old content when nothing usable is read, and a
    // reused object could hide a failed read.
    OSDFontAbility back;
    modeltest::read<OSDFontAbilityXml>(text, back);
    // The extra parentheses are needed: without them the preprocessor would split the braced list
    // at its commas into several macro arguments.
    EXPECT_EQ((std::vector<int>{0, 50, 100}), back.getVideoOSDFontAlphaList());
    EXPECT_EQ((std::vector<std::string>{"32 x 32, large!", "a<b&c"}), back.getFontSizeAbilityList());
}

// Covers two separate points: the type id of a copied OSDType, and an OSDTypeXml that is handed an
// object of a different class in both directions.
TEST(OSDTypeXml, CopiesCarryTheLateIdAndOtherEntryClassesAreRefused)
{
    OSDType type;
    type.setName("title");
    const OSDType copy(type);
    // The id is checked on the copy, not on the original, since the copy constructor has to carry
    // it or set it again.
    EXPECT_EQ(1892, copy.getTypeId());
    EXPECT_EQ("<OSDType ID=\"0\" Name=\"title\" />\n", modeltest::write<OSDTypeXml>(copy, "OSDType"));

    OSDTimeFormatType format;
    modeltest::Node node = modeltest::make("OSDType");
    OSDTypeXml xml;
    // The calls go through the interface because it accepts an object of another class, so the
    // mismatch can only be noticed at run time and is reported by the result false.
    IDomainXml& entry = xml;
    EXPECT_FALSE(entry.createDomainXmlNode(format, node));
    EXPECT_FALSE(entry.parseDomainXmlNode(node, format));
    // After both refusals the node is still bare, so the refused write added no attribute before
    // it gave up.
    EXPECT_EQ("<OSDType />\n", modeltest::print(node));
    // The refused read has not changed what the object is: it still reports its own type id.
    EXPECT_EQ(219, format.getTypeId());
}

}  // namespace
