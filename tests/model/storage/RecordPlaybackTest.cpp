// Playback commands: strict attributes with their printed names, required
// nested children, and the channel list that is read all or nothing; the
// stream classes read leniently.

#include <gtest/gtest.h>

#include <string>

#include "model/storage/RecordPlayback.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// A complete rectangle with six different values. Its width of 5 is what the tables below expect
// when the child has been read, against a preset of 99.
const char* const kRect =
    "<LayoutVDRectInfo DisplayId=\"1\" WindowId=\"2\" x=\"3\" y=\"4\" width=\"5\" height=\"6\"/>";

// Wraps the two parts without checking them, so a case can leave out attributes or pass an empty
// string to drop the rectangle child.
std::string playback(const std::string& attributes, const std::string& children)
{
    return "<RecordPlaybackParam " + attributes + ">" + children + "</RecordPlaybackParam>";
}

// The full attribute set, from which one case cuts the text Rate="2" by searching for it and
// replacing its 8 characters. Change the rate here and that search finds nothing, which makes
// std::string::replace throw out_of_range while the table is being built.
const char* const kAllAttributes =
    "CommandType=\"1\" DisplayId=\"2\" WindowId=\"3\" ChannelId=\"4\" DeviceID=\"dev\" "
    "SkipBlankSpaceFlag=\"true\" "
    "AudioFlag=\"true\" BeginTime=\"10\" EndTime=\"20\" locateTime=\"15\" Rate=\"2\"";

// The exact text pins the attribute order, the small l of locateTime, the six decimals of a float,
// and that a default rectangle is written rather than left out.
TEST(RecordPlaybackParamXml, DefaultFormHasElevenAttributesAndTheRectangle)
{
    EXPECT_EQ(
        "<RecordPlaybackParam CommandType=\"0\" DisplayId=\"0\" WindowId=\"0\" ChannelId=\"0\" DeviceID=\"\" "
        "SkipBlankSpaceFlag=\"false\" AudioFlag=\"false\" BeginTime=\"0\" EndTime=\"0\" locateTime=\"0\" "
        "Rate=\"0.000000\">\n"
        "\t<LayoutVDRectInfo DisplayId=\"0\" WindowId=\"0\" x=\"0\" y=\"0\" width=\"0\" height=\"0\" />\n"
        "</RecordPlaybackParam>\n",
        modeltest::write<RecordPlaybackParamXml>(RecordPlaybackParam(), "RecordPlaybackParam"));
}

// Attributes are read in a fixed order and the first missing one ends the read, so each failing
// case shows how far the reader came. Without locateTime, EndTime is already 20 while Rate is
// still the preset 9 and the rectangle still has width 99.
TEST(RecordPlaybackParamXml, ReadRulesAndMessages)
{
    struct Case {
        std::string xml;
        // The result expected from the read. A missing rectangle makes it false, whereas a
        // rectangle that is present but unreadable leaves it true.
        bool ok;
        // The exact printed text, including the nn in front of some attribute names. It can be
        // empty on failure, as when the rectangle child is absent, and filled on success, as when
        // the rectangle lacks its width.
        std::string printed;
        int endTime;
        // 2 when the attribute was read, 9 when the reader stopped before it, and 0 when it is
        // there but holds the text "fast", which counts as a successful read.
        float rate;
        // 5 comes from kRect and 99 is the preset. The case without a width attribute expects 99,
        // so a rectangle that fails to read must not replace the one already held.
        int rectWidth;
    } const cases[] = {
        {playback(kAllAttributes, kRect), true, "", 20, 2.0f, 5},
        {playback("CommandType=\"1\" DisplayId=\"2\" WindowId=\"3\" ChannelId=\"4\" DeviceID=\"dev\" "
                  "SkipBlankSpaceFlag=\"true\" AudioFlag=\"true\" BeginTime=\"10\" EndTime=\"20\" Rate=\"2\"",
                  kRect),
         false, "RecordPlaybackParamXml::parseDomainXmlNode get nnlocateTime failed \n", 20, 9.0f, 99},
        {playback("CommandType=\"1\"", kRect), false,
         "RecordPlaybackParamXml::parseDomainXmlNode get DisplayId failed \n", 99, 9.0f, 99},
        {playback("CommandType=\"1\" DisplayId=\"2\" WindowId=\"3\" ChannelId=\"4\" DeviceID=\"dev\" "
                  "SkipBlankSpaceFlag=\"true\" AudioFlag=\"true\" BeginTime=\"10\"",
                  kRect),
         false, "RecordPlaybackParamXml::parseDomainXmlNode get nnEndTime failed \n", 99, 9.0f, 99},
        {playback(kAllAttributes, ""), false, "", 20, 2.0f, 99},
        {playback(kAllAttributes,
                  "<LayoutVDRectInfo DisplayId=\"1\" WindowId=\"2\" x=\"3\" y=\"4\" height=\"6\"/>"),
         true, "LayoutVDRectInfoXml::parseDomainXmlNode get width failed \n", 20, 2.0f, 99},
        {playback(std::string(kAllAttributes)
                      .replace(std::string(kAllAttributes).find("Rate=\"2\""), 8, "Rate=\"fast\""),
                  kRect),
         true, "", 20, 0.0f, 5},
    };
    for (const Case& c : cases) {
        RecordPlaybackParam param;
        // The presets 99 and 9 occur nowhere in the XML texts, so finding them afterwards proves
        // that the reader did not touch the field.
        param.setEndTime(99);
        param.setRate(9.0f);
        LayoutVDRectInfo rect;
        rect.setWidth(99);
        param.setLayoutVDRectInfo(rect);
        EXPECT_EQ(c.printed, modeltest::read<RecordPlaybackParamXml>(c.xml, param, c.ok)) << c.xml;
        EXPECT_EQ(c.endTime, param.getEndTime()) << c.xml;
        EXPECT_EQ(c.rate, param.getRate()) << c.xml;
        EXPECT_EQ(c.rectWidth, param.getLayoutVDRectInfo().getWidth()) << c.xml;
        // An EndTime of 20 means the reader got past DeviceID and BeginTime, which precede it, so
        // their values can be checked too. In the cases that stop earlier they are left unchecked.
        if (c.endTime == 20) {
            EXPECT_EQ("dev", param.getDeviceID()) << c.xml;
            EXPECT_EQ(10, param.getBeginTime()) << c.xml;
        }
    }
}

// The argument is raw attribute text, not a device name. Passing an empty string therefore builds
// an entry with no DeviceID at all, which is how the failing list entry is made.
std::string entry(const char* device)
{
    return std::string("<OperateRecordPlayback ") + device +
           "><OperateLayoutVDRect ChannelId=\"1\" StreamId=\"0\">" + kRect +
           "</OperateLayoutVDRect></OperateRecordPlayback>";
}

// The list element must be there, but it may be empty: an empty one clears the stored entries and
// succeeds, while a missing one fails and leaves them. One bad entry discards the good ones read
// before it.
TEST(RecordChannelPlaybackXml, ChannelListIsRequiredAndAllOrNothing)
{
    const std::string attributes =
        "CommandType=\"1\" DisplayId=\"2\" Rate=\"1.5\" SkipBlankSpaceFlag=\"false\" BeginTime=\"10\" "
        "EndTime=\"20\"";
    struct Case {
        std::string xml;
        bool ok;
        std::string printed;
        // 2 and 0 are sizes that came from the XML; 3 is the preset size and means that the stored
        // list was left alone. The preset differs from both other sizes so that no outcome can be
        // mistaken for another.
        std::size_t entries;
    } const cases[] = {
        {"<R " + attributes + "><OperateRecordPlaybackList>" + entry("DeviceID=\"a\"") +
             entry("DeviceID=\"b\"") + "</OperateRecordPlaybackList></R>",
         true, "", 2},
        {"<R " + attributes + "><OperateRecordPlaybackList/></R>", true, "", 0},
        {"<R " + attributes + "/>", false, "", 3},
        {"<R " + attributes + "><OperateRecordPlaybackList>" + entry("DeviceID=\"a\"") + entry("") +
             "</OperateRecordPlaybackList></R>",
         false, "OperateRecordPlaybackXml::parseDomainXmlNode get DeviceID failed \n", 3},
        {"<R CommandType=\"1\" DisplayId=\"2\" Rate=\"1.5\" SkipBlankSpaceFlag=\"false\"/>", false,
         "RecordChannelPlaybackXml::parseDomainXmlNode get nnBeginTime failed \n", 3},
        {"<R CommandType=\"1\" DisplayId=\"2\"/>", false,
         "RecordChannelPlaybackXml::parseDomainXmlNode get Rate failed \n", 3},
    };
    for (const Case& c : cases) {
        RecordChannelPlayback playback;
        // The entries are put in before the read, since an empty starting list could not show
        // whether a failed read keeps what was there.
        playback.setOperateRecordPlaybackList(std::vector<OperateRecordPlayback>(3));
        EXPECT_EQ(c.printed, modeltest::read<RecordChannelPlaybackXml>(c.xml, playback, c.ok)) << c.xml;
        EXPECT_EQ(c.entries, playback.getOperateRecordPlaybackList().size()) << c.xml;
    }
    RecordChannelPlayback empty;
    // With no entries the list element is still written. The reader needs this, because it refuses
    // a text in which the element is missing.
    EXPECT_EQ(
        "<RecordChannelPlayback CommandType=\"0\" DisplayId=\"0\" Rate=\"0.000000\" "
        "SkipBlankSpaceFlag=\"false\" "
        "BeginTime=\"0\" EndTime=\"0\">\n\t<OperateRecordPlaybackList />\n</RecordChannelPlayback>\n",
        modeltest::write<RecordChannelPlaybackXml>(empty, "RecordChannelPlayback"));
}

// Two failures with different results: no layout child makes the whole read fail, while a layout
// child that can't be read is reported and passed over.
TEST(OperateRecordPlaybackXml, LayoutIsRequiredButAnUnreadableOneIsKept)
{
    OperateRecordPlayback op;
    // DeviceID is stored before the missing layout is noticed, so the object is already changed
    // when the read answers false.
    EXPECT_EQ("", modeltest::read<OperateRecordPlaybackXml>("<O DeviceID=\"d\"/>", op, false));
    EXPECT_EQ("d", op.getDeviceID());
    OperateLayoutVDRect layout;
    layout.setChannelId(7);
    op.setOperateLayoutVDRect(layout);
    // The child has ChannelId 1 but no StreamId. The read still succeeds, and the 1 must not
    // appear in the stored layout, which keeps its earlier ChannelId of 7.
    EXPECT_EQ("OperateLayoutVDRectXml::parseDomainXmlNode get StreamId failed \n",
              modeltest::read<OperateRecordPlaybackXml>(
                  "<O DeviceID=\"e\"><OperateLayoutVDRect ChannelId=\"1\"/></O>", op));
    EXPECT_EQ(7, op.getOperateLayoutVDRect().getChannelId());
    EXPECT_EQ("e", op.getDeviceID());
}

TEST(RecordStreamClassesXml, LenientReadsAndTheSmallLInTheChannelList)
{
    // The reader matches the element name by exact case. With a capital L in ChannelInfoList the
    // list counts as missing, which empties the two preset entries without any message; with the
    // small l the one entry is read.
    RecordChannelReq req;
    req.setChannelInfolist(std::vector<ChannelInfo>(2));
    EXPECT_EQ("", modeltest::read<RecordChannelReqXml>(
                      "<Q><ChannelInfoList><ChannelInfo/></ChannelInfoList></Q>", req));
    EXPECT_TRUE(req.getChannelInfolist().empty());
    EXPECT_EQ("", modeltest::read<RecordChannelReqXml>(
                      "<Q><ChannelInfolist><ChannelInfo/></ChannelInfolist></Q>", req));
    EXPECT_EQ(1u, req.getChannelInfolist().size());

    RecordStreamResponseInfo response;
    InetAddr address;
    address.setPORT(554);
    response.setInetAddr(address);
    // A missing address child leaves the stored address alone, so port 554 remains while
    // ConsumerId is read from its attribute.
    EXPECT_EQ("", modeltest::read<RecordStreamResponseInfoXml>("<A ConsumerId=\"3\"/>", response));
    EXPECT_EQ(554, response.getInetAddr().getPORT());
    EXPECT_EQ(3, response.getConsumerId());
}

}  // namespace
