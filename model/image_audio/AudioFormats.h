#pragma once

// The audio vocabulary of devices: wave formats of audio streams, the codec
// types a device encodes or decodes, and its audio inputs and outputs with
// their volume ranges. Every read is lenient and silent unless a class says
// otherwise; nothing checks the values against each other.

#include "base/DomainEngine.h"

// The first seven fields have the order and widths of the usual wave format
// header; the 16-bit fields keep the low 16 bits of the number they read.
#define AudioInfo_FIELDS(F)                  \
    F(U16, FormatTag, "FormatTag")           \
    F(U16, Channels, "Channels")             \
    F(Int, SamplesPerSec, "SamplesPerSec")   \
    F(Int, AvgBytesPerSec, "AvgBytesPerSec") \
    F(U16, BlockAlign, "BlockAlign")         \
    F(U16, BitsPerSample, "BitsPerSample")   \
    F(U16, CBSize, "CBSize")                 \
    F(Int, EncodeType, "EncodeType")

// The wave format of an audio stream with its encoding type.
class AudioInfo : public BaseDomain {
    DOMAIN_MEMBERS(AudioInfo, BaseDomain)
};
DOMAIN_XML_CLASS(AudioInfo)

// The audio half of an encoding quality: the same members and form as
// AudioInfo under its own type id and name.
#define AudioEncodeQuality_FIELDS(F) AudioInfo_FIELDS(F)
class AudioEncodeQuality : public BaseDomain {
    DOMAIN_MEMBERS(AudioEncodeQuality, BaseDomain)
};
DOMAIN_XML_CLASS(AudioEncodeQuality)

// One audio encoding format that a device offers.
#define AudioEncodeType_FIELDS(F)                      \
    F(Int, AudioEncodeTypeId, "AudioEncodeTypeId")     \
    F(Int, AudioEncodeTypeMode, "AudioEncodeTypeMode") \
    F(String, AudioEncodeTypeName, "AudioEncodeTypeName")
class AudioEncodeType : public BaseDomain {
    DOMAIN_MEMBERS(AudioEncodeType, BaseDomain)
};
DOMAIN_XML_CLASS(AudioEncodeType)

// One audio decoding format that a device offers.
#define AudioDecodeType_FIELDS(F)                      \
    F(Int, AudioDecodeTypeId, "AudioDecodeTypeId")     \
    F(Int, AudioDecodeTypeMode, "AudioDecodeTypeMode") \
    F(String, AudioDecodeTypeName, "AudioDecodeTypeName")
class AudioDecodeType : public BaseDomain {
    DOMAIN_MEMBERS(AudioDecodeType, BaseDomain)
};
DOMAIN_XML_CLASS(AudioDecodeType)

// Codec types as the audio-video ability lists them. Not registered: only
// the ability's form makes and calls their forms.
#define AudioEncodeTypeParam_FIELDS(F) \
    F(Int, Id, "Id")                   \
    F(Int, Type, "Type")               \
    F(Int, Mode, "Mode")               \
    F(String, Description, "Description")
class AudioEncodeTypeParam : public BaseDomain {
    DOMAIN_MEMBERS(AudioEncodeTypeParam, BaseDomain)
};
DOMAIN_XML_CLASS(AudioEncodeTypeParam)

#define AudioDecodeTypeParam_FIELDS(F) AudioEncodeTypeParam_FIELDS(F)
class AudioDecodeTypeParam : public BaseDomain {
    DOMAIN_MEMBERS(AudioDecodeTypeParam, BaseDomain)
};
DOMAIN_XML_CLASS(AudioDecodeTypeParam)

// One kind of audio input with its volume range. A missing volume bound
// keeps the value the object had; nothing checks that min is not above max.
#define AudioInType_FIELDS(F)                       \
    F(Int, AudioInTypeId, "AudioInTypeId")          \
    F(String, AudioInTypeName, "AudioInTypeName")   \
    F(Int, AudioInVolMax, "AudioInVolMax", .keep()) \
    F(Int, AudioInVolMin, "AudioInVolMin", .keep())
class AudioInType : public BaseDomain {
    DOMAIN_MEMBERS(AudioInType, BaseDomain)
};
DOMAIN_XML_CLASS(AudioInType)

// One kind of audio output with its volume range, read like AudioInType.
#define AudioOutType_FIELDS(F)                        \
    F(Int, AudioOutTypeId, "AudioOutTypeId")          \
    F(String, AudioOutTypeName, "AudioOutTypeName")   \
    F(Int, AudioOutVolMax, "AudioOutVolMax", .keep()) \
    F(Int, AudioOutVolMin, "AudioOutVolMin", .keep())
class AudioOutType : public BaseDomain {
    DOMAIN_MEMBERS(AudioOutType, BaseDomain)
};
DOMAIN_XML_CLASS(AudioOutType)

// The registered classes of this header; the two ability sub-structures are
// built but not registered.
// clang-format off
#define AUDIO_FORMAT_CLASSES(X) \
    X(AudioInfo) X(AudioEncodeQuality) X(AudioEncodeType) X(AudioDecodeType) X(AudioInType) X(AudioOutType)
// clang-format on
// clang-format off
#define AUDIO_FORMAT_UNREGISTERED_CLASSES(X) X(AudioEncodeTypeParam) X(AudioDecodeTypeParam)
// clang-format on
