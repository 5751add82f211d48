#pragma once

// The audio and video streams of a device's channels: one stream's settings,
// its multicast address, a stream's name, a stream of a camera's user video
// settings, a stream with the encoders it offers, and the streams of a device
// or of a channel. Reads are lenient and silent.

#include "base/DomainEngine.h"
#include "model/video/EncoderParameters.h"
#include "model/video/ScalableCoding.h"

// The settings of one stream of one channel; height before width, an int
// frame rate.
#define AVStreamParam_FIELDS(F)                      \
    F(Int, ChannelId, "ChannelId")                   \
    F(Int, StreamId, "StreamId")                     \
    F(String, StreamName, "StreamName")              \
    F(Int, VideoHeight, "VideoHeight")               \
    F(Int, VideoWidth, "VideoWidth")                 \
    F(Int, FrameRate, "FrameRate")                   \
    F(Int, BitRateType, "BitRateType")               \
    F(Int, BitRate, "BitRate")                       \
    F(Int, Quality, "Quality")                       \
    F(Int, IFrameInterval, "IFrameInterval")         \
    F(Int, IFrameIntervalUnit, "IFrameIntervalUnit") \
    F(Int, VideoEncoderType, "VideoEncoderType")     \
    F(Int, VideoEncodeLevel, "VideoEncodeLevel")     \
    F(Int, AudioEncoderType, "AudioEncoderType")
class AVStreamParam : public BaseDomain {
    DOMAIN_MEMBERS(AVStreamParam, BaseDomain)
};
DOMAIN_XML_CLASS(AVStreamParam)

// Where a device multicasts one channel's stream.
#define AVStreamMulticastAddr_FIELDS(F)   \
    F(String, DeviceId, "DeviceId")       \
    F(Int, ChannelId, "ChannelId")        \
    F(String, MulticastIP, "MulticastIP") \
    F(Int, MulticastPort, "MulticastPort")
class AVStreamMulticastAddr : public BaseDomain {
    DOMAIN_MEMBERS(AVStreamMulticastAddr, BaseDomain)
};
DOMAIN_XML_CLASS(AVStreamMulticastAddr)

// One stream of one channel.
#define StreamlInfo_FIELDS(F)      \
    F(Int, ChannelId, "ChannelId") \
    F(Int, StreamId, "StreamId")
class StreamlInfo : public BaseDomain {
    DOMAIN_MEMBERS(StreamlInfo, BaseDomain)
};
DOMAIN_XML_CLASS(StreamlInfo)

// One stream of a camera's user video settings; width before height, a real
// frame rate ("%lf").
#define StreamConfigure_FIELDS(F)                    \
    F(Int, StreamId, "StreamId")                     \
    F(String, StreamName, "StreamName")              \
    F(Int, VideoWidth, "VideoWidth")                 \
    F(Int, VideoHeight, "VideoHeight")               \
    F(Double, FrameRate, "FrameRate")                \
    F(Int, BitRateType, "BitRateType")               \
    F(Int, BitRate, "BitRate")                       \
    F(Int, Quality, "Quality")                       \
    F(Int, IFrameInterval, "IFrameInterval")         \
    F(Int, IFrameIntervalUnit, "IFrameIntervalUnit") \
    F(Int, VideoEncoderType, "VideoEncoderType")     \
    F(Int, VideoEncodeLevel, "VideoEncodeLevel")     \
    F(Int, AudioEncoderType, "AudioEncoderType")     \
    F(Int, ResolutionId, "ResolutionId")
class StreamConfigure : public BaseDomain {
    DOMAIN_MEMBERS(StreamConfigure, BaseDomain)
};
DOMAIN_XML_CLASS(StreamConfigure)

// One stream of a channel's video ability with the encoders it offers; the
// stream is spelled "StreamID".
#define BaseStream_FIELDS(F)     \
    F(Int, StreamID, "StreamID") \
    F(List<VideoEncoderParam>, VideoEncoderParamList, "VideoEncoderParamList")
class BaseStream : public BaseDomain {
    DOMAIN_MEMBERS(BaseStream, BaseDomain)
};
DOMAIN_XML_CLASS(BaseStream)

// The streams of one device; a missing list empties it.
#define DeviceAVStreamParam_FIELDS(F) \
    F(String, DeviceId, "DeviceId")   \
    F(List<AVStreamParam>, AVStreamParamList, "AVStreamParamList")
class DeviceAVStreamParam : public BaseDomain {
    DOMAIN_MEMBERS(DeviceAVStreamParam, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceAVStreamParam)

// The streams of one channel ("ChannelID"); its two lists end in "Vec" and
// are read only when present.
#define ChannelStreamParam_FIELDS(F)                                \
    F(Int, ChannelID, "ChannelID")                                  \
    F(List<AVStreamParam>, AVStreamParamVec, "AVStreamParamVec",    \
      .listRead(dom::ListRead::ReplaceWhenPresent))                 \
    F(List<SVCStreamParam>, SVCStreamParamVec, "SVCStreamParamVec", \
      .listRead(dom::ListRead::ReplaceWhenPresent))
class ChannelStreamParam : public BaseDomain {
    DOMAIN_MEMBERS(ChannelStreamParam, BaseDomain)
};
DOMAIN_XML_CLASS(ChannelStreamParam)

// clang-format off
#define VIDEO_STREAM_CLASSES(X)                                                                 \
    X(AVStreamParam) X(AVStreamMulticastAddr) X(StreamlInfo) X(StreamConfigure) X(BaseStream)   \
    X(DeviceAVStreamParam) X(ChannelStreamParam)
// clang-format on
