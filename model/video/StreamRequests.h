#pragma once

// Requests for a video stream or a data channel, and the answer to a stream
// request. Reads are lenient and silent; a missing nested child keeps the
// member.

#include "base/DomainEngine.h"
#include "base/InetAddr.h"
#include "model/video/StreamParameters.h"

// The parameters of one stream on a data channel; DataChannelId before Mode.
#define VideoStreamParamReq_FIELDS(F)      \
    F(Int, ChannelId, "ChannelId")         \
    F(Int, StreamId, "StreamId")           \
    F(Int, DataChannelId, "DataChannelId") \
    F(Int, Mode, "Mode")
class VideoStreamParamReq : public BaseDomain {
    DOMAIN_MEMBERS(VideoStreamParamReq, BaseDomain)
};
DOMAIN_XML_CLASS(VideoStreamParamReq)

// One stream of a camera on a data channel; Mode before DataChannelId.
#define VideoStreamRequestInfo_FIELDS(F) \
    F(Int, CameraId, "CameraId")         \
    F(Int, StreamId, "StreamId")         \
    F(Int, Mode, "Mode")                 \
    F(Int, DataChannelId, "DataChannelId")
class VideoStreamRequestInfo : public BaseDomain {
    DOMAIN_MEMBERS(VideoStreamRequestInfo, BaseDomain)
};
DOMAIN_XML_CLASS(VideoStreamRequestInfo)

// The answer to a stream request: consumer, address and stream settings.
#define VideoStreamResponseInfo_FIELDS(F)  \
    F(Int, ConsumerId, "ConsumerId")       \
    F(Obj<InetAddr>, InetAddr, "InetAddr") \
    F(Obj<AVStreamParam>, AVStreamParam, "AVStreamParam")
class VideoStreamResponseInfo : public BaseDomain {
    DOMAIN_MEMBERS(VideoStreamResponseInfo, BaseDomain)
};
DOMAIN_XML_CLASS(VideoStreamResponseInfo)

// A data channel of a channel type over a transfer protocol.
#define DataChannelRequesInfo_FIELDS(F)          \
    F(Int, TransferProtocol, "TransferProtocol") \
    F(Int, ChannelType, "ChannelType")
class DataChannelRequesInfo : public BaseDomain {
    DOMAIN_MEMBERS(DataChannelRequesInfo, BaseDomain)
};
DOMAIN_XML_CLASS(DataChannelRequesInfo)

// clang-format off
#define VIDEO_STREAM_REQUEST_CLASSES(X) \
    X(VideoStreamParamReq) X(VideoStreamRequestInfo) X(VideoStreamResponseInfo) X(DataChannelRequesInfo)
// clang-format on
