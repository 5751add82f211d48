// Disks and file systems: written forms, reading rules (reset, kept and
// emptied members, reported attributes) and a round trip of every class.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/DomainImpl.h"
#include "model/registry/DomainFactory.h"
#include "model/registry/domains/AllDomains.h"
#include "model/storage/DiskFileSystems.h"
#include "tests/protocol/bodies_xml/BodyXmlTestUtil.h"
#include "tests/protocol/bodies_xml/DomainWalk.h"

namespace {

using bodytest::parse;
using bodytest::print;
using bodytest::readFrom;
using bodytest::written;

struct DiskRow {
    const char* name;
    const dom::ClassDesc& (*desc)();
    BaseDomain* (*create)();
};

#define DISK_ROW(C) {#C, &C::domainDesc, &dom::ClassOps<C>::create},
const DiskRow kRows[] = {STORAGE_DISK_CLASSES(DISK_ROW)};
#undef DISK_ROW

class DiskRoundTrip : public ::testing::TestWithParam<DiskRow> {};

TEST_P(DiskRoundTrip, RegisteredNameCreatesTheClassAndChangedValuesReadBack)
{
    ASSERT_TRUE(registerAllDomains());
    const DiskRow& row = GetParam();
    std::unique_ptr<BaseDomain> byName(DomainFactory::createDomain(row.name));
    ASSERT_NE(nullptr, byName);
    std::unique_ptr<BaseDomain> object(row.create());
    EXPECT_EQ(object->getTypeId(), byName->getTypeId());
    walk::fill(row.desc(), *object, 2);
    if (object->getTypeId() == DiskAbility::TYPE_ID) {
        // RecordAbility never travels: compare against what the read keeps.
        static_cast<DiskAbility&>(*byName).setRecordAbility(static_cast<DiskAbility&>(*object).getRecordAbility());
    }
    SafePointer<DomainXmlNode> node;
    ASSERT_TRUE(createDomainXml(row.name, object.get(), node));
    SafePointer<DomainXmlNode> again = parse(print(node));
    std::string name;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(parseDomainXml(again, name, byName.get()));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    std::string where;
    EXPECT_TRUE(walk::equal(row.desc(), *object, *byName, &where)) << where << "\n" << print(node);
}

INSTANTIATE_TEST_SUITE_P(DiskClasses, DiskRoundTrip, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<DiskRow>& info) { return info.param.name; });

TEST(DiskAbilityXml, DefaultWritesThreeEmptyListsAndTheRaidAbility)
{
    EXPECT_EQ("<DiskAbility>\n"
              "\t<FileSystemList />\n"
              "\t<DiskAttributeExList />\n"
              "\t<DiskSummaryInfoList />\n"
              "\t<RaidAbility SupportRaid=\"false\" SupportGlobalDisk=\"false\" MaxRaidNumber=\"0\" "
              "SupportDiskSleep=\"false\" AutoRebuild=\"false\">\n"
              "\t\t<RaidLevelList />\n"
              "\t</RaidAbility>\n"
              "</DiskAbility>\n",
              written<DiskAbilityXml>("DiskAbility", DiskAbility()));
}

TEST(DiskAbilityXml, ElementWithoutChildrenResetsListsAndRaidAbility)
{
    DiskAbility start;
    walk::fill(DiskAbility::domainDesc(), start, 1);
    DiskAbility back = readFrom<DiskAbilityXml>("<DiskAbility/>", start);
    EXPECT_TRUE(back.getFileSystemList().empty());
    EXPECT_TRUE(back.getDiskAttributeExList().empty());
    EXPECT_TRUE(back.getDiskSummaryInfoList().empty());
    EXPECT_FALSE(back.getRaidAbility().getSupportRaid());
    EXPECT_TRUE(back.getRaidAbility().getRaidLevel().empty());
    EXPECT_EQ(start.getRecordAbility().getValues(), back.getRecordAbility().getValues());
}

TEST(FileSystemAbilityXml, AttributesUnderTheOtherListNameReadAsEmpty)
{
    FileSystemAbility back = readFrom<FileSystemAbilityXml>(
        "<FileSystemAbility DiskType=\"1\"><DiskAttributeExList><DiskAttributeEx DiskAttribute=\"2\"/>"
        "</DiskAttributeExList></FileSystemAbility>");
    EXPECT_EQ(1, back.getDiskType());
    EXPECT_TRUE(back.getDiskAttributeList().empty());
}

TEST(DiskParamXml, NewObjectHoldsFormatEightButAMissingAttributeReadsZero)
{
    EXPECT_EQ(8, DiskParam().getFileSystemFormat());
    EXPECT_EQ(0, readFrom<DiskParamXml>("<DiskParam/>").getFileSystemFormat());
    const std::string text = written<DiskParamXml>("DiskParam", DiskParam());
    EXPECT_NE(std::string::npos, text.find("GoupId=\"0\" FileSystemFormat=\"8\"")) << text;
}

TEST(DiskReportXml, ChannelListsAreKeptWhenMissingOrEmpty)
{
    DiskReport start;
    start.setRecordChannelId({1, 2});
    start.setSnapshotChannelId({3});
    DiskReport back = readFrom<DiskReportXml>(
        "<DiskReport><RecordChannelIdList/><SnapshotChannelIdList><SnapshotChannelId SnapshotChannelId=\"9\"/>"
        "</SnapshotChannelIdList></DiskReport>",
        start);
    EXPECT_EQ(std::vector<int>({1, 2}), back.getRecordChannelId());
    EXPECT_EQ(std::vector<int>({9}), back.getSnapshotChannelId());
    const std::string text = written<DiskReportXml>("DiskReport", DiskReport());
    EXPECT_NE(std::string::npos, text.find("<RecordChannelIdList />")) << text;
    EXPECT_NE(std::string::npos, text.find("<SnapshotChannelIdList />")) << text;
}

TEST(DiskStatisticXml, StatusByteKeepsTheLowEightBits)
{
    EXPECT_EQ(44, readFrom<DiskStatisticXml>("<DiskStatistic DiskStatus=\"300\"/>").getDiskStatus());
    EXPECT_EQ(255, readFrom<DiskStatisticXml>("<DiskStatistic DiskStatus=\"-1\"/>").getDiskStatus());
    DiskStatistic disk;
    disk.setDiskStatus(200);
    EXPECT_NE(std::string::npos, written<DiskStatisticXml>("DiskStatistic", disk).find("DiskStatus=\"200\""));
}

TEST(FileAttributeXml, MissingAttributesAreReportedInOrderAndTheReadGoesOn)
{
    FileAttribute start;
    start.setFileName("f");
    start.setFileSize(3);
    SafePointer<DomainXmlNode> node = parse("<FileAttribute/>");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(FileAttributeXml().parseDomainXmlNode(node, start));
    EXPECT_EQ("getProperty get FileName failed \ngetProperty get FileType failed \ngetProperty get FileSize failed \n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ("", start.getFileName());
    EXPECT_EQ(0, start.getFileSize());
}

}  // namespace
