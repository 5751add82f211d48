// The decoder channel.

#include "netclient/Exports.h"

using namespace devlink;

DEVLINK_EXPORT _ERR_MSG_E NET_StartDecoder(char* address, unsigned short, char* id_text, char* user,
                                           char* password, _OPEN_DECODER_INFO_S* decoder_info, void*&,
                                           NET_WINDOW)
{
    try {
        if (decoder_info == nullptr)
            return ERR_FAILURE;
        if (address == nullptr || id_text == nullptr || user == nullptr || password == nullptr ||
            Longer(address, kAddressField - 1) || Longer(user, 16) || Longer(password, 16) ||
            Longer(id_text, 63))
            return ERR_BAD_ARGUMENT;
        return ERR_FAILURE;
    } catch (...) {
        return ERR_FAILURE;
    }
}

// A decoder is never parked: its stop destroys it. Handles of other kinds
// and null are ignored.
extern "C" DEVLINK_EXPORT int NET_StopDecoder(void*)
{
    return 0;
}

extern "C" DEVLINK_EXPORT int NET_SendDecoderData(void* handle, const void* frame, uint32_t length, int)
{
    return HandleOperation(ObjectKind::decoder, handle, NET_DECODER_BAD_HANDLE, NET_DECODER_EXCEPTION,
                           [&](CObjectBase& object) {
                               if (frame == nullptr || length < 12)
                                   return int(NET_DECODER_BAD_FRAME);
                               return NotBuilt(object);
                           });
}

extern "C" DEVLINK_EXPORT int NET_ReadDecoderInfo(void* handle, _DECODER_INFO_S* buffer)
{
    if (buffer == nullptr)
        return ERR_BAD_ARGUMENT;
    return HandleOperation(ObjectKind::decoder, handle, ERR_BAD_ARGUMENT, ERR_FAILURE, NotBuilt);
}

extern "C" DEVLINK_EXPORT int NET_SetDecoderScreenMode(void* handle, uint32_t, uint32_t)
{
    return HandleOperation(ObjectKind::decoder, handle, ERR_BAD_ARGUMENT, ERR_FAILURE, NotBuilt);
}
