#pragma once

// A device's alarm inputs and outputs: their records, short records, bare
// numbers and states.

#include "base/DomainEngine.h"

// State of one alarm input; the status is one unsigned byte carried as a
// number (never "true"/"false"), read back as the low 8 bits of an int.
#define AlarmInStatistic_FIELDS(F)        \
    F(Int, AlarmInId, "AlarmInId")        \
    F(U8, AlarmInStatus, "AlarmInStatus") \
    F(Int, LastAlarmTime, "LastAlarmTime")

class AlarmInStatistic : public BaseDomain {
    DOMAIN_MEMBERS(AlarmInStatistic, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmInStatistic)

// State of one alarm output, the same shape with its own names and type id.
#define AlarmOutStatistic_FIELDS(F)         \
    F(Int, AlarmOutId, "AlarmOutId")        \
    F(U8, AlarmOutStatus, "AlarmOutStatus") \
    F(Int, LastAlarmTime, "LastAlarmTime")

class AlarmOutStatistic : public BaseDomain {
    DOMAIN_MEMBERS(AlarmOutStatistic, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmOutStatistic)

// Full record of one alarm input.
#define AlarmInDevice_FIELDS(F)           \
    F(Int, AlarmInId, "AlarmInId")        \
    F(String, AlarmInName, "AlarmInName") \
    F(Int, AlarmInValidLevel, "AlarmInValidLevel")

class AlarmInDevice : public BaseDomain {
    DOMAIN_MEMBERS(AlarmInDevice, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmInDevice)

// Full record of one alarm output; the frequency travels as "%f" text.
#define AlarmOutDevice_FIELDS(F)                     \
    F(Int, AlarmOutId, "AlarmOutId")                 \
    F(String, AlarmOutName, "AlarmOutName")          \
    F(Int, AlarmValidSignal, "AlarmValidSignal")     \
    F(Int, AlarmMode, "AlarmMode")                   \
    F(Float, AlarmOutFrequency, "AlarmOutFrequency") \
    F(Int, AlarmTime, "AlarmTime")                   \
    F(Int, ActivatedStartTime, "ActivatedStartTime") \
    F(Int, ActivatedEndTime, "ActivatedEndTime")

class AlarmOutDevice : public BaseDomain {
    DOMAIN_MEMBERS(AlarmOutDevice, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmOutDevice)

// Number and name of one alarm input.
#define AlarmInDeviceInfo_FIELDS(F) \
    F(Int, AlarmInId, "AlarmInId")  \
    F(String, AlarmInName, "AlarmInName")

class AlarmInDeviceInfo : public BaseDomain {
    DOMAIN_MEMBERS(AlarmInDeviceInfo, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmInDeviceInfo)

// Number and name of one alarm output.
#define AlarmOutDeviceInfo_FIELDS(F) \
    F(Int, AlarmOutId, "AlarmOutId") \
    F(String, AlarmOutName, "AlarmOutName")

class AlarmOutDeviceInfo : public BaseDomain {
    DOMAIN_MEMBERS(AlarmOutDeviceInfo, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmOutDeviceInfo)

// The bare number of one alarm input.
#define AlarmInId_FIELDS(F) F(Int, Id, "Id")

class AlarmInId : public BaseDomain {
    DOMAIN_MEMBERS(AlarmInId, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmInId)

// clang-format off
#define ALARM_STATE_CLASSES(X)                                                        \
    X(AlarmInStatistic) X(AlarmOutStatistic) X(AlarmInDevice) X(AlarmOutDevice)       \
    X(AlarmInDeviceInfo) X(AlarmOutDeviceInfo) X(AlarmInId)
// clang-format on
