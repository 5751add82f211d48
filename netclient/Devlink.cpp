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

#define DEVLINK_EXPORT __attribute__((visibility("default")))

namespace {

// The library's default notice window and its message thread.
NET_WINDOW g_noticeWindow = nullptr;

MessageThread& TheMessageThread()
{
    static MessageThread* thread = new MessageThread;
    return *thread;
}

// At unload the message thread stops (with its stop time-out) and the
// notices still queued are freed: no thread of the library runs on in
// unmapped code.
struct UnloadHook {
    ~UnloadHook() { delete &TheMessageThread(); }
} g_unloadHook;

// Runs operation with a reference on the object's channel.
template <typename Fn>
int WithChannelReference(CObjectBase* object, Fn operation)
{
    ChannelBase* channel = object->GetChannel();
    if (channel == nullptr)
        return operation();
    channel->AddRef();
    int rc = operation();
    channel->Release();
    return rc;
}

}  // namespace

extern "C" DEVLINK_EXPORT int NET_InitLib(NET_WINDOW notice_window, uint32_t notice_message, int, int, int,
                                          const char* local_address)
{
    try {
        LogPrint(7, "网络库开始初始化");
        g_noticeWindow = notice_window;
        SetNoticeMessage(notice_message);
        CNetManager& manager = CNetManager::Instance();
        manager.ReadConfiguration();
        if (!manager.SetLocalAddress(local_address))
            return 1;
        if (!manager.RefreshLocalAddresses())
            return 1;
        if (!TheMessageThread().IsRunning())
            TheMessageThread().Start();
        LogPrint(0, "网络库初始化成功");
        return 0;
    } catch (...) {
        return 1;
    }
}

extern "C" DEVLINK_EXPORT int NET_ReleaseLib()
{
    LogPrint(7, "网络库注销完成");
    return 0;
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

extern "C" DEVLINK_EXPORT int NET_Login(const char* address, uint16_t port, const char* id_text, const char* user,
                                        const char* password, uintptr_t user_value, void** out_handle,
                                        NET_WINDOW notice_window)
{
    try {
        if (address == nullptr || id_text == nullptr || user == nullptr || password == nullptr ||
            std::strlen(user) >= 16 || std::strlen(password) >= 16 || std::strlen(id_text) >= 64)
            return ERR_BAD_ARGUMENT;
        auto* channel = new (std::nothrow) ClientTCP;
        if (channel == nullptr)
            return ERR_NOT_CREATED;
        auto* login = new (std::nothrow) CLogin(channel, g_noticeWindow);
        if (login == nullptr) {
            delete channel;
            return ERR_NOT_CREATED;
        }
        channel->AddRef();
        const int rc = login->Login(address, port, id_text, user, password, user_value, notice_window);
        if (rc == 0 && out_handle != nullptr)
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
        if (auto* login = dynamic_cast<CLogin*>(CheckHandle(ObjectKind::login, handle))) {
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
        return WithChannelReference(login, [&] {
            *buffer = login->ServerInfo();
            return 0;
        });
    } catch (...) {
        return ERR_FAILURE;
    }
}

DEVLINK_EXPORT _ERR_MSG_E NET_DebugOpen(int open)
{
    SetLogOn(open);
    return ERR_SUCCESS;
}
