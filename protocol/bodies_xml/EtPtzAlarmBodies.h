#pragma once

// Command bodies of PTZ operations and PTZ data channels, RS-485 and COM
// (serial port) channels with their data, and alarm outputs, answers, stops
// and logs. Each registered body travels as one element named after the
// class without its leading "Et"; a list of bodies as that name followed by
// "List", with one element per body named after the class itself
// ("EtAlarmOut"). Missing attributes read as 0, false or the empty text, but
// for the PTZ numbers of EtPTZOperation and EtOperatorType, which read as 1;
// a missing nested object keeps the member as it was.

#include <vector>

#include "base/DomainEngine.h"
#include "model/alarm/AlarmQueries.h"
#include "model/device/ExternInterfaces.h"
#include "model/device/SerialPorts.h"

#define EtAlarmInfoExRecordSet_FIELDS(F)     \
    F(Int, AlarmSourceId, "AlarmSourceId")   \
    F(Int, MajorType, "MajorType")           \
    F(Int, MinorType, "MinorType")           \
    F(Int, AlarmBeginTime, "AlarmBeginTime") \
    F(Int, AlarmEndTime, "AlarmEndTime")     \
    F(String, Description, "Description")
class EtAlarmInfoExRecordSet : public BaseDomain {
    DOMAIN_MEMBERS(EtAlarmInfoExRecordSet, BaseDomain, .element("AlarmInfoExRecordSet"))
};
DOMAIN_XML_CLASS(EtAlarmInfoExRecordSet)

#define EtPTZChannelReq_FIELDS(F) \
    F(Int, CameraId, "CameraId")  \
    F(Int, DataChannelId, "DataChannelId")
class EtPTZChannelReq : public BaseDomain {
    DOMAIN_MEMBERS(EtPTZChannelReq, BaseDomain, .element("PTZChannelReq"))
};
DOMAIN_XML_CLASS(EtPTZChannelReq)

// One PTZ operation on a camera's PTZ unit; camera and PTZ unit start at 1.
// Also carried by the binary body of the PTZ command. Every read and write,
// alone, in a list or nested, traces its steps on the console, and a read
// prints the camera and PTZ numbers it takes and a line for each missing
// attribute; a missing "CameraId" or "PTZId" reads as 1 (etPtzOperationConsole).
void etPtzOperationConsole(dom::Step step, const BaseDomain* object, std::size_t index);
#define EtPTZOperation_FIELDS(F)                           \
    F(Int, CameraId, "CameraId", .def(1).missingDefault()) \
    F(Int, PTZId, "PTZId", .def(1).missingDefault())       \
    F(String, PTZOperation, "PTZOperation")                \
    F(String, Name, "Name")
class EtPTZOperation : public BaseDomain {
    DOMAIN_MEMBERS(EtPTZOperation, BaseDomain,
                   .element("PTZOperation").msg(dom::Msg::Property).consoleHook(&etPtzOperationConsole))
};
DOMAIN_XML_CLASS(EtPTZOperation)

#define EtRS485ChannelClose_FIELDS(F) \
    F(Int, ComId, "ComId")            \
    F(Int, ConsumerId, "ConsumerId")
class EtRS485ChannelClose : public BaseDomain {
    DOMAIN_MEMBERS(EtRS485ChannelClose, BaseDomain, .element("RS485ChannelClose"))
};
DOMAIN_XML_CLASS(EtRS485ChannelClose)

// Opens an RS-485 data channel; the port travels in the child "RS485Device",
// written before the attribute.
#define EtRS485ChannelReq_FIELDS(F)                 \
    F(Obj<RS485Device>, RS485Device, "RS485Device") \
    F(Int, DataChannelId, "DataChannelId")
class EtRS485ChannelReq : public BaseDomain {
    DOMAIN_MEMBERS(EtRS485ChannelReq, BaseDomain, .element("RS485ChannelReq"))
};
DOMAIN_XML_CLASS(EtRS485ChannelReq)

#define EtRS485Data_FIELDS(F)  \
    F(Int, DataLen, "DataLen") \
    F(Int, Type, "Type")
class EtRS485Data : public BaseDomain {
    DOMAIN_MEMBERS(EtRS485Data, BaseDomain, .element("RS485Data"))
};
DOMAIN_XML_CLASS(EtRS485Data)

// Asks for the alarm log: where to put it and, in the child
// "AlarmInfoExQueryParam", which alarms. The path is only carried; nothing
// here opens it.
#define EtAlarmLogCollect_FIELDS(F)         \
    F(String, AlarmLogPath, "AlarmLogPath") \
    F(Obj<AlarmInfoExQueryParam>, AlarmInfoExQueryParam, "AlarmInfoExQueryParam")
class EtAlarmLogCollect : public BaseDomain {
    DOMAIN_MEMBERS(EtAlarmLogCollect, BaseDomain, .element("AlarmLogCollect"))
};
DOMAIN_XML_CLASS(EtAlarmLogCollect)

#define EtAlarmOut_FIELDS(F)                   \
    F(Int, AlarmDeviceType, "AlarmDeviceType") \
    F(Int, AlarmOutId, "AlarmOutId")           \
    F(Int, AlarmOutFlag, "AlarmOutFlag")
class EtAlarmOut : public BaseDomain {
    DOMAIN_MEMBERS(EtAlarmOut, BaseDomain, .element("AlarmOut"))
};
DOMAIN_XML_CLASS(EtAlarmOut)

// The port is 16-bit: written 0 to 65535, read as the low 16 bits.
#define EtAlarmResp_FIELDS(F)        \
    F(Int, SequenceId, "SequenceId") \
    F(String, IP, "IP")              \
    F(U16, Port, "Port")
class EtAlarmResp : public BaseDomain {
    DOMAIN_MEMBERS(EtAlarmResp, BaseDomain, .element("AlarmResp"))
};
DOMAIN_XML_CLASS(EtAlarmResp)

#define EtAlarmStop_FIELDS(F)      \
    F(Int, AlarmType, "AlarmType") \
    F(Int, AlarmSourceId, "AlarmSourceId")
class EtAlarmStop : public BaseDomain {
    DOMAIN_MEMBERS(EtAlarmStop, BaseDomain, .element("AlarmStop"))
};
DOMAIN_XML_CLASS(EtAlarmStop)

#define EtCOMCloseReq_FIELDS(F) \
    F(Int, ComId, "ComId")      \
    F(Int, ComType, "ComType")
class EtCOMCloseReq : public BaseDomain {
    DOMAIN_MEMBERS(EtCOMCloseReq, BaseDomain, .element("COMCloseReq"))
};
DOMAIN_XML_CLASS(EtCOMCloseReq)

// The open mode is an 8-bit number: written 0 to 255, read as the low 8 bits.
#define EtCOMOpenReq_FIELDS(F) \
    F(Int, ComId, "ComId")     \
    F(Int, ComType, "ComType") \
    F(U8, OpenMode, "OpenMode")
class EtCOMOpenReq : public BaseDomain {
    DOMAIN_MEMBERS(EtCOMOpenReq, BaseDomain, .element("COMOpenReq"))
};
DOMAIN_XML_CLASS(EtCOMOpenReq)

#define EtComId_FIELDS(F) F(Int, ComId, "ComId")
class EtComId : public BaseDomain {
    DOMAIN_MEMBERS(EtComId, BaseDomain, .element("ComId"))
};
DOMAIN_XML_CLASS(EtComId)

// Registered as "AlarmOutId" ahead of the value class of that name, so an
// element "AlarmOutId" read by name becomes this body.
#define EtAlarmOutId_FIELDS(F) F(Int, AlarmOutId, "AlarmOutId")
class EtAlarmOutId : public BaseDomain {
    DOMAIN_MEMBERS(EtAlarmOutId, BaseDomain, .element("AlarmOutId"))
};
DOMAIN_XML_CLASS(EtAlarmOutId)

// An operator on a camera's PTZ unit; camera and PTZ unit start at 1, and a
// missing "CameraID" or "PTZID" reads as 1 with a line on the console. A list
// read prints "   i= <index> \n" before each child it reads (index from 0).
void etOperatorTypeConsole(dom::Step step, const BaseDomain* object, std::size_t index);
#define EtOperatorType_FIELDS(F)                                                                           \
    F(Int, OperatorType, "OperatorType")                                                                   \
    F(Int, CameraID, "CameraID", .def(1).missingDefault().msg(dom::Msg::Property).msgName("nCameraID =1")) \
    F(Int, PTZID, "PTZID", .def(1).missingDefault().msg(dom::Msg::Property).msgName("nPTZID = 1 "))
class EtOperatorType : public BaseDomain {
    DOMAIN_MEMBERS(EtOperatorType, BaseDomain, .element("OperatorType").consoleHook(&etOperatorTypeConsole))
};
DOMAIN_XML_CLASS(EtOperatorType)

// Data written to a serial port (command 33019): the bytes and two numbers.
// It travels only in the binary body, so it has no registered name, no list
// object and no XML form.
class EtCOMWriteData : public BaseDomain {
public:
    static constexpr int TYPE_ID = dom::type_id::EtCOMWriteData;

    EtCOMWriteData() { typeId = TYPE_ID; }
    EtCOMWriteData(const EtCOMWriteData& other)
        : BaseDomain(other), m_Param1(other.m_Param1), m_Param2(other.m_Param2), m_Data(other.m_Data)
    {
        typeId = TYPE_ID;
    }
    EtCOMWriteData& operator=(const EtCOMWriteData& other);
    ~EtCOMWriteData() override;

    int getParam1() const { return m_Param1; }
    void setParam1(int value) { m_Param1 = value; }
    int getParam2() const { return m_Param2; }
    void setParam2(int value) { m_Param2 = value; }
    const ComData& getData() const { return m_Data; }
    void setData(const ComData& value) { m_Data = value; }

private:
    int m_Param1 = 0;
    int m_Param2 = 0;
    ComData m_Data;
};

// clang-format off
#define ET_PTZ_ALARM_BODY_CLASSES(X)                                                            \
    X(EtAlarmInfoExRecordSet) X(EtPTZChannelReq) X(EtPTZOperation) X(EtRS485ChannelClose)        \
    X(EtRS485ChannelReq) X(EtRS485Data) X(EtAlarmLogCollect) X(EtAlarmOut) X(EtAlarmResp)         \
    X(EtAlarmStop) X(EtCOMCloseReq) X(EtCOMOpenReq) X(EtComId) X(EtAlarmOutId) X(EtOperatorType)
// clang-format on
