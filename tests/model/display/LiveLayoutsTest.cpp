// Live-view layouts with their windows and channels: written form, nested
// lists that are emptied when their container is missing, and the type check.

#include <gtest/gtest.h>

#include <string>

#include "model/display/LiveLayouts.h"
#include "tests/support/ModelTestUtil.h"

namespace {

using modeltest::parse;
using modeltest::print;

// Builds a layout holding windows that hold channels, and checks how the three levels are written,
// read and copied. The helper here supplies a layout with one filled and one empty window, so both
// forms of the channel container show up in the output. Reads go into objects that already hold
// data, which shows that a missing container empties its list. The remaining tests cover the type
// check before writing, the independence of copies and the smaller classes.
LiveVideoLayout twoWindowLayout()
{
    LiveVideoChannel channel;
    channel.setDeviceID("d1");
    channel.setChannelID(2);
    LayoutWindow window;
    window.setWinId(1);
    window.setLiveVideoChannelList({channel});
    LiveVideoLayout layout;
    layout.setLayoutName("main");
    layout.setLayoutWindowNum(4);
    layout.setLayoutWindowList({window, LayoutWindow()});
    return layout;
}

TEST(LiveVideoLayoutXml, WritesAttributesThenTheWindowContainer)
{
    // LayoutWindowNum is a plain attribute and is not derived from the list: it stays 4 although
    // two windows are written. The window without channels still gets an empty
    // LiveVideoChannelList element.
    EXPECT_EQ(
        "<LiveVideoLayout LayoutName=\"main\" UserName=\"\" AccessControlType=\"0\" LayoutMode=\"0\" "
        "LayoutWindowNum=\"4\" CycleScanInterval=\"0\">\n"
        "\t<LayoutWindowList>\n"
        "\t\t<LayoutWindow WinId=\"1\">\n"
        "\t\t\t<LiveVideoChannelList>\n"
        "\t\t\t\t<LiveVideoChannel DeviceID=\"d1\" ChannelID=\"2\" />\n"
        "\t\t\t</LiveVideoChannelList>\n"
        "\t\t</LayoutWindow>\n"
        "\t\t<LayoutWindow WinId=\"0\">\n"
        "\t\t\t<LiveVideoChannelList />\n"
        "\t\t</LayoutWindow>\n"
        "\t</LayoutWindowList>\n"
        "</LiveVideoLayout>\n",
        modeltest::write<LiveVideoLayoutXml>(twoWindowLayout(), "LiveVideoLayout"));
}

TEST(LiveVideoLayoutXml, ReadsBackAndEmptiesMissingContainers)
{
    LiveVideoLayout layout = twoWindowLayout();
    LiveVideoLayout back;
    modeltest::read<LiveVideoLayoutXml>(modeltest::write<LiveVideoLayoutXml>(layout, "LiveVideoLayout"),
                                        back);
    ASSERT_EQ(2u, back.getLayoutWindowList().size());
    ASSERT_EQ(1u, back.getLayoutWindowList()[0].getLiveVideoChannelList().size());
    EXPECT_EQ("d1", back.getLayoutWindowList()[0].getLiveVideoChannelList()[0].getDeviceID());
    EXPECT_EQ(4, back.getLayoutWindowNum());

    // The object still holds the two windows from the round trip, so this read has something to
    // clear.
    modeltest::read<LiveVideoLayoutXml>("<LiveVideoLayout />", back);
    EXPECT_TRUE(back.getLayoutWindowList().empty());
    EXPECT_EQ("", back.getLayoutName());
    EXPECT_EQ(0, back.getLayoutWindowNum());

    // Position decides the class, not the element name: W and Other both become windows and C
    // becomes a channel. Other has no attributes or children, yet it counts, hence two windows.
    modeltest::read<LiveVideoLayoutXml>(
        "<LiveVideoLayout><LayoutWindowList><W WinId=\"3\"><LiveVideoChannelList><C ChannelID=\"5\" />"
        "</LiveVideoChannelList></W><Other /></LayoutWindowList></LiveVideoLayout>",
        back);
    ASSERT_EQ(2u, back.getLayoutWindowList().size());
    EXPECT_EQ(3, back.getLayoutWindowList()[0].getWinId());
    EXPECT_EQ(5, back.getLayoutWindowList()[0].getLiveVideoChannelList()[0].getChannelID());
}

TEST(LiveVideoLayoutXml, RefusesAnotherClassAndWritesListsItemByItem)
{
    modeltest::Node node = modeltest::make("X");
    LayoutWindow window;
    // Binding the temporary to a reference keeps it alive to the end of the test, and the calls go
    // through the interface, where the object's class is checked at run time.
    IDomainXml&& mapping = LiveVideoLayoutXml();
    EXPECT_FALSE(mapping.createDomainXmlNode(window, node));
    // A refused object must leave the node untouched, with no attributes or children half written.
    EXPECT_EQ("<X />\n", print(node));

    DomainVectorContainer<LiveVideoLayout> list;
    list.elements.resize(2);
    EXPECT_EQ(166, list.getElementTypeId());
    // The same node is used again, so the count of two children below also relies on the refused
    // write having added nothing.
    EXPECT_TRUE(mapping.createDomainXmlNode(list, node));
    std::vector<SafePointer<DomainXmlNode> > children;
    node->getChildNodes(children);
    ASSERT_EQ(2u, children.size());
    std::string name;
    children[0]->getName(name);
    EXPECT_EQ("LiveVideoLayout", name);
}

TEST(LiveLayouts, CopiesAreDeepAndSmallClassesReadLeniently)
{
    LiveVideoLayout layout = twoWindowLayout();
    LiveVideoLayout copy(layout);
    // Emptying the copy's list must not reach the source, which keeps its two windows; a shared
    // list would show 0 here.
    copy.setLayoutWindowList({});
    EXPECT_EQ(2u, layout.getLayoutWindowList().size());
    EXPECT_EQ(166, copy.getTypeId());

    LastPlayLayout last;
    last.setAccessType(3);
    // AccessType is absent, so the 3 set before falls back to 0 while LayoutName is taken from the
    // text.
    modeltest::read<LastPlayLayoutXml>("<LastPlayLayout LayoutName=\"x\" />", last);
    EXPECT_EQ("x", last.getLayoutName());
    EXPECT_EQ(0, last.getAccessType());
    WindowModeInfo mode;
    mode.setWindowMode(9);
    EXPECT_EQ("<WindowModeInfo WindowMode=\"9\" />\n",
              modeltest::write<WindowModeInfoXml>(mode, "WindowModeInfo"));
}

TEST(PartionalDevice, CopyCarriesAllSixFieldsAndItsId)
{
    // The numeric fields get distinct values, 1, 100, 40 and 2, so a copy that swapped or dropped
    // one would change the written text.
    PartionalDevice part;
    part.setPartionalDeviceName("sdb1");
    part.setRootPath("/mnt/usb");
    part.setBackupDeviceFormat(1);
    part.setTotalSpace(100);
    part.setUsedSpace(40);
    part.setDiskStatus(2);
    PartionalDevice copy(part);
    // The id is checked on the copy, since it must hold for copied objects as well as for newly
    // built ones.
    EXPECT_EQ(5003, copy.getTypeId());
    EXPECT_EQ(
        "<P PartionalDeviceName=\"sdb1\" RootPath=\"/mnt/usb\" BackupDeviceFormat=\"1\" TotalSpace=\"100\" "
        "UsedSpace=\"40\" DiskStatus=\"2\" />\n",
        modeltest::write<PartionalDeviceXml>(copy, "P"));
}

}  // namespace
