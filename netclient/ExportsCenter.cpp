// Center mode: devices that connect to the library.

#include <arpa/inet.h>

#include <string>

#include "netclient/Exports.h"
#include "netclient/NetLog.h"
#include "netclient/NetManager.h"
#include "netclient/ServerTCP.h"

using namespace devlink;

namespace {

// The setting is read afresh on each call, so an export tests the mode as it stands at that
// moment.
bool CenterModeOff()
{
    return !CNetManager::Instance().CenterModeEnabled();
}

// A request to a connected device: 1 with center mode off, 100 without a
// place for the handle, else the request's result; an exception is logged
// and gives onError.
template <typename Fn>
int CenterRequest(void** out_handle, const char* what, int onError, Fn request)
{
    // The mode is tested before the handle pointer: with center mode off, a null out_handle still
    // gives ERR_FAILURE, not ERR_BAD_ARGUMENT.
    if (CenterModeOff())
        return ERR_FAILURE;
    if (out_handle == nullptr)
        return ERR_BAD_ARGUMENT;
    try {
        // CenterServer() is called inside the try, so an exception from getting the server is
        // logged and mapped to onError just like one from the request itself.
        return request(CenterServer());
    } catch (...) {
        LogPrint(4, "%s异常", what);
        return onError;
    }
}

}  // namespace

extern "C" DEVLINK_EXPORT int NET_PM_OpenService(NET_CENTER_CHECK_CALLBACK check_callback, int listen_port,
                                                 uintptr_t value)
{
    if (CenterModeOff())
        return ERR_FAILURE;
    try {
        // A caller that named the local address at NET_InitLib gets the
        // server on that address alone; else it listens on every one.
        const std::string local = CNetManager::Instance().LocalAddressText();
        in_addr address{};
        const uint32_t bind =
            !local.empty() && inet_pton(AF_INET, local.c_str(), &address) == 1 ? ntohl(address.s_addr) : 0;
        // The cast keeps the low 16 bits of listen_port, so only 0 to 65535 arrive unchanged;
        // 65537 would arrive as 1.
        return CenterServer().OpenService(check_callback, uint16_t(listen_port), value, bind);
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_PM_CloseService()
{
    if (CenterModeOff())
        return ERR_FAILURE;
    // The closing mark is set before the server is stopped, so it is already in place while
    // CloseService runs. Keep this order.
    CNetManager::Instance().SetCenterClosing();
    try {
        CenterServer().CloseService();
    } catch (...) {
    }
    // With center mode on the answer is 0 even when CloseService threw, so 0 does not prove that
    // the stop ran to its end.
    return 0;
}

extern "C" DEVLINK_EXPORT int NET_PM_Login(uint32_t device_id, uintptr_t user_value, void** out_handle)
{
    // The lambda may capture the parameters by reference because CenterRequest runs it before
    // returning and does not store it.
    return CenterRequest(out_handle, "SNET_CS_LogonServer", ERR_EXCEPTION, [&](ServerTCP& server) {
        return server.CS_LogonServer(device_id, user_value, out_handle);
    });
}

extern "C" DEVLINK_EXPORT int NET_PM_OpenPreviewChn(uint32_t device_id, _OPEN_PREVIEW_INFO_S* open_record,
                                                    void** out_handle)
{
    // The record is judged only with center mode on; with it off, CenterRequest answers
    // ERR_FAILURE whatever the record holds. Null is tested before channel is read, and channel is
    // unsigned, so 0 to 3 pass and 4 is refused before the server is asked.
    if (!CenterModeOff() && (open_record == nullptr || open_record->channel > 3))
        return ERR_BAD_ARGUMENT;
    return CenterRequest(out_handle, "SNET_CS_OpenChannel", ERR_EXCEPTION, [&](ServerTCP& server) {
        return server.CS_OpenChannel(device_id, open_record, out_handle);
    });
}

extern "C" DEVLINK_EXPORT int NET_PM_StartTalk(uint32_t device_id, NET_TALK_CALLBACK callback,
                                               uintptr_t user_value, void** out_handle)
{
    return CenterRequest(out_handle, "SNET_CS_TalkRequest", ERR_EXCEPTION, [&](ServerTCP& server) {
        return server.CS_TalkRequest(device_id, callback, user_value, out_handle);
    });
}

extern "C" DEVLINK_EXPORT int NET_PM_OpenSearchRecFileInfo(uint32_t device_id, void** out_handle)
{
    return CenterRequest(out_handle, "SNET_CS_OpenSearchRecInfo", ERR_EXCEPTION, [&](ServerTCP& server) {
        return server.CS_OpenSearchRecInfo(device_id, out_handle);
    });
}

extern "C" DEVLINK_EXPORT int NET_PM_OpenFile(uint32_t device_id, _REC_FILE_OPEN_S* file_record,
                                              void** out_handle)
{
    // As with the preview open, center mode off takes precedence over a null record. The record's
    // contents are not looked at here.
    if (!CenterModeOff() && file_record == nullptr)
        return ERR_BAD_ARGUMENT;
    return CenterRequest(out_handle, "SNET_CS_OpenFile", ERR_EXCEPTION, [&](ServerTCP& server) {
        return server.CS_OpenFile(device_id, file_record, out_handle);
    });
}

extern "C" DEVLINK_EXPORT int NET_PM_AddAudioBroadcastDev(uint32_t device_id, void** out_handle)
{
    // An exception gives ERR_FAILURE here, where the other requests give ERR_EXCEPTION, so the
    // code alone does not tell it from center mode being off.
    return CenterRequest(out_handle, "SNET_CS_BroadcastAddClient", ERR_FAILURE, [&](ServerTCP& server) {
        return server.CS_BroadcastAddClient(device_id, out_handle);
    });
}
