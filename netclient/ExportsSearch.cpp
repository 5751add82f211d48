// Record file search, and the device search with its remote configuration.

#include <new>

#include "netclient/ClientTCP.h"
#include "netclient/Exports.h"
#include "netclient/RecordSearch.h"

using namespace devlink;

// --- record search ---------------------------------------------------------------------------

namespace {

int StartFindRecord(const char* address, uint16_t port, const char* user, const char* password,
                    void** out_handle, int* out_flag)
{
    try {
        if (address == nullptr)
            return ERR_FAILURE;
        if (user == nullptr || password == nullptr || out_handle == nullptr ||
            Longer(address, kAddressField - 1) || Longer(user, 16) || Longer(password, 16))
            return ERR_BAD_ARGUMENT;
        auto* channel = new (std::nothrow) ClientTCP;
        if (channel == nullptr)
            return ERR_FAILURE;
        auto* search = new (std::nothrow) CRecFileSearch(channel);
        if (search == nullptr) {
            delete channel;
            return ERR_FAILURE;
        }
        channel->AddRef();
        bool marked = false;
        const int rc = search->Open(address, port, user, password, marked);
        if (rc == 0) {
            *out_handle = search;
            if (out_flag != nullptr)
                *out_flag = marked ? 1 : 0;
        }
        channel->Release();
        return rc;
    } catch (...) {
        return ERR_FAILURE;
    }
}

template <typename Criteria>
int Question(void* handle, const Criteria* criteria, int (CRecFileSearch::*ask)(const Criteria&))
{
    return HandleOperation(ObjectKind::recordSearch, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
                           [&](CObjectBase& object) {
                               if (criteria == nullptr)
                                   return int(ERR_BAD_ARGUMENT);
                               return (static_cast<CRecFileSearch&>(object).*ask)(*criteria);
                           });
}

}  // namespace

extern "C" DEVLINK_EXPORT int NET_StartFindRecFIleService(const char* address, uint16_t port,
                                                          const char* user, const char* password,
                                                          void** out_handle)
{
    return StartFindRecord(address, port, user, password, out_handle, nullptr);
}

extern "C" DEVLINK_EXPORT int NET_StartFindRecFileServiceEx(const char* address, uint16_t port,
                                                            const char* user, const char* password,
                                                            void** out_handle, int* out_flag)
{
    if (out_flag != nullptr)
        *out_flag = 0;
    return StartFindRecord(address, port, user, password, out_handle, out_flag);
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
    return Question(handle, criteria, &CRecFileSearch::FindRecNVS);
}

extern "C" DEVLINK_EXPORT int NET_FindRecFile(void* handle, _REC_FIND_FILE_S* criteria)
{
    return Question(handle, criteria, &CRecFileSearch::FindRecFile);
}

extern "C" DEVLINK_EXPORT int NET_FindRecFileEx(void* handle, _REC_FIND_FILE_EX_S* criteria)
{
    return Question(handle, criteria, &CRecFileSearch::FindRecFileEx);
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
