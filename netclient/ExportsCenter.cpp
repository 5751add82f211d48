// Center mode: devices that connect to the library.

#include "netclient/Exports.h"
#include "netclient/NetManager.h"

using namespace devlink;

namespace {

bool CenterModeOff()
{
    return !CNetManager::Instance().CenterModeEnabled();
}

// A request to a connected device: none is connected without the server.
int CenterRequest(void** out_handle)
{
    if (CenterModeOff())
        return ERR_FAILURE;
    if (out_handle == nullptr)
        return ERR_BAD_ARGUMENT;
    return ERR_DEVICE_NOT_CONNECTED;
}

}  // namespace

extern "C" DEVLINK_EXPORT int NET_PM_OpenService(NET_CENTER_CHECK_CALLBACK, int, uintptr_t)
{
    // Off or on, no center-mode server starts in this build.
    return ERR_FAILURE;
}

extern "C" DEVLINK_EXPORT int NET_PM_CloseService()
{
    if (CenterModeOff())
        return ERR_FAILURE;
    CNetManager::Instance().SetCenterClosing();
    return 0;
}

extern "C" DEVLINK_EXPORT int NET_PM_Login(uint32_t, uintptr_t, void** out_handle)
{
    return CenterRequest(out_handle);
}

extern "C" DEVLINK_EXPORT int NET_PM_OpenPreviewChn(uint32_t, _OPEN_PREVIEW_INFO_S* open_record,
                                                    void** out_handle)
{
    if (!CenterModeOff() && (open_record == nullptr || open_record->channel > 3))
        return ERR_BAD_ARGUMENT;
    return CenterRequest(out_handle);
}

extern "C" DEVLINK_EXPORT int NET_PM_StartTalk(uint32_t, NET_TALK_CALLBACK, uintptr_t, void** out_handle)
{
    return CenterRequest(out_handle);
}

extern "C" DEVLINK_EXPORT int NET_PM_OpenSearchRecFileInfo(uint32_t, void** out_handle)
{
    return CenterRequest(out_handle);
}

extern "C" DEVLINK_EXPORT int NET_PM_OpenFile(uint32_t, _REC_FILE_OPEN_S* file_record, void** out_handle)
{
    if (!CenterModeOff() && file_record == nullptr)
        return ERR_BAD_ARGUMENT;
    return CenterRequest(out_handle);
}

extern "C" DEVLINK_EXPORT int NET_PM_AddAudioBroadcastDev(uint32_t, void** out_handle)
{
    const int rc = CenterRequest(out_handle);
    return rc == ERR_DEVICE_NOT_CONNECTED ? int(ERR_FAILURE) : rc;
}
