#pragma once

// A device's log traffic: the request for log entries, one entry, a search
// result and a short operation record.

#include "base/DomainEngine.h"
#include "model/device/TimeClasses.h"
#include "model/storage/QueryConditions.h"

// A request for the log entries of one device, narrowed by camera, user, log
// type and time span. Missing time children keep their values on reading.
#define LogRequestParam_FIELDS(F)              \
    F(String, DeviceId, "DeviceId")            \
    F(String, DeviceIp, "DeviceIp")            \
    F(Int, CameraId, "CameraId")               \
    F(String, UserName, "UserName")            \
    F(Int, SelectMode, "SelectMode")           \
    F(Int, MajorType, "MajorType")             \
    F(Int, MinorType, "MinorType")             \
    F(Obj<TimeStruct>, StartTime, "StartTime") \
    F(Obj<TimeStruct>, EndTime, "EndTime")

class LogRequestParam : public BaseDomain {
    DOMAIN_MEMBERS(LogRequestParam, BaseDomain)
};
DOMAIN_XML_CLASS(LogRequestParam)

// One log entry as a device reports it.
#define LogInfo_FIELDS(F)                   \
    F(String, DeviceId, "DeviceId")         \
    F(String, DeviceIp, "DeviceIp")         \
    F(Int, CameraId, "CameraId")            \
    F(String, UserName, "UserName")         \
    F(Int, MajorType, "MajorType")          \
    F(Int, MinorType, "MinorType")          \
    F(Obj<TimeStruct>, LogTime, "LogTime")  \
    F(String, LogData, "LogData")           \
    F(String, OldParamInfo, "OldParamInfo") \
    F(String, NewParamInfo, "NewParamInfo")

class LogInfo : public BaseDomain {
    DOMAIN_MEMBERS(LogInfo, BaseDomain)
};
DOMAIN_XML_CLASS(LogInfo)

// The condition of a log search: the general query condition in its own
// child, the log-specific narrowing beside it.
#define LogQueryInfo_FIELDS(F)                \
    F(Obj<QueryInfo>, QueryInfo, "QueryInfo") \
    F(Int, ChannelId, "ChannelId")            \
    F(String, UserName, "UserName")           \
    F(Int, SelectMode, "SelectMode")          \
    F(Int, MajorType, "MajorType")            \
    F(Int, MinorType, "MinorType")

class LogQueryInfo : public BaseDomain {
    DOMAIN_MEMBERS(LogQueryInfo, BaseDomain)
};
DOMAIN_XML_CLASS(LogQueryInfo)

// The entries found by a log search; a missing list reads as empty.
#define LogQueryResult_FIELDS(F) F(List<LogInfo>, LogInfoList, "LogInfoList")

class LogQueryResult : public BaseDomain {
    DOMAIN_MEMBERS(LogQueryResult, BaseDomain)
};
DOMAIN_XML_CLASS(LogQueryResult)

// One operation record. Both attributes are required: a missing one prints
// its message and fails the read.
#define OperateLogInfo_FIELDS(F)                  \
    F(Int, OperateType, "OperateType", .strict()) \
    F(String, OperateInfo, "OperateInfo", .strict())

class OperateLogInfo : public BaseDomain {
    DOMAIN_MEMBERS(OperateLogInfo, BaseDomain, .strictWrite())
};
DOMAIN_XML_CLASS(OperateLogInfo)

// clang-format off
#define DEVICE_LOG_CLASSES(X) \
    X(LogRequestParam) X(LogInfo) X(LogQueryInfo) X(LogQueryResult) X(OperateLogInfo)
// clang-format on
