#pragma once

// What a device can do with sound, how its sound processing and talk are
// set, and the request to start talk. Reads are lenient and silent unless a
// class says otherwise; nested lists of objects are emptied when their child
// is missing, lists of ids keep their values.

#include "base/DomainEngine.h"
#include "model/image_audio/AudioFormats.h"

// Whether the device can talk, and its audio input, encoding and decoding
// types as lists of ids ("AudioInTypeList" with "AudioInType" items ...).
#define AudioAbility_FIELDS(F)                     \
    F(Bool, InterPhoneFlag, "InterPhoneFlag")      \
    F(IntList, AudioInType, "AudioInType")         \
    F(IntList, AudioEncodeType, "AudioEncodeType") \
    F(IntList, AudioDecodeType, "AudioDecodeType")
class AudioAbility : public BaseDomain {
    DOMAIN_MEMBERS(AudioAbility, BaseDomain)
};
DOMAIN_XML_CLASS(AudioAbility)

// The extended audio ability with the full descriptions of inputs, outputs
// and codec types.
#define AudioExAbility_FIELDS(F)                                         \
    F(Bool, InterPhoneFlag, "InterPhoneFlag")                            \
    F(Bool, AudioInFlag, "AudioInFlag")                                  \
    F(List<AudioInType>, AudioInTypeList, "AudioInTypeList")             \
    F(Bool, AudioOutFlag, "AudioOutFlag")                                \
    F(List<AudioOutType>, AudioOutTypeList, "AudioOutTypeList")          \
    F(List<AudioEncodeType>, AudioEncodeTypeList, "AudioEncodeTypeList") \
    F(List<AudioDecodeType>, AudioDecodeTypeList, "AudioDecodeTypeList")
class AudioExAbility : public BaseDomain {
    DOMAIN_MEMBERS(AudioExAbility, BaseDomain)
};
DOMAIN_XML_CLASS(AudioExAbility)

// Audio input and output abilities of the hardware description. Not
// registered: only the hardware description's form makes them.
#define AudioInTypeAbility_FIELDS(F)    \
    F(Bool, SupportFlag, "SupportFlag") \
    F(List<AudioInType>, AudioInTypeList, "AudioInTypeList")
class AudioInTypeAbility : public BaseDomain {
    DOMAIN_MEMBERS(AudioInTypeAbility, BaseDomain)
};
DOMAIN_XML_CLASS(AudioInTypeAbility)

#define AudioOutTypeAbility_FIELDS(F)   \
    F(Bool, SupportFlag, "SupportFlag") \
    F(List<AudioOutType>, AudioOutTypeList, "AudioOutTypeList")
class AudioOutTypeAbility : public BaseDomain {
    DOMAIN_MEMBERS(AudioOutTypeAbility, BaseDomain)
};
DOMAIN_XML_CLASS(AudioOutTypeAbility)

// The talk configuration of the hardware description. A missing
// "DoubleAudioFlag" prints "getProperty get bDoubleAudioFlag failed \n" and
// reads false. Not registered.
#define AudioInterphoneConfigure_FIELDS(F) \
    F(Bool, SupportFlag, "SupportFlag")    \
    F(Int, ChannelId, "ChannelId")         \
    F(Bool, DoubleAudioFlag, "DoubleAudioFlag", .msg(dom::Msg::Property).msgName("bDoubleAudioFlag"))
class AudioInterphoneConfigure : public BaseDomain {
    DOMAIN_MEMBERS(AudioInterphoneConfigure, BaseDomain)
};
DOMAIN_XML_CLASS(AudioInterphoneConfigure)

// Whether the device supports audio processing. Read strictly: a missing
// "SupportFlag" prints "AudioProcessAbilityXml::parseDomainXmlNode get
// SupportFlag failed \n" and fails the read.
#define AudioProcessAbility_FIELDS(F) F(Bool, SupportFlag, "SupportFlag", .strict())
class AudioProcessAbility : public BaseDomain {
    DOMAIN_MEMBERS(AudioProcessAbility, BaseDomain)
};
DOMAIN_XML_CLASS(AudioProcessAbility)

// One processing step of an audio processing module. Not registered.
#define AudioProcessParam_FIELDS(F)    \
    F(Int, ProcessType, "ProcessType") \
    F(Bool, Enable, "Enable")
class AudioProcessParam : public BaseDomain {
    DOMAIN_MEMBERS(AudioProcessParam, BaseDomain)
};
DOMAIN_XML_CLASS(AudioProcessParam)

// One audio processing module with its steps in the child
// "ProcessParamList".
#define AudioProcessInfo_FIELDS(F)    \
    F(Int, ModuleId, "ModuleId")      \
    F(Bool, EnableFlag, "EnableFlag") \
    F(List<AudioProcessParam>, ProcessParamList, "ProcessParamList")
class AudioProcessInfo : public BaseDomain {
    DOMAIN_MEMBERS(AudioProcessInfo, BaseDomain)
};
DOMAIN_XML_CLASS(AudioProcessInfo)

// A request to start talk.
#define InterPhoneRequestInfo_FIELDS(F) \
    F(Int, DecodeType, "DecodeType")    \
    F(Int, DataChannelId, "DataChannelId")
class InterPhoneRequestInfo : public BaseDomain {
    DOMAIN_MEMBERS(InterPhoneRequestInfo, BaseDomain)
};
DOMAIN_XML_CLASS(InterPhoneRequestInfo)

// clang-format off
#define AUDIO_ABILITY_CLASSES(X) \
    X(AudioAbility) X(AudioExAbility) X(AudioProcessAbility) X(AudioProcessInfo) X(InterPhoneRequestInfo)
// clang-format on
// clang-format off
#define AUDIO_ABILITY_UNREGISTERED_CLASSES(X) \
    X(AudioInTypeAbility) X(AudioOutTypeAbility) X(AudioInterphoneConfigure) X(AudioProcessParam)
// clang-format on
