// The NET_ interface: argument checks, handle checks and the channel
// reference every handle operation holds; no exception leaves an export.

#include <cstring>
#include <new>

#include "netclient/ChannelBase.h"
#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/DevlinkApi.h"
#include "netclient/Login.h"
#include "netclient/NetLog.h"
#include "netclient/NetManager.h"
#include "netclient/Notice.h"
#include "netclient/ObjectBase.h"
#include "netclient/OpenRequest.h"

// Turns the library's plain function calls into work on its objects and reduces each outcome to an
// integer result. HandleOperation is the shared path for calls on a handle: it turns the raw
// pointer into an object of the wanted kind, holds that object's channel for the length of the
// call and runs the export's own lambda. Opens have no handle yet, so they check texts and records
// first and leave out_handle alone unless they succeed. State that outlives a call sits elsewhere:
// in the CNetManager and BroadcastManager singletons, in the static wait times and in the objects
// behind the handles.
#define DEVLINK_EXPORT __attribute__((visibility("default")))

namespace {

// The size counts the closing zero, so the checks compare with kAddressField - 1: an address of
// 131 characters passes and one of 132 is refused.
constexpr size_t kAddressField = 132;  // the address text field of every information record
// Inclusive limit in bytes: a block of 12270 passes the size tests below, one of 12271 gives
// ERR_TOO_LARGE.
constexpr uint32_t kConfigBlockMax = 12270;
constexpr uint32_t kPieceReadType = 42;  // may answer in pieces beyond the block limit

// Runs operation with a reference on the object's channel.
template <typename Fn>
int WithChannelReference(CObjectBase* object, Fn operation)
{
    // Read once into a local, so that AddRef and Release act on the same channel even if operation
    // changes which channel the object has.
    ChannelBase* channel = object->GetChannel();
    // Without a channel there is nothing to hold, yet operation still runs. An operation must
    // therefore cope with a null GetChannel(), as the close lambdas do.
    if (channel == nullptr)
        return operation();
    channel->AddRef();
    int rc = operation();
    // Comes after the result is saved. This may drop the last reference, so nothing may touch
    // channel past this line.
    channel->Release();
    return rc;
}

// A handle operation: badHandle when the handle fails its kind's check,
// else the operation under a channel reference; an exception gives onError.
template <typename Fn>
int HandleOperation(ObjectKind kind, const void* handle, int badHandle, int onError, Fn operation)
{
    // The handle check is inside the try as well, so an exception thrown while checking gives
    // onError and not badHandle.
    try {
        CObjectBase* object = CheckHandle(kind, handle);
        if (object == nullptr)
            return badHandle;
        // The inner lambda adapts the one-argument operation to the form WithChannelReference
        // calls. An operation can rely on an object that is not null and has passed the check for
        // the requested kind.
        return WithChannelReference(object, [&] { return operation(*object); });
    } catch (...) {
        return onError;
    }
}

// The operation of a feature this build does not carry: its handles never
// pass their check, and one that did would fail.
int NotBuilt(CObjectBase&)
{
    // The CObjectBase& parameter gives this function the signature HandleOperation expects, so it
    // can be passed as the operation itself or called at the end of a lambda whose argument checks
    // have passed.
    return ERR_FAILURE;
}

// A close: a handle that fails its check is ignored; 0 in every case.
int CloseOperation(ObjectKind kind, const void* handle)
{
    HandleOperation(kind, handle, 0, 0, [](CObjectBase& object) {
        // The object is marked as not open and not receiving before the disconnect starts, so code
        // that runs because of the disconnect already finds it closed.
        object.SetOpen(false);
        object.SetReceiving(0);
        if (ChannelBase* channel = object.GetChannel())
            channel->DisconnectChannel();
        return 0;
    });
    return 0;
}

// text must not be null, since strlen reads it at once; callers test for null first. limit counts
// characters without the closing zero, so a text of exactly limit characters is not longer.
bool Longer(const char* text, size_t limit)
{
    return std::strlen(text) > limit;
}

// The texts of an open that carries address, ID text and credentials: all
// present, the address fits its information field, user and password
// shorter than 16 characters and the ID text shorter than 64.
bool OpenTextsFit(const char* address, const char* idText, const char* user, const char* password)
{
    // The null tests must stay in front: && stops at the first false one, so Longer never gets a
    // null pointer. A user of 15 characters passes and one of 16 fails, whatever the other texts
    // are.
    return address != nullptr && idText != nullptr && user != nullptr && password != nullptr &&
           !Longer(address, kAddressField - 1) && !Longer(user, 15) && !Longer(password, 15) &&
           !Longer(idText, 63);
}

}  // namespace

// A second start without NET_ReleaseLib reads the settings and the notice
// target again and keeps the services that run (there is one of each).
extern "C" DEVLINK_EXPORT int NET_InitLib(NET_WINDOW notice_window, uint32_t notice_message, int reserved,
                                          int, int center_mode, const char* local_address)
{
    try {
        // The unnamed fourth argument of the export is not passed on; center_mode is the fifth
        // one.
        return CNetManager::Instance().InitLib(notice_window, notice_message, reserved, center_mode,
                                               local_address);
    } catch (...) {
        return 1;
    }
}

// Open sessions and channels are not touched; the message thread runs on
// until unload.
extern "C" DEVLINK_EXPORT int NET_ReleaseLib()
{
    try {
        return CNetManager::Instance().ReleaseLib();
    } catch (...) {
        // An exception gives 0 as well, because the header promises 0 for this call in every case.
        return 0;
    }
}

extern "C" DEVLINK_EXPORT int NET_LibMsgCallback(NET_MSG_CALLBACK callback)
{
    // The callback is set for the whole library, not for one session or channel: no handle is
    // involved, and a later call replaces the earlier choice.
    SetNoticeCallback(callback);
    return 0;
}

extern "C" DEVLINK_EXPORT int NET_SetWorkMode(int, int reply_wait_ms, int connect_timeout_ms)
{
    // The first argument is ignored. The wait set here is static, so it holds for all channels and
    // not for a single session.
    ChannelBase::SetReplyWaitMs(reply_wait_ms);
    // Set takes three times together, so the send and thread-stop times are read back and passed
    // in again; only the connect time-out changes.
    ChannelTimes::Set(connect_timeout_ms, ChannelTimes::SendTimeoutMs(), ChannelTimes::ThreadStopTimeoutMs());
    return 0;
}

extern "C" DEVLINK_EXPORT int NET_GetRecStatusOfDay(int, int)
{
    return 0;
}

extern "C" DEVLINK_EXPORT int NET_Login(const char* address, uint16_t port, const char* id_text,
                                        const char* user, const char* password, uintptr_t user_value,
                                        void** out_handle, NET_WINDOW notice_window)
{
    try {
        // A session nobody holds a handle of could never be closed.
        if (out_handle == nullptr || !OpenTextsFit(address, id_text, user, password))
            return ERR_BAD_ARGUMENT;
        // With nothrow, running out of memory gives a null pointer and so ERR_NOT_CREATED. A plain
        // new would throw and end as ERR_EXCEPTION.
        auto* channel = new (std::nothrow) ClientTCP;
        if (channel == nullptr)
            return ERR_NOT_CREATED;
        // The login object is built with the library-wide notice window; the caller's own
        // notice_window goes to Login() below.
        auto* login = new (std::nothrow) CLogin(channel, CNetManager::Instance().NoticeWindow());
        if (login == nullptr) {
            // No login object exists to take the channel over, so it has to be deleted here before
            // the failure is returned.
            delete channel;
            return ERR_NOT_CREATED;
        }
        // Holds the channel across Login(), so that it is still there for the Release below
        // whatever Login() does with its own hold on a failed connection.
        channel->AddRef();
        const int rc = login->Login(address, port, id_text, user, password, user_value, notice_window);
        // The object's address is the handle that later calls hand to CheckHandle. On any other
        // result the caller's variable keeps the value it had.
        if (rc == 0)
            *out_handle = login;
        channel->Release();
        return rc;
    } catch (...) {
        return ERR_EXCEPTION;
    }
}

extern "C" DEVLINK_EXPORT int NET_Logout(void* handle)
{
    try {
        // dynamic_cast of a null pointer gives null, so this one test covers both a handle that
        // fails its check and an object that is not a CLogin. Either way nothing is done and the
        // result is 0.
        if (auto* login = dynamic_cast<CLogin*>(CheckHandle(ObjectKind::login, handle))) {
            // The 0 returned by the lambda only satisfies WithChannelReference, which needs an
            // int. The export's own result does not depend on it.
            WithChannelReference(login, [&] {
                login->Logout();
                return 0;
            });
        }
    } catch (...) {
    }
    return 0;
}

extern "C" DEVLINK_EXPORT int NET_QueryServerInfo(void* handle, _SERVER_INFO_S* buffer)
{
    try {
        if (buffer == nullptr)
            return ERR_BAD_ARGUMENT;
        auto* login = dynamic_cast<CLogin*>(CheckHandle(ObjectKind::login, handle));
        if (login == nullptr)
            return ERR_BAD_ARGUMENT;
        // The record is assigned as a whole and there is no size argument to test, so buffer must
        // have room for a complete _SERVER_INFO_S. The channel is held while the copy is made.
        return WithChannelReference(login, [&] {
            *buffer = login->ServerInfo();
            return 0;
        });
    } catch (...) {
        return ERR_FAILURE;
    }
}

// Defined without extern "C", as the header declares it. The exported symbol is the mangled name,
// so changing the linkage or the parameter type would change the name that callers link to.
DEVLINK_EXPORT _ERR_MSG_E NET_DebugOpen(int open)
{
    SetLogOn(open);
    return ERR_SUCCESS;
}

// --- configuration exchange and upgrade of a login session ---------------------

extern "C" DEVLINK_EXPORT int NET_UpgradeFile(void* handle, int, const char* path)
{
    // The lambda captures path by reference. That is sound because HandleOperation runs it before
    // returning and does not keep it; the same holds for the other [&] lambdas passed to it.
    return HandleOperation(
        ObjectKind::login, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
        [&](CObjectBase& object) { return path == nullptr ? int(ERR_BAD_ARGUMENT) : NotBuilt(object); });
}

extern "C" DEVLINK_EXPORT int NET_GetSerCfgMsg(void* handle, int type, void* buffer, uint32_t* size_in_out,
                                               uint32_t*)
{
    return HandleOperation(ObjectKind::login, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
                           [&](CObjectBase& object) {
                               // The casts to int are needed: the returns of a lambda without a
                               // declared result type must all agree, and a bare enumerator beside
                               // NotBuilt's int would not compile.
                               if (buffer == nullptr || size_in_out == nullptr)
                                   return int(ERR_BAD_ARGUMENT);
                               // Only a read of type 42 may offer a larger buffer: a size of 20000
                               // passes for type 42 and gives ERR_TOO_LARGE for type 41. The size
                               // is read through the pointer, so the null test has to come first.
                               if (*size_in_out > kConfigBlockMax && uint32_t(type) != kPieceReadType)
                                   return int(ERR_TOO_LARGE);
                               return NotBuilt(object);
                           });
}

extern "C" DEVLINK_EXPORT int NET_SetSerCfgMsg(void* handle, int, const void* data, uint32_t length, uint32_t)
{
    return HandleOperation(ObjectKind::login, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
                           [&](CObjectBase& object) {
                               // Null data is accepted with length 0, as an empty block; null data
                               // with a length of 5 gives ERR_BAD_ARGUMENT.
                               if (data == nullptr && length != 0)
                                   return int(ERR_BAD_ARGUMENT);
                               // A write has no exception for kPieceReadType: the block limit
                               // holds for every type here.
                               if (length > kConfigBlockMax)
                                   return int(ERR_TOO_LARGE);
                               return NotBuilt(object);
                           });
}

// --- live stream ---------------------------------------------------------------

extern "C" DEVLINK_EXPORT int NET_OpenPreviewChn(const char* address, uint16_t, const char* id_text,
                                                 const char* user, const char* password,
                                                 _OPEN_PREVIEW_INFO_S* open_record, void** out_handle,
                                                 NET_WINDOW)
{
    try {
        // open_record is tested for null before its transport is read, and || keeps that order.
        // Transport 2 is still accepted, 3 is refused.
        if (out_handle == nullptr || open_record == nullptr ||
            !OpenTextsFit(address, id_text, user, password) || open_record->transport > 2)
            return ERR_BAD_ARGUMENT;
        return ERR_NOT_CREATED;
    } catch (...) {
        return ERR_EXCEPTION;
    }
}

extern "C" DEVLINK_EXPORT int NET_ClosePreviewChn(void* handle)
{
    // The kind is part of the check, so a talk or picture handle given here by mistake is not
    // closed and the caller still gets 0.
    return CloseOperation(ObjectKind::preview, handle);
}

extern "C" DEVLINK_EXPORT int NET_ReadPreviewChnInfo(void* handle, _PREVIEW_CHN_INFO_S* buffer)
{
    if (buffer == nullptr)
        return ERR_BAD_ARGUMENT;
    // NotBuilt stands in directly as the operation: a handle that fails its check gives 100, and
    // one that passes gives 1.
    return HandleOperation(ObjectKind::preview, handle, ERR_BAD_ARGUMENT, ERR_FAILURE, NotBuilt);
}

// --- picture channel -----------------------------------------------------------

extern "C" DEVLINK_EXPORT int NET_OpenPicChn(const char* address, uint16_t, const char* id_text,
                                             const char* user, const char* password,
                                             _OPEN_PICTURE_INFO_S* open_record, void** out_handle, NET_WINDOW)
{
    try {
        // These two arguments have a result of their own and are tested first: a null address
        // gives 1 even when id_text is null too, while a null id_text alone gives 100.
        if (address == nullptr || open_record == nullptr)
            return ERR_FAILURE;
        // The texts must fit the open request's fields; null credentials
        // travel empty.
        if (id_text == nullptr || out_handle == nullptr || Longer(address, kAddressField - 1) ||
            Longer(id_text, kOpenIdMax) || (user != nullptr && Longer(user, kOpenUserMax)) ||
            (password != nullptr && Longer(password, kOpenPasswordMax)))
            return ERR_BAD_ARGUMENT;
        return ERR_FAILURE;
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_ClosePicChn(void* handle)
{
    return CloseOperation(ObjectKind::picture, handle);
}

extern "C" DEVLINK_EXPORT int NET_CapturePicFile(void* handle)
{
    return HandleOperation(ObjectKind::picture, handle, ERR_BAD_ARGUMENT, ERR_FAILURE, NotBuilt);
}

extern "C" DEVLINK_EXPORT int NET_GetPicInfo(void* handle, _PICTURE_INFO_S* buffer)
{
    if (buffer == nullptr)
        return ERR_BAD_ARGUMENT;
    return HandleOperation(ObjectKind::picture, handle, ERR_BAD_ARGUMENT, ERR_FAILURE, NotBuilt);
}

// --- talk ------------------------------------------------------------------------

extern "C" DEVLINK_EXPORT int NET_StartTalk(const char* address, uint16_t, const char* id_text,
                                            const char* user, const char* password, NET_TALK_CALLBACK,
                                            uintptr_t, void** out_handle, NET_WINDOW)
{
    try {
        if (out_handle == nullptr || !OpenTextsFit(address, id_text, user, password))
            return ERR_BAD_ARGUMENT;
        return ERR_FAILURE;
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_StopTalk(void* handle)
{
    // Uses HandleOperation and not CloseOperation, so stopping a null or unknown handle gives 100
    // and not the 0 of the other closes.
    return HandleOperation(ObjectKind::talk, handle, ERR_BAD_ARGUMENT, ERR_FAILURE, NotBuilt);
}

extern "C" DEVLINK_EXPORT int NET_QueryTalkInfo(void* handle, _TALK_INFO_S* buffer)
{
    if (buffer == nullptr)
        return ERR_BAD_ARGUMENT;
    return HandleOperation(ObjectKind::talk, handle, ERR_BAD_ARGUMENT, ERR_FAILURE, NotBuilt);
}

extern "C" DEVLINK_EXPORT int NET_SendTalkData(void* handle, const void* data, uint32_t length)
{
    // A length of 0 is refused even with valid data, unlike NET_SetSerCfgMsg, which accepts an
    // empty block.
    if (data == nullptr || length == 0)
        return ERR_BAD_ARGUMENT;
    return HandleOperation(ObjectKind::talk, handle, ERR_BAD_ARGUMENT, ERR_FAILURE, NotBuilt);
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

// --- decoder channel ---------------------------------------------------------------

DEVLINK_EXPORT _ERR_MSG_E NET_StartDecoder(char* address, unsigned short, char* id_text, char* user,
                                           char* password, _OPEN_DECODER_INFO_S* decoder_info, void*&,
                                           NET_WINDOW)
{
    try {
        // A null decoder_info gives 1, whatever the other arguments are; the rest of the argument
        // errors give 100.
        if (decoder_info == nullptr)
            return ERR_FAILURE;
        // User and password may have 16 characters here, one more than OpenTextsFit allows, so
        // that helper cannot replace these tests: a user of 16 characters passes here and is
        // refused by NET_Login.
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
    // Failures are negative because the header gives the length sent as the success result. A
    // plain 100 for a bad handle would read as 100 bytes sent.
    return HandleOperation(ObjectKind::decoder, handle, -2, -999, [&](CObjectBase& object) {
        // Tested after the handle, so a bad handle with a null frame gives -2 and not -1. A frame
        // of exactly 12 bytes passes; the header describes an item as 12 bytes followed by its
        // payload.
        if (frame == nullptr || length < 12)
            return -1;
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

// --- voice broadcast -------------------------------------------------------------------

extern "C" DEVLINK_EXPORT int NET_StartAudioBroadcast(NET_WINDOW notice_window)
{
    try {
        BroadcastManager::Instance().Start(notice_window);
        return 0;
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_AddAudioBroadcastDev(const char* address, uint16_t, const char* id_text,
                                                       const char* user, const char* password,
                                                       void** out_handle)
{
    try {
        // The order of the three tests shows in the result: a null user gives 100 even before the
        // broadcast was started, good texts without a start give 1, and the address is looked at
        // only after that.
        if (id_text == nullptr || user == nullptr || password == nullptr || out_handle == nullptr ||
            Longer(user, 16) || Longer(password, 16) || Longer(id_text, 63))
            return ERR_BAD_ARGUMENT;
        if (!BroadcastManager::Instance().Started())
            return ERR_FAILURE;
        // ResolveAddress runs last and gets only a text that is present and at most 131 characters
        // long; its 0 means that no address was found.
        if (address == nullptr || Longer(address, kAddressField - 1) || ResolveAddress(address) == 0)
            return ERR_BAD_ARGUMENT;
        return ERR_NOT_CREATED;
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_DelAudioBroadcastDev(void* handle)
{
    return HandleOperation(
        ObjectKind::broadcast, handle, ERR_BAD_ARGUMENT, ERR_FAILURE, [](CObjectBase& object) {
            // The started test runs inside the operation, so an unknown handle gives 100 even
            // while the broadcast is not started.
            return BroadcastManager::Instance().Started() ? NotBuilt(object) : int(ERR_FAILURE);
        });
}

extern "C" DEVLINK_EXPORT int NET_GetAudioBroadcastDevInfo(void* handle, _BROADCAST_DEV_INFO_S* record)
{
    if (record == nullptr)
        return ERR_BAD_ARGUMENT;
    return HandleOperation(ObjectKind::broadcast, handle, ERR_BAD_ARGUMENT, ERR_FAILURE, NotBuilt);
}

extern "C" DEVLINK_EXPORT int NET_GetAllAudioBroadcastDevInfo(_BROADCAST_DEV_INFO_S* buffer,
                                                              uint32_t* size_in_out)
{
    try {
        if (size_in_out == nullptr)
            return ERR_BAD_ARGUMENT;
        // The size is in bytes, not records: with the header's record size of 240, three devices
        // need 720.
        const uint32_t needed =
            uint32_t(BroadcastManager::Instance().DeviceCount() * sizeof(_BROADCAST_DEV_INFO_S));
        // A null buffer skips this test: it asks for the size, and gets it with result 0. With a
        // buffer, 240 bytes offered for three devices store 720 in *size_in_out and give 105,
        // while exactly 720 is enough.
        if (buffer != nullptr && *size_in_out < needed) {
            *size_in_out = needed;
            return ERR_TOO_LARGE;
        }
        *size_in_out = needed;
        return 0;
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_CloseAudioBroadcast()
{
    try {
        // The started state is not tested beforehand; the answer of Close() alone decides between
        // 0 and 1.
        return BroadcastManager::Instance().Close() ? 0 : int(ERR_FAILURE);
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_SendAudioBroadcastData(const void*, uint32_t length, uint32_t)
{
    try {
        // Tested before the length, so an oversized block gives 1 and not 105 while the broadcast
        // is not started.
        if (!BroadcastManager::Instance().Started())
            return ERR_FAILURE;
        // A block of exactly kMaxBlock bytes still passes.
        if (length > BroadcastManager::kMaxBlock)
            return ERR_TOO_LARGE;
        // Every listed device of the selector gets the block; none is listed.
        return 0;
    } catch (...) {
        return ERR_FAILURE;
    }
}

// --- DDNS --------------------------------------------------------------------------------

extern "C" DEVLINK_EXPORT int NET_ParseByDDNS(const char*, int, const char*, char*, uint16_t*, uint16_t*)
{
    // Any null argument gives 1 too; the look-up is not in this build.
    return ERR_FAILURE;
}

// --- center mode ---------------------------------------------------------------------------

namespace {

// The same number as ERR_DEVICE_NOT_CONNECTED, held as a plain int like the results of
// CenterRequest. NET_PM_AddAudioBroadcastDev compares with it to recognise this case.
constexpr int kNoCenterDevice = 104;

bool CenterModeOff()
{
    // The manager is asked on each call and nothing is cached here, so a change of the mode counts
    // from the next request on.
    return !CNetManager::Instance().CenterModeEnabled();
}

// A request to a connected device: none is connected without the server.
int CenterRequest(void** out_handle)
{
    // The mode comes before the argument: a null out_handle gives 1 while center mode is off and
    // 100 while it is on. With the mode on and a valid pointer the result is 104.
    if (CenterModeOff())
        return ERR_FAILURE;
    if (out_handle == nullptr)
        return ERR_BAD_ARGUMENT;
    return kNoCenterDevice;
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
    // The record is judged only while center mode is on; otherwise a bad record would give 100
    // where the header promises 1. With the mode on, channel 3 passes and channel 4 gives 100.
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
    // Bound to the mode for the same reason as in NET_PM_OpenPreviewChn: while it is off, a null
    // file_record still gives 1.
    if (!CenterModeOff() && file_record == nullptr)
        return ERR_BAD_ARGUMENT;
    return CenterRequest(out_handle);
}

extern "C" DEVLINK_EXPORT int NET_PM_AddAudioBroadcastDev(uint32_t, void** out_handle)
{
    const int rc = CenterRequest(out_handle);
    // This export answers 1 for a device that is not connected, so 104 is turned into 1. The other
    // results, 1 for the mode being off and 100 for a null out_handle, pass through unchanged.
    return rc == kNoCenterDevice ? int(ERR_FAILURE) : rc;
}

// --- record search ---------------------------------------------------------------------------

namespace {

// Shared by both start exports, so equal arguments give equal results. A null address is tested
// first and gives 1, while the other argument errors give 100; user and password may have up to 16
// characters.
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
    // out_flag is optional. It is cleared before the arguments are checked, so a caller that gets
    // a failure also reads 0 and not an old value.
    if (out_flag != nullptr)
        *out_flag = 0;
    return StartFindRecord(address, user, password, out_handle);
}

extern "C" DEVLINK_EXPORT int NET_StopFindRecFIleService(void* handle)
{
    // The same steps as CloseOperation but for SetReceiving(0). Here too the open mark is cleared
    // before the disconnect, and the result of the operation is dropped.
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

// --- remote record file ---------------------------------------------------------------------

extern "C" DEVLINK_EXPORT int NET_OpenRecFile(const char* address, uint16_t, const char* id_text,
                                              const char* user, const char* password,
                                              _REC_FILE_OPEN_S* file_record, void** out_handle)
{
    try {
        // The limits are those of OpenTextsFit, so a user of 16 characters is refused here
        // although the record search start accepts one.
        if (file_record == nullptr || out_handle == nullptr ||
            !OpenTextsFit(address, id_text, user, password))
            return ERR_BAD_ARGUMENT;
        return ERR_FAILURE;
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_OpenRecFileEx(const char* address, uint16_t, const char* id_text,
                                                const char* user, const char* password,
                                                _REC_STREAM_OPEN_S* stream_record, void** out_handle)
{
    try {
        if (stream_record == nullptr || out_handle == nullptr ||
            !OpenTextsFit(address, id_text, user, password))
            return ERR_BAD_ARGUMENT;
        return ERR_FAILURE;
    } catch (...) {
        return ERR_FAILURE;
    }
}

extern "C" DEVLINK_EXPORT int NET_CloseRecFile(void* handle)
{
    return CloseOperation(ObjectKind::recordFile, handle);
}

namespace {

// A record file request: 100 for a bad handle or a missing out argument.
int RecordFileRequest(const void* handle, bool argumentsPresent)
{
    // Each export works out argumentsPresent itself, since it knows which of its pointers must not
    // be null. The flag is judged only once the handle has passed, and both failures give 100.
    return HandleOperation(
        ObjectKind::recordFile, handle, ERR_BAD_ARGUMENT, ERR_FAILURE,
        [&](CObjectBase& object) { return argumentsPresent ? NotBuilt(object) : int(ERR_BAD_ARGUMENT); });
}

}  // namespace

extern "C" DEVLINK_EXPORT int NET_ReadRecFile(void* handle, uint32_t, uint32_t, void* buffer,
                                              uint32_t* out_length)
{
    return RecordFileRequest(handle, buffer != nullptr && out_length != nullptr);
}

extern "C" DEVLINK_EXPORT int NET_WriteRecFile(void* handle, const void* buffer, uint32_t, uint32_t,
                                               uint32_t* out_result)
{
    return RecordFileRequest(handle, buffer != nullptr && out_result != nullptr);
}

extern "C" DEVLINK_EXPORT int NET_SeekRecFileEx(void* handle, uint32_t, uint32_t)
{
    // There are no pointers to check, so true is passed and the handle alone decides whether the
    // result is 100.
    return RecordFileRequest(handle, true);
}

extern "C" DEVLINK_EXPORT int NET_SeekRecFile(void* handle, uint32_t, uint32_t)
{
    return RecordFileRequest(handle, true);
}

extern "C" DEVLINK_EXPORT int NET_SetSpeedRecFile(void* handle, uint32_t, uint32_t, uint32_t)
{
    return RecordFileRequest(handle, true);
}

extern "C" DEVLINK_EXPORT int NET_SetStepRecFile(void* handle, uint32_t, uint32_t)
{
    return RecordFileRequest(handle, true);
}

extern "C" DEVLINK_EXPORT int NET_TellRecFile(void* handle, uint32_t* out_position)
{
    return RecordFileRequest(handle, out_position != nullptr);
}

extern "C" DEVLINK_EXPORT int NET_EofRecFile(void* handle, uint32_t* out_flag)
{
    return RecordFileRequest(handle, out_flag != nullptr);
}

extern "C" DEVLINK_EXPORT int NET_GetNextFrame(void* handle, void* buffer, unsigned int* out_length,
                                               long* out_value)
{
    // All three pointers are required: a caller that has no use for out_value still has to pass
    // one, or gets 100.
    return RecordFileRequest(handle, buffer != nullptr && out_length != nullptr && out_value != nullptr);
}

DEVLINK_EXPORT _ERR_MSG_E NET_GetHeadFrame(void* handle, void* buffer, unsigned int&, long&)
{
    // The length and the value are references and cannot be null, so only buffer is tested. The
    // cast is needed because C++ does not convert an int to an enum by itself.
    return _ERR_MSG_E(RecordFileRequest(handle, buffer != nullptr));
}
