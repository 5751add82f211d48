#pragma once

// Video encoding settings. The frame rate is a real number written with six
// decimals ("%lf"); every read is lenient and silent.

#include "base/DomainEngine.h"

// One set of video encoding settings.
#define VideoEncodeQuality_FIELDS(F)                \
    F(Int, VideoSystem, "VideoSystem")              \
    F(Double, FrameRate, "FrameRate")               \
    F(Int, ImageFormatId, "ImageFormatId")          \
    F(Int, BitRateType, "BitRateType")              \
    F(Int, BitRate, "BitRate")                      \
    F(Int, Quant, "Quant")                          \
    F(Int, IFrameInterval, "IFrameInterval")        \
    F(Int, EncodeType, "EncodeType")                \
    F(Int, Quality, "Quality")                      \
    F(Int, CodingFlag, "CodingFlag")
class VideoEncodeQuality : public BaseDomain {
    DOMAIN_MEMBERS(VideoEncodeQuality, BaseDomain, 375)
};
DOMAIN_XML_CLASS(VideoEncodeQuality)

#define VIDEO_ENCODER_CLASSES(X) X(VideoEncodeQuality)
