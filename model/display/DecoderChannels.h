#pragma once

// A recorder's decoding side: decoding windows asking for data channels,
// virtual channels with the camera behind them, and errors reported by the
// consumers of played streams. Every read is lenient and silent.

#include "base/DomainEngine.h"

#define DecoderRequestInfo_FIELDS(F) \
    F(Int, WindowId, "WindowId")     \
    F(Int, DataChannelId, "DataChannelId")
class DecoderRequestInfo : public BaseDomain {
    DOMAIN_MEMBERS(DecoderRequestInfo, BaseDomain)
};
DOMAIN_XML_CLASS(DecoderRequestInfo)

// A virtual channel and the camera behind it; the address is carried as text.
#define VirtualChannelInfo_FIELDS(F) \
    F(String, DeviceId, "DeviceId")  \
    F(Int, CameraId, "CameraId")     \
    F(String, DeviceIP, "DeviceIP")  \
    F(Int, ChannelId, "ChannelId")
class VirtualChannelInfo : public BaseDomain {
    DOMAIN_MEMBERS(VirtualChannelInfo, BaseDomain)
};
DOMAIN_XML_CLASS(VirtualChannelInfo)

// An error a stream consumer reports; the error is spelled "ErrorNO".
#define PlayException_FIELDS(F)      \
    F(Int, ConsumerId, "ConsumerId") \
    F(Int, ErrorNO, "ErrorNO")
class PlayException : public BaseDomain {
    DOMAIN_MEMBERS(PlayException, BaseDomain)
};
DOMAIN_XML_CLASS(PlayException)

// clang-format off
#define DISPLAY_DECODER_CHANNEL_CLASSES(X) X(DecoderRequestInfo) X(VirtualChannelInfo) X(PlayException)
// clang-format on
