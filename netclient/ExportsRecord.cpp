// The remote record file.

#include "netclient/Exports.h"

using namespace devlink;

extern "C" DEVLINK_EXPORT int NET_OpenRecFile(const char* address, uint16_t, const char* id_text,
                                              const char* user, const char* password,
                                              _REC_FILE_OPEN_S* file_record, void** out_handle)
{
    try {
        if (file_record == nullptr || out_handle == nullptr ||
            !OpenTextsFit(address, id_text, user, password))
            return ERR_BAD_ARGUMENT;
        return ERR_FAILURE;
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_OpenRecFileEx(const char* address, uint16_t, const char* id_text,
                                                const char* user, const char* password,
                                                _REC_STREAM_OPEN_S* stream_record, void** out_handle)
{
    try {
        if (stream_record == nullptr || out_handle == nullptr ||
            !OpenTextsFit(address, id_text, user, password))
            return ERR_BAD_ARGUMENT;
        return ERR_FAILURE;
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_CloseRecFile(void* handle)
{
    return CloseOperation(ObjectKind::recordFile, handle);
}

namespace {

// A record file request: 100 for a bad handle or a missing out argument.
int RecordFileRequest(const void* handle, bool argumentsPresent)
{
    return HandleOperation(
        ObjectKind::recordFile, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
        [&](CObjectBase& object) { return argumentsPresent ? NotBuilt(object) : int(ERR_BAD_ARGUMENT); });
}

}  // namespace

extern "C" DEVLINK_EXPORT int NET_ReadRecFile(void* handle, uint32_t, uint32_t, void* buffer,
                                              uint32_t* out_length)
{
    return RecordFileRequest(handle, buffer != nullptr && out_length != nullptr);
}

extern "C" DEVLINK_EXPORT int NET_WriteRecFile(void* handle, const void* buffer, uint32_t, uint32_t,
                                               uint32_t* out_result)
{
    return RecordFileRequest(handle, buffer != nullptr && out_result != nullptr);
}

extern "C" DEVLINK_EXPORT int NET_SeekRecFileEx(void* handle, uint32_t, uint32_t)
{
    return RecordFileRequest(handle, true);
}

extern "C" DEVLINK_EXPORT int NET_SeekRecFile(void* handle, uint32_t, uint32_t)
{
    return RecordFileRequest(handle, true);
}

extern "C" DEVLINK_EXPORT int NET_SetSpeedRecFile(void* handle, uint32_t, uint32_t, uint32_t)
{
    return RecordFileRequest(handle, true);
}

extern "C" DEVLINK_EXPORT int NET_SetStepRecFile(void* handle, uint32_t, uint32_t)
{
    return RecordFileRequest(handle, true);
}

extern "C" DEVLINK_EXPORT int NET_TellRecFile(void* handle, uint32_t* out_position)
{
    return RecordFileRequest(handle, out_position != nullptr);
}

extern "C" DEVLINK_EXPORT int NET_EofRecFile(void* handle, uint32_t* out_flag)
{
    return RecordFileRequest(handle, out_flag != nullptr);
}

extern "C" DEVLINK_EXPORT int NET_GetNextFrame(void* handle, void* buffer, unsigned int* out_length,
                                               long* out_value)
{
    return RecordFileRequest(handle, buffer != nullptr && out_length != nullptr && out_value != nullptr);
}

DEVLINK_EXPORT _ERR_MSG_E NET_GetHeadFrame(void* handle, void* buffer, unsigned int&, long&)
{
    return _ERR_MSG_E(RecordFileRequest(handle, buffer != nullptr));
}
