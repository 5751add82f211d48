// The picture channel.

#include "netclient/Exports.h"
#include "netclient/OpenRequest.h"
#include "netclient/Picture.h"

using namespace devlink;

// Serves the picture channel to callers as plain functions: open, capture, read the picture's
// information, close. The open checks pointers, text lengths and the channel number, then
// OpenOwnedChannel runs CPicFile::Open on a new object. The handle that comes back through
// out_handle is what the other three calls take; they reach the object under ObjectKind::picture.
extern "C" DEVLINK_EXPORT int NET_OpenPicChn(const char* address, uint16_t port, const char* id_text,
                                             const char* user, const char* password,
                                             _OPEN_PICTURE_INFO_S* open_record, void** out_handle,
                                             NET_WINDOW notice_window)
{
    try {
        // These two nulls answer ERR_FAILURE, while a null id_text or channel 4 answers
        // ERR_BAD_ARGUMENT. This test has to stay first, because the next one reads
        // open_record->channel.
        if (address == nullptr || open_record == nullptr)
            return ERR_FAILURE;
        // The texts must fit the open request's fields, checked before any
        // connection; null credentials travel empty.
        if (id_text == nullptr || out_handle == nullptr || Longer(address, kAddressField - 1) ||
            Longer(id_text, kOpenIdMax) || (user != nullptr && Longer(user, kOpenUserMax)) ||
            (password != nullptr && Longer(password, kOpenPasswordMax)) || open_record->channel > 3)
            return ERR_BAD_ARGUMENT;
        // Objects that cannot be made and an exception both answer 1 here
        // (a login or a live stream open answers 120 and 999).
        return OpenOwnedChannel<CPicFile>(ERR_FAILURE, out_handle, [&](CPicFile& picture) {
            return picture.Open(address, port, id_text, user, password, *open_record, notice_window);
        });
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_ClosePicChn(void* handle)
{
    return CloseOperation<CPicFile>(ObjectKind::picture, handle);
}

extern "C" DEVLINK_EXPORT int NET_CapturePicFile(void* handle)
{
    return HandleOperation(ObjectKind::picture, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
                           [](CObjectBase& object) { return static_cast<CPicFile&>(object).Capture(); });
}

extern "C" DEVLINK_EXPORT int NET_GetPicInfo(void* handle, _PICTURE_INFO_S* buffer)
{
    // Tested before the handle is looked up, so the copy below has a place to go whenever it runs.
    if (buffer == nullptr)
        return ERR_BAD_ARGUMENT;
    return HandleOperation(ObjectKind::picture, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
                           [&](CObjectBase& object) {
                               *buffer = static_cast<CPicFile&>(object).Info();
                               return 0;
                           });
}
