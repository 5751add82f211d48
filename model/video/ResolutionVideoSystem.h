#pragma once

// Picture sizes, video systems, the pictures of a video stream, the state of
// a camera channel and a device's video display output.

#include "base/DomainEngine.h"

// State of one camera channel. The four status values are numbers (one
// unsigned byte each, "1" and not "true"); reading keeps the low 8 bits.
#define VideoChannelStatistic_FIELDS(F)     \
    F(Int, CameraId, "CameraId")            \
    F(U8, RecordStatus, "RecordStatus")     \
    F(U8, CaptureStatus, "CaptureStatus")   \
    F(U8, SignalStatus, "SignalStatus")     \
    F(U8, HardwareStatus, "HardwareStatus") \
    F(Int, BitRate, "BitRate")

class VideoChannelStatistic : public BaseDomain {
    DOMAIN_MEMBERS(VideoChannelStatistic, BaseDomain)
};
DOMAIN_XML_CLASS(VideoChannelStatistic)

// A picture size; height comes before width.
#define VideoResolution_FIELDS(F)      \
    F(Int, VideoHeight, "VideoHeight") \
    F(Int, VideoWidth, "VideoWidth")   \
    F(String, ResolutionName, "ResolutionName")

class VideoResolution : public BaseDomain {
    DOMAIN_MEMBERS(VideoResolution, BaseDomain)
};
DOMAIN_XML_CLASS(VideoResolution)

// A numbered resolution with its name.
#define Resolution_FIELDS(F)             \
    F(Int, ResolutionId, "ResolutionId") \
    F(String, ResolutionName, "ResolutionName")

class Resolution : public BaseDomain {
    DOMAIN_MEMBERS(Resolution, BaseDomain)
};
DOMAIN_XML_CLASS(Resolution)

// One video system with the frequencies it allows ("VideoFrequencyList" of
// "VideoFrequency" items; a missing or empty list keeps the values).
#define VideoSystem_FIELDS(F)                     \
    F(Int, VideoSystemId, "VideoSystemId")        \
    F(String, VideoSystemName, "VideoSystemName") \
    F(IntList, VideoFrequencyList, "VideoFrequency")

class VideoSystem : public BaseDomain {
    DOMAIN_MEMBERS(VideoSystem, BaseDomain)
};
DOMAIN_XML_CLASS(VideoSystem)

// A chosen video system with its frequency.
#define VideoSystemParam_FIELDS(F)         \
    F(Int, VideoSystemId, "VideoSystemId") \
    F(Int, Frequency, "Frequency")

class VideoSystemParam : public BaseDomain {
    DOMAIN_MEMBERS(VideoSystemParam, BaseDomain)
};
DOMAIN_XML_CLASS(VideoSystemParam)

// The chosen video system of one channel; a missing child keeps it.
#define CameraVideoSystem_FIELDS(F) \
    F(Int, ChannelId, "ChannelId")  \
    F(Obj<VideoSystemParam>, VideoSystemParam, "VideoSystemParam")

class CameraVideoSystem : public BaseDomain {
    DOMAIN_MEMBERS(CameraVideoSystem, BaseDomain)
};
DOMAIN_XML_CLASS(CameraVideoSystem)

// The pictures of a video stream: rates, then the bitmap header's picture
// fields (Planes and BitCount 16-bit), then the parameter set text and its
// length, which nothing checks against each other.
#define VideoInfo_FIELDS(F)                \
    F(Int, BitRate, "BitRate")             \
    F(Int, BitErrorRate, "BitErrorRate")   \
    F(Int, TimePerFrame, "TimePerFrame")   \
    F(Int, Size, "Size")                   \
    F(Int, Width, "Width")                 \
    F(Int, Height, "Height")               \
    F(U16, Planes, "Planes")               \
    F(U16, BitCount, "BitCount")           \
    F(Int, Compression, "Compression")     \
    F(Int, SizeImage, "SizeImage")         \
    F(Int, XPelsPerMeter, "XPelsPerMeter") \
    F(Int, YPelsPerMeter, "YPelsPerMeter") \
    F(Int, ClrUsed, "ClrUsed")             \
    F(Int, ClrImportant, "ClrImportant")   \
    F(String, SPS_PPSData, "SPS_PPSData")  \
    F(Int, SPS_PPSDataLen, "SPS_PPSDataLen")

class VideoInfo : public BaseDomain {
    DOMAIN_MEMBERS(VideoInfo, BaseDomain)
};
DOMAIN_XML_CLASS(VideoInfo)

// One display device of a video output.
#define VideoDisplayDeviceInfo_FIELDS(F) \
    F(String, DeviceName, "DeviceName")  \
    F(String, Description, "Description")

class VideoDisplayDeviceInfo : public BaseDomain {
    DOMAIN_MEMBERS(VideoDisplayDeviceInfo, BaseDomain)
};
DOMAIN_XML_CLASS(VideoDisplayDeviceInfo)

// A device's video display output. VideoOutSwitchFlag is written last,
// after the two flags declared behind it; a missing device list reads as
// empty.
#define VideoDisplayConfigure_FIELDS(F)                                                       \
    F(Bool, SupportFlag, "SupportFlag")                                                       \
    F(Bool, ShowIpFlag, "ShowIpFlag")                                                         \
    F(Int, CaptureId, "CaptureId")                                                            \
    F(Int, InputMode, "InputMode")                                                            \
    F(Int, InterPolation, "InterPolation")                                                    \
    F(Int, DisplayVideoSystem, "DisplayVideoSystem")                                          \
    F(List<VideoDisplayDeviceInfo>, VideoDisplayDeviceInfoList, "VideoDisplayDeviceInfoList") \
    F(Bool, VideoOutSwitchFlag, "VideoOutSwitchFlag", .after("DigitaltoCVBSFlag"))            \
    F(Bool, HDMISupportFlag, "HDMISupportFlag")                                               \
    F(Bool, DigitaltoCVBSFlag, "DigitaltoCVBSFlag")

class VideoDisplayConfigure : public BaseDomain {
    DOMAIN_MEMBERS(VideoDisplayConfigure, BaseDomain)
};
DOMAIN_XML_CLASS(VideoDisplayConfigure)

// clang-format off
#define VIDEO_CHANNEL_STATE_CLASSES(X)                                                    \
    X(VideoResolution) X(Resolution) X(VideoSystem) X(VideoSystemParam)                   \
    X(CameraVideoSystem) X(VideoInfo) X(VideoChannelStatistic) X(VideoDisplayDeviceInfo)  \
    X(VideoDisplayConfigure)
// clang-format on
