#pragma once

// PTZ keepers and timers. A timer is a dated, switchable plan of time
// segments, each naming a PTZ operation. Every attribute reads 0, false or
// empty when missing; a missing "TimerDate" keeps the date, a missing
// "TimeSegmentList" empties the plan.

#include "base/DomainEngine.h"
#include "model/device/TimeClasses.h"

// A keeper: status, keeper type, the item of that type, wait time.
#define PTZKeeper_FIELDS(F)                      \
    F(Int, StatusId, "StatusId")                 \
    F(Int, KeeperType, "KeeperType")             \
    F(Int, KeeperIdFromType, "KeeperIdFromType") \
    F(Int, WaitTime, "WaitTime")
class PTZKeeper : public BaseDomain {
    DOMAIN_MEMBERS(PTZKeeper, BaseDomain)
};
DOMAIN_XML_CLASS(PTZKeeper)

// One segment of a timer: begin, end and the operation text.
#define PTZTimerTimeSegment_FIELDS(F) \
    F(Int, BeginTime, "BeginTime")    \
    F(Int, EndTime, "EndTime")        \
    F(String, PTZOperation, "PTZOperation")
class PTZTimerTimeSegment : public BaseDomain {
    DOMAIN_MEMBERS(PTZTimerTimeSegment, BaseDomain)
};
DOMAIN_XML_CLASS(PTZTimerTimeSegment)

// A PTZ timer with its date (child "TimerDate") and its segments.
#define PTZTimer_FIELDS(F)                     \
    F(Bool, EnableFlag, "EnableFlag")          \
    F(Int, ChannelId, "ChannelId")             \
    F(Int, TimerMode, "TimerMode")             \
    F(Obj<TimeStruct>, TimerDate, "TimerDate") \
    F(List<PTZTimerTimeSegment>, TimeSegmentList, "TimeSegmentList")
class PTZTimer : public BaseDomain {
    DOMAIN_MEMBERS(PTZTimer, BaseDomain)
};
DOMAIN_XML_CLASS(PTZTimer)

// clang-format off
#define PTZ_TIMER_CLASSES(X) X(PTZKeeper) X(PTZTimerTimeSegment) X(PTZTimer)
// clang-format on
