// Layout and decoding abilities: nested lists emptied when missing, the
// sub-window resolution and numbers kept when missing, and a full round trip.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/display/DecodingAbilities.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// Builds sub-window abilities, nests them in layout and decoding abilities, and checks their XML
// in both directions. The helper here supplies the filled sub-window object that serves as
// expected output, as the prior state for sparse reads and as the innermost level of the round
// trip. Two rules for missing data are set against each other: the sub-window level keeps what it
// held, while the layout model list above it is emptied.
SubWinDecodingAbility subWindows()
{
    VideoResolution resolution;
    resolution.setVideoHeight(1080);
    resolution.setVideoWidth(1920);
    SubWinDecodingAbility sub;
    sub.setMaxVideoResolution(resolution);
    sub.setSubWinList({0, 1});
    return sub;
}

TEST(SubWinDecodingAbilityXml, WritesResolutionAndNumbersAndKeepsThemWhenMissing)
{
    EXPECT_EQ(
        "<S>\n"
        "\t<MaxVideoResolution VideoHeight=\"1080\" VideoWidth=\"1920\" ResolutionName=\"\" />\n"
        "\t<SubWinList>\n\t\t<SubWin SubWin=\"0\" />\n\t\t<SubWin SubWin=\"1\" />\n\t</SubWinList>\n"
        "</S>\n",
        modeltest::write<SubWinDecodingAbilityXml>(subWindows(), "S"));
    struct Case {
        const char* element;
        std::vector<int> numbers;
    } const cases[] = {
        {"<S />", {0, 1}},
        {"<S><SubWinList><SubWin SubWin=\"1\" /><SubWin /><SubWin SubWin=\"3\" /></SubWinList></S>", {1, 3}},
        {"<S><SubWinList><SubWin /></SubWinList></S>", {}},
        {"<S><SubWinList><Other SubWin=\"4\" /></SubWinList></S>", {0, 1}},
    };
    // The stored {0, 1} gives way once the list holds a SubWin element, even one without a number.
    // Items lacking the attribute are skipped, so 1, nothing, 3 reads as {1, 3} and a lone bare
    // SubWin leaves an empty list. With no SubWin element at all, as with Other, the old numbers
    // stay.
    for (const Case& c : cases) {
        SubWinDecodingAbility sub = subWindows();
        modeltest::read<SubWinDecodingAbilityXml>(c.element, sub);
        EXPECT_EQ(c.numbers, sub.getSubWinList()) << c.element;
        // No case carries a MaxVideoResolution element, so the width must remain at the 1920 set
        // beforehand.
        EXPECT_EQ(1920, sub.getMaxVideoResolution().getVideoWidth()) << c.element;
    }
}

TEST(DecodingAbilityXml, RoundTripAndMissingListsEmpty)
{
    LayoutDecodingAbility layout;
    layout.setLayoutModeID(4);
    layout.setSubWinDecodingAbilityList({subWindows(), SubWinDecodingAbility()});
    DecodingAbility ability;
    ability.setLayoutDecodingAbilityList({layout});
    DecodingAbility back;
    modeltest::read<DecodingAbilityXml>(modeltest::write<DecodingAbilityXml>(ability, "D"), back);
    ASSERT_EQ(1u, back.getLayoutDecodingAbilityList().size());
    const LayoutDecodingAbility& l = back.getLayoutDecodingAbilityList()[0];
    EXPECT_EQ(4, l.getLayoutModeID());
    ASSERT_EQ(2u, l.getSubWinDecodingAbilityList().size());
    EXPECT_EQ(1080, l.getSubWinDecodingAbilityList()[0].getMaxVideoResolution().getVideoHeight());
    EXPECT_EQ((std::vector<int>{0, 1}), l.getSubWinDecodingAbilityList()[0].getSubWinList());

    LayoutAbility layouts;
    // Two models are stored first, so the empty result comes from the read and not from a fresh
    // object.
    layouts.setLayoutModelList(std::vector<LayoutModel>(2));
    modeltest::read<LayoutAbilityXml>("<L />", layouts);
    EXPECT_TRUE(layouts.getLayoutModelList().empty());
    // Here the item elements may have any name, unlike SubWin above: A and B both become models,
    // in document order.
    modeltest::read<LayoutAbilityXml>(
        "<L><LayoutModelList><A ModelId=\"1\" /><B PicNumber=\"4\" /></LayoutModelList></L>", layouts);
    ASSERT_EQ(2u, layouts.getLayoutModelList().size());
    EXPECT_EQ(4, layouts.getLayoutModelList()[1].getPicNumber());
}

}  // namespace
