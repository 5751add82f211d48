#pragma once

// A recorder's search for cameras on its own network, what it found and how
// it reaches those devices to feed its channels. The integer codes and the
// address texts are carried as received.

#include "base/DomainEngine.h"

// One address range to search with the port to ask.
#define DeviceSearchParam_FIELDS(F)           \
    F(String, DeviceIPBegin, "DeviceIPBegin") \
    F(String, DeviceIPEnd, "DeviceIPEnd")     \
    F(Int, SearchDevicePort, "SearchDevicePort")

class DeviceSearchParam : public BaseDomain {
    DOMAIN_MEMBERS(DeviceSearchParam, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceSearchParam)

// How the recorder searches: by broadcast, over address ranges, or both.
#define DeviceDetectSearchParam_FIELDS(F)                                      \
    F(Bool, UseBroadcastDetectMode, "UseBroadcastDetectMode")                  \
    F(Bool, UseIPRangesDetectMode, "UseIPRangesDetectMode")                    \
    F(List<DeviceSearchParam>, DeviceSearchParamList, "DeviceSearchParamList") \
    F(String, NetworkCardName, "NetworkCardName")

class DeviceDetectSearchParam : public BaseDomain {
    DOMAIN_MEMBERS(DeviceDetectSearchParam, BaseDomain)
};
DOMAIN_XML_CLASS(DeviceDetectSearchParam)

// One device the search found. Its texts are fixed arrays: an over-long text
// (at most 20, 128, 32, 48 and 32 characters) is refused by the setter and,
// on reading, leaves the field as it was.
#define SearchDeviceInfoEx_FIELDS(F)         \
    F(CharArr<21>, MACAddress, "MACAddress") \
    F(CharArr<129>, DeviceId, "DeviceId")    \
    F(CharArr<33>, DeviceName, "DeviceName") \
    F(CharArr<49>, DeviceIP, "DeviceIP")     \
    F(U16, DevicePort, "DevicePort")         \
    F(U16, CameraNum, "CameraNum")           \
    F(Int, ProtocolType, "ProtocolType")     \
    F(Int, DeviceType, "DeviceType")         \
    F(CharArr<33>, RouteNetWorkCardName, "RouteNetWorkCardName")

class SearchDeviceInfoEx : public BaseDomain {
    DOMAIN_MEMBERS(SearchDeviceInfoEx, BaseDomain)
};
DOMAIN_XML_CLASS(SearchDeviceInfoEx)

// The binding of one local channel to a channel of a remote device.
#define ChannelAccessParam_FIELDS(F)                \
    F(Int, ChannelId, "ChannelId")                  \
    F(String, LocalChannelName, "LocalChannelName") \
    F(String, HostIp, "HostIp")                     \
    F(U16, Port, "Port")                            \
    F(Int, RemoteChannelId, "RemoteChannelId")      \
    F(Int, Protocol, "Protocol")                    \
    F(String, UserId, "UserId")                     \
    F(String, Passwd, "Passwd")                     \
    F(String, DeviceId, "DeviceId")                 \
    F(Int, DeviceType, "DeviceType")                \
    F(String, MACAddress, "MACAddress")

class ChannelAccessParam : public BaseDomain {
    DOMAIN_MEMBERS(ChannelAccessParam, BaseDomain)
};
DOMAIN_XML_CLASS(ChannelAccessParam)

// How to reach one video device, with an optional router mapping.
#define VideoDeviceAccessParam_FIELDS(F)                         \
    F(String, DeviceID, "DeviceID")                              \
    F(String, DeviceName, "DeviceName")                          \
    F(Int, DeviceType, "DeviceType")                             \
    F(String, DeviceIP, "DeviceIP")                              \
    F(U16, DevicePort, "DevicePort")                             \
    F(Int, IPProtoVer, "IPProtoVer")                             \
    F(String, UserID, "UserID")                                  \
    F(String, Password, "Password")                              \
    F(Bool, RouterMappingEnableFlag, "RouterMappingEnableFlag")  \
    F(String, RouterAddr, "RouterAddr")                          \
    F(U16, RouterMappingControlPort, "RouterMappingControlPort") \
    F(U16, RouterMappingTCPAVPort, "RouterMappingTCPAVPort")     \
    F(U16, RouterMappingRTSPPort, "RouterMappingRTSPPort")       \
    F(U16, RouterMappingRTPPort, "RouterMappingRTPPort")         \
    F(U16, RouterMappingRTCPPort, "RouterMappingRTCPPort")

class VideoDeviceAccessParam : public BaseDomain {
    DOMAIN_MEMBERS(VideoDeviceAccessParam, BaseDomain)
};
DOMAIN_XML_CLASS(VideoDeviceAccessParam)

// A sequence id with an address; the port is a full int here.
#define ResponseInfo_FIELDS(F)       \
    F(Int, SequenceId, "SequenceId") \
    F(Int, Port, "Port")             \
    F(String, IP, "IP")

class ResponseInfo : public BaseDomain {
    DOMAIN_MEMBERS(ResponseInfo, BaseDomain)
};
DOMAIN_XML_CLASS(ResponseInfo)

// clang-format off
#define RECORDER_SEARCH_CLASSES(X)                                                        \
    X(DeviceSearchParam) X(DeviceDetectSearchParam) X(SearchDeviceInfoEx)                 \
    X(ChannelAccessParam) X(VideoDeviceAccessParam) X(ResponseInfo)
// clang-format on
