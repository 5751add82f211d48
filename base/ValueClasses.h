#pragma once

// The generic value classes (one value each) and the small composite values
// shared across the model. Every class reads leniently: a missing attribute
// gives 0, false or empty text.

#include <cstddef>

#include "base/DomainEngine.h"
#include "base/InetAddr.h"

// ---- One value each ------------------------------------------------------------
#define QKString_FIELDS(F) F(String, String, "String")
class QKString : public BaseDomain {
    DOMAIN_MEMBERS(QKString, BaseDomain)
};
DOMAIN_XML_CLASS(QKString)

#define QKInterger_FIELDS(F) F(Int, Value, "Value")
class QKInterger : public BaseDomain {
    DOMAIN_MEMBERS(QKInterger, BaseDomain)
    explicit QKInterger(int value) : QKInterger() { m_Value = value; }
};
DOMAIN_XML_CLASS(QKInterger)

#define QKBool_FIELDS(F) F(Bool, Bool, "Bool")
class QKBool : public BaseDomain {
    DOMAIN_MEMBERS(QKBool, BaseDomain)
};
DOMAIN_XML_CLASS(QKBool)

// The int classes that differ only in type id and attribute name.
#define DOMAIN_INT_VALUE_CLASS(Name, Member) \
    class Name : public BaseDomain {         \
        DOMAIN_MEMBERS(Name, BaseDomain)     \
    };                                       \
    DOMAIN_XML_CLASS(Name)

#define TimeOut_FIELDS(F) F(Int, Value, "Value")
#define TaskId_FIELDS(F) F(Int, TaskId, "TaskId")
#define MonitorID_FIELDS(F) F(Int, MonitorID, "MonitorID")
#define Percent_FIELDS(F) F(Int, Percent, "Percent")
#define QueryInfoType_FIELDS(F) F(Int, Type, "Type")
// The one value class that reports a missing attribute on the console.
#define GroupId_FIELDS(F) F(Int, Id, "Id", .msg(dom::Msg::Property))
#define NetId_FIELDS(F) F(Int, Id, "Id")
#define DiskId_FIELDS(F) F(Int, Id, "Id")
#define StreamId_FIELDS(F) F(Int, Id, "Id")
#define AlarmOutId_FIELDS(F) F(Int, Id, "Id")
#define BeginIndex_FIELDS(F) F(Int, Id, "Id")
#define EndIndex_FIELDS(F) F(Int, Id, "Id")
#define StartIndex_FIELDS(F) F(Int, Id, "Id")
#define QueryHandle_FIELDS(F) F(Int, Id, "Id")

DOMAIN_INT_VALUE_CLASS(TimeOut, Value)
DOMAIN_INT_VALUE_CLASS(TaskId, TaskId)
DOMAIN_INT_VALUE_CLASS(MonitorID, MonitorID)
DOMAIN_INT_VALUE_CLASS(Percent, Percent)
DOMAIN_INT_VALUE_CLASS(QueryInfoType, Type)
DOMAIN_INT_VALUE_CLASS(GroupId, Id)
DOMAIN_INT_VALUE_CLASS(NetId, Id)
DOMAIN_INT_VALUE_CLASS(DiskId, Id)
DOMAIN_INT_VALUE_CLASS(StreamId, Id)
DOMAIN_INT_VALUE_CLASS(AlarmOutId, Id)
DOMAIN_INT_VALUE_CLASS(BeginIndex, Id)
DOMAIN_INT_VALUE_CLASS(EndIndex, Id)
DOMAIN_INT_VALUE_CLASS(StartIndex, Id)
DOMAIN_INT_VALUE_CLASS(QueryHandle, Id)

// ---- Composite values ------------------------------------------------------------
// A generic answer record.
#define Response_FIELDS(F)             \
    F(Int, RequestId, "RequestId")     \
    F(Int, SucceedFlag, "SucceedFlag") \
    F(Int, ErrorNo, "ErrorNo")
class Response : public BaseDomain {
    DOMAIN_MEMBERS(Response, BaseDomain)
};
DOMAIN_XML_CLASS(Response)

// An integer rectangle: top-left corner, width, height.
#define AreaParam_FIELDS(F) \
    F(Int, TopX, "TopX")    \
    F(Int, TopY, "TopY")    \
    F(Int, Width, "Width")  \
    F(Int, Height, "Height")
class AreaParam : public BaseDomain {
    DOMAIN_MEMBERS(AreaParam, BaseDomain)
};
DOMAIN_XML_CLASS(AreaParam)

// A rectangle of real numbers with a channel number ("channleID" is the
// attribute's name on the wire).
#define VideoRect_FIELDS(F)        \
    F(Int, channleID, "channleID") \
    F(Double, startX, "startX")    \
    F(Double, startY, "startY")    \
    F(Double, width, "width")      \
    F(Double, height, "height")
class VideoRect : public BaseDomain {
    DOMAIN_MEMBERS(VideoRect, BaseDomain)
};
DOMAIN_XML_CLASS(VideoRect)

// A named set of text attributes, name to value, ordered by name. Written as
// an "AttributeSequence" child with one "Attribute" per entry; a missing
// "AttributeSequence" keeps the map, a repeated name keeps its first value.
// Registered nowhere: parents make QKAttributeListXml themselves.
#define QKAttributeList_FIELDS(F)                             \
    F(String, AttributeSequenceName, "AttributeSequenceName") \
    F(StrMap, Attributes, "AttributeSequence", .item("Attribute").keyValue("AttributeName", "AttributeValue"))
class QKAttributeList : public BaseDomain {
    DOMAIN_MEMBERS(QKAttributeList, BaseDomain)
};
DOMAIN_XML_CLASS(QKAttributeList)

// clang-format off
#define BASE_VALUE_CLASSES(X)                                                                   \
    X(QKString) X(QKInterger) X(QKBool) X(TimeOut) X(TaskId) X(MonitorID) X(Percent)           \
    X(QueryInfoType) X(GroupId) X(NetId) X(DiskId) X(StreamId) X(AlarmOutId) X(BeginIndex)      \
    X(EndIndex) X(StartIndex) X(QueryHandle) X(InetAddr) X(Response) X(AreaParam) X(VideoRect)
// clang-format on

// The registry rows of the value classes above (QKAttributeList is not
// registered): count receives their number; the table lives for the process.
const DomainClassInfo* baseValueClasses(std::size_t* count);
