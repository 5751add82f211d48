// Live preview channels.

#include "netclient/Exports.h"
#include "netclient/Preview.h"
#include "netclient/UdpPreview.h"

using namespace devlink;

namespace {

// Transports 1 (UDP) and 2 (multicast): the preview on a datagram channel.
int OpenDatagramPreview(const char* address, uint16_t port, const char* id_text, const char* user,
                        const char* password, const _OPEN_PREVIEW_INFO_S& record, void** out_handle,
                        NET_WINDOW notice_window)
{
    // NET_OpenPreviewChn, the one caller, has refused transports above 2 and keeps 0 for itself,
    // so only 1 falls through to the plain UDP open below.
    if (record.transport == 2) {
        return OpenOwnedChannel<CMultiPreview, ClientUDP>(
            ERR_NOT_CREATED, out_handle, [&](CMultiPreview& preview) {
                return preview.OpenMulticast(address, port, id_text, user, password, record, notice_window);
            });
    }
    return OpenOwnedChannel<CUdpPreview, ClientUDP>(ERR_NOT_CREATED, out_handle, [&](CUdpPreview& preview) {
        return preview.OpenUdp(address, port, id_text, user, password, record, notice_window);
    });
}

}  // namespace

extern "C" DEVLINK_EXPORT int NET_OpenPreviewChn(const char* address, uint16_t port, const char* id_text,
                                                 const char* user, const char* password,
                                                 _OPEN_PREVIEW_INFO_S* open_record, void** out_handle,
                                                 NET_WINDOW notice_window)
{
    try {
        // The null test of open_record comes before the terms that read it. Transport 3 or channel
        // 4 ends here, before an object is made.
        if (out_handle == nullptr || open_record == nullptr ||
            !OpenTextsFit(address, id_text, user, password) || open_record->transport > 2 ||
            open_record->channel > 3)
            return ERR_BAD_ARGUMENT;
        // The helper has no catch of its own: what it throws is caught below and answers
        // ERR_EXCEPTION, as for transport 0.
        if (open_record->transport != 0)
            return OpenDatagramPreview(address, port, id_text, user, password, *open_record, out_handle,
                                       notice_window);
        // ERR_NOT_CREATED is the answer for an object that cannot be made, which keeps it apart
        // from ERR_EXCEPTION below.
        return OpenOwnedChannel<CPreview>(ERR_NOT_CREATED, out_handle, [&](CPreview& preview) {
            return preview.Open(address, port, id_text, user, password, *open_record, notice_window);
        });
    } catch (...) {
        return ERR_EXCEPTION;
    }
}

extern "C" DEVLINK_EXPORT int NET_ClosePreviewChn(void* handle)
{
    return CloseOperation<CPreview>(ObjectKind::preview, handle);
}

extern "C" DEVLINK_EXPORT int NET_ReadPreviewChnInfo(void* handle, _PREVIEW_CHN_INFO_S* buffer)
{
    if (buffer == nullptr)
        return ERR_BAD_ARGUMENT;
    // The cast is unchecked. It holds only while whatever is registered as ObjectKind::preview is
    // a CPreview, so a new preview class under this kind has to keep to that.
    return HandleOperation(ObjectKind::preview, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
                           [&](CObjectBase& object) {
                               *buffer = static_cast<CPreview&>(object).Info();
                               return 0;
                           });
}
