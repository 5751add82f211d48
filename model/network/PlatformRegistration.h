#pragma once

// Registration with a central management platform: its servers, the ids
// under which the device and its cameras register, extension settings, the
// platform protocol and each channel's stream qualities. The second
// generation's record keeps its four lists under plain class names, two of
// them holding the V2 classes under the first generation's names.

#include "base/DomainEngine.h"
#include "model/video/EncoderParameters.h"

// Up to four registration servers (first generation).
#define CMSRegisterServerParam_FIELDS(F)         \
    F(String, RegisterSrvIP1, "RegisterSrvIP1")  \
    F(U16, RegisterSrvPort1, "RegisterSrvPort1") \
    F(String, RegisterSrvIP2, "RegisterSrvIP2")  \
    F(U16, RegisterSrvPort2, "RegisterSrvPort2") \
    F(String, RegisterSrvIP3, "RegisterSrvIP3")  \
    F(U16, RegisterSrvPort3, "RegisterSrvPort3") \
    F(String, RegisterSrvIP4, "RegisterSrvIP4")  \
    F(U16, RegisterSrvPort4, "RegisterSrvPort4")

class CMSRegisterServerParam : public BaseDomain {
    DOMAIN_MEMBERS(CMSRegisterServerParam, BaseDomain)
};
DOMAIN_XML_CLASS(CMSRegisterServerParam)

// One named registration server.
#define CMSRegisterServerParamV2_FIELDS(F)        \
    F(String, RegisterSrvName, "RegisterSrvName") \
    F(String, RegisterSrvIP, "RegisterSrvIP")     \
    F(U16, RegisterSrvPort, "RegisterSrvPort")

class CMSRegisterServerParamV2 : public BaseDomain {
    DOMAIN_MEMBERS(CMSRegisterServerParamV2, BaseDomain)
};
DOMAIN_XML_CLASS(CMSRegisterServerParamV2)

// Three free extension texts (first generation).
#define CMSExternConfigParam_FIELDS(F)        \
    F(String, ExternConfig1, "ExternConfig1") \
    F(String, ExternConfig2, "ExternConfig2") \
    F(String, ExternConfig3, "ExternConfig3")

class CMSExternConfigParam : public BaseDomain {
    DOMAIN_MEMBERS(CMSExternConfigParam, BaseDomain)
};
DOMAIN_XML_CLASS(CMSExternConfigParam)

// One named extension setting.
#define CMSExternConfigParamV2_FIELDS(F)            \
    F(String, ExternConfigName, "ExternConfigName") \
    F(String, ExternConfigValue, "ExternConfigValue")

class CMSExternConfigParamV2 : public BaseDomain {
    DOMAIN_MEMBERS(CMSExternConfigParamV2, BaseDomain)
};
DOMAIN_XML_CLASS(CMSExternConfigParamV2)

#define CMSDeviceRegisterInfoParam_FIELDS(F) F(String, DeviceRegisterID, "DeviceRegisterID")

class CMSDeviceRegisterInfoParam : public BaseDomain {
    DOMAIN_MEMBERS(CMSDeviceRegisterInfoParam, BaseDomain)
};
DOMAIN_XML_CLASS(CMSDeviceRegisterInfoParam)

// The registration id of the camera on one channel.
#define CMSCameraRegisterInfoParam_FIELDS(F) \
    F(Int, ChannelId, "ChannelId")           \
    F(String, CameraRegisterID, "CameraRegisterID")

class CMSCameraRegisterInfoParam : public BaseDomain {
    DOMAIN_MEMBERS(CMSCameraRegisterInfoParam, BaseDomain)
};
DOMAIN_XML_CLASS(CMSCameraRegisterInfoParam)

// One platform protocol.
#define CMSProtocolParam_FIELDS(F)                \
    F(String, ProtocolName, "ProtocolName")       \
    F(String, ProtocolVersion, "ProtocolVersion") \
    F(String, ProtocolSoftwareVersion, "ProtocolSoftwareVersion")

class CMSProtocolParam : public BaseDomain {
    DOMAIN_MEMBERS(CMSProtocolParam, BaseDomain)
};
DOMAIN_XML_CLASS(CMSProtocolParam)

// One channel's stream qualities for the platform.
#define CMSStreamParam_FIELDS(F)   \
    F(Int, ChannelId, "ChannelId") \
    F(List<VideoEncodeQuality>, VideoEncodeQualityList, "VideoEncodeQualityList")

class CMSStreamParam : public BaseDomain {
    DOMAIN_MEMBERS(CMSStreamParam, BaseDomain)
};
DOMAIN_XML_CLASS(CMSStreamParam)

// The first-generation registration record. A missing nested object keeps
// the member; a missing camera list empties it.
#define CMSRegisterParam_FIELDS(F)                                                               \
    F(Obj<CMSDeviceRegisterInfoParam>, CMSDeviceRegisterInfoParam, "CMSDeviceRegisterInfoParam") \
    F(Obj<CMSExternConfigParam>, CMSExternConfigParam, "CMSExternConfigParam")                   \
    F(Obj<CMSRegisterServerParam>, CMSRegisterServerParam, "CMSRegisterServerParam")             \
    F(List<CMSCameraRegisterInfoParam>, CMSCameraRegisterInfoParamList, "CMSCameraRegisterInfoParamList")

class CMSRegisterParam : public BaseDomain {
    DOMAIN_MEMBERS(CMSRegisterParam, BaseDomain)
};
DOMAIN_XML_CLASS(CMSRegisterParam)

// The second-generation registration record.
#define CMSRegisterInfoParam_FIELDS(F)                                                            \
    F(String, DeviceProtocolState, "DeviceProtocolState")                                         \
    F(String, ProtocolName, "ProtocolName")                                                       \
    F(String, ProtocolVersion, "ProtocolVersion")                                                 \
    F(List<CMSRegisterServerParamV2>, CMSRegisterServerParam, "CMSRegisterServerParam")           \
    F(List<CMSDeviceRegisterInfoParam>, CMSDeviceRegisterInfoParam, "CMSDeviceRegisterInfoParam") \
    F(List<CMSCameraRegisterInfoParam>, CMSCameraRegisterInfoParam, "CMSCameraRegisterInfoParam") \
    F(List<CMSExternConfigParamV2>, CMSExternConfigParam, "CMSExternConfigParam")

class CMSRegisterInfoParam : public BaseDomain {
    DOMAIN_MEMBERS(CMSRegisterInfoParam, BaseDomain)
};
DOMAIN_XML_CLASS(CMSRegisterInfoParam)

// clang-format off
#define PLATFORM_REGISTRATION_CLASSES(X)                                                  \
    X(CMSRegisterServerParam) X(CMSRegisterServerParamV2) X(CMSExternConfigParam)         \
    X(CMSExternConfigParamV2) X(CMSDeviceRegisterInfoParam) X(CMSCameraRegisterInfoParam) \
    X(CMSProtocolParam) X(CMSStreamParam) X(CMSRegisterParam) X(CMSRegisterInfoParam)
// clang-format on
