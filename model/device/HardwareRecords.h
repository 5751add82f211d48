#pragma once

// What a device reports of its hardware and abilities: the description of
// its hardware (ports, GPIO signals, PTZ paths, audio, disks, network), its
// hardware and software capability counts, and a recorder's abilities with
// those of its web client.

#include "base/DomainEngine.h"
#include "model/alarm/ManualSystemAlarms.h"
#include "model/device/ExternInterfaces.h"
#include "model/display/DecodingAbilities.h"
#include "model/display/Monitors.h"
#include "model/image_audio/AudioAbilities.h"
#include "model/network/NetworkCards.h"
#include "model/ptz/PtzChannels.h"
#include "model/storage/DiskFileSystems.h"

// The device's hardware description: 22 children in this order and no
// attribute of its own. Some children are named unlike their classes
// ("PTZParam" holds an InternalPTZParam, "VirtualAlarmIn" and
// "VirtualAlarmOut" a VirtualGPIOSignalItem each). A missing list wrapper
// empties its list; a missing or unreadable object child keeps the member.
#define HardwareInfo_FIELDS(F)                                                             \
    F(List<GPIOSignalConfigItem>, GPIOAlarmInList, "GPIOAlarmInList")                      \
    F(List<GPIOSignalConfigItem>, GPIOAlarmOutList, "GPIOAlarmOutList")                    \
    F(List<GPIOSignalConfigItem>, GPIOLEDList, "GPIOLEDList")                              \
    F(List<GPIOSignalConfigItem>, PIRAlarmList, "PIRAlarmList")                            \
    F(List<GPIOSignalConfigItem>, GPIOABFList, "GPIOABFList")                              \
    F(List<COMConfigItem>, RS232List, "RS232List")                                         \
    F(List<COMConfigItem>, RS485List, "RS485List")                                         \
    F(Obj<InternalPTZParam>, PTZParam, "PTZParam")                                         \
    F(List<VirtualUARTItem>, VirtualUARTList, "VirtualUARTList")                           \
    F(Obj<VirtualGPIOSignalItem>, VirtualAlarmIn, "VirtualAlarmIn")                        \
    F(Obj<VirtualGPIOSignalItem>, VirtualAlarmOut, "VirtualAlarmOut")                      \
    F(Obj<VirtualPTZParam>, VirtualPTZ, "VirtualPTZ")                                      \
    F(Obj<FisheyePTZParam>, FisheyePTZ, "FisheyePTZ")                                      \
    F(List<GPIOSignalConfigItem>, GPIOHMotorOriginCheckList, "GPIOHMotorOriginCheckList")  \
    F(List<GPIOSignalConfigItem>, GPIOVMotorOriginCheckList, "GPIOVMotorOriginCheckList")  \
    F(List<PTZControlDeviceItem>, PTZControlDeviceList, "PTZControlDeviceList")            \
    F(Obj<PTZControlDeviceParam>, PTZControlDeviceParam, "PTZControlDeviceParam")          \
    F(Obj<AudioInterphoneConfigure>, AudioInterphoneConfigure, "AudioInterphoneConfigure") \
    F(Obj<AudioInTypeAbility>, AudioInTypeAbility, "AudioInTypeAbility")                   \
    F(Obj<AudioOutTypeAbility>, AudioOutTypeAbility, "AudioOutTypeAbility")                \
    F(Obj<DiskAbility>, DiskAbility, "DiskAbility")                                        \
    F(Obj<NetworkAbility>, NetworkAbility, "NetworkAbility")
class HardwareInfo : public BaseDomain {
    DOMAIN_MEMBERS(HardwareInfo, BaseDomain)
};
DOMAIN_XML_CLASS(HardwareInfo)

// How many of each port, input and output the device has, and which of six
// hardware features it offers. Each missing attribute prints its line (the
// class's form for the counts, the property form for the features) and the
// read goes on with 0 or false.
#define HardwareCapability_FIELDS(F)                            \
    F(Int, ChannelNum, "ChannelNum")                            \
    F(Int, AudioInNum, "AudioInNum")                            \
    F(Int, SoundChannelType, "SoundChannelType")                \
    F(Int, AudioOutNum, "AudioOutNum")                          \
    F(Int, AlarmInNum, "AlarmInNum")                            \
    F(Int, AlarmOutNum, "AlarmOutNum")                          \
    F(Int, RS485Num, "RS485Num")                                \
    F(Int, RS232Num, "RS232Num")                                \
    F(Int, WireNetworkNum, "WireNetworkNum")                    \
    F(Int, USBNum, "USBNum")                                    \
    F(Int, SDNum, "SDNum")                                      \
    F(Int, HardDiskNum, "HardDiskNum")                          \
    F(Bool, WiFiEnable, "WiFiEnable", .msg(dom::Msg::Property)) \
    F(Bool, POEEnable, "POEEnable", .msg(dom::Msg::Property))   \
    F(Bool, IREnable, "IREnable", .msg(dom::Msg::Property))     \
    F(Bool, PIREnable, "PIREnable", .msg(dom::Msg::Property))   \
    F(Bool, BNCEnable, "BNCEnable", .msg(dom::Msg::Property))   \
    F(Bool, InternalPTZEnable, "InternalPTZEnable", .msg(dom::Msg::Property))
class HardwareCapability : public BaseDomain {
    DOMAIN_MEMBERS(HardwareCapability, BaseDomain, .msg(dom::Msg::Class))
};
DOMAIN_XML_CLASS(HardwareCapability)

// The largest numbers of logins, live previews and playbacks, and the codes
// of the functions offered. The code list is replaced only by a
// "SupportFunctionList" holding at least one "SupportFunction" item.
#define SoftwareCapability_FIELDS(F)           \
    F(Int, LoginUserMaxNum, "LoginUserMaxNum") \
    F(Int, PreviewMaxNum, "PreviewMaxNum")     \
    F(Int, PlaybackMaxNum, "PlaybackMaxNum")   \
    F(IntList, SupportFunctionList, "SupportFunction")
class SoftwareCapability : public BaseDomain {
    DOMAIN_MEMBERS(SoftwareCapability, BaseDomain)
};
DOMAIN_XML_CLASS(SoftwareCapability)

// What the device offers its web client. Held only by NVRDeviceAbility.
#define WebAbility_FIELDS(F)                               \
    F(Obj<LayoutAbility>, LayoutAbility, "LayoutAbility")  \
    F(Int, MaxPlaybackChannelNum, "MaxPlaybackChannelNum") \
    F(Int, MaxLoginNum, "MaxLoginNum")
class WebAbility : public BaseDomain {
    DOMAIN_MEMBERS(WebAbility, BaseDomain)
};
DOMAIN_XML_CLASS(WebAbility)

// A recorder's abilities. Written and read as twelve attributes, then eight
// children in the order MonitorAbilityList, LayoutAbility, DecodingAbility,
// FileSystemAbilityList, NetworkAbility, WebAbility, PlaybackLayoutAbility,
// MonitorTypeAbility (the read prints in that order too). Every missing
// attribute prints its line; the two "...List" wrappers print their missing
// and failed-read lines; "MonitorTypeAbility" (wrapper and items of that
// name) prints only its failed-read line, named as a list.
#define NVRDeviceAbility_FIELDS(F)                                                               \
    F(Int, MaxChannelNumber, "MaxChannelNumber")                                                 \
    F(Int, DiskNumber, "DiskNumber")                                                             \
    F(Int, MaxDispatchNumber, "MaxDispatchNumber")                                               \
    F(Int, MaxDecodeAbility, "MaxDecodeAbility")                                                 \
    F(Int, MaxBitRate, "MaxBitRate")                                                             \
    F(Int, MaxPlaybackChannelNumber, "MaxPlaybackChannelNumber")                                 \
    F(Int, AlarmInDeviceNumber, "AlarmInDeviceNumber")                                           \
    F(Int, AlarmOutputDeviceNumber, "AlarmOutputDeviceNumber")                                   \
    F(Bool, InterPhoneFlag, "InterPhoneFlag")                                                    \
    F(List<MonitorAbility>, MonitorAbilityList, "MonitorAbilityList", .listMessages())           \
    F(List<MonitorTypeAbility>, MonitorTypeAbility, "MonitorTypeAbility",                        \
      .listReadMessage("MonitorTypeAbilityList").after("PlaybackLayoutAbility"))                 \
    F(Obj<LayoutAbility>, LayoutAbility, "LayoutAbility")                                        \
    F(Obj<LayoutAbility>, PlaybackLayoutAbility, "PlaybackLayoutAbility", .after("RS485Number")) \
    F(Obj<DecodingAbility>, DecodingAbility, "DecodingAbility")                                  \
    F(List<FileSystemAbility>, FileSystemAbilityList, "FileSystemAbilityList", .listMessages())  \
    F(Obj<NetworkAbility>, NetworkAbility, "NetworkAbility")                                     \
    F(Obj<WebAbility>, WebAbility, "WebAbility")                                                 \
    F(String, PlaybackSpeed, "PlaybackSpeed")                                                    \
    F(Int, RS232Number, "RS232Number")                                                           \
    F(Int, RS485Number, "RS485Number")
class NVRDeviceAbility : public BaseDomain {
    DOMAIN_MEMBERS(NVRDeviceAbility, BaseDomain, .msg(dom::Msg::Property))
};
DOMAIN_XML_CLASS(NVRDeviceAbility)

// clang-format off
#define DEVICE_HARDWARE_CLASSES(X) \
    X(HardwareInfo) X(HardwareCapability) X(SoftwareCapability) X(NVRDeviceAbility)
#define DEVICE_HARDWARE_UNREGISTERED_CLASSES(X) X(WebAbility)
// clang-format on
