// Talkback and voice broadcast.

#include "netclient/Broadcast.h"
#include "netclient/Exports.h"
#include "netclient/Talkback.h"

using namespace devlink;

// --- talk ------------------------------------------------------------------------

extern "C" DEVLINK_EXPORT int NET_StartTalk(const char* address, uint16_t port, const char* id_text,
                                            const char* user, const char* password,
                                            NET_TALK_CALLBACK callback, uintptr_t user_value,
                                            void** out_handle, NET_WINDOW notice_window)
{
    try {
        if (out_handle == nullptr || !OpenTextsFit(address, id_text, user, password))
            return ERR_BAD_ARGUMENT;
        // An object that cannot be made and an exception both answer ERR_FAILURE, where a preview
        // open has a code for each. The callback is not tested here but handed to Open as it came.
        return OpenOwnedChannel<CTalkback>(ERR_FAILURE, out_handle, [&](CTalkback& talk) {
            return talk.Open(address, port, id_text, user, password, callback, user_value, notice_window);
        });
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_StopTalk(void* handle)
{
    // Stopping uses HandleUse::close, while the query and send calls below keep the default use. A
    // bad handle is reported, unlike in NET_StopFindRecFIleService.
    return HandleOperation(
        ObjectKind::talk, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
        [](CObjectBase& object) {
            static_cast<CTalkback&>(object).Stop();
            return 0;
        },
        HandleUse::close);
}

extern "C" DEVLINK_EXPORT int NET_QueryTalkInfo(void* handle, _TALK_INFO_S* buffer)
{
    if (buffer == nullptr)
        return ERR_BAD_ARGUMENT;
    return HandleOperation(ObjectKind::talk, handle, ERR_BAD_ARGUMENT, ERR_FAILURE, [&](CObjectBase& object) {
        *buffer = static_cast<CTalkback&>(object).Info();
        return 0;
    });
}

extern "C" DEVLINK_EXPORT int NET_SendTalkData(void* handle, const void* data, uint32_t length)
{
    // An empty block is refused before the handle is looked up, so Send gets at least one byte.
    if (data == nullptr || length == 0)
        return ERR_BAD_ARGUMENT;
    return HandleOperation(ObjectKind::talk, handle, ERR_BAD_ARGUMENT, ERR_FAILURE, [&](CObjectBase& object) {
        return static_cast<CTalkback&>(object).Send(data, length);
    });
}

// --- voice broadcast -------------------------------------------------------------------

extern "C" DEVLINK_EXPORT int NET_StartAudioBroadcast(NET_WINDOW notice_window)
{
    try {
        // All broadcast calls share this one manager. It has to be started before
        // NET_AddAudioBroadcastDev takes a device, and the answer here is 0 unless Start throws.
        BroadcastManager::Instance().Start(notice_window);
        return 0;
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_AddAudioBroadcastDev(const char* address, uint16_t port,
                                                       const char* id_text, const char* user,
                                                       const char* password, void** out_handle)
{
    try {
        // These arguments are tested before the started state, the address after it. Without a
        // start, a null user answers ERR_BAD_ARGUMENT but a null address ERR_FAILURE.
        if (id_text == nullptr || user == nullptr || password == nullptr || out_handle == nullptr ||
            Longer(user, 16) || Longer(password, 16) || Longer(id_text, 63))
            return ERR_BAD_ARGUMENT;
        BroadcastManager& manager = BroadcastManager::Instance();
        if (!manager.Started())
            return ERR_FAILURE;
        // The order of the terms keeps a null or overlong address away from ResolveAddress, whose
        // 0 counts as an address that cannot be used.
        if (address == nullptr || Longer(address, kAddressField - 1) || ResolveAddress(address) == 0)
            return ERR_BAD_ARGUMENT;
        // The manager gets out_handle itself, in place of the OpenOwnedChannel step that
        // NET_StartTalk uses, and its answer goes back unchanged.
        return manager.Add(address, port, id_text, user, password, out_handle);
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_DelAudioBroadcastDev(void* handle)
{
    return HandleOperation(
        ObjectKind::broadcast, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
        [](CObjectBase& object) {
            // The removal goes through the manager, not the object alone, because the manager also
            // answers for the devices as a whole in AllInfo and Send.
            return BroadcastManager::Instance().Remove(static_cast<CVoiceBroadcast&>(object));
        },
        HandleUse::close);
}

extern "C" DEVLINK_EXPORT int NET_GetAudioBroadcastDevInfo(void* handle, _BROADCAST_DEV_INFO_S* record)
{
    if (record == nullptr)
        return ERR_BAD_ARGUMENT;
    return HandleOperation(
        ObjectKind::broadcast, handle, ERR_BAD_ARGUMENT, ERR_FAILURE, [&](CObjectBase& object) {
            // Passes on the manager's own answer, where NET_QueryTalkInfo answers 0 once the copy
            // is made.
            return BroadcastManager::Instance().Info(static_cast<CVoiceBroadcast&>(object), *record);
        });
}

extern "C" DEVLINK_EXPORT int NET_GetAllAudioBroadcastDevInfo(_BROADCAST_DEV_INFO_S* buffer,
                                                              uint32_t* size_in_out)
{
    try {
        // Only the size pointer is tested, as it is dereferenced here. The buffer goes to AllInfo
        // as it came, null included.
        if (size_in_out == nullptr)
            return ERR_BAD_ARGUMENT;
        return BroadcastManager::Instance().AllInfo(buffer, *size_in_out);
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_CloseAudioBroadcast()
{
    try {
        // Close answers true for success, the reverse of these calls' 0, so the result is turned
        // round: true gives 0, false gives ERR_FAILURE.
        return BroadcastManager::Instance().Close() ? 0 : int(ERR_FAILURE);
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_SendAudioBroadcastData(const void* data, uint32_t length, uint32_t selector)
{
    try {
        // There is no handle, so the data is for the manager and not for one device. Null data, a
        // zero length and the selector are left for Send to judge, and its answer is returned.
        return BroadcastManager::Instance().Send(data, length, selector);
    } catch (...) {
        return ERR_FAILURE;
    }
}
