#pragma once

// The whole video setup of one camera, composed of the classes of the stream,
// display, region-of-interest, scalable-coding, snapshot, privacy-mask,
// motion and OSD models, and the record that carries a list of them. Every
// child is always written; a missing nested object keeps the member, a
// missing list empties it.

#include "base/DomainEngine.h"
#include "model/alarm/MotionAbilities.h"
#include "model/image_audio/PrivacyMasks.h"
#include "model/image_audio/UserOsdRegisters.h"
#include "model/storage/SnapshotSettings.h"
#include "model/video/RegionOfInterest.h"
#include "model/video/ResolutionVideoSystem.h"
#include "model/video/ScalableCoding.h"
#include "model/video/StreamParameters.h"

// One video capture unit of a camera. Not registered.
#define VideoCaptureParam_FIELDS(F)      \
    F(Int, CaptureId, "CaptureId")       \
    F(Int, ResolutionId, "ResolutionId") \
    F(Int, Interlace, "Interlace")       \
    F(String, DeviceName, "DeviceName")  \
    F(Int, VIPId, "VIPId")               \
    F(Int, BufferNumber, "BufferNumber")
class VideoCaptureParam : public BaseDomain {
    DOMAIN_MEMBERS(VideoCaptureParam, BaseDomain)
};
DOMAIN_XML_CLASS(VideoCaptureParam)

// The video setup of one camera; "Version" is a plain number. The OSD
// setting comes last, after the four lists. Not registered.
#define UserVideoParam_FIELDS(F)                                                  \
    F(Int, CameraId, "CameraId")                                                  \
    F(Int, AudioChannelId, "AudioChannelId")                                      \
    F(Int, Version, "Version")                                                    \
    F(Obj<VideoSystemParam>, VideoSystemParam, "VideoSystemParam")                \
    F(Obj<SnapShotConfig>, SnapShotConfig, "SnapShotConfig")                      \
    F(Obj<VideoDisplayConfigure>, VideoDisplayConfigure, "VideoDisplayConfigure") \
    F(Obj<BlindAbilityConfigure>, BlindAbilityConfigure, "BlindAbilityConfigure") \
    F(Obj<MotionDetectionAbilityConfigure>, MotionDetectionAbilityConfigure,      \
      "MotionDetectionAbilityConfigure")                                          \
    F(List<VideoCaptureParam>, VideoCaptureParamList, "VideoCaptureParamList")    \
    F(List<StreamConfigure>, StreamConfigureList, "StreamConfigureList")          \
    F(List<ROIConfigure>, ROIConfigureList, "ROIConfigureList")                   \
    F(List<SVCStreamParam>, SVCStreamParamList, "SVCStreamParamList")             \
    F(Obj<OSDUserParam>, OSDUserParam, "OSDUserParam")
class UserVideoParam : public BaseDomain {
    DOMAIN_MEMBERS(UserVideoParam, BaseDomain)
};
DOMAIN_XML_CLASS(UserVideoParam)

// The registered record of the user video settings of a device's cameras.
#define UserVideoConfig_FIELDS(F) F(List<UserVideoParam>, UserVideoParamList, "UserVideoParamList")
class UserVideoConfig : public BaseDomain {
    DOMAIN_MEMBERS(UserVideoConfig, BaseDomain)
};
DOMAIN_XML_CLASS(UserVideoConfig)

// clang-format off
#define VIDEO_USER_CLASSES(X) X(UserVideoConfig)
// clang-format on
// clang-format off
#define VIDEO_USER_UNREGISTERED_CLASSES(X) X(VideoCaptureParam) X(UserVideoParam)
// clang-format on
