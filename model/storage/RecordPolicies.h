#pragma once

// Recordings and recording states of channels. Every read is lenient and
// silent; a missing time child keeps the time stamp the object held.

#include "base/DomainEngine.h"
#include "model/device/TimeDomains.h"

// The recording state of one channel of a device.
#define RecordState_FIELDS(F)           \
    F(String, DeviceId, "DeviceId")     \
    F(Int, ChannelId, "ChannelId")      \
    F(Int, State, "State")
class RecordState : public BaseDomain {
    DOMAIN_MEMBERS(RecordState, BaseDomain, 282)
};
DOMAIN_XML_CLASS(RecordState)

// One recording of one channel. Begin and end are held twice, as an int and
// as a time stamp; the two are independent and never converted.
#define RecordInfo_FIELDS(F)                                            \
    F(String, DeviceId, "DeviceId")                                     \
    F(String, DeviceIp, "DeviceIp")                                     \
    F(Int, ChannelId, "ChannelId")                                      \
    F(Int, RecordBeginTime, "RecordBeginTime")                          \
    F(Obj<TimeStruct>, RecordBeginTimeStruct, "RecordBeginTimeStruct")  \
    F(Int, RecordEndTime, "RecordEndTime")                              \
    F(Obj<TimeStruct>, RecordEndTimeStruct, "RecordEndTimeStruct")      \
    F(Bool, LockFile, "LockFile")                                       \
    F(Bool, Alarm, "Alarm")
class RecordInfo : public BaseDomain {
    DOMAIN_MEMBERS(RecordInfo, BaseDomain, 276)
};
DOMAIN_XML_CLASS(RecordInfo)

#define STORAGE_RECORD_CLASSES(X) X(RecordState) X(RecordInfo)
