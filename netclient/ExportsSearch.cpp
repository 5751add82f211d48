// Record file search, and the device search with its remote configuration.

#include "netclient/Exports.h"

using namespace devlink;

// --- record search ---------------------------------------------------------------------------

namespace {

int StartFindRecord(const char* address, const char* user, const char* password, void** out_handle)
{
    try {
        if (address == nullptr)
            return ERR_FAILURE;
        if (user == nullptr || password == nullptr || out_handle == nullptr ||
            Longer(address, kAddressField - 1) || Longer(user, 16) || Longer(password, 16))
            return ERR_BAD_ARGUMENT;
        return ERR_FAILURE;
    } catch (...) {
        return ERR_FAILURE;
    }
}

}  // namespace

extern "C" DEVLINK_EXPORT int NET_StartFindRecFIleService(const char* address, uint16_t, const char* user,
                                                          const char* password, void** out_handle)
{
    return StartFindRecord(address, user, password, out_handle);
}

extern "C" DEVLINK_EXPORT int NET_StartFindRecFileServiceEx(const char* address, uint16_t, const char* user,
                                                            const char* password, void** out_handle,
                                                            int* out_flag)
{
    if (out_flag != nullptr)
        *out_flag = 0;
    return StartFindRecord(address, user, password, out_handle);
}

extern "C" DEVLINK_EXPORT int NET_StopFindRecFIleService(void* handle)
{
    HandleOperation(ObjectKind::recordSearch, handle, 0, 0, [](CObjectBase& object) {
        object.SetOpen(false);
        if (ChannelBase* channel = object.GetChannel())
            channel->DisconnectChannel();
        return 0;
    });
    return 0;
}

extern "C" DEVLINK_EXPORT int NET_FindRecNVS(void* handle, _REC_FIND_NVS_S* criteria)
{
    return HandleOperation(
        ObjectKind::recordSearch, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
        [&](CObjectBase& object) { return criteria == nullptr ? int(ERR_BAD_ARGUMENT) : NotBuilt(object); });
}

extern "C" DEVLINK_EXPORT int NET_FindRecFile(void* handle, _REC_FIND_FILE_S* criteria)
{
    return HandleOperation(
        ObjectKind::recordSearch, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
        [&](CObjectBase& object) { return criteria == nullptr ? int(ERR_BAD_ARGUMENT) : NotBuilt(object); });
}

extern "C" DEVLINK_EXPORT int NET_FindRecFileEx(void* handle, _REC_FIND_FILE_EX_S* criteria)
{
    return HandleOperation(
        ObjectKind::recordSearch, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
        [&](CObjectBase& object) { return criteria == nullptr ? int(ERR_BAD_ARGUMENT) : NotBuilt(object); });
}

// --- device search and remote configuration ----------------------------------------
// Both need the device-search service, which this build does not start.

extern "C" DEVLINK_EXPORT int NET_FindDevOnLine(int, NET_FINDDEV_CALLBACK)
{
    return ERR_FAILURE;
}

extern "C" DEVLINK_EXPORT int NET_ConfigDev(const unsigned char*, const char*, const char*, const char*,
                                            const char*, const char*, const char*, const char*, const char*,
                                            int, int, int)
{
    return ERR_FAILURE;
}
