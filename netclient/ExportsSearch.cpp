// Record file search, and the device search with its remote configuration.

#include "netclient/DevSearch.h"
#include "netclient/Exports.h"
#include "netclient/RecordSearch.h"

using namespace devlink;

// --- record search ---------------------------------------------------------------------------

namespace {

// Serves two kinds of search: record files on a device at a given address, through a handle, and
// devices with their remote configuration, through the one search the library runs. For record
// files, an open makes a CRecFileSearch, the find calls put their criteria to it by way of
// Question, and the stop call disconnects its channel. The device calls take no handle: they ask
// RunningDevSearch and answer ERR_FAILURE when there is none, so NET_InitLib has to come first.
int StartFindRecord(const char* address, uint16_t port, const char* user, const char* password,
                    void** out_handle, int* out_flag)
{
    try {
        if (address == nullptr)
            return ERR_FAILURE;
        // User and password must be given here, unlike in NET_OpenPicChn, where null credentials
        // travel empty.
        if (user == nullptr || password == nullptr || out_handle == nullptr ||
            Longer(address, kAddressField - 1) || Longer(user, 16) || Longer(password, 16))
            return ERR_BAD_ARGUMENT;
        bool marked = false;
        const int rc = OpenOwnedChannel<CRecFileSearch>(ERR_FAILURE, out_handle, [&](CRecFileSearch& search) {
            return search.Open(address, port, user, password, marked);
        });
        // The flag goes out only after a successful open, and only if the caller wants it:
        // NET_StartFindRecFIleService passes null.
        if (rc == 0 && out_flag != nullptr)
            *out_flag = marked ? 1 : 0;
        return rc;
    } catch (...) {
        return ERR_FAILURE;
    }
}

// Puts one question to the search behind the handle. Criteria is deduced from both the record and
// the method pointer, so a record paired with the wrong method does not compile.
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
    // Cleared before any check, so a failed open leaves 0; StartFindRecord writes it only on
    // success.
    if (out_flag != nullptr)
        *out_flag = 0;
    return StartFindRecord(address, port, user, password, out_handle, out_flag);
}

extern "C" DEVLINK_EXPORT int NET_StopFindRecFIleService(void* handle)
{
    // Both answer codes are 0 and the result is dropped: a stop with a bad handle looks to the
    // caller like one that worked.
    HandleOperation(
        ObjectKind::recordSearch, handle, 0, 0,
        [](CObjectBase& object) {
            // The object is marked closed before its channel goes down, so code that looks at the
            // open state during the disconnect already finds it closed.
            object.SetOpen(false);
            if (ChannelBase* channel = object.GetChannel())
                channel->DisconnectChannel();
            return 0;
        },
        HandleUse::close);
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

namespace {

// NET_InitLib makes the search through this factory.
const struct SearchFactoryRegistration {
    // Runs while the library's globals are built, so SetDeviceSearchFactory must not count on
    // globals of other source files being ready.
    SearchFactoryRegistration() { CNetManager::SetDeviceSearchFactory(&MakeDevSearch); }
} g_searchFactoryRegistration;

// Gathered anew for each call that needs it, so a reply wait changed through NET_SetWorkMode
// reaches the search with the next one.
SearchSettings ManagerSettings()
{
    CNetManager& manager = CNetManager::Instance();
    SearchSettings settings;
    settings.interfaces = manager.LocalAddresses();
    settings.defaultAddress = manager.LocalBindAddress();
    settings.replyWaitMs = ChannelBase::ReplyWaitMs();
    return settings;
}

}  // namespace

extern "C" DEVLINK_EXPORT int NET_FindDevOnLine(int timeout_ms, NET_FINDDEV_CALLBACK callback)
{
    try {
        CDevSearch* search = RunningDevSearch();
        if (search == nullptr)
            return ERR_FAILURE;
        // Comes before the stop below, so a bad call leaves a running search alone, and the cast
        // to uint32_t gets only positive values.
        if (timeout_ms <= 0 || callback == nullptr)
            return ERR_BAD_ARGUMENT;
        // A new search ends the one that runs and opens the receivers again
        // on the interfaces the host has now.
        CNetManager::Instance().RefreshLocalAddresses();
        // The order matters: the address list is refreshed before ManagerSettings reads it, and
        // the receivers are down while the settings change, so StartReceive works with the new
        // ones.
        search->StopReceive();
        search->SetSettings(ManagerSettings());
        search->StartReceive();
        return search->Search(uint32_t(timeout_ms), callback);
    } catch (...) {
        return ERR_EXCEPTION;
    }
}

extern "C" DEVLINK_EXPORT int NET_ConfigDev(const unsigned char* mac, const char* user, const char* password,
                                            const char* ip_text, const char* id_text, const char* second_text,
                                            const char* third_text, const char* fourth_text,
                                            const char* fifth_text, int first_port, int second_port,
                                            int third_port)
{
    try {
        CDevSearch* search = RunningDevSearch();
        if (search == nullptr)
            return ERR_FAILURE;
        if (mac == nullptr)
            return ERR_BAD_ARGUMENT;
        // The value 0xEFEF (61423) in the low 16 bits of third_port is a marker, not a port. It
        // gives other arguments a new meaning: fifth_text is a block of bytes, first_port its
        // length and second_port a number passed along.
        if ((third_port & 0xFFFF) == 0xEFEF) {
            // Only the low 16 bits count: 0x10040 gives 64 bytes, and the length cannot pass
            // 65535.
            const size_t length = size_t(first_port) & 0xFFFF;
            return search->ConfigDeviceRaw(user, password, mac, uint32_t(second_port),
                                           reinterpret_cast<const uint8_t*>(fifth_text), length);
        }
        if (user == nullptr || password == nullptr || Longer(user, 16) || Longer(password, 16) ||
            (id_text != nullptr && Longer(id_text, 63)))
            return ERR_BAD_ARGUMENT;
        // Unlike NET_FindDevOnLine, this renews the settings without refreshing the address list
        // or restarting the receivers.
        search->SetSettings(ManagerSettings());
        ConfigFields fields;
        fields.user = user;
        fields.password = password;
        fields.mac = mac;
        // The address, the second to fifth texts and the ports go on as they came, null included;
        // what a null text means is settled in ConfigDevice.
        fields.address = ip_text;
        fields.idText = id_text;
        fields.second = second_text;
        fields.third = third_text;
        fields.fourth = fourth_text;
        fields.fifth = fifth_text;
        fields.firstPort = first_port;
        fields.secondPort = second_port;
        fields.thirdPort = third_port;
        return search->ConfigDevice(fields);
    } catch (...) {
        return ERR_EXCEPTION;
    }
}
