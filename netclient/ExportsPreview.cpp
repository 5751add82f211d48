// Live preview channels.

#include "netclient/Exports.h"

using namespace devlink;

extern "C" DEVLINK_EXPORT int NET_OpenPreviewChn(const char* address, uint16_t, const char* id_text,
                                                 const char* user, const char* password,
                                                 _OPEN_PREVIEW_INFO_S* open_record, void** out_handle,
                                                 NET_WINDOW)
{
    try {
        if (out_handle == nullptr || open_record == nullptr ||
            !OpenTextsFit(address, id_text, user, password) || open_record->transport > 2)
            return ERR_BAD_ARGUMENT;
        return ERR_NOT_CREATED;
    } catch (...) {
        return ERR_EXCEPTION;
    }
}

extern "C" DEVLINK_EXPORT int NET_ClosePreviewChn(void* handle)
{
    return CloseOperation(ObjectKind::preview, handle);
}

extern "C" DEVLINK_EXPORT int NET_ReadPreviewChnInfo(void* handle, _PREVIEW_CHN_INFO_S* buffer)
{
    if (buffer == nullptr)
        return ERR_BAD_ARGUMENT;
    return HandleOperation(ObjectKind::preview, handle, ERR_BAD_ARGUMENT, ERR_FAILURE, NotBuilt);
}
