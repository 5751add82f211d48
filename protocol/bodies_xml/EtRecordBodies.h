#pragma once

// Command bodies of recording policies and schedules, record queries, time
// segments and record states, record opening, the playback of record files
// (names, lengths, positions, seeking) and disk formatting and loading. Each
// registered body travels as one element named after the class without its
// leading "Et"; a list of bodies as that name followed by "List", with one
// element per body named after the class itself ("EtFileName"). Missing
// attributes read as 0, false or the empty text; a missing nested object
// keeps the member as it was, a missing nested list empties the member.
//
// Four registered names are shared with model classes that the registry
// finds first ("RecordPolicy", "ScheduleTime", "RecordTimeSegment",
// "RecordState"): an element of such a name read by name becomes the model
// class, so these bodies are only ever made by their constructors.

#include "base/DomainEngine.h"
#include "model/device/ExternInterfaces.h"
#include "model/storage/RecordPolicies.h"

// One weekly recording time.
#define EtScheduleTime_FIELDS(F)   \
    F(Int, WeekDay, "WeekDay")     \
    F(Int, StartTime, "StartTime") \
    F(Int, EndTime, "EndTime")
class EtScheduleTime : public BaseDomain {
    DOMAIN_MEMBERS(EtScheduleTime, BaseDomain, .element("ScheduleTime"))
};
DOMAIN_XML_CLASS(EtScheduleTime)

// The recording policy of one channel; its weekly times travel in the child
// "ScheduleTimeList", one "EtScheduleTime" per entry, also when empty.
#define EtRecordPolicy_FIELDS(F)                              \
    F(Bool, ScheduleRecordOpenFlag, "ScheduleRecordOpenFlag") \
    F(Int, ScheduleReocrdType, "ScheduleReocrdType")          \
    F(Int, ChannelId, "ChannelId")                            \
    F(Int, StreamId, "StreamId")                              \
    F(Int, SaveDays, "SaveDays")                              \
    F(Bool, AudioOpenFlag, "AudioOpenFlag")                   \
    F(Bool, CycleWriteFlag, "CycleWriteFlag")                 \
    F(Int, DiskGroupId, "DiskGroupId")                        \
    F(List<EtScheduleTime>, ScheduleTimeList, "ScheduleTimeList", .item("EtScheduleTime"))
class EtRecordPolicy : public BaseDomain {
    DOMAIN_MEMBERS(EtRecordPolicy, BaseDomain, .element("RecordPolicy"))
};
DOMAIN_XML_CLASS(EtRecordPolicy)

#define EtRecordQuery_FIELDS(F)    \
    F(Int, ChannelId, "ChannelId") \
    F(Int, BeginTime, "BeginTime") \
    F(Int, EndTime, "EndTime")     \
    F(Int, RecordType, "RecordType")
class EtRecordQuery : public BaseDomain {
    DOMAIN_MEMBERS(EtRecordQuery, BaseDomain, .element("RecordQuery"))
};
DOMAIN_XML_CLASS(EtRecordQuery)

#define EtRecordTimeSegment_FIELDS(F) \
    F(Int, BeginTime, "BeginTime")    \
    F(Int, EndTime, "EndTime")        \
    F(Int, RecordType, "RecordType")  \
    F(Int, RecordDataLen, "RecordDataLen")
class EtRecordTimeSegment : public BaseDomain {
    DOMAIN_MEMBERS(EtRecordTimeSegment, BaseDomain, .element("RecordTimeSegment"))
};
DOMAIN_XML_CLASS(EtRecordTimeSegment)

// Opens a recording: the record in the child "RecordInfo" (written first),
// then the open mode.
#define EtRecordOpen_FIELDS(F)                   \
    F(Obj<RecordInfo>, RecordInfo, "RecordInfo") \
    F(Int, Mode, "Mode")
class EtRecordOpen : public BaseDomain {
    DOMAIN_MEMBERS(EtRecordOpen, BaseDomain, .element("RecordOpen"))
};
DOMAIN_XML_CLASS(EtRecordOpen)

#define EtTimeStmap_FIELDS(F) F(Int, TimeStmap, "TimeStmap")
class EtTimeStmap : public BaseDomain {
    DOMAIN_MEMBERS(EtTimeStmap, BaseDomain, .element("TimeStmap"))
};
DOMAIN_XML_CLASS(EtTimeStmap)

#define EtBeginTime_FIELDS(F) F(Int, BeginTime, "BeginTime")
class EtBeginTime : public BaseDomain {
    DOMAIN_MEMBERS(EtBeginTime, BaseDomain, .element("BeginTime"))
};
DOMAIN_XML_CLASS(EtBeginTime)

// A 64-bit length held as two separate 32-bit halves, high half first; the
// halves are never joined.
#define EtRecordSegmentFirstTimeStampResp_FIELDS(F)        \
    F(Int, TimeStampLengthHigh32, "TimeStampLengthHigh32") \
    F(Int, TimeStampLengthLow32, "TimeStampLengthLow32")
class EtRecordSegmentFirstTimeStampResp : public BaseDomain {
    DOMAIN_MEMBERS(EtRecordSegmentFirstTimeStampResp, BaseDomain, .element("RecordSegmentFirstTimeStampResp"))
};
DOMAIN_XML_CLASS(EtRecordSegmentFirstTimeStampResp)

#define EtRecordServiceState_FIELDS(F) F(Int, RecordServiceState, "RecordServiceState")
class EtRecordServiceState : public BaseDomain {
    DOMAIN_MEMBERS(EtRecordServiceState, BaseDomain, .element("RecordServiceState"))
};
DOMAIN_XML_CLASS(EtRecordServiceState)

// The recording states of a device's channels, in the child
// "RecordStateList" with one "RecordState" per channel.
#define EtRecordState_FIELDS(F)     \
    F(String, DeviceId, "DeviceId") \
    F(List<RecordState>, RecordStateList, "RecordStateList")
class EtRecordState : public BaseDomain {
    DOMAIN_MEMBERS(EtRecordState, BaseDomain, .element("RecordState"))
};
DOMAIN_XML_CLASS(EtRecordState)

#define EtDiskFormatExReq_FIELDS(F) \
    F(String, DiskName, "DiskName") \
    F(Int, FileSystemType, "FileSystemType")
class EtDiskFormatExReq : public BaseDomain {
    DOMAIN_MEMBERS(EtDiskFormatExReq, BaseDomain, .element("DiskFormatExReq"))
};
DOMAIN_XML_CLASS(EtDiskFormatExReq)

#define EtDiskLoadReq_FIELDS(F)     \
    F(String, DiskName, "DiskName") \
    F(Int, FileSystemType, "FileSystemType")
class EtDiskLoadReq : public BaseDomain {
    DOMAIN_MEMBERS(EtDiskLoadReq, BaseDomain, .element("DiskLoadReq"))
};
DOMAIN_XML_CLASS(EtDiskLoadReq)

#define EtFileName_FIELDS(F) F(String, FileName, "FileName")
class EtFileName : public BaseDomain {
    DOMAIN_MEMBERS(EtFileName, BaseDomain, .element("FileName"))
};
DOMAIN_XML_CLASS(EtFileName)

#define EtFileFormatType_FIELDS(F) F(Int, Type, "Type")
class EtFileFormatType : public BaseDomain {
    DOMAIN_MEMBERS(EtFileFormatType, BaseDomain, .element("FileFormatType"))
};
DOMAIN_XML_CLASS(EtFileFormatType)

// A 64-bit position of which only the low 32 bits travel, read back
// sign-extended.
#define EtFilePosition_FIELDS(F) F(I64Low32, Position, "Position")
class EtFilePosition : public BaseDomain {
    DOMAIN_MEMBERS(EtFilePosition, BaseDomain, .element("FilePosition"))
};
DOMAIN_XML_CLASS(EtFilePosition)

#define EtFileLength_FIELDS(F) F(Int, Length, "Length")
class EtFileLength : public BaseDomain {
    DOMAIN_MEMBERS(EtFileLength, BaseDomain, .element("FileLength"))
};
DOMAIN_XML_CLASS(EtFileLength)

// Opens a record file for playback. The open mode and file type are 8-bit
// numbers written 0 to 255 and read as the low 8 bits.
#define EtFileOpenReq_FIELDS(F)         \
    F(String, FileName, "FileName")     \
    F(Int, BeginTime, "BeginTime")      \
    F(Int, EndTime, "EndTime")          \
    F(U8, FileOpenMode, "FileOpenMode") \
    F(U8, FileType, "FileType")
class EtFileOpenReq : public BaseDomain {
    DOMAIN_MEMBERS(EtFileOpenReq, BaseDomain, .element("FileOpenReq"))
};
DOMAIN_XML_CLASS(EtFileOpenReq)

#define EtFilePlayedPosResp_FIELDS(F)      \
    F(Int, PlayedFrames, "PlayedFrames")   \
    F(Int, PlayedPercent, "PlayedPercent") \
    F(Int, PlayedTime, "PlayedTime")
class EtFilePlayedPosResp : public BaseDomain {
    DOMAIN_MEMBERS(EtFilePlayedPosResp, BaseDomain, .element("FilePlayedPosResp"))
};
DOMAIN_XML_CLASS(EtFilePlayedPosResp)

#define EtFileSeekReq_FIELDS(F) \
    F(Int, Offset, "Offset")    \
    F(U8, SeekMode, "SeekMode")
class EtFileSeekReq : public BaseDomain {
    DOMAIN_MEMBERS(EtFileSeekReq, BaseDomain, .element("FileSeekReq"))
};
DOMAIN_XML_CLASS(EtFileSeekReq)

#define EtFileSeekTimeReq_FIELDS(F)  \
    F(Int, TimeOffset, "TimeOffset") \
    F(U8, SeekMode, "SeekMode")
class EtFileSeekTimeReq : public BaseDomain {
    DOMAIN_MEMBERS(EtFileSeekTimeReq, BaseDomain, .element("FileSeekTimeReq"))
};
DOMAIN_XML_CLASS(EtFileSeekTimeReq)

// A 64-bit time length as two separate halves, high half first.
#define EtFileTimeLengthResp_FIELDS(F)           \
    F(Int, TimeLengthHigh32, "TimeLengthHigh32") \
    F(Int, TimeLengthLow32, "TimeLengthLow32")
class EtFileTimeLengthResp : public BaseDomain {
    DOMAIN_MEMBERS(EtFileTimeLengthResp, BaseDomain, .element("FileTimeLengthResp"))
};
DOMAIN_XML_CLASS(EtFileTimeLengthResp)

#define EtTotalFrames_FIELDS(F) F(Int, Frames, "Frames")
class EtTotalFrames : public BaseDomain {
    DOMAIN_MEMBERS(EtTotalFrames, BaseDomain, .element("TotalFrames"))
};
DOMAIN_XML_CLASS(EtTotalFrames)

#define EtDataLength_FIELDS(F) F(Int, Length, "Length")
class EtDataLength : public BaseDomain {
    DOMAIN_MEMBERS(EtDataLength, BaseDomain, .element("DataLength"))
};
DOMAIN_XML_CLASS(EtDataLength)

// A 64-bit length of which only the low 32 bits travel, read back
// sign-extended.
#define EtDataLengthEx_FIELDS(F) F(I64Low32, DataLength, "DataLength")
class EtDataLengthEx : public BaseDomain {
    DOMAIN_MEMBERS(EtDataLengthEx, BaseDomain, .element("DataLengthEx"))
};
DOMAIN_XML_CLASS(EtDataLengthEx)

// One piece of a record file read for playback (command 15020): the bytes
// and the body's flag byte. It travels only in the binary body, so it has no
// registered name, no list object and no XML form. Copies hold their own
// bytes; assigning a pack without bytes leaves the target's bytes as they
// were (the byte block's own assignment rule).
class EtFileDataPack : public BaseDomain {
public:
    static constexpr int TYPE_ID = dom::type_id::EtFileDataPack;

    EtFileDataPack() { typeId = TYPE_ID; }
    EtFileDataPack(const EtFileDataPack& other)
        : BaseDomain(other), m_Data(other.m_Data), m_Flag(other.m_Flag)
    {
        typeId = TYPE_ID;
    }
    EtFileDataPack& operator=(const EtFileDataPack& other);
    ~EtFileDataPack() override;

    const DataBuffer& getData() const { return m_Data; }
    void setData(const DataBuffer& value) { m_Data = value; }
    unsigned char getFlag() const { return m_Flag; }
    void setFlag(unsigned char value) { m_Flag = value; }

private:
    DataBuffer m_Data;
    unsigned char m_Flag = 0;
};

// clang-format off
#define ET_RECORD_BODY_CLASSES(X)                                                            \
    X(EtScheduleTime) X(EtRecordPolicy) X(EtRecordQuery) X(EtRecordTimeSegment) X(EtRecordOpen) \
    X(EtTimeStmap) X(EtBeginTime) X(EtRecordSegmentFirstTimeStampResp) X(EtRecordServiceState)  \
    X(EtRecordState) X(EtDiskFormatExReq) X(EtDiskLoadReq) X(EtFileName) X(EtFileFormatType)     \
    X(EtFilePosition) X(EtFileLength) X(EtFileOpenReq) X(EtFilePlayedPosResp) X(EtFileSeekReq)  \
    X(EtFileSeekTimeReq) X(EtFileTimeLengthResp) X(EtTotalFrames) X(EtDataLength)               \
    X(EtDataLengthEx)
// clang-format on
