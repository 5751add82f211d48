#pragma once

// What a device does when an alarm fires: drive an alarm output, record, move
// a PTZ camera or send a mail. Every action shares the base part of
// AlarmActionParam (its kind, id and name), written before the action's own
// attributes; the kind is preset by the default constructor of each action
// that has one, while a read of an element without "ActionType" gives 0.

#include "base/DomainEngine.h"

// The base part of every action; a list of it carries the base part only.
#define AlarmActionParam_FIELDS(F)   \
    F(Int, ActionType, "ActionType") \
    F(Int, ActionID, "ActionID")     \
    F(String, ActionName, "ActionName")

class AlarmActionParam : public BaseDomain {
    DOMAIN_MEMBERS(AlarmActionParam, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmActionParam)

// Drives an alarm output of the device (kind 1).
#define IOAlarmOutActionParam_FIELDS(F)               \
    F(Int, AlarmOutSignal, "AlarmOutSignal", .def(1)) \
    F(Int, AlarmOutMode, "AlarmOutMode")              \
    F(Float, AlarmOutFrequency, "AlarmOutFrequency")  \
    F(Int, AlarmTime, "AlarmTime")

class IOAlarmOutActionParam : public AlarmActionParam {
    DOMAIN_MEMBERS(IOAlarmOutActionParam, AlarmActionParam, .baseDef("ActionType", 1))
};
DOMAIN_XML_CLASS(IOAlarmOutActionParam)

// Records the alarm (kind 4).
#define RecordActionParam_FIELDS(F)         \
    F(Bool, PreRecordFlag, "PreRecordFlag") \
    F(Int, DelayRecordTime, "DelayRecordTime")

class RecordActionParam : public AlarmActionParam {
    DOMAIN_MEMBERS(RecordActionParam, AlarmActionParam, .baseDef("ActionType", 4))
};
DOMAIN_XML_CLASS(RecordActionParam)

// Moves a PTZ camera; leaves the kind at 0.
#define PTZActionParam_FIELDS(F)                \
    F(Int, PTZActionType, "PTZActionType")      \
    F(Int, PTZActionID, "PTZActionID", .def(3)) \
    F(Int, PTZChannelID, "PTZChannelID")

class PTZActionParam : public AlarmActionParam {
    DOMAIN_MEMBERS(PTZActionParam, AlarmActionParam)
};
DOMAIN_XML_CLASS(PTZActionParam)

// Sends a mail (kind 2). The recipients travel as a list element of
// "RecipientEmailAddress" items; a list element without such an item leaves
// the recipients as they were.
#define SMTPActionParam_FIELDS(F)                                  \
    F(String, SMTPServerAddr, "SMTPServerAddr")                    \
    F(U16, SMTPServerPort, "SMTPServerPort")                       \
    F(String, SMTPUserName, "SMTPUserName")                        \
    F(String, SMTPPassword, "SMTPPassword")                        \
    F(String, SenderEmailAddress, "SenderEmailAddress")            \
    F(StrList, RecipientEmailAddressList, "RecipientEmailAddress") \
    F(Int, AttachmentImageQuality, "AttachmentImageQuality")       \
    F(Int, TransportMode, "TransportMode")

class SMTPActionParam : public AlarmActionParam {
    DOMAIN_MEMBERS(SMTPActionParam, AlarmActionParam, .baseDef("ActionType", 2))
};
DOMAIN_XML_CLASS(SMTPActionParam)

// Drives the alarm output AlarmOutId of the device DeviceId; leaves the kind at 0.
#define AlarmOutAction_FIELDS(F)         \
    F(String, DeviceId, "DeviceId")      \
    F(Int, AlarmOutId, "AlarmOutId")     \
    F(Int, AlarmOutFlag, "AlarmOutFlag") \
    F(Int, EventTypeId, "EventTypeId")   \
    F(Int, AlarmTime, "AlarmTime")

class AlarmOutAction : public AlarmActionParam {
    DOMAIN_MEMBERS(AlarmOutAction, AlarmActionParam)
};
DOMAIN_XML_CLASS(AlarmOutAction)

// clang-format off
#define ALARM_ACTION_CLASSES(X)                                                                  \
    X(AlarmActionParam) X(IOAlarmOutActionParam) X(RecordActionParam) X(PTZActionParam)         \
    X(SMTPActionParam) X(AlarmOutAction)
// clang-format on
