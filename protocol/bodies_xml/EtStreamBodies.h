#pragma once

// Command bodies that ask for and describe live streams, key frames, encoder
// settings, data channels and consumers, talk, decoder windows and a
// recorder's local display. Each body travels as one element named after the
// class without its leading "Et"; a list of bodies as that name followed by
// "List", with one element per body named after the class itself
// ("EtVideoStreamReq"). Missing attributes read as 0, false or the empty
// text; a missing nested object keeps the member as it was, a missing nested
// list empties the member. The forms carry every code unchanged.

#include "base/DomainEngine.h"
#include "base/InetAddr.h"
#include "model/display/LiveLayouts.h"
#include "model/image_audio/AudioFormats.h"
#include "model/video/EncoderParameters.h"

#define EtDataChannelReq_FIELDS(F) \
    F(Int, ChannelID, "ChannelID") \
    F(Int, LinkMode, "LinkMode")
class EtDataChannelReq : public BaseDomain {
    DOMAIN_MEMBERS(EtDataChannelReq, BaseDomain, .element("DataChannelReq"))
};
DOMAIN_XML_CLASS(EtDataChannelReq)

#define EtVideoStreamReq_FIELDS(F)       \
    F(Int, ChannelID, "ChannelID")       \
    F(Int, StreamID, "StreamID")         \
    F(Int, StreamFormat, "StreamFormat") \
    F(Int, DataChannelId, "DataChannelId")
class EtVideoStreamReq : public BaseDomain {
    DOMAIN_MEMBERS(EtVideoStreamReq, BaseDomain, .element("VideoStreamReq"))
};
DOMAIN_XML_CLASS(EtVideoStreamReq)

#define EtMakeKeyFrame_FIELDS(F) \
    F(Int, CameraId, "CameraId") \
    F(Int, StreamId, "StreamId") \
    F(Int, ConsumerId, "ConsumerId")
class EtMakeKeyFrame : public BaseDomain {
    DOMAIN_MEMBERS(EtMakeKeyFrame, BaseDomain, .element("MakeKeyFrame"))
};
DOMAIN_XML_CLASS(EtMakeKeyFrame)

#define EtMicrophoneReq_FIELDS(F)        \
    F(Int, CameraId, "CameraId")         \
    F(Int, EncodeType, "EncodeType")     \
    F(Int, StreamFormat, "StreamFormat") \
    F(Int, DataChannelId, "DataChannelId")
class EtMicrophoneReq : public BaseDomain {
    DOMAIN_MEMBERS(EtMicrophoneReq, BaseDomain, .element("MicrophoneReq"))
};
DOMAIN_XML_CLASS(EtMicrophoneReq)

// A user's private live-view layouts: the layouts travel in the child
// "LiveVideoLayoutList", one "LiveVideoLayout" per layout.
#define EtPrivateLiveVideoLayoutSet_FIELDS(F)                            \
    F(List<LiveVideoLayout>, LiveVideoLayoutList, "LiveVideoLayoutList") \
    F(String, UserName, "UserName")
class EtPrivateLiveVideoLayoutSet : public BaseDomain {
    DOMAIN_MEMBERS(EtPrivateLiveVideoLayoutSet, BaseDomain, .element("PrivateLiveVideoLayoutSet"))
};
DOMAIN_XML_CLASS(EtPrivateLiveVideoLayoutSet)

#define EtSplitHead_FIELDS(F) F(Int, SplitNum, "SplitNum")
class EtSplitHead : public BaseDomain {
    DOMAIN_MEMBERS(EtSplitHead, BaseDomain, .element("SplitHead"))
};
DOMAIN_XML_CLASS(EtSplitHead)

#define EtCameraId_FIELDS(F) F(Int, Id, "Id")
class EtCameraId : public BaseDomain {
    DOMAIN_MEMBERS(EtCameraId, BaseDomain, .element("CameraId"))
};
DOMAIN_XML_CLASS(EtCameraId)

// Asks for the stream address of a camera; the device address travels in
// the child "InetAddr", written before the attributes.
#define EtStreamURIReq_FIELDS(F)           \
    F(Obj<InetAddr>, InetAddr, "InetAddr") \
    F(String, UserName, "UserName")        \
    F(String, Password, "Password")        \
    F(Int, CameraID, "CameraID")           \
    F(Int, StreamID, "StreamID")           \
    F(Int, RtspTransferProtocol, "RtspTransferProtocol")
class EtStreamURIReq : public BaseDomain {
    DOMAIN_MEMBERS(EtStreamURIReq, BaseDomain, .element("StreamURIReq"))
};
DOMAIN_XML_CLASS(EtStreamURIReq)

#define EtStreamURIResp_FIELDS(F) F(String, StreamURI, "StreamURI")
class EtStreamURIResp : public BaseDomain {
    DOMAIN_MEMBERS(EtStreamURIResp, BaseDomain, .element("StreamURIResp"))
};
DOMAIN_XML_CLASS(EtStreamURIResp)

#define EtVideoEncodeFormat_FIELDS(F) F(Int, VideoEncodeFormat, "VideoEncodeFormat")
class EtVideoEncodeFormat : public BaseDomain {
    DOMAIN_MEMBERS(EtVideoEncodeFormat, BaseDomain, .element("VideoEncodeFormat"))
};
DOMAIN_XML_CLASS(EtVideoEncodeFormat)

// Answer to a stream request: the consumer and, in the child "StreamAddr",
// where the stream comes from.
#define EtVideoStreamRespParam_FIELDS(F) \
    F(Int, ConsumerId, "ConsumerId")     \
    F(Obj<InetAddr>, StreamAddr, "StreamAddr")
class EtVideoStreamRespParam : public BaseDomain {
    DOMAIN_MEMBERS(EtVideoStreamRespParam, BaseDomain, .element("VideoStreamRespParam"))
};
DOMAIN_XML_CLASS(EtVideoStreamRespParam)

#define EtConsumerId_FIELDS(F) F(Int, Id, "Id")
class EtConsumerId : public BaseDomain {
    DOMAIN_MEMBERS(EtConsumerId, BaseDomain, .element("ConsumerId"))
};
DOMAIN_XML_CLASS(EtConsumerId)

#define EtDataChannelId_FIELDS(F) F(Int, Id, "Id")
class EtDataChannelId : public BaseDomain {
    DOMAIN_MEMBERS(EtDataChannelId, BaseDomain, .element("DataChannelId"))
};
DOMAIN_XML_CLASS(EtDataChannelId)

#define EtAudioStreamReq_FIELDS(F) \
    F(Int, CameraId, "CameraId")   \
    F(Int, StreamId, "StreamId")   \
    F(Int, ConsumerId, "ConsumerId")
class EtAudioStreamReq : public BaseDomain {
    DOMAIN_MEMBERS(EtAudioStreamReq, BaseDomain, .element("AudioStreamReq"))
};
DOMAIN_XML_CLASS(EtAudioStreamReq)

// New encoding settings: the child "VideoEncodeQualityList" (written first)
// holds one "VideoEncodeQuality" per setting.
#define EtConfigureVideoEncodeQualityReq_FIELDS(F)                                \
    F(List<VideoEncodeQuality>, VideoEncodeQualityList, "VideoEncodeQualityList") \
    F(Int, ConsumerId, "ConsumerId")
class EtConfigureVideoEncodeQualityReq : public BaseDomain {
    DOMAIN_MEMBERS(EtConfigureVideoEncodeQualityReq, BaseDomain, .element("ConfigureVideoEncodeQualityReq"))
};
DOMAIN_XML_CLASS(EtConfigureVideoEncodeQualityReq)

#define EtVideoOutSwitchFlag_FIELDS(F) \
    F(Bool, Flag, "Flag")              \
    F(Bool, ShowIPFlag, "ShowIPFlag")
class EtVideoOutSwitchFlag : public BaseDomain {
    DOMAIN_MEMBERS(EtVideoOutSwitchFlag, BaseDomain, .element("VideoOutSwitchFlag"))
};
DOMAIN_XML_CLASS(EtVideoOutSwitchFlag)

#define EtWindowMode_FIELDS(F) F(Int, Mode, "Mode")
class EtWindowMode : public BaseDomain {
    DOMAIN_MEMBERS(EtWindowMode, BaseDomain, .element("WindowMode"))
};
DOMAIN_XML_CLASS(EtWindowMode)

#define EtDecoderReq_FIELDS(F)   \
    F(Int, WindowId, "WindowId") \
    F(Int, DataChannelId, "DataChannelId")
class EtDecoderReq : public BaseDomain {
    DOMAIN_MEMBERS(EtDecoderReq, BaseDomain, .element("DecoderReq"))
};
DOMAIN_XML_CLASS(EtDecoderReq)

#define EtIntelligenceAnalyseStreamReq_FIELDS(F) \
    F(Int, CameraId, "CameraId")                 \
    F(Int, StreamId, "StreamId")                 \
    F(Int, ConsumerId, "ConsumerId")             \
    F(Int, Type, "Type")
class EtIntelligenceAnalyseStreamReq : public BaseDomain {
    DOMAIN_MEMBERS(EtIntelligenceAnalyseStreamReq, BaseDomain, .element("IntelligenceAnalyseStreamReq"))
};
DOMAIN_XML_CLASS(EtIntelligenceAnalyseStreamReq)

#define EtInterPhoneReq_FIELDS(F)    \
    F(Int, DecodeType, "DecodeType") \
    F(Int, DataChannelId, "DataChannelId")
class EtInterPhoneReq : public BaseDomain {
    DOMAIN_MEMBERS(EtInterPhoneReq, BaseDomain, .element("InterPhoneReq"))
};
DOMAIN_XML_CLASS(EtInterPhoneReq)

// Answer to a talk request. The two lengths are carried as the body holds
// them; nothing computes or checks them.
#define EtInterPhoneResp_FIELDS(F)            \
    F(Obj<InetAddr>, RTPAddr, "RTPAddr")      \
    F(Int, RTPAddrLen, "RTPAddrLen")          \
    F(Obj<AudioInfo>, AudioInfo, "AudioInfo") \
    F(Int, AudioInfoLen, "AudioInfoLen")
class EtInterPhoneResp : public BaseDomain {
    DOMAIN_MEMBERS(EtInterPhoneResp, BaseDomain, .element("InterPhoneResp"))
};
DOMAIN_XML_CLASS(EtInterPhoneResp)

// Shares its element name "ImageFormat" with the model class ImageFormat,
// which the registry finds first: an element of that name read by name
// becomes an ImageFormat.
#define EtImageFormat_FIELDS(F)  \
    F(Int, CameraId, "CameraId") \
    F(Int, ImageFormatId, "ImageFormatId")
class EtImageFormat : public BaseDomain {
    DOMAIN_MEMBERS(EtImageFormat, BaseDomain, .element("ImageFormat"))
};
DOMAIN_XML_CLASS(EtImageFormat)

#define EtVideoControl_FIELDS(F)         \
    F(Int, ControllType, "ControllType") \
    F(Int, ConsumerId, "ConsumerId")     \
    F(Int, TransferMode, "TransferMode")
class EtVideoControl : public BaseDomain {
    DOMAIN_MEMBERS(EtVideoControl, BaseDomain, .element("VideoControl"))
};
DOMAIN_XML_CLASS(EtVideoControl)

// Read strictly: a missing "CameraId" or "ConsumerId" prints
// "EtMotionDetectionStreamReqXml::parseDomainXmlNode get <name> failed \n"
// and fails the read, with the fields before it already stored.
#define EtMotionDetectionStreamReq_FIELDS(F) \
    F(Int, CameraId, "CameraId", .strict())  \
    F(Int, ConsumerId, "ConsumerId", .strict())
class EtMotionDetectionStreamReq : public BaseDomain {
    DOMAIN_MEMBERS(EtMotionDetectionStreamReq, BaseDomain, .element("MotionDetectionStreamReq").strictWrite())
};
DOMAIN_XML_CLASS(EtMotionDetectionStreamReq)

// clang-format off
#define ET_STREAM_BODY_CLASSES(X)                                                           \
    X(EtDataChannelReq) X(EtVideoStreamReq) X(EtMakeKeyFrame) X(EtMicrophoneReq)             \
    X(EtPrivateLiveVideoLayoutSet) X(EtSplitHead) X(EtCameraId) X(EtStreamURIReq)           \
    X(EtStreamURIResp) X(EtVideoEncodeFormat) X(EtVideoStreamRespParam) X(EtConsumerId)      \
    X(EtDataChannelId) X(EtAudioStreamReq) X(EtConfigureVideoEncodeQualityReq)              \
    X(EtVideoOutSwitchFlag) X(EtWindowMode) X(EtDecoderReq) X(EtIntelligenceAnalyseStreamReq) \
    X(EtInterPhoneReq) X(EtInterPhoneResp) X(EtImageFormat) X(EtVideoControl)                \
    X(EtMotionDetectionStreamReq)
// clang-format on
