#pragma once

// What ties an alarm source to its actions: linkage entries and rules, a
// recorder's action policy with its actions, bare action and source ids, and
// the mail action of the first-generation alarm action. Every read is silent.

#include "base/DomainEngine.h"
#include "base/ValueClasses.h"

// Names one action by kind and id.
#define AlarmLinkageParam_FIELDS(F)  \
    F(Int, ActionType, "ActionType") \
    F(Int, ActionID, "ActionID")
class AlarmLinkageParam : public BaseDomain {
    DOMAIN_MEMBERS(AlarmLinkageParam, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmLinkageParam)

// One linkage rule: the source, the alarm's types and the action it triggers.
#define AlarmLinkagePolicy_FIELDS(F)          \
    F(Int, PolicyID, "PolicyID")              \
    F(Int, SourceType, "SourceType")          \
    F(Int, SourceID, "SourceID")              \
    F(Int, MajorType, "MajorType")            \
    F(Int, MinorType, "MinorType")            \
    F(String, ActionOwnerID, "ActionOwnerID") \
    F(Int, ActionType, "ActionType")          \
    F(Int, ActionID, "ActionID")
class AlarmLinkagePolicy : public BaseDomain {
    DOMAIN_MEMBERS(AlarmLinkagePolicy, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmLinkagePolicy)

// One action of a recorder's policy: its kind, the ids it activates (kept
// when "ActiveIdList" is missing or has no item), an enable flag and named
// parameters (kept when "NVRAlarmActionParamList" is missing). Known to no
// registry: it travels only inside AlarmActionPolicy.
#define NVRAlarmAction_FIELDS(F)         \
    F(Int, ActionType, "ActionType")     \
    F(IntList, ActiveIdList, "ActiveId") \
    F(Bool, EnableFlag, "EnableFlag")    \
    F(Obj<QKAttributeList>, NVRAlarmActionParamList, "NVRAlarmActionParamList")
class NVRAlarmAction : public BaseDomain {
    DOMAIN_MEMBERS(NVRAlarmAction, BaseDomain)
};
DOMAIN_XML_CLASS(NVRAlarmAction)

// A recorder's action policy for one alarm; a missing "NVRAlarmActionList"
// empties the actions.
#define AlarmActionPolicy_FIELDS(F) \
    F(Int, AlarmType, "AlarmType")  \
    F(Int, AlarmId, "AlarmId")      \
    F(List<NVRAlarmAction>, NVRAlarmActionList, "NVRAlarmActionList")
class AlarmActionPolicy : public BaseDomain {
    DOMAIN_MEMBERS(AlarmActionPolicy, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmActionPolicy)

#define AlarmActionID_FIELDS(F) F(Int, Id, "Id")
class AlarmActionID : public BaseDomain {
    DOMAIN_MEMBERS(AlarmActionID, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmActionID)

#define AlarmSourceID_FIELDS(F) F(Int, Id, "Id")
class AlarmSourceID : public BaseDomain {
    DOMAIN_MEMBERS(AlarmSourceID, BaseDomain)
};
DOMAIN_XML_CLASS(AlarmSourceID)

// The mail action of the first-generation alarm action.
#define SendMailAction_FIELDS(F)          \
    F(Bool, SendMailFlag, "SendMailFlag") \
    F(Int, CameraId, "CameraId")          \
    F(Bool, SendPictureFlag, "SendPictureFlag")
class SendMailAction : public BaseDomain {
    DOMAIN_MEMBERS(SendMailAction, BaseDomain)
};
DOMAIN_XML_CLASS(SendMailAction)

// The registered classes of the group (NVRAlarmAction is known to no registry).
// clang-format off
#define ALARM_POLICY_CLASSES(X)                                                         \
    X(AlarmLinkageParam) X(AlarmLinkagePolicy) X(AlarmActionPolicy) X(AlarmActionID)    \
    X(AlarmSourceID) X(SendMailAction)
// clang-format on
