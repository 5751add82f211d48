// Disks and file systems: written forms, reading rules (reset, kept and
// emptied members, reported attributes) and a round trip of every class.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/DomainImpl.h"
#include "model/ModelDomains.h"
#include "model/registry/DomainFactory.h"
#include "model/storage/DiskFileSystems.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::parse;
using bodytest::print;
using bodytest::readFrom;
using bodytest::written;

// The rows come from the class list macro, so a class added to that list joins the round trip
// without a change here.
const domaintest::ClassRow kRows[] = {STORAGE_DISK_CLASSES(DOMAIN_TEST_ROW)};

// RecordAbility never travels: compare against what the read keeps.
void keepRecordAbility(const BaseDomain& sent, BaseDomain& received)
{
    // The function receives objects as BaseDomain, so the type id must be checked before the casts
    // below, which are valid only for a DiskAbility.
    if (sent.getTypeId() != DiskAbility::TYPE_ID)
        return;
    // Copies the sent value into the received object, so that the one member missing from the XML
    // does not make the comparison fail.
    static_cast<DiskAbility&>(received).setRecordAbility(
        static_cast<const DiskAbility&>(sent).getRecordAbility());
}

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(DiskClasses, DiskRoundTrip, kRows, 2, &keepRecordAbility);

TEST(DiskAbilityXml, DefaultWritesThreeEmptyListsAndTheRaidAbility)
{
    EXPECT_EQ(
        "<DiskAbility>\n"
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

// Starts from a filled object, so empty lists and a false SupportRaid afterwards come from the
// read and not from the defaults. A missing RaidAbility child is thus reset, not kept.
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
    // RecordAbility has no element in the written form, so the read must leave the value that the
    // object had before.
    EXPECT_EQ(start.getRecordAbility().getValues(), back.getRecordAbility().getValues());
}

// DiskAttributeExList is the list name that DiskAbility uses. This mapping does not accept it for
// its own list, even with a well-formed entry inside, but still reads DiskType.
TEST(FileSystemAbilityXml, AttributesUnderTheOtherListNameReadAsEmpty)
{
    FileSystemAbility back = readFrom<FileSystemAbilityXml>(
        "<FileSystemAbility DiskType=\"1\"><DiskAttributeExList><DiskAttributeEx DiskAttribute=\"2\"/>"
        "</DiskAttributeExList></FileSystemAbility>");
    EXPECT_EQ(1, back.getDiskType());
    EXPECT_TRUE(back.getDiskAttributeList().empty());
}

// The constructor's 8 does not serve as a default for reading: an absent attribute overwrites it
// with 0. A new object written out and read back keeps 8 only because the attribute is always
// written.
TEST(DiskParamXml, NewObjectHoldsFormatEightButAMissingAttributeReadsZero)
{
    EXPECT_EQ(8, DiskParam().getFileSystemFormat());
    EXPECT_EQ(0, readFrom<DiskParamXml>("<DiskParam/>").getFileSystemFormat());
    const std::string text = written<DiskParamXml>("DiskParam", DiskParam());
    // "GoupId" is the spelling used in the XML, so changing it would change the format.
    EXPECT_NE(std::string::npos, text.find("GoupId=\"0\" FileSystemFormat=\"8\"")) << text;
}

// Only a list with entries replaces the old one. The empty record list leaves {1, 2} in place,
// while the snapshot list turns {3} into {9} and does not append. Since an empty list is written
// as an empty element, reading it into a filled object does not clear that object's channels.
TEST(DiskReportXml, ChannelListsAreKeptWhenMissingOrEmpty)
{
    DiskReport start;
    start.setRecordChannelId({1, 2});
    start.setSnapshotChannelId({3});
    DiskReport back = readFrom<DiskReportXml>(
        "<DiskReport><RecordChannelIdList/><SnapshotChannelIdList><SnapshotChannelId "
        "SnapshotChannelId=\"9\"/>"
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
    // Text values wrap modulo 256: 300 - 256 = 44, and -1 becomes 255.
    EXPECT_EQ(44, readFrom<DiskStatisticXml>("<DiskStatistic DiskStatus=\"300\"/>").getDiskStatus());
    EXPECT_EQ(255, readFrom<DiskStatisticXml>("<DiskStatistic DiskStatus=\"-1\"/>").getDiskStatus());
    DiskStatistic disk;
    // A value above 127 shows that the byte is written as an unsigned number, 200 and not -56.
    disk.setDiskStatus(200);
    EXPECT_NE(std::string::npos, written<DiskStatisticXml>("DiskStatistic", disk).find("DiskStatus=\"200\""));
}

TEST(FileAttributeXml, MissingAttributesAreReportedInOrderAndTheReadGoesOn)
{
    FileAttribute start;
    start.setFileName("f");
    start.setFileSize(3);
    // Parsed before the capture starts, so the captured text holds only what the mapping itself
    // prints.
    SafePointer<DomainXmlNode> node = parse("<FileAttribute/>");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(FileAttributeXml().parseDomainXmlNode(node, start));
    EXPECT_EQ(
        "getProperty get FileName failed \ngetProperty get FileType failed \ngetProperty get FileSize failed "
        "\n",
        testing::internal::GetCapturedStdout());
    // A reported attribute is also reset: "f" becomes an empty name and 3 becomes 0, while the
    // read as a whole still returns true.
    EXPECT_EQ("", start.getFileName());
    EXPECT_EQ(0, start.getFileSize());
}

}  // namespace
