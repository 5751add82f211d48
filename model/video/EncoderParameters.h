#pragma once

// How a device encodes video: encoding settings, the encoder types a stream
// offers with their per-resolution ranges, bit-rate types and picture
// adjustments. Real numbers are written with six decimals ("%lf"); every read
// is lenient and silent; a missing nested object keeps the member, a missing
// nested list empties it.

#include "base/DomainEngine.h"
#include "model/image_audio/AudioFormats.h"

// One set of video encoding settings.
#define VideoEncodeQuality_FIELDS(F)         \
    F(Int, VideoSystem, "VideoSystem")       \
    F(Double, FrameRate, "FrameRate")        \
    F(Int, ImageFormatId, "ImageFormatId")   \
    F(Int, BitRateType, "BitRateType")       \
    F(Int, BitRate, "BitRate")               \
    F(Int, Quant, "Quant")                   \
    F(Int, IFrameInterval, "IFrameInterval") \
    F(Int, EncodeType, "EncodeType")         \
    F(Int, Quality, "Quality")               \
    F(Int, CodingFlag, "CodingFlag")
class VideoEncodeQuality : public BaseDomain {
    DOMAIN_MEMBERS(VideoEncodeQuality, BaseDomain)
};
DOMAIN_XML_CLASS(VideoEncodeQuality)

// A camera's video and audio encoding settings.
#define EncodeQuality_FIELDS(F)                                          \
    F(Int, CameraId, "CameraId")                                         \
    F(Obj<VideoEncodeQuality>, VideoEncodeQuality, "VideoEncodeQuality") \
    F(Obj<AudioEncodeQuality>, AudioEncodeQuality, "AudioEncodeQuality")
class EncodeQuality : public BaseDomain {
    DOMAIN_MEMBERS(EncodeQuality, BaseDomain)
};
DOMAIN_XML_CLASS(EncodeQuality)

// A camera's list of encoding settings; the camera is spelled "CameraID".
#define DeviceVideoEncodeQuality_FIELDS(F) \
    F(Int, CameraID, "CameraID")           \
    F(List<VideoEncodeQuality>, VideoEncodeQualityList, "VideoEncodeQualityList")
class DeviceVideoEncodeQuality : public BaseDomain {
    DOMAIN_MEMBERS(DeviceVideoEncodeQuality, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceVideoEncodeQuality)

#define BitrateType_FIELDS(F)              \
    F(Int, BitrateTypeId, "BitrateTypeId") \
    F(String, BitrateTypeName, "BitrateTypeName")
class BitrateType : public BaseDomain {
    DOMAIN_MEMBERS(BitrateType, BaseDomain)
};
DOMAIN_XML_CLASS(BitrateType)

// A camera's picture adjustments.
#define VideoQuality_FIELDS(F)       \
    F(Int, CameraId, "CameraId")     \
    F(Int, Contrast, "Contrast")     \
    F(Int, Brightness, "Brightness") \
    F(Int, Hue, "Hue")               \
    F(Int, Saturation, "Saturation") \
    F(Int, Sharpness, "Sharpness")
class VideoQuality : public BaseDomain {
    DOMAIN_MEMBERS(VideoQuality, BaseDomain)
};
DOMAIN_XML_CLASS(VideoQuality)

// The ranges of one resolution of an encoder type. The height is spelled
// "Hight"; the bit-rate types are one text, carried unsplit. Not registered.
#define VideoEncoderParamItem_FIELDS(F)            \
    F(Int, ResolutionId, "ResolutionId")           \
    F(String, Name, "Name")                        \
    F(Int, Width, "Width")                         \
    F(Int, Hight, "Hight")                         \
    F(Int, MaxFrameRate, "MaxFrameRate")           \
    F(Int, MinFrameRate, "MinFrameRate")           \
    F(String, BitRateTypeList, "BitRateTypeList")  \
    F(Int, MaxBitRate, "MaxBitRate")               \
    F(Int, MinBitRate, "MinBitRate")               \
    F(Int, MaxQuality, "MaxQuality")               \
    F(Int, MinQuality, "MinQuality")               \
    F(Int, MaxIFrameInterval, "MaxIFrameInterval") \
    F(Int, MinIFrameInterval, "MinIFrameInterval")
class VideoEncoderParamItem : public BaseDomain {
    DOMAIN_MEMBERS(VideoEncoderParamItem, BaseDomain)
};
DOMAIN_XML_CLASS(VideoEncoderParamItem)

// One encoder type of a stream. The encode levels travel as one attribute
// of comma-joined numbers; the items in a child "VideoEncoderParamItem"
// (no "List" ending). Not registered: only the stream's form makes it.
#define VideoEncoderParam_FIELDS(F)                                                    \
    F(Int, VideoEncoderType, "VideoEncoderType")                                       \
    F(String, EncodeTypeName, "EncodeTypeName")                                        \
    F(IntCsv, EncodeLevelList, "EncodeLevelList")                                      \
    F(List<VideoEncoderParamItem>, VideoEncoderParamItemList, "VideoEncoderParamItem", \
      .item("VideoEncoderParamItem"))
class VideoEncoderParam : public BaseDomain {
    DOMAIN_MEMBERS(VideoEncoderParam, BaseDomain)
};
DOMAIN_XML_CLASS(VideoEncoderParam)

// clang-format off
#define VIDEO_ENCODER_CLASSES(X) \
    X(VideoEncodeQuality) X(EncodeQuality) X(DeviceVideoEncodeQuality) X(BitrateType) X(VideoQuality)
// clang-format on
// clang-format off
#define VIDEO_ENCODER_UNREGISTERED_CLASSES(X) X(VideoEncoderParamItem) X(VideoEncoderParam)
// clang-format on
