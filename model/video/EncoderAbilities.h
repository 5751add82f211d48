#pragma once

// What a device's encoders and video inputs can do: its encoders with their
// encode levels and per-resolution limits, its video systems and resolutions,
// and which encoder types go with which resolutions per stream. Reads are
// lenient and silent; a missing nested list empties the member.

#include "base/DomainEngine.h"
#include "model/video/EncoderParameters.h"
#include "model/video/ResolutionVideoSystem.h"

// One encoder of a device. The total ability is spelled
// "VideoEncodeTotleAbility" and written right after the encoder type; the
// levels travel comma-joined in one attribute. Not registered.
#define VideoEncoderAbilityParam_FIELDS(F)                                            \
    F(Int, EncoderType, "EncoderType")                                                \
    F(String, EncoderName, "EncoderName")                                             \
    F(IntCsv, EncodeLevelList, "EncodeLevelList")                                     \
    F(Int, VideoEncodeTotleAbility, "VideoEncodeTotleAbility", .after("EncoderType")) \
    F(List<VideoEncoderParamItem>, VideoEncoderParamItemList, "VideoEncoderParamItemList")
class VideoEncoderAbilityParam : public BaseDomain {
    DOMAIN_MEMBERS(VideoEncoderAbilityParam, BaseDomain)
};
DOMAIN_XML_CLASS(VideoEncoderAbilityParam)

// The encoders of a device.
#define VideoEncoderAbilityConfig_FIELDS(F) \
    F(Int, Version, "Version")              \
    F(Bool, ResetFlag, "ResetFlag")         \
    F(List<VideoEncoderAbilityParam>, VideoEncoderAbilityParamList, "VideoEncoderAbilityParamList")
class VideoEncoderAbilityConfig : public BaseDomain {
    DOMAIN_MEMBERS(VideoEncoderAbilityConfig, BaseDomain)
};
DOMAIN_XML_CLASS(VideoEncoderAbilityConfig)

// The size and source frame rate of a resolution under one video system.
// Not registered.
#define VideoResolutionAbilityParamItem_FIELDS(F) \
    F(Int, VideoSystem, "VideoSystem")            \
    F(String, Name, "Name")                       \
    F(Int, Width, "Width")                        \
    F(Int, Height, "Height")                      \
    F(Int, SourceFrameRate, "SourceFrameRate")
class VideoResolutionAbilityParamItem : public BaseDomain {
    DOMAIN_MEMBERS(VideoResolutionAbilityParamItem, BaseDomain)
};
DOMAIN_XML_CLASS(VideoResolutionAbilityParamItem)

// One resolution with its forms per video system. Not registered.
#define VideoResolutionAbilityParam_FIELDS(F)                                     \
    F(Int, ResolutionId, "ResolutionId")                                          \
    F(List<VideoResolutionAbilityParamItem>, VideoResolutionAbilityParamItemList, \
      "VideoResolutionAbilityParamItemList")
class VideoResolutionAbilityParam : public BaseDomain {
    DOMAIN_MEMBERS(VideoResolutionAbilityParam, BaseDomain)
};
DOMAIN_XML_CLASS(VideoResolutionAbilityParam)

// The video systems and resolutions of a device; no attribute of its own.
#define VideoResolutionAbilityConfig_FIELDS(F)               \
    F(List<VideoSystem>, VideoSystemList, "VideoSystemList") \
    F(List<VideoResolutionAbilityParam>, VideoResolutionAbilityParamList, "VideoResolutionAbilityParamList")
class VideoResolutionAbilityConfig : public BaseDomain {
    DOMAIN_MEMBERS(VideoResolutionAbilityConfig, BaseDomain)
};
DOMAIN_XML_CLASS(VideoResolutionAbilityConfig)

// An encoder type with the resolutions it goes with; the resolutions are
// one text, carried unsplit. Not registered.
#define StreamEncodeAbilityItem_FIELDS(F)        \
    F(Int, VideoEncoderType, "VideoEncoderType") \
    F(String, ResolutionId, "ResolutionId")
class StreamEncodeAbilityItem : public BaseDomain {
    DOMAIN_MEMBERS(StreamEncodeAbilityItem, BaseDomain)
};
DOMAIN_XML_CLASS(StreamEncodeAbilityItem)

// Which encoder types go with which resolutions for one stream.
#define StreamEncodeAbility_FIELDS(F) \
    F(Int, StreamId, "StreamId")      \
    F(List<StreamEncodeAbilityItem>, StreamEncodeAbilityItemList, "StreamEncodeAbilityItemList")
class StreamEncodeAbility : public BaseDomain {
    DOMAIN_MEMBERS(StreamEncodeAbility, BaseDomain)
};
DOMAIN_XML_CLASS(StreamEncodeAbility)

// clang-format off
#define VIDEO_ENCODER_ABILITY_CLASSES(X) \
    X(VideoEncoderAbilityConfig) X(VideoResolutionAbilityConfig) X(StreamEncodeAbility)
// clang-format on
// clang-format off
#define VIDEO_ENCODER_ABILITY_UNREGISTERED_CLASSES(X)                                           \
    X(VideoEncoderAbilityParam) X(VideoResolutionAbilityParamItem) X(VideoResolutionAbilityParam) \
    X(StreamEncodeAbilityItem)
// clang-format on
