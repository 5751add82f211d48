#pragma once

// What a device's cameras can do with audio and video, per camera and per
// channel: audio codecs, video output, source resolutions, stream encoders,
// region-of-interest and scalable-coding abilities, and the camera's user
// video settings. Every child is always written; a missing nested object
// keeps the member, a missing list empties it.

#include "base/DomainEngine.h"
#include "model/image_audio/AudioFormats.h"
#include "model/video/EncoderAbilities.h"
#include "model/video/RegionOfInterest.h"
#include "model/video/ResolutionVideoSystem.h"
#include "model/video/ScalableCoding.h"
#include "model/video/StreamParameters.h"
#include "model/video/UserVideo.h"

// Whether a video output exists and can be configured.
#define VideoOutAbility_FIELDS(F)                         \
    F(Bool, VideoOutConfigurable, "VideoOutConfigurable") \
    F(Bool, SupportVideoOut, "SupportVideoOut")
class VideoOutAbility : public BaseDomain {
    DOMAIN_MEMBERS(VideoOutAbility, BaseDomain)
};
DOMAIN_XML_CLASS(VideoOutAbility)

// A resolution paired with a source resolution in a mode.
#define SourceResolutionAbility_FIELDS(F)            \
    F(Int, ResolutionId, "ResolutionId")             \
    F(Int, SourceResolutionId, "SourceResolutionId") \
    F(Int, Mode, "Mode")
class SourceResolutionAbility : public BaseDomain {
    DOMAIN_MEMBERS(SourceResolutionAbility, BaseDomain)
};
DOMAIN_XML_CLASS(SourceResolutionAbility)

// A camera's source video system and resolution.
#define SourceResolution_FIELDS(F)                  \
    F(Int, CameraId, "CameraId")                    \
    F(Obj<VideoSystem>, VideoSystem, "VideoSystem") \
    F(Obj<VideoResolution>, VideoResolution, "VideoResolution")
class SourceResolution : public BaseDomain {
    DOMAIN_MEMBERS(SourceResolution, BaseDomain)
};
DOMAIN_XML_CLASS(SourceResolution)

// The video ability of one channel. Not registered.
#define VideoAbilityParam_FIELDS(F)                       \
    F(Int, ChannelId, "ChannelId")                        \
    F(Obj<ROIAbility>, ROIAbility, "ROIAbility")          \
    F(List<BaseStream>, BaseStreamList, "BaseStreamList") \
    F(List<SVCStreamAbility>, SVCStreamAbilityList, "SVCStreamAbilityList")
class VideoAbilityParam : public BaseDomain {
    DOMAIN_MEMBERS(VideoAbilityParam, BaseDomain)
};
DOMAIN_XML_CLASS(VideoAbilityParam)

// The video abilities of a device's channels.
#define VideoAbility_FIELDS(F) F(List<VideoAbilityParam>, VideoAbilityParamList, "VideoAbilityParamList")
class VideoAbility : public BaseDomain {
    DOMAIN_MEMBERS(VideoAbility, BaseDomain)
};
DOMAIN_XML_CLASS(VideoAbility)

// The audio and video abilities of one camera; "Version" is a plain number.
// Not registered.
#define AVAbility_FIELDS(F)                                                                      \
    F(Int, Version, "Version")                                                                   \
    F(Bool, ResetFlag, "ResetFlag")                                                              \
    F(Int, CameraId, "CameraId")                                                                 \
    F(List<AudioEncodeTypeParam>, AudioEncodeTypeParamList, "AudioEncodeTypeParamList")          \
    F(List<AudioDecodeTypeParam>, AudioDecodeTypeParamList, "AudioDecodeTypeParamList")          \
    F(Obj<VideoOutAbility>, VideoOutAbility, "VideoOutAbility")                                  \
    F(List<SourceResolutionAbility>, SourceResolutionAbilityList, "SourceResolutionAbilityList") \
    F(List<StreamEncodeAbility>, StreamEncodeAbilityList, "StreamEncodeAbilityList")             \
    F(Obj<ROIAbility>, ROIAbility, "ROIAbility")                                                 \
    F(List<SVCStreamAbility>, SVCStreamAbilityList, "SVCStreamAbilityList")                      \
    F(Obj<UserVideoParam>, UserVideoParam, "UserVideoParam")
class AVAbility : public BaseDomain {
    DOMAIN_MEMBERS(AVAbility, BaseDomain)
};
DOMAIN_XML_CLASS(AVAbility)

// The audio and video abilities of a device's cameras.
#define AVAbilityConfig_FIELDS(F) F(List<AVAbility>, AVAbilityList, "AVAbilityList")
class AVAbilityConfig : public BaseDomain {
    DOMAIN_MEMBERS(AVAbilityConfig, BaseDomain)
};
DOMAIN_XML_CLASS(AVAbilityConfig)

// clang-format off
#define VIDEO_AV_ABILITY_CLASSES(X) \
    X(VideoOutAbility) X(SourceResolutionAbility) X(SourceResolution) X(VideoAbility) X(AVAbilityConfig)
// clang-format on
// clang-format off
#define VIDEO_AV_ABILITY_UNREGISTERED_CLASSES(X) X(VideoAbilityParam) X(AVAbility)
// clang-format on
