#pragma once

// Scalable video coding: a stream a device derives from a source stream by
// skipping frames, the such streams of one channel, and what a device offers
// per stream. Reads are lenient and silent.

#include "base/DomainEngine.h"

// One scalable-coding stream.
#define SVCStreamParam_FIELDS(F)                   \
    F(Int, SourceStreamID, "SourceStreamID")       \
    F(Int, SVCStreamID, "SVCStreamID")             \
    F(Int, FrameSkipInterval, "FrameSkipInterval") \
    F(String, SVCStreamName, "SVCStreamName")
class SVCStreamParam : public BaseDomain {
    DOMAIN_MEMBERS(SVCStreamParam, BaseDomain)
};
DOMAIN_XML_CLASS(SVCStreamParam)

// The scalable-coding streams of one channel; a missing list empties it.
#define CameraSVCStreamParam_FIELDS(F)                                \
    F(List<SVCStreamParam>, SVCStreamParamList, "SVCStreamParamList") \
    F(Int, ChannelID, "ChannelID")
class CameraSVCStreamParam : public BaseDomain {
    DOMAIN_MEMBERS(CameraSVCStreamParam, BaseDomain)
};
DOMAIN_XML_CLASS(CameraSVCStreamParam)

// What a device offers for one stream; the source streams and divisors are
// texts that only the device reads ("Id", not "ID"). Not registered.
#define SVCStreamAbility_FIELDS(F)              \
    F(Int, StreamId, "StreamId")                \
    F(String, SourceStreamId, "SourceStreamId") \
    F(String, Divisor, "Divisor")
class SVCStreamAbility : public BaseDomain {
    DOMAIN_MEMBERS(SVCStreamAbility, BaseDomain)
};
DOMAIN_XML_CLASS(SVCStreamAbility)

// clang-format off
#define VIDEO_SVC_CLASSES(X) X(SVCStreamParam) X(CameraSVCStreamParam)
// clang-format on
// clang-format off
#define VIDEO_SVC_UNREGISTERED_CLASSES(X) X(SVCStreamAbility)
// clang-format on
