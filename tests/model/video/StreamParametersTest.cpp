// Stream parameters, stream requests and scalable coding: attribute orders
// and spellings, the real frame rate, the two forms of reading a stream list,
// nested answers kept when their child is missing, texts carried unsplit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/video/ScalableCoding.h"
#include "model/video/StreamParameters.h"
#include "model/video/StreamRequests.h"
#include "tests/support/BodyXmlTestUtil.h"

namespace {

using bodytest::readFrom;
using bodytest::written;

// Pins the XML of stream parameters, stream requests and answers, and scalable coding. Similar
// classes differ in small ways, such as Id against ID, List against Vec, or a whole against a real
// frame rate, so the tests set related classes side by side. Written forms are compared as exact
// text, and many reads start from a filled object to separate values that are kept from those that
// are reset. Missing attributes are reset and missing nested objects are kept, while stream lists
// follow one of two rules depending on the class.
TEST(AVStreamParamXml, HeightBeforeWidthAndMissingValuesReadAsZero)
{
    EXPECT_EQ(
        "<AVStreamParam ChannelId=\"0\" StreamId=\"0\" StreamName=\"\" VideoHeight=\"0\" VideoWidth=\"0\" "
        "FrameRate=\"0\" BitRateType=\"0\" BitRate=\"0\" Quality=\"0\" IFrameInterval=\"0\" "
        "IFrameIntervalUnit=\"0\" VideoEncoderType=\"0\" VideoEncodeLevel=\"0\" AudioEncoderType=\"0\" />\n",
        written<AVStreamParamXml>("AVStreamParam", AVStreamParam()));
    AVStreamParam start;
    start.setStreamName("main");
    start.setFrameRate(25);
    // The text carries just the bit rate. The name "main" and the rate 25 are cleared by the read,
    // so a partial element cannot serve to update a few fields of an existing object.
    const AVStreamParam read = readFrom<AVStreamParamXml>("<AVStreamParam BitRate=\"512\"/>", start);
    EXPECT_EQ("", read.getStreamName());
    EXPECT_EQ(0, read.getFrameRate());
    EXPECT_EQ(512, read.getBitRate());
}

TEST(StreamConfigureXml, FrameRateIsRealWithSixDecimals)
{
    StreamConfigure stream;
    stream.setFrameRate(25);
    // Compared with AVStreamParam, width comes before height here, the rate has six decimals and a
    // ResolutionId closes the line. The two writers are therefore not interchangeable.
    EXPECT_EQ(
        "<StreamConfigure StreamId=\"0\" StreamName=\"\" VideoWidth=\"0\" VideoHeight=\"0\" "
        "FrameRate=\"25.000000\" BitRateType=\"0\" BitRate=\"0\" Quality=\"0\" IFrameInterval=\"0\" "
        "IFrameIntervalUnit=\"0\" VideoEncoderType=\"0\" VideoEncodeLevel=\"0\" AudioEncoderType=\"0\" "
        "ResolutionId=\"0\" />\n",
        written<StreamConfigureXml>("StreamConfigure", stream));
    // Reads start from the rate 25, so 0.0 in the last two rows means that bad text and a missing
    // attribute both overwrite it.
    const struct {
        const char* text;
        double rate;
    } cases[] = {{"<S FrameRate=\"12.5\"/>", 12.5}, {"<S FrameRate=\"x\"/>", 0.0}, {"<S/>", 0.0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.rate, readFrom<StreamConfigureXml>(c.text, stream).getFrameRate()) << c.text;
    }
}

TEST(StreamXml, NumbersSpelledWithIdInCapitalsIgnoreOtherSpellings)
{
    BaseStream base;
    base.setStreamID(4);
    // StreamId does not match StreamID and counts as missing: the result is 0, neither the 3 in
    // the text nor the 4 set before.
    EXPECT_EQ(0, readFrom<BaseStreamXml>("<BaseStream StreamId=\"3\"/>", base).getStreamID());
    EXPECT_EQ(3, readFrom<BaseStreamXml>("<BaseStream StreamID=\"3\"/>", base).getStreamID());
    ChannelStreamParam channel;
    channel.setChannelID(4);
    // The same rule holds for the channel number, where ChannelId is ignored and the 4 falls to 0.
    EXPECT_EQ(
        0, readFrom<ChannelStreamParamXml>("<ChannelStreamParam ChannelId=\"3\"/>", channel).getChannelID());
}

// A device's list is always read (missing: emptied); a channel's two lists
// only when present.
TEST(StreamXml, TheTwoFormsOfReadingAStreamList)
{
    const std::vector<AVStreamParam> two(2);
    DeviceAVStreamParam device;
    device.setAVStreamParamList(two);
    ChannelStreamParam channel;
    channel.setAVStreamParamVec(two);
    channel.setSVCStreamParamVec(std::vector<SVCStreamParam>(2));
    // With no list in the text, the device drops to 0 items while the channel keeps 2 and 2. With
    // empty lists, all three counts are 0. In the last row the Stray element counts like its
    // neighbours, giving 3 and 3, and the channel's second list is missing there, so it keeps 2.
    const struct {
        const char* device;
        const char* channel;
        std::size_t deviceItems;
        std::size_t channelItems;
        std::size_t channelSvcItems;
    } cases[] = {
        {"<D/>", "<C/>", 0, 2, 2},
        {"<D><AVStreamParamList/></D>", "<C><AVStreamParamVec/><SVCStreamParamVec/></C>", 0, 0, 0},
        {"<D><AVStreamParamList><AVStreamParam/><Stray "
         "StreamId=\"2\"/><AVStreamParam/></AVStreamParamList></D>",
         "<C><AVStreamParamVec><AVStreamParam/><Stray/><AVStreamParam/></AVStreamParamVec></C>", 3, 3, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.deviceItems,
                  readFrom<DeviceAVStreamParamXml>(c.device, device).getAVStreamParamList().size())
            << c.device;
        const ChannelStreamParam read = readFrom<ChannelStreamParamXml>(c.channel, channel);
        EXPECT_EQ(c.channelItems, read.getAVStreamParamVec().size()) << c.channel;
        EXPECT_EQ(c.channelSvcItems, read.getSVCStreamParamVec().size()) << c.channel;
    }
    // This read uses the third row, so the index must follow if rows are moved. The Stray element
    // is at position 1, and its StreamId of 2 shows that its attributes are really read and that
    // it is not just counted.
    EXPECT_EQ(2, readFrom<DeviceAVStreamParamXml>(cases[2].device).getAVStreamParamList()[1].getStreamId());
    EXPECT_EQ("<DeviceAVStreamParam DeviceId=\"\">\n\t<AVStreamParamList />\n</DeviceAVStreamParam>\n",
              written<DeviceAVStreamParamXml>("DeviceAVStreamParam", DeviceAVStreamParam()));
    // Both lists are written even when empty, and reading this form back would therefore clear a
    // channel's lists instead of keeping them.
    EXPECT_EQ(
        "<ChannelStreamParam ChannelID=\"0\">\n\t<AVStreamParamVec />\n\t<SVCStreamParamVec />\n"
        "</ChannelStreamParam>\n",
        written<ChannelStreamParamXml>("ChannelStreamParam", ChannelStreamParam()));
}

TEST(StreamRequestXml, AttributeOrdersOfTheTwoRequests)
{
    VideoStreamParamReq param;
    // Mode is the one nonzero value, which makes its place easy to see: last in this request, but
    // before DataChannelId in VideoStreamRequestInfo below.
    param.setMode(1);
    EXPECT_EQ("<VideoStreamParamReq ChannelId=\"0\" StreamId=\"0\" DataChannelId=\"0\" Mode=\"1\" />\n",
              written<VideoStreamParamReqXml>("VideoStreamParamReq", param));
    VideoStreamRequestInfo info;
    info.setMode(1);
    EXPECT_EQ("<VideoStreamRequestInfo CameraId=\"0\" StreamId=\"0\" Mode=\"1\" DataChannelId=\"0\" />\n",
              written<VideoStreamRequestInfoXml>("VideoStreamRequestInfo", info));
    // The object passed in has mode 1, so 0 shows that the missing attribute resets it.
    EXPECT_EQ(0, readFrom<VideoStreamRequestInfoXml>("<V CameraId=\"2\"/>", info).getMode());
    DataChannelRequesInfo channel;
    // The protocol is set to 2 first for the same reason, since a fresh object could read 0
    // without the reader doing anything.
    channel.setTransferProtocol(2);
    EXPECT_EQ(0, readFrom<DataChannelRequesInfoXml>("<D ChannelType=\"1\"/>", channel).getTransferProtocol());
}

TEST(VideoStreamResponseInfoXml, BothChildrenWrittenAndAMissingOneKept)
{
    // A default answer still writes both nested elements, the address before the stream, each with
    // its full set of attributes.
    EXPECT_EQ(
        "<VideoStreamResponseInfo ConsumerId=\"0\">\n"
        "\t<InetAddr IP=\"\" PORT=\"0\" IPProtoVer=\"0\" />\n"
        "\t<AVStreamParam ChannelId=\"0\" StreamId=\"0\" StreamName=\"\" VideoHeight=\"0\" VideoWidth=\"0\" "
        "FrameRate=\"0\" BitRateType=\"0\" BitRate=\"0\" Quality=\"0\" IFrameInterval=\"0\" "
        "IFrameIntervalUnit=\"0\" VideoEncoderType=\"0\" VideoEncodeLevel=\"0\" AudioEncoderType=\"0\" />\n"
        "</VideoStreamResponseInfo>\n",
        written<VideoStreamResponseInfoXml>("VideoStreamResponseInfo", VideoStreamResponseInfo()));
    VideoStreamResponseInfo start;
    start.setConsumerId(9);
    AVStreamParam stream;
    stream.setBitRate(2048);
    start.setAVStreamParam(stream);
    // Three rules meet in one read. The missing ConsumerId attribute goes from 9 to 0, the missing
    // stream child keeps its bit rate of 2048, and the address child that is present supplies the
    // IP and the port.
    const VideoStreamResponseInfo read =
        readFrom<VideoStreamResponseInfoXml>("<V><InetAddr IP=\"127.0.0.1\" PORT=\"554\"/></V>", start);
    EXPECT_EQ(0, read.getConsumerId());
    EXPECT_EQ(2048, read.getAVStreamParam().getBitRate());
    EXPECT_EQ("127.0.0.1", read.getInetAddr().getIP());
    EXPECT_EQ(554, read.getInetAddr().getPORT());
}

TEST(ScalableCodingXml, SpellingsAndTextsCarriedUnsplit)
{
    // Just the name is given, so the source stream and the skip interval read as 0. The result is
    // used again below as the entry of a camera's list.
    const SVCStreamParam param = readFrom<SVCStreamParamXml>("<S SVCStreamName=\"half\"/>");
    EXPECT_EQ(0, param.getSourceStreamID());
    EXPECT_EQ(0, param.getFrameSkipInterval());
    EXPECT_EQ("half", param.getSVCStreamName());
    SVCStreamAbility ability;
    // The divisors are set and returned as one string. Their commas pass through unchanged, unlike
    // the encode levels of an encoder, which are split into numbers.
    ability.setDivisor("1,2,4");
    const std::string text = written<SVCStreamAbilityXml>("SVCStreamAbility", ability);
    EXPECT_EQ("<SVCStreamAbility StreamId=\"0\" SourceStreamId=\"\" Divisor=\"1,2,4\" />\n", text);
    EXPECT_EQ("1,2,4", readFrom<SVCStreamAbilityXml>(text).getDivisor());
    // SourceStreamID with a capital ending is not taken for SourceStreamId, so the 1 does not
    // arrive.
    EXPECT_EQ("", readFrom<SVCStreamAbilityXml>("<S SourceStreamID=\"1\"/>").getSourceStreamId());
    CameraSVCStreamParam camera;
    EXPECT_EQ("<CameraSVCStreamParam ChannelID=\"0\">\n\t<SVCStreamParamList />\n</CameraSVCStreamParam>\n",
              written<CameraSVCStreamParamXml>("CameraSVCStreamParam", camera));
    // One stream is put in first, so that the empty list after the read proves that a missing
    // element clears it. This follows the rule of the device's list and not that of the channel's
    // two lists.
    camera.setSVCStreamParamList({param});
    EXPECT_TRUE(
        readFrom<CameraSVCStreamParamXml>("<C ChannelID=\"1\"/>", camera).getSVCStreamParamList().empty());
}

}  // namespace
