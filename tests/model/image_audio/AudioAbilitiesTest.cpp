// Audio abilities, processing and talk: id lists kept when empty, object
// lists emptied when missing, the reported and the strict flag, and names
// registered without a list form.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/ModelDomains.h"
#include "model/image_audio/AudioAbilities.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// An item is taken only with the expected element name and a value: the bare AudioInType drops
// out, leaving 1 and 3. The encode list holds just a child of another name, so nothing is
// collected, and an empty result keeps the old {4} instead of clearing it.
TEST(AudioAbilityXml, IdListsSkipItemsWithoutValueAndKeepWhenEmpty)
{
    AudioAbility ability;
    ability.setAudioEncodeType({4});
    modeltest::read<AudioAbilityXml>(
        "<A><AudioInTypeList><AudioInType AudioInType=\"1\" /><AudioInType /><AudioInType AudioInType=\"3\" "
        "/>"
        "</AudioInTypeList><AudioEncodeTypeList><Other AudioEncodeType=\"9\" /></AudioEncodeTypeList></A>",
        ability);
    EXPECT_EQ((std::vector<int>{1, 3}), ability.getAudioInType());
    EXPECT_EQ((std::vector<int>{4}), ability.getAudioEncodeType());
    // The kept 4 is written like a value that was read, and the decode list, which was never set,
    // still appears as an empty element.
    EXPECT_EQ(
        "<A InterPhoneFlag=\"false\">\n"
        "\t<AudioInTypeList>\n\t\t<AudioInType AudioInType=\"1\" />\n\t\t<AudioInType AudioInType=\"3\" />\n"
        "\t</AudioInTypeList>\n"
        "\t<AudioEncodeTypeList>\n\t\t<AudioEncodeType AudioEncodeType=\"4\" />\n\t</AudioEncodeTypeList>\n"
        "\t<AudioDecodeTypeList />\n"
        "</A>\n",
        modeltest::write<AudioAbilityXml>(ability, "A"));
}

// Object lists go the other way from the id lists above: when the list element is missing, what
// was filled in beforehand is gone after the read.
TEST(AudioExAbilityXml, MissingListsEmptyAllFour)
{
    AudioExAbility ability;
    ability.setAudioInTypeList(std::vector<AudioInType>(2));
    ability.setAudioDecodeTypeList(std::vector<AudioDecodeType>(1));
    modeltest::read<AudioExAbilityXml>("<E AudioInFlag=\"true\" />", ability);
    EXPECT_TRUE(ability.getAudioInFlag());
    EXPECT_TRUE(ability.getAudioInTypeList().empty());
    EXPECT_TRUE(ability.getAudioDecodeTypeList().empty());
}

// Both preset fields are missing from the input and both are reset, but only the flag's absence
// prints a line; ChannelId falls back to 0 silently.
TEST(AudioInterphoneConfigureXml, MissingDoubleAudioFlagIsReportedAndReadsFalse)
{
    AudioInterphoneConfigure config;
    config.setChannelId(3);
    config.setDoubleAudioFlag(true);
    EXPECT_EQ("getProperty get bDoubleAudioFlag failed \n",
              modeltest::read<AudioInterphoneConfigureXml>("<C SupportFlag=\"true\" />", config));
    EXPECT_TRUE(config.getSupportFlag());
    EXPECT_EQ(0, config.getChannelId());
    EXPECT_FALSE(config.getDoubleAudioFlag());
}

TEST(AudioProcessAbilityXml, MissingSupportFlagFailsTheReadAndItsList)
{
    AudioProcessAbility ability;
    EXPECT_EQ("AudioProcessAbilityXml::parseDomainXmlNode get SupportFlag failed \n",
              modeltest::read<AudioProcessAbilityXml>("<P />", ability, false));
    // Set to true first, so that the false after reading "yes" must come from the read. A value
    // that is not understood is no failure here; only a missing attribute is.
    ability.setSupportFlag(true);
    EXPECT_EQ("", modeltest::read<AudioProcessAbilityXml>("<P SupportFlag=\"yes\" />", ability));
    EXPECT_FALSE(ability.getSupportFlag());

    DomainVectorContainer<AudioProcessAbility> list;
    // Three old elements against two items in the input: a size of 3 afterwards means that the
    // failed second item kept the whole old list in place.
    list.elements.resize(3);
    modeltest::read<AudioProcessAbilityXml>("<L><P SupportFlag=\"true\" /><P /></L>", list, false);
    EXPECT_EQ(3u, list.elements.size());
}

TEST(AudioProcessInfoXml, StepsTravelInProcessParamList)
{
    AudioProcessInfo info;
    modeltest::read<AudioProcessInfoXml>(
        "<I ModuleId=\"2\"><ProcessParamList><AudioProcessParam ProcessType=\"1\" Enable=\"true\" />"
        "<AudioProcessParam ProcessType=\"5\" /></ProcessParamList></I>",
        info);
    ASSERT_EQ(2u, info.getProcessParamList().size());
    EXPECT_TRUE(info.getProcessParamList()[0].getEnable());
    EXPECT_EQ(5, info.getProcessParamList()[1].getProcessType());
    // Reading into the object that still holds two steps shows that a missing ProcessParamList
    // empties the list.
    modeltest::read<AudioProcessInfoXml>("<I />", info);
    EXPECT_TRUE(info.getProcessParamList().empty());

    // The factory calls below depend on this registration, so the test stops here if it fails.
    ASSERT_TRUE(registerModelDomains());
    // The factory hands out a raw pointer that the caller owns, hence the unique_ptr around each
    // result.
    std::unique_ptr<BaseDomain> single(DomainFactory::createDomainByName("AudioProcessInfo"));
    ASSERT_NE(nullptr, single);
    EXPECT_EQ(1889, single->getTypeId());
    std::unique_ptr<BaseDomain> talk(DomainFactory::createDomainByName("InterPhoneRequestInfo"));
    ASSERT_NE(nullptr, talk);
    EXPECT_EQ(146, talk->getTypeId());
}

}  // namespace
