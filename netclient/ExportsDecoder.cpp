// The decoder channel.

#include "netclient/Decoder.h"
#include "netclient/Exports.h"

using namespace devlink;

// The handle is a C++ reference, so this export has no extern "C", unlike the others here. It is
// written only when the open succeeds; on failure the caller's variable keeps its old value.
DEVLINK_EXPORT _ERR_MSG_E NET_StartDecoder(char* address, unsigned short port, char* id_text, char* user,
                                           char* password, _OPEN_DECODER_INFO_S* decoder_info, void*& handle,
                                           NET_WINDOW notice_window)
{
    try {
        // A missing open record gives ERR_FAILURE, while bad texts give ERR_BAD_ARGUMENT; this
        // test comes first and decides when both are wrong.
        if (decoder_info == nullptr)
            return ERR_FAILURE;
        // Nulls are tested first because Longer calls strlen. User and password may have 16
        // characters here, one more than OpenTextsFit allows, which with the zero fills the
        // 17-byte user field of the information record.
        if (address == nullptr || id_text == nullptr || user == nullptr || password == nullptr ||
            Longer(address, kAddressField - 1) || Longer(user, 16) || Longer(password, 16) ||
            Longer(id_text, 63))
            return ERR_BAD_ARGUMENT;
        return _ERR_MSG_E(OpenOwnedChannel<CDecoder>(ERR_FAILURE, &handle, [&](CDecoder& decoder) {
            const int rc = decoder.Open(address, port, id_text, user, password, *decoder_info, notice_window);
            // The decoder is destroyed while OpenOwnedChannel still holds its own channel
            // reference, so the channel outlives this call and goes with the Release that follows.
            // Nothing may touch decoder after this; rc is a separate copy.
            if (rc != 0)
                StopAndDestroy(ObjectKind::decoder, &decoder);  // never handed out: freed with its channel
            return rc;
        }));
    } catch (...) {
        return ERR_FAILURE;
    }
}

// A decoder is never parked: its stop destroys it, once; a second stop, a
// handle of another kind and null are ignored.
extern "C" DEVLINK_EXPORT int NET_StopDecoder(void* handle)
{
    try {
        StopAndDestroy(ObjectKind::decoder, handle);
    } catch (...) {
    }
    return 0;
}

extern "C" DEVLINK_EXPORT int NET_SendDecoderData(void* handle, const void* frame, uint32_t length,
                                                  int fourth)
{
    // A bad handle and an exception have codes of their own here, apart from the general ones the
    // other decoder calls use.
    return HandleOperation(ObjectKind::decoder, handle, NET_DECODER_BAD_HANDLE, NET_DECODER_EXCEPTION,
                           [&](CObjectBase& object) {
                               return static_cast<CDecoder&>(object).SendFrame(
                                   static_cast<const unsigned char*>(frame), length, uint32_t(fourth));
                           });
}

extern "C" DEVLINK_EXPORT int NET_ReadDecoderInfo(void* handle, _DECODER_INFO_S* buffer)
{
    // Tested before the handle, though a bad handle gives the same code.
    if (buffer == nullptr)
        return ERR_BAD_ARGUMENT;
    return HandleOperation(ObjectKind::decoder, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
                           [&](CObjectBase& object) {
                               *buffer = static_cast<CDecoder&>(object).Info();
                               // The record is assigned only after Info() has returned, so if
                               // Info() throws, the caller's buffer is left as it was.
                               return 0;
                           });
}

extern "C" DEVLINK_EXPORT int NET_SetDecoderScreenMode(void* handle, uint32_t mode, uint32_t second)
{
    return HandleOperation(
        ObjectKind::decoder, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
        [&](CObjectBase& object) { return static_cast<CDecoder&>(object).SetScreenMode(mode, second); });
}
