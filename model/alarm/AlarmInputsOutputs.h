#pragma once

// Alarm input and output states as a device reports them in its work state.

#include "base/DomainEngine.h"

// State of one alarm input; the status is one unsigned byte carried as a
// number (never "true"/"false"), read back as the low 8 bits of an int.
#define AlarmInStatistic_FIELDS(F)              \
    F(Int, AlarmInId, "AlarmInId")              \
    F(U8, AlarmInStatus, "AlarmInStatus")       \
    F(Int, LastAlarmTime, "LastAlarmTime")

class AlarmInStatistic : public BaseDomain {
    DOMAIN_MEMBERS(AlarmInStatistic, BaseDomain, 11)
};
DOMAIN_XML_CLASS(AlarmInStatistic)

// State of one alarm output, the same shape with its own names and type id.
#define AlarmOutStatistic_FIELDS(F)             \
    F(Int, AlarmOutId, "AlarmOutId")            \
    F(U8, AlarmOutStatus, "AlarmOutStatus")     \
    F(Int, LastAlarmTime, "LastAlarmTime")

class AlarmOutStatistic : public BaseDomain {
    DOMAIN_MEMBERS(AlarmOutStatistic, BaseDomain, 18)
};
DOMAIN_XML_CLASS(AlarmOutStatistic)

#define ALARM_STATE_CLASSES(X) X(AlarmInStatistic) X(AlarmOutStatistic)
