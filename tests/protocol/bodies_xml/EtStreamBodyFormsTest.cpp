// Written forms and reading rules of the stream, talk and display command
// bodies: nested addresses, audio formats and encoding lists, the strict
// motion-detection stream request, and the element name shared with the
// image format model class.

#include <gtest/gtest.h>

#include <string>

#include "protocol/bodies_xml/EtStreamBodies.h"
#include "tests/support/BodyXmlTestUtil.h"

namespace {

using bodytest::parse;
using bodytest::print;
using bodytest::readFrom;
using bodytest::written;

// Builds an address in one expression, so the tests can use it both as input and as the expected
// value of a comparison.
InetAddr address(const char* ip, unsigned short port, int version)
{
    InetAddr a;
    a.setIP(ip);
    a.setPORT(port);
    a.setIPProtoVer(version);
    return a;
}

// The whole text is compared, so attribute order, tab indentation and the space before the closing
// slash are all part of the written form. The fields of the request itself stand in its start tag,
// and only the nested address becomes a child element.
TEST(EtStreamURIReqXml, WritesTheAddressChildBeforeTheAttributes)
{
    EtStreamURIReq req;
    req.setInetAddr(address("10.0.0.5", 554, 1));
    req.setUserName("admin");
    // The ampersand must come out escaped: p&w is written as p&amp;w, or the text would not be
    // well-formed XML.
    req.setPassword("p&w");
    req.setCameraID(2);
    req.setStreamID(1);
    req.setRtspTransferProtocol(3);
    EXPECT_EQ(
        "<StreamURIReq UserName=\"admin\" Password=\"p&amp;w\" CameraID=\"2\" StreamID=\"1\" "
        "RtspTransferProtocol=\"3\">\n"
        "\t<InetAddr IP=\"10.0.0.5\" PORT=\"554\" IPProtoVer=\"1\" />\n"
        "</StreamURIReq>\n",
        written<EtStreamURIReqXml>("StreamURIReq", req));
}

// The two lengths are attributes of the outer element, while the address and the audio format are
// children in a fixed order. CBSize is not set here, which shows that an unset number is written
// as 0 and not left out.
TEST(EtInterPhoneRespXml, WritesAddressThenAudioFormatWithBothLengths)
{
    EtInterPhoneResp resp;
    resp.setRTPAddr(address("192.168.0.9", 6000, 1));
    // The lengths 16 and 18 come out just as they were set.
    resp.setRTPAddrLen(16);
    AudioInfo audio;
    audio.setFormatTag(7);
    audio.setChannels(1);
    audio.setSamplesPerSec(8000);
    audio.setAvgBytesPerSec(8000);
    audio.setBlockAlign(1);
    audio.setBitsPerSample(8);
    audio.setEncodeType(2);
    resp.setAudioInfo(audio);
    resp.setAudioInfoLen(18);
    EXPECT_EQ(
        "<InterPhoneResp RTPAddrLen=\"16\" AudioInfoLen=\"18\">\n"
        "\t<RTPAddr IP=\"192.168.0.9\" PORT=\"6000\" IPProtoVer=\"1\" />\n"
        "\t<AudioInfo FormatTag=\"7\" Channels=\"1\" SamplesPerSec=\"8000\" AvgBytesPerSec=\"8000\" "
        "BlockAlign=\"1\" BitsPerSample=\"8\" CBSize=\"0\" EncodeType=\"2\" />\n"
        "</InterPhoneResp>\n",
        written<EtInterPhoneRespXml>("InterPhoneResp", resp));
}

// The list gets an element of its own, with one child per entry. FrameRate is written with six
// decimals, so 25 becomes 25.000000, while BitRate stays a whole number. Fields nobody set still
// appear, as 0.
TEST(EtConfigureVideoEncodeQualityReqXml, WritesTheEncodingListBeforeTheConsumer)
{
    EtConfigureVideoEncodeQualityReq req;
    VideoEncodeQuality quality;
    quality.setFrameRate(25);
    quality.setBitRate(2048);
    req.setVideoEncodeQualityList({quality});
    req.setConsumerId(4);
    EXPECT_EQ(
        "<ConfigureVideoEncodeQualityReq ConsumerId=\"4\">\n"
        "\t<VideoEncodeQualityList>\n"
        "\t\t<VideoEncodeQuality VideoSystem=\"0\" FrameRate=\"25.000000\" ImageFormatId=\"0\" "
        "BitRateType=\"0\" BitRate=\"2048\" Quant=\"0\" IFrameInterval=\"0\" EncodeType=\"0\" "
        "Quality=\"0\" CodingFlag=\"0\" />\n"
        "\t</VideoEncodeQualityList>\n"
        "</ConfigureVideoEncodeQualityReq>\n",
        written<EtConfigureVideoEncodeQualityReqXml>("ConfigureVideoEncodeQualityReq", req));
}

// Follows the deepest nesting of these bodies: set, layout list, layout, window list, window,
// channel list, channel. Each level adds one tab, so a list that loses its own element shifts
// everything below it.
TEST(EtPrivateLiveVideoLayoutSetXml, WritesLayoutsWithTheirWindowsAndChannels)
{
    LiveVideoChannel channel;
    channel.setDeviceID("dev1");
    channel.setChannelID(3);
    LayoutWindow window;
    window.setWinId(1);
    window.setLiveVideoChannelList({channel});
    LiveVideoLayout layout;
    layout.setLayoutName("quad");
    // This number is independent of the list: 4 is written although only two windows follow.
    layout.setLayoutWindowNum(4);
    // The second window is left at its defaults to show the empty case: its channel list is still
    // written, as an element without children, and its WinId is 0.
    layout.setLayoutWindowList({window, LayoutWindow()});
    EtPrivateLiveVideoLayoutSet set;
    set.setLiveVideoLayoutList({layout});
    // The set and each layout have separate UserName fields. Setting this one to guard leaves the
    // layout's attribute empty.
    set.setUserName("guard");
    EXPECT_EQ(
        "<PrivateLiveVideoLayoutSet UserName=\"guard\">\n"
        "\t<LiveVideoLayoutList>\n"
        "\t\t<LiveVideoLayout LayoutName=\"quad\" UserName=\"\" AccessControlType=\"0\" LayoutMode=\"0\" "
        "LayoutWindowNum=\"4\" CycleScanInterval=\"0\">\n"
        "\t\t\t<LayoutWindowList>\n"
        "\t\t\t\t<LayoutWindow WinId=\"1\">\n"
        "\t\t\t\t\t<LiveVideoChannelList>\n"
        "\t\t\t\t\t\t<LiveVideoChannel DeviceID=\"dev1\" ChannelID=\"3\" />\n"
        "\t\t\t\t\t</LiveVideoChannelList>\n"
        "\t\t\t\t</LayoutWindow>\n"
        "\t\t\t\t<LayoutWindow WinId=\"0\">\n"
        "\t\t\t\t\t<LiveVideoChannelList />\n"
        "\t\t\t\t</LayoutWindow>\n"
        "\t\t\t</LayoutWindowList>\n"
        "\t\t</LiveVideoLayout>\n"
        "\t</LiveVideoLayoutList>\n"
        "</PrivateLiveVideoLayoutSet>\n",
        written<EtPrivateLiveVideoLayoutSetXml>("PrivateLiveVideoLayoutSet", set));
}

// A list follows the text even when its element is absent: the two layouts set beforehand must be
// gone after the read. Nested single objects behave differently and keep their old value, as the
// address tests below show.
TEST(EtPrivateLiveVideoLayoutSetXml, MissingLayoutListEmptiesTheLayouts)
{
    EtPrivateLiveVideoLayoutSet start;
    start.setLiveVideoLayoutList({LiveVideoLayout(), LiveVideoLayout()});
    EtPrivateLiveVideoLayoutSet read =
        readFrom<EtPrivateLiveVideoLayoutSetXml>("<PrivateLiveVideoLayoutSet UserName=\"u\" />", start);
    EXPECT_TRUE(read.getLiveVideoLayoutList().empty());
    EXPECT_EQ("u", read.getUserName());
}

// Reading overwrites a plain field whether or not its attribute is there: a missing number becomes
// 0, a missing text empty and a missing flag false. Each field is preset to something else so that
// the reset can be seen.
TEST(EtStreamBodyForms, MissingAttributesResetTheirFields)
{
    EtCameraId camera;
    camera.setId(7);
    EXPECT_EQ(0, readFrom<EtCameraIdXml>("<CameraId />", camera).getId());

    EtStreamURIResp uri;
    uri.setStreamURI("rtsp://x");
    EXPECT_EQ("", readFrom<EtStreamURIRespXml>("<StreamURIResp />", uri).getStreamURI());

    EtVideoOutSwitchFlag flags;
    flags.setShowIPFlag(true);
    EtVideoOutSwitchFlag readFlags =
        readFrom<EtVideoOutSwitchFlagXml>("<VideoOutSwitchFlag Flag=\"TRUE\" />", flags);
    EXPECT_TRUE(readFlags.getFlag());
    EXPECT_FALSE(readFlags.getShowIPFlag());
    // TRUE was read as true above, but 1 is not accepted as a flag and reads as false.
    EXPECT_FALSE(readFrom<EtVideoOutSwitchFlagXml>("<VideoOutSwitchFlag Flag=\"1\" />").getFlag());
}

// Inside one body the two rules meet: the attribute ConsumerId goes from 1 to 5, while the absent
// address child leaves the address as it was.
TEST(EtVideoStreamRespParamXml, MissingAddressChildKeepsTheAddress)
{
    EtVideoStreamRespParam start;
    start.setStreamAddr(address("10.1.1.1", 9000, 1));
    start.setConsumerId(1);
    EtVideoStreamRespParam read =
        readFrom<EtVideoStreamRespParamXml>("<VideoStreamRespParam ConsumerId=\"5\" />", start);
    EXPECT_EQ(5, read.getConsumerId());
    EXPECT_TRUE(read.getStreamAddr() == start.getStreamAddr());

    // A present child replaces the whole address; its missing port reads 0.
    read = readFrom<EtVideoStreamRespParamXml>(
        "<VideoStreamRespParam ConsumerId=\"5\"><StreamAddr IP=\"::1\" IPProtoVer=\"2\" "
        "/></VideoStreamRespParam>",
        start);
    EXPECT_TRUE(read.getStreamAddr() == address("::1", 0, 2));
}

// Entries are taken by position and not by element name. The child called Other therefore becomes
// the second entry, and its BitRate of 64 is read like that of a properly named one.
TEST(EtConfigureVideoEncodeQualityReqXml, MissingListEmptiesItAndChildrenOfAnyNameAreRead)
{
    EtConfigureVideoEncodeQualityReq start;
    start.setVideoEncodeQualityList({VideoEncodeQuality(), VideoEncodeQuality()});
    EtConfigureVideoEncodeQualityReq read = readFrom<EtConfigureVideoEncodeQualityReqXml>(
        "<ConfigureVideoEncodeQualityReq ConsumerId=\"3\" />", start);
    EXPECT_TRUE(read.getVideoEncodeQualityList().empty());
    EXPECT_EQ(3, read.getConsumerId());

    read = readFrom<EtConfigureVideoEncodeQualityReqXml>(
        "<ConfigureVideoEncodeQualityReq><VideoEncodeQualityList><VideoEncodeQuality FrameRate=\"12.5\" />"
        "<Other BitRate=\"64\" /></VideoEncodeQualityList></ConfigureVideoEncodeQualityReq>");
    // The size must be asserted, since the next two lines index into the list and would read past
    // its end if an entry were missing.
    ASSERT_EQ(2u, read.getVideoEncodeQualityList().size());
    EXPECT_DOUBLE_EQ(12.5, read.getVideoEncodeQualityList()[0].getFrameRate());
    EXPECT_EQ(64, read.getVideoEncodeQualityList()[1].getBitRate());
}

// Both nested objects keep their values when their elements are absent, while the length
// attributes follow the text: RTPAddrLen becomes 9, and the absent AudioInfoLen reads 0.
TEST(EtInterPhoneRespXml, MissingChildrenKeepAddressAndAudioFormat)
{
    EtInterPhoneResp start;
    start.setRTPAddr(address("1.2.3.4", 5, 1));
    AudioInfo audio;
    audio.setSamplesPerSec(16000);
    start.setAudioInfo(audio);
    EtInterPhoneResp read = readFrom<EtInterPhoneRespXml>("<InterPhoneResp RTPAddrLen=\"9\" />", start);
    EXPECT_TRUE(read.getRTPAddr() == start.getRTPAddr());
    EXPECT_EQ(16000, read.getAudioInfo().getSamplesPerSec());
    EXPECT_EQ(9, read.getRTPAddrLen());
    EXPECT_EQ(0, read.getAudioInfoLen());
}

// When a container is written, each entry is named after its class, with the Et prefix, and not
// after the body name used elsewhere. The outer name is the one given to the node by the caller.
TEST(EtVideoStreamReqXml, ListOfTwoIsTwoClassNamedChildren)
{
    DomainVectorContainer<EtVideoStreamReq> list;
    list.elements.resize(2);
    // Only the second entry is changed, so the output also proves that the order of the entries is
    // kept.
    list.elements[1].setChannelID(8);
    SafePointer<DomainXmlNode> node(new DomainXmlNode("VideoStreamReqList"));
    ASSERT_TRUE(EtVideoStreamReqXml().createDomainXmlNode(list, node));
    EXPECT_EQ(
        "<VideoStreamReqList>\n"
        "\t<EtVideoStreamReq ChannelID=\"0\" StreamID=\"0\" StreamFormat=\"0\" DataChannelId=\"0\" />\n"
        "\t<EtVideoStreamReq ChannelID=\"8\" StreamID=\"0\" StreamFormat=\"0\" DataChannelId=\"0\" />\n"
        "</VideoStreamReqList>\n",
        print(node));
}

// ---- the strict motion-detection stream request ------------------------------------

struct StrictCase {
    // The text to read; it also labels the failure messages, to tell the cases apart.
    const char* element;
    bool answer;
    // The two numbers expected after the read. The body starts with 11 and 12, so those values
    // mean that a field was not touched.
    int cameraId;
    int consumerId;
    // Exact text on standard output, including the blank before the line break; empty when nothing
    // may be printed.
    const char* printed;
};

// CameraId is read first and the first missing attribute ends the read. Without CameraId, the
// ConsumerId of 4 is never stored and 12 remains. Without ConsumerId, the CameraId of 3 is already
// stored, so a failed read can leave a single body half changed.
TEST(EtMotionDetectionStreamReqXml, MissingAttributePrintsItsNameAndFails)
{
    const StrictCase cases[] = {
        {"<MotionDetectionStreamReq ConsumerId=\"4\" />", false, 11, 12,
         "EtMotionDetectionStreamReqXml::parseDomainXmlNode get CameraId failed \n"},
        {"<MotionDetectionStreamReq CameraId=\"3\" />", false, 3, 12,
         "EtMotionDetectionStreamReqXml::parseDomainXmlNode get ConsumerId failed \n"},
        {"<MotionDetectionStreamReq CameraId=\"3\" ConsumerId=\"4\" />", true, 3, 4, ""},
    };
    for (const StrictCase& c : cases) {
        EtMotionDetectionStreamReq body;
        body.setCameraId(11);
        body.setConsumerId(12);
        // Parsing happens before the capture starts, so that only output of the body's reader is
        // compared.
        SafePointer<DomainXmlNode> node = parse(c.element);
        ::testing::internal::CaptureStdout();
        const bool answer =
            EtMotionDetectionStreamReqXml().parseDomainXmlNode(node, static_cast<BaseDomain&>(body));
        // Fetching the text also ends the capture. Google Test allows one capture of standard
        // output at a time, so each start needs this call before the next round.
        EXPECT_EQ(c.printed, ::testing::internal::GetCapturedStdout()) << c.element;
        EXPECT_EQ(c.answer, answer) << c.element;
        EXPECT_EQ(c.cameraId, body.getCameraId()) << c.element;
        EXPECT_EQ(c.consumerId, body.getConsumerId()) << c.element;
    }
}

// A is complete, B lacks CameraId and C lacks ConsumerId. Only the message for B appears, which
// shows that the first bad entry ends the read and C is not tried.
TEST(EtMotionDetectionStreamReqXml, FailingListItemLeavesTheListObjectUnchanged)
{
    DomainVectorContainer<EtMotionDetectionStreamReq> list;
    list.elements.resize(3);
    SafePointer<DomainXmlNode> node = parse(
        "<MotionDetectionStreamReqList><A CameraId=\"1\" ConsumerId=\"2\" /><B ConsumerId=\"2\" />"
        "<C CameraId=\"1\" /></MotionDetectionStreamReqList>");
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(EtMotionDetectionStreamReqXml().parseDomainXmlNode(node, list));
    EXPECT_EQ("EtMotionDetectionStreamReqXml::parseDomainXmlNode get CameraId failed \n",
              ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(3u, list.elements.size());
    // An empty list (read in place, having nothing to keep) is empty again.
    DomainVectorContainer<EtMotionDetectionStreamReq> empty;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(EtMotionDetectionStreamReqXml().parseDomainXmlNode(node, empty));
    ::testing::internal::GetCapturedStdout();
    // A was readable on its own, yet it must not remain as a partial result.
    EXPECT_TRUE(empty.elements.empty());
}

// Checks both directions with the same text, so the attribute names used for writing and reading
// cannot drift apart.
TEST(EtImageFormatXml, WritesCameraAndFormatUnderTheSharedName)
{
    EtImageFormat format;
    format.setCameraId(2);
    format.setImageFormatId(5);
    EXPECT_EQ("<ImageFormat CameraId=\"2\" ImageFormatId=\"5\" />\n",
              written<EtImageFormatXml>("ImageFormat", format));
    EXPECT_EQ(2,
              readFrom<EtImageFormatXml>("<ImageFormat CameraId=\"2\" ImageFormatId=\"5\" />").getCameraId());
}

}  // namespace
