#pragma once

// Playback of recorded video in windows of a recorder's local display, and
// the control of record streams.
//
// The playback commands are strict both ways: every attribute is required (a
// missing one prints "<Class>Xml::parseDomainXmlNode get <name> failed \n",
// the times under the names "nnBeginTime", "nnEndTime" and "nnlocateTime",
// and fails the read, the fields read before it keeping their new values),
// and every write step is guarded. The nested rectangle, layout or channel
// list must be present (missing: the read fails silently); a present
// rectangle or layout that cannot be read keeps the old member and the read
// goes on, while the channel list is all or nothing.
//
// The stream requests and answers read leniently and silently.
//
// The lists of RecordPlaybackParam and RecordChannelPlayback are registered
// under the bare class name, so no element name makes them.

#include "base/DomainEngine.h"
#include "base/InetAddr.h"
#include "model/device/DeviceBaseInfo.h"
#include "model/display/DecoderChannels.h"
#include "model/display/LivePlayerMessages.h"

// One playback command for one display window; "locateTime" starts in lower
// case.
#define RecordPlaybackParam_FIELDS(F)                                   \
    F(Int, CommandType, "CommandType", .strict())                       \
    F(Int, DisplayId, "DisplayId", .strict())                           \
    F(Int, WindowId, "WindowId", .strict())                             \
    F(Int, ChannelId, "ChannelId", .strict())                           \
    F(String, DeviceID, "DeviceID", .strict())                          \
    F(Bool, SkipBlankSpaceFlag, "SkipBlankSpaceFlag", .strict())        \
    F(Bool, AudioFlag, "AudioFlag", .strict())                          \
    F(Int, BeginTime, "BeginTime", .strict().msgName("nnBeginTime"))    \
    F(Int, EndTime, "EndTime", .strict().msgName("nnEndTime"))          \
    F(Int, locateTime, "locateTime", .strict().msgName("nnlocateTime")) \
    F(Float, Rate, "Rate", .strict())                                   \
    F(Obj<LayoutVDRectInfo>, LayoutVDRectInfo, "LayoutVDRectInfo", .objRead(dom::ObjRead::RequiredTolerant))
class RecordPlaybackParam : public BaseDomain {
    DOMAIN_MEMBERS(RecordPlaybackParam, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(RecordPlaybackParam)

// One channel's share of a channel playback: the device and where its
// stream is shown.
#define OperateRecordPlayback_FIELDS(F)                                     \
    F(String, DeviceID, "DeviceID", .strict())                              \
    F(Obj<OperateLayoutVDRect>, OperateLayoutVDRect, "OperateLayoutVDRect", \
      .objRead(dom::ObjRead::RequiredTolerant))
class OperateRecordPlayback : public BaseDomain {
    DOMAIN_MEMBERS(OperateRecordPlayback, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(OperateRecordPlayback)

// One playback command for several channels at once.
#define RecordChannelPlayback_FIELDS(F)                                                    \
    F(Int, CommandType, "CommandType", .strict())                                          \
    F(Int, DisplayId, "DisplayId", .strict())                                              \
    F(Float, Rate, "Rate", .strict())                                                      \
    F(Bool, SkipBlankSpaceFlag, "SkipBlankSpaceFlag", .strict())                           \
    F(Int, BeginTime, "BeginTime", .strict().msgName("nnBeginTime"))                       \
    F(Int, EndTime, "EndTime", .strict().msgName("nnEndTime"))                             \
    F(List<OperateRecordPlayback>, OperateRecordPlaybackList, "OperateRecordPlaybackList", \
      .listRead(dom::ListRead::Required))
class RecordChannelPlayback : public BaseDomain {
    DOMAIN_MEMBERS(RecordChannelPlayback, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(RecordChannelPlayback)

// A request about the recorded channels; the list element is spelled
// "ChannelInfolist".
#define RecordChannelReq_FIELDS(F)                           \
    F(String, BeginDate, "BeginDate")                        \
    F(List<ChannelInfo>, ChannelInfolist, "ChannelInfolist") \
    F(Int, RecordChannelType, "RecordChannelType")
class RecordChannelReq : public BaseDomain {
    DOMAIN_MEMBERS(RecordChannelReq, BaseDomain)
};
DOMAIN_XML_CLASS(RecordChannelReq)

// A control command for a record stream ("Paramer" as the device spells it).
#define RecordStreamCtrlInfo_FIELDS(F) \
    F(Int, Paramer1, "Paramer1")       \
    F(Int, Paramer2, "Paramer2")       \
    F(Int, ManagerId, "ManagerId")     \
    F(Int, CtrlType, "CtrlType")       \
    F(List<PlayException>, PlayExceptionList, "PlayExceptionList")
class RecordStreamCtrlInfo : public BaseDomain {
    DOMAIN_MEMBERS(RecordStreamCtrlInfo, BaseDomain)
};
DOMAIN_XML_CLASS(RecordStreamCtrlInfo)

// The answer to a record stream request: who consumes it and where.
#define RecordStreamResponseInfo_FIELDS(F) \
    F(Int, ConsumerId, "ConsumerId")       \
    F(Obj<InetAddr>, InetAddr, "InetAddr") \
    F(Int, ManagerId, "ManagerId")
class RecordStreamResponseInfo : public BaseDomain {
    DOMAIN_MEMBERS(RecordStreamResponseInfo, BaseDomain)
};
DOMAIN_XML_CLASS(RecordStreamResponseInfo)

// clang-format off
#define STORAGE_PLAYBACK_CLASSES(X)                                                             \
    X(RecordPlaybackParam) X(OperateRecordPlayback) X(RecordChannelPlayback)                    \
    X(RecordChannelReq) X(RecordStreamCtrlInfo) X(RecordStreamResponseInfo)
// clang-format on
