// Decoder requests, virtual channels and play exceptions: attribute order,
// exact attribute spelling and fields reset when missing.

#include <gtest/gtest.h>

#include "model/display/DecoderChannels.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// Checks the written attribute order of a default request, then reads sparse elements into filled
// objects to see which values are reset.
TEST(DecoderChannels, WrittenInOrderAndResetWhenMissing)
{
    EXPECT_EQ("<D WindowId=\"0\" DataChannelId=\"0\" />\n",
              modeltest::write<DecoderRequestInfoXml>(DecoderRequestInfo(), "D"));

    PlayException error;
    error.setErrorNO(5);
    // Attribute names match by exact case: ErrorNo is not ErrorNO, so the 7 is ignored and the
    // earlier 5 is reset to 0 as for a missing attribute.
    modeltest::read<PlayExceptionXml>("<P ConsumerId=\"2\" ErrorNo=\"7\" />", error);
    EXPECT_EQ(2, error.getConsumerId());
    EXPECT_EQ(0, error.getErrorNO());

    VirtualChannelInfo channel;
    channel.setDeviceId("d");
    channel.setDeviceIP("10.0.0.1");
    channel.setCameraId(4);
    modeltest::read<VirtualChannelInfoXml>("<V ChannelId=\"3\" />", channel);
    EXPECT_EQ("", channel.getDeviceId());
    EXPECT_EQ("", channel.getDeviceIP());
    EXPECT_EQ(0, channel.getCameraId());
    EXPECT_EQ(3, channel.getChannelId());
}

}  // namespace
