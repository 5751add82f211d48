// The library exports (start, release, notices, work mode, log) and the
// login session's, with the DDNS look-up.

#include "netclient/ChannelOpen.h"
#include "netclient/Ddns.h"
#include "netclient/Exports.h"
#include "netclient/Login.h"
#include "netclient/NetLog.h"
#include "netclient/NetManager.h"
#include "netclient/Notice.h"

using namespace devlink;

// A second start without NET_ReleaseLib reads the settings and the notice
// target again and keeps the services that run (there is one of each).
extern "C" DEVLINK_EXPORT int NET_InitLib(NET_WINDOW notice_window, uint32_t notice_message, int reserved,
                                          int, int center_mode, const char* local_address)
{
    try {
        return CNetManager::Instance().InitLib(notice_window, notice_message, reserved, center_mode,
                                               local_address);
    } catch (...) {
        return ERR_FAILURE;
    }
}

// Open sessions and channels are not touched; the message thread runs on
// until unload.
extern "C" DEVLINK_EXPORT int NET_ReleaseLib()
{
    try {
        return CNetManager::Instance().ReleaseLib();
    } catch (...) {
        return 0;
    }
}

extern "C" DEVLINK_EXPORT int NET_LibMsgCallback(NET_MSG_CALLBACK callback)
{
    SetNoticeCallback(callback);
    return 0;
}

extern "C" DEVLINK_EXPORT int NET_SetWorkMode(int, int reply_wait_ms, int connect_timeout_ms)
{
    ChannelBase::SetReplyWaitMs(reply_wait_ms);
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
        return OpenOwnedChannel<CLogin>(ERR_NOT_CREATED, out_handle, [&](CLogin& login) {
            return login.Login(address, port, id_text, user, password, user_value, notice_window);
        });
    } catch (...) {
        return ERR_EXCEPTION;
    }
}

extern "C" DEVLINK_EXPORT int NET_Logout(void* handle)
{
    try {
        if (HandleRef login = CheckHandle(ObjectKind::login, handle, HandleUse::close))
            login.As<CLogin>()->Logout();
    } catch (...) {
    }
    return 0;
}

extern "C" DEVLINK_EXPORT int NET_QueryServerInfo(void* handle, _SERVER_INFO_S* buffer)
{
    try {
        if (buffer == nullptr)
            return ERR_BAD_ARGUMENT;
        HandleRef login = CheckHandle(ObjectKind::login, handle);
        if (!login)
            return ERR_BAD_ARGUMENT;
        *buffer = login.As<CLogin>()->ServerInfo();
        return 0;
    } catch (...) {
        return ERR_FAILURE;
    }
}

DEVLINK_EXPORT _ERR_MSG_E NET_DebugOpen(int open)
{
    SetLogOn(open);
    return ERR_SUCCESS;
}

// --- DDNS --------------------------------------------------------------------------------

extern "C" DEVLINK_EXPORT int NET_ParseByDDNS(const char* server, int server_port, const char* name,
                                              char* out_address, uint16_t* out_port, uint16_t* out_port2)
{
    try {
        DdnsStatus status =
            ParseByDDNS(server, server_port, name, out_address, NET_DDNS_ADDRESS_SIZE, out_port, out_port2);
        if (status == DdnsStatus::Ok)
            return ERR_SUCCESS;
        // The name is the caller's; the server's answer is not logged.
        LogPrint(4, "DDNS look-up failed: %s", DdnsStatusText(status));
        return ERR_FAILURE;
    } catch (...) {
        return ERR_FAILURE;
    }
}
