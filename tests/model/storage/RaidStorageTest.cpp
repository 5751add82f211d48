// RAID arrays and storage initialisation: the reported level and chunk
// size, the kept disk lists, and the strict disk switches alone and in lists.

#include <gtest/gtest.h>

#include <string>

#include "model/storage/RaidStorage.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// Attributes and lists follow different rules here. A missing RaidName or EnableFlag is reset, a
// missing Level or ChunkSize is also reported in the printed text, yet the read still succeeds. A
// disk list is replaced only when the XML brings at least one disk, so an empty DiskIDList leaves
// the old one standing.
TEST(RaidInfoXml, LevelAndChunkSizeAreReportedAndTheListsKept)
{
    EXPECT_EQ(
        "<RaidInfo RaidID=\"0\" RaidName=\"\" Level=\"0\" ChunkSize=\"0\" EnableFlag=\"false\">\n"
        "\t<SpareDiskIDList />\n\t<DiskIDList />\n</RaidInfo>\n",
        modeltest::write<RaidInfoXml>(RaidInfo(), "RaidInfo"));
    struct Case {
        const char* xml;
        const char* printed;
        std::vector<int> disks;
    } const cases[] = {
        {"<RaidInfo/>",
         "RaidInfoXml::parseDomainXmlNode get Level failed \nRaidInfoXml::parseDomainXmlNode get ChunkSize "
         "failed \n",
         {1, 2}},
        {"<RaidInfo Level=\"5\" ChunkSize=\"64\"><DiskIDList/></RaidInfo>", "", {1, 2}},
        {"<RaidInfo Level=\"5\" ChunkSize=\"64\"><DiskIDList><DiskID DiskID=\"3\"/></DiskIDList></RaidInfo>",
         "",
         {3}},
    };
    // The object is built anew in each round, so a list kept by one case can't leak into the next.
    for (const Case& c : cases) {
        RaidInfo raid;
        raid.setRaidName("r");
        raid.setLevel(1);
        raid.setEnableFlag(true);
        raid.setDiskID({1, 2});
        raid.setSpareDiskID({9});
        EXPECT_EQ(c.printed, modeltest::read<RaidInfoXml>(c.xml, raid)) << c.xml;
        EXPECT_EQ(c.disks, raid.getDiskID()) << c.xml;
        // None of the three texts has a SpareDiskIDList, so the preset 9 has to survive even where
        // DiskIDList replaces {1, 2} with {3}.
        EXPECT_EQ(std::vector<int>{9}, raid.getSpareDiskID()) << c.xml;
        EXPECT_EQ("", raid.getRaidName()) << c.xml;
        EXPECT_FALSE(raid.getEnableFlag()) << c.xml;
    }
}

// Strict reading stops at the first missing switch and makes the read fail, but what was stored
// before that point stays.
TEST(HDStorageInitParamXml, StrictSwitchesAloneAndInAList)
{
    HDStorageInitParam param;
    param.setDiskSleep(true);
    param.setAutoRebuild(true);
    // SupportRaid is stored first, then DiskSleep is missing and ends the read. AutoRebuild is not
    // reported although it is missing too, and both later switches keep their preset true.
    EXPECT_EQ("HDStorageInitParamXml::parseDomainXmlNode get DiskSleep failed \n",
              modeltest::read<HDStorageInitParamXml>("<H SupportRaid=\"true\"/>", param, false));
    EXPECT_TRUE(param.getSupportRaid());
    EXPECT_TRUE(param.getDiskSleep());
    EXPECT_TRUE(param.getAutoRebuild());

    DomainVectorContainer<HDStorageInitParam> list;
    // Three default entries make a partial result visible. The first XML entry is complete and the
    // second lacks AutoRebuild, so a reader that stored entries as it went would change the size
    // or the first SupportRaid.
    list.elements.resize(3);
    EXPECT_EQ("HDStorageInitParamXml::parseDomainXmlNode get AutoRebuild failed \n",
              modeltest::read<HDStorageInitParamXml>(
                  "<L><H SupportRaid=\"true\" DiskSleep=\"true\" AutoRebuild=\"true\"/>"
                  "<H SupportRaid=\"true\" DiskSleep=\"true\"/></L>",
                  list, false));
    EXPECT_EQ(3u, list.elements.size());
    EXPECT_FALSE(list.elements[0].getSupportRaid());
}

TEST(StorageAndNasXml, MissingAttributesReadAsEmptyOrZero)
{
    NasStorageParam nas;
    nas.setNasPassword("secret");
    nas.setNasUserName("user");
    // Neither missing credential is reported, and the preset values are overwritten with empty
    // strings, so leaving an attribute out clears it.
    EXPECT_EQ("", modeltest::read<NasStorageParamXml>("<N NasPath=\"/share\"/>", nas));
    EXPECT_EQ("", nas.getNasPassword());
    EXPECT_EQ("", nas.getNasUserName());
    EXPECT_EQ("/share", nas.getNasPath());

    StorageInitParam init;
    init.setTSFrameQueueSize(10);
    init.setKeepSceneFlag(true);
    // The preset 10 and true turn into 0 and false because their attributes are missing; only
    // MaxChannelNum arrives, as 4.
    EXPECT_EQ("", modeltest::read<StorageInitParamXml>("<S MaxChannelNum=\"4\"/>", init));
    EXPECT_EQ(4, init.getMaxChannelNum());
    EXPECT_EQ(0, init.getTSFrameQueueSize());
    EXPECT_FALSE(init.getKeepSceneFlag());
}

}  // namespace
