#pragma once

// Live-view control between a recorder's user interface and its media
// player. These forms are strict both ways: every attribute is required (a
// missing one prints "<Class>Xml::parseDomainXmlNode get <attribute> failed \n"
// and fails the read, the fields read before it keep their new values), and
// every write step is guarded (a failed nested write fails the write and
// leaves its child out). The nested rectangle or parameter list must be
// present (missing: the read fails silently, after the attributes are
// stored); when present but unreadable, the member keeps its old value and
// the read succeeds.
//
// The lists of LayoutVDRectInfo, LiveVideoPlayerParam, MessageMediaPlayerEvent
// and MessageControlUIOperate are registered under the bare class name, so no
// element name makes them (see the registry's table).

#include "base/DomainEngine.h"
#include "base/ValueClasses.h"

// A rectangle inside one window of one display; the geometry travels in
// lower case ("x", "y", "width", "height").
#define LayoutVDRectInfo_FIELDS(F)            \
    F(Int, DisplayId, "DisplayId", .strict()) \
    F(Int, WindowId, "WindowId", .strict())   \
    F(Int, X, "x", .strict())                 \
    F(Int, Y, "y", .strict())                 \
    F(Int, Width, "width", .strict())         \
    F(Int, Height, "height", .strict())
class LayoutVDRectInfo : public BaseDomain {
    DOMAIN_MEMBERS(LayoutVDRectInfo, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(LayoutVDRectInfo)

// Puts one stream of one channel into a rectangle.
#define OperateLayoutVDRect_FIELDS(F)         \
    F(Int, ChannelId, "ChannelId", .strict()) \
    F(Int, StreamId, "StreamId", .strict())   \
    F(Obj<LayoutVDRectInfo>, LayoutVDRectInfo, "LayoutVDRectInfo", .objRead(dom::ObjRead::RequiredTolerant))
class OperateLayoutVDRect : public BaseDomain {
    DOMAIN_MEMBERS(OperateLayoutVDRect, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(OperateLayoutVDRect)

// A command to the live player for one window. "refreshFlag" starts in
// lower case, unlike the other flags.
#define LiveVideoPlayerParam_FIELDS(F)                                 \
    F(Int, CommandType, "CommandType", .strict())                      \
    F(Int, DisplayId, "DisplayId", .strict())                          \
    F(Int, WindowId, "WindowId", .strict())                            \
    F(Bool, StretchModeFlag, "StretchModeFlag", .strict())             \
    F(Bool, GlobalStretchModeFlag, "GlobalStretchModeFlag", .strict()) \
    F(Bool, RefreshFlag, "refreshFlag", .strict())                     \
    F(Bool, AudioFlag, "AudioFlag", .strict())                         \
    F(Int, Rate, "Rate", .strict())                                    \
    F(Obj<LayoutVDRectInfo>, LayoutVDRectInfo, "LayoutVDRectInfo", .objRead(dom::ObjRead::RequiredTolerant))
class LiveVideoPlayerParam : public BaseDomain {
    DOMAIN_MEMBERS(LiveVideoPlayerParam, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(LiveVideoPlayerParam)

// The live stream rate of one window.
#define LiveVideoRate_FIELDS(F)               \
    F(Int, DisplayId, "DisplayId", .strict()) \
    F(Int, WindowId, "WindowId", .strict())   \
    F(Int, LiveVideoRate, "LiveVideoRate", .strict())
class LiveVideoRate : public BaseDomain {
    DOMAIN_MEMBERS(LiveVideoRate, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(LiveVideoRate)

// An event the media player reports for one window, with the playback time.
#define MessageMediaPlayerEvent_FIELDS(F)     \
    F(Int, DisplayId, "DisplayId", .strict()) \
    F(Int, WindowId, "WindowId", .strict())   \
    F(Int, EventId, "EventId", .strict())     \
    F(Int, PlaybackTime, "PlaybackTime", .strict())
class MessageMediaPlayerEvent : public BaseDomain {
    DOMAIN_MEMBERS(MessageMediaPlayerEvent, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(MessageMediaPlayerEvent)

// A generic user-interface operation with named text parameters. A
// "ParamList" without "AttributeSequence" reads as its sequence name with no
// parameters.
#define MessageControlUIOperate_FIELDS(F)            \
    F(Int, OperateType, "OperateType", .strict())    \
    F(String, OperateName, "OperateName", .strict()) \
    F(Obj<QKAttributeList>, ParamList, "ParamList", .objRead(dom::ObjRead::RequiredTolerant))
class MessageControlUIOperate : public BaseDomain {
    DOMAIN_MEMBERS(MessageControlUIOperate, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(MessageControlUIOperate)

// clang-format off
#define DISPLAY_PLAYER_MESSAGE_CLASSES(X)                                                       \
    X(LayoutVDRectInfo) X(OperateLayoutVDRect) X(LiveVideoPlayerParam) X(LiveVideoRate)         \
    X(MessageMediaPlayerEvent) X(MessageControlUIOperate)
// clang-format on
