// The picture channel.

#include "netclient/Exports.h"
#include "netclient/OpenRequest.h"

using namespace devlink;

extern "C" DEVLINK_EXPORT int NET_OpenPicChn(const char* address, uint16_t, const char* id_text,
                                             const char* user, const char* password,
                                             _OPEN_PICTURE_INFO_S* open_record, void** out_handle, NET_WINDOW)
{
    try {
        if (address == nullptr || open_record == nullptr)
            return ERR_FAILURE;
        // The texts must fit the open request's fields; null credentials
        // travel empty.
        if (id_text == nullptr || out_handle == nullptr || Longer(address, kAddressField - 1) ||
            Longer(id_text, kOpenIdMax) || (user != nullptr && Longer(user, kOpenUserMax)) ||
            (password != nullptr && Longer(password, kOpenPasswordMax)))
            return ERR_BAD_ARGUMENT;
        return ERR_FAILURE;
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_ClosePicChn(void* handle)
{
    return CloseOperation(ObjectKind::picture, handle);
}

extern "C" DEVLINK_EXPORT int NET_CapturePicFile(void* handle)
{
    return HandleOperation(ObjectKind::picture, handle, ERR_BAD_ARGUMENT, ERR_FAILURE, NotBuilt);
}

extern "C" DEVLINK_EXPORT int NET_GetPicInfo(void* handle, _PICTURE_INFO_S* buffer)
{
    if (buffer == nullptr)
        return ERR_BAD_ARGUMENT;
    return HandleOperation(ObjectKind::picture, handle, ERR_BAD_ARGUMENT, ERR_FAILURE, NotBuilt);
}
