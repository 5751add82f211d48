// The remote record file.

#include "netclient/Exports.h"
#include "netclient/RecordFile.h"

using namespace devlink;

namespace {

// Serves remote record files: two ways to open one, and the calls that read, write, seek, pace and
// query it. Both opens share this template, which checks the arguments and then has
// OpenOwnedChannel make a CRecordFile and run the caller's lambda on it. The handle from either
// open goes to the same later calls. Apart from the close, those pass through RecordFileRequest,
// which reaches the object by its handle, refuses missing pointers and runs one CRecordFile
// method.
template <typename Record, typename Open>
int OpenRecord(const char* address, const char* id_text, const char* user, const char* password,
               Record* record, void** out_handle, Open open)
{
    try {
        // Both opens dereference their record inside the lambda, so this null test has to come
        // before open is run.
        if (record == nullptr || out_handle == nullptr || !OpenTextsFit(address, id_text, user, password))
            return ERR_BAD_ARGUMENT;
        return OpenOwnedChannel<CRecordFile>(ERR_FAILURE, out_handle, open);
    } catch (...) {
        return ERR_FAILURE;
    }
}

// A record file request: 100 for a bad handle or a missing out argument.
template <typename Fn>
int RecordFileRequest(const void* handle, bool argumentsPresent, Fn request)
{
    return HandleOperation(ObjectKind::recordFile, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
                           [&](CObjectBase& object) {
                               // The callers work out argumentsPresent before the call, but it is
                               // acted on here, ahead of request, whose lambdas dereference the
                               // pointers. The int cast gives both returns one type, which a
                               // lambda with a deduced return type needs.
                               if (!argumentsPresent)
                                   return int(ERR_BAD_ARGUMENT);
                               return request(static_cast<CRecordFile&>(object));
                           });
}

}  // namespace

extern "C" DEVLINK_EXPORT int NET_OpenRecFile(const char* address, uint16_t port, const char* id_text,
                                              const char* user, const char* password,
                                              _REC_FILE_OPEN_S* file_record, void** out_handle)
{
    return OpenRecord(address, id_text, user, password, file_record, out_handle, [&](CRecordFile& file) {
        return file.OpenFile(address, port, id_text, user, password, *file_record);
    });
}

extern "C" DEVLINK_EXPORT int NET_OpenRecFileEx(const char* address, uint16_t port, const char* id_text,
                                                const char* user, const char* password,
                                                _REC_STREAM_OPEN_S* stream_record, void** out_handle)
{
    // Only the record type and the method differ from NET_OpenRecFile: OpenStream in place of
    // OpenFile.
    return OpenRecord(address, id_text, user, password, stream_record, out_handle, [&](CRecordFile& file) {
        return file.OpenStream(address, port, id_text, user, password, *stream_record);
    });
}

extern "C" DEVLINK_EXPORT int NET_CloseRecFile(void* handle)
{
    return CloseOperation<CRecordFile>(ObjectKind::recordFile, handle);
}

extern "C" DEVLINK_EXPORT int NET_ReadRecFile(void* handle, uint32_t size, uint32_t count, void* buffer,
                                              uint32_t* out_length)
{
    // The pointer *out_length is dereferenced inside the lambda, so it is reached only after the
    // null test. Size and count go to Read as they came, zero included.
    return RecordFileRequest(handle, buffer != nullptr && out_length != nullptr,
                             [&](CRecordFile& file) { return file.Read(size, count, buffer, *out_length); });
}

extern "C" DEVLINK_EXPORT int NET_WriteRecFile(void* handle, const void* buffer, uint32_t size,
                                               uint32_t count, uint32_t* out_result)
{
    return RecordFileRequest(handle, buffer != nullptr && out_result != nullptr,
                             [&](CRecordFile& file) { return file.Write(buffer, size, count, *out_result); });
}

extern "C" DEVLINK_EXPORT int NET_SeekRecFileEx(void* handle, uint32_t first, uint32_t second)
{
    // With no pointer to miss, true is passed and the handle is the only argument refused here.
    // This form calls SeekStream, whereas NET_SeekRecFile calls Seek.
    return RecordFileRequest(handle, true, [&](CRecordFile& file) { return file.SeekStream(first, second); });
}

extern "C" DEVLINK_EXPORT int NET_SeekRecFile(void* handle, uint32_t first, uint32_t second)
{
    return RecordFileRequest(handle, true, [&](CRecordFile& file) { return file.Seek(first, second); });
}

extern "C" DEVLINK_EXPORT int NET_SetSpeedRecFile(void* handle, uint32_t first, uint32_t second,
                                                  uint32_t third)
{
    return RecordFileRequest(handle, true,
                             [&](CRecordFile& file) { return file.SetSpeed(first, second, third); });
}

extern "C" DEVLINK_EXPORT int NET_SetStepRecFile(void* handle, uint32_t first, uint32_t second)
{
    return RecordFileRequest(handle, true, [&](CRecordFile& file) { return file.SetStep(first, second); });
}

extern "C" DEVLINK_EXPORT int NET_TellRecFile(void* handle, uint32_t* out_position)
{
    return RecordFileRequest(handle, out_position != nullptr,
                             [&](CRecordFile& file) { return file.Tell(*out_position); });
}

extern "C" DEVLINK_EXPORT int NET_EofRecFile(void* handle, uint32_t* out_flag)
{
    return RecordFileRequest(handle, out_flag != nullptr,
                             [&](CRecordFile& file) { return file.Eof(*out_flag); });
}

extern "C" DEVLINK_EXPORT int NET_GetNextFrame(void* handle, void* buffer, unsigned int* out_length,
                                               long* out_value)
{
    // One null among the three pointers ends the request before GetFrame runs, and the caller's
    // other outputs keep their old values.
    return RecordFileRequest(handle, buffer != nullptr && out_length != nullptr && out_value != nullptr,
                             [&](CRecordFile& file) {
                                 // GetFrame works on a uint32_t while the caller's type is
                                 // unsigned int, so the length passes through a local. It starts
                                 // at 0 and is copied out whatever rc is: a GetFrame that fails
                                 // without setting it leaves the caller 0, not an old length.
                                 uint32_t length = 0;
                                 // The flag is what separates the two frame calls: false here,
                                 // true in NET_GetHeadFrame.
                                 const int rc = file.GetFrame(false, buffer, length, *out_value);
                                 *out_length = length;
                                 return rc;
                             });
}

DEVLINK_EXPORT _ERR_MSG_E NET_GetHeadFrame(void* handle, void* buffer, unsigned int& out_length,
                                           long& out_value)
{
    // The two outputs are references, so buffer is the only pointer to test. RecordFileRequest
    // answers an int, which is cast back to the enum this function returns. A refused request
    // leaves both outputs untouched.
    return _ERR_MSG_E(RecordFileRequest(handle, buffer != nullptr, [&](CRecordFile& file) {
        uint32_t length = 0;
        const int rc = file.GetFrame(true, buffer, length, out_value);
        out_length = length;
        return rc;
    }));
}
