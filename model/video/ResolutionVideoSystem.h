#pragma once

// State of the video channels of a device.

#include "base/DomainEngine.h"

// State of one camera channel. The four status values are numbers (one
// unsigned byte each, "1" and not "true"); reading keeps the low 8 bits.
#define VideoChannelStatistic_FIELDS(F)            \
    F(Int, CameraId, "CameraId")                   \
    F(U8, RecordStatus, "RecordStatus")            \
    F(U8, CaptureStatus, "CaptureStatus")          \
    F(U8, SignalStatus, "SignalStatus")            \
    F(U8, HardwareStatus, "HardwareStatus")        \
    F(Int, BitRate, "BitRate")

class VideoChannelStatistic : public BaseDomain {
    DOMAIN_MEMBERS(VideoChannelStatistic, BaseDomain, 371)
};
DOMAIN_XML_CLASS(VideoChannelStatistic)

#define VIDEO_CHANNEL_STATE_CLASSES(X) X(VideoChannelStatistic)
