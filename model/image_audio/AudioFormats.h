#pragma once

// Wave formats of audio streams. The first seven fields have the order and
// widths of the usual wave format header; nothing checks that they agree
// with each other. Every read is lenient and silent; the 16-bit fields keep
// the low 16 bits of the number they read.

#include "base/DomainEngine.h"

#define AudioInfo_FIELDS(F)                         \
    F(U16, FormatTag, "FormatTag")                  \
    F(U16, Channels, "Channels")                    \
    F(Int, SamplesPerSec, "SamplesPerSec")          \
    F(Int, AvgBytesPerSec, "AvgBytesPerSec")        \
    F(U16, BlockAlign, "BlockAlign")                \
    F(U16, BitsPerSample, "BitsPerSample")          \
    F(U16, CBSize, "CBSize")                        \
    F(Int, EncodeType, "EncodeType")

// The wave format of an audio stream with its encoding type.
class AudioInfo : public BaseDomain {
    DOMAIN_MEMBERS(AudioInfo, BaseDomain, 36)
};
DOMAIN_XML_CLASS(AudioInfo)

// The audio half of an encoding quality: the same members and form as
// AudioInfo under its own type id and name.
#define AudioEncodeQuality_FIELDS(F) AudioInfo_FIELDS(F)
class AudioEncodeQuality : public BaseDomain {
    DOMAIN_MEMBERS(AudioEncodeQuality, BaseDomain, 33)
};
DOMAIN_XML_CLASS(AudioEncodeQuality)

#define AUDIO_FORMAT_CLASSES(X) X(AudioInfo) X(AudioEncodeQuality)
