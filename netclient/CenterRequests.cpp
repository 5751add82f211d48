// The requests of center mode: the library asks a registered device over its
// main connection, and the device answers by opening a further connection
// whose handler attaches the new object to the device.

#include <cstring>

#include "netclient/CenterWire.h"
#include "netclient/ChannelTCP.h"
#include "netclient/Device.h"
#include "netclient/DevlinkApi.h"
#include "netclient/NetLog.h"
#include "netclient/RecordFile.h"
#include "netclient/ServerTCP.h"

// One request: its head words and the answer event it waits on.
struct ServerTCP::Ask {
    uint32_t command;
    uint32_t word2 = 0;
    uint32_t word3 = 0;
    uint32_t word4 = 0;
    CEvent* event;
};

// 0 when the kind's event came first; the send error minus 10000; 102 when
// the main connection dropped or nothing came within the reply wait.
int ServerTCP::AskDevice(CDevice& device, ChannelBase& main, const Ask& ask)
{
    unsigned char head[kCommHeadSize];
    EncodeCenterRequest(ask.command, ask.word2, ask.word3, ask.word4, head);
    ask.event->Reset();
    const int sent = main.Send(head, kCommHeadSize);
    if (sent != 0) {
        ask.event->Set();
        return sent - 10000;
    }
    CEvent* events[2] = {ask.event, &device.DisconnectEvent()};
    if (WaitForAnyEvent(events, 2, ChannelBase::ReplyWaitMs()) != 0) {
        ask.event->Set();
        return ERR_NO_REPLY;
    }
    return 0;
}

int ServerTCP::CS_LogonServer(uint32_t id, uintptr_t userValue, void** out)
{
    DeviceRef device = QueryDeviceObj(id);
    if (!device) {
        LogPrint(7, "CS_LogonServer(%d)失败——主连接%d不存在[%s(%d)]", int(id), 0, __FILE__, __LINE__);
        return ERR_DEVICE_NOT_CONNECTED;
    }
    if (CObjectBase* login = device->Get(CDevice::kLoginSlot)) {
        login->SetReceiving(1);
        *out = login;
        return 0;
    }
    device->SetLoginValue(userValue);
    const int rc =
        AskDevice(*device, *device.Main(), {kCmdLogonCenter, 0, 0, 0, &device->Event(CDevice::kLoginSlot)});
    if (rc != 0) {
        LogPrint(4, "CS_LogonServer(%d)失败——%s[%s(%d)]", int(id), rc == ERR_NO_REPLY ? "超时" : "发送失败",
                 __FILE__, __LINE__);
        return rc;
    }
    CObjectBase* login = device->Get(CDevice::kLoginSlot);
    if (login == nullptr) {
        LogPrint(4, "CS_LogonServer(%d)失败——对象空[%s(%d)]", int(id), __FILE__, __LINE__);
        return kNoObject;
    }
    login->SetReceiving(1);
    *out = login;
    LogPrint(4, "CS_LogonServer(%d)成功——%p[%s(%d)]", int(id), static_cast<void*>(login), __FILE__, __LINE__);
    return 0;
}

int ServerTCP::CS_OpenChannel(uint32_t id, const _OPEN_PREVIEW_INFO_S* openInfo, void** out)
{
    if (openInfo == nullptr || openInfo->channel > 3)
        return ERR_BAD_ARGUMENT;
    const uint32_t channel = openInfo->channel;
    const bool second = openInfo->subflow != 0;
    DeviceRef device = QueryDeviceObj(id);
    if (!device) {
        LogPrint(7, "CS_OpenChannel(%d)失败——主连接%d不存在[%s(%d)]", int(id), 0, __FILE__, __LINE__);
        return ERR_DEVICE_NOT_CONNECTED;
    }
    // A device that keeps failing (or is asked again and again for what is
    // open) loses its main connection.
    auto failed = [&](int rc) {
        if (device->CountOpenFailure(channel, second))
            device.Main()->DisconnectChannel();
        return rc;
    };
    if (CObjectBase* open = device->GetPreview(channel, second)) {
        open->SetReceiving(1);
        *out = open;
        LogPrint(4, "CS_OpenChannel(%d,sub=%d)成功——对象已存在", int(channel), int(second));
        return failed(kAlreadyOpen);
    }
    _OPEN_PREVIEW_INFO_S settings = *openInfo;
    if (settings.transport > 1)
        settings.transport = 0;
    if (settings.transport == 1) {
        // Streams over UDP need the datagram channel, which center mode does
        // not open: the open fails as one whose UDP channel failed.
        return ERR_SEND_FAILED;
    }
    device->SetOpenSettings(channel, second, settings);
    const int rc = AskDevice(
        *device, *device.Main(),
        {kCmdPreviewCenter, 0, 0, CenterChannelWord(channel, second), &device->PreviewEvent(channel)});
    if (rc != 0) {
        LogPrint(4, "CS_OpenChannel(%d,sub=%d)失败——%s[%s(%d)]", int(channel), int(second),
                 rc == ERR_NO_REPLY ? "超时" : "发送失败", __FILE__, __LINE__);
        return failed(rc);
    }
    CObjectBase* stream = device->GetPreview(channel, second);
    if (stream == nullptr) {
        LogPrint(4, "CS_OpenChannel(%d,sub=%d)失败——对象空[%s(%d)]", int(channel), int(second), __FILE__,
                 __LINE__);
        return failed(kNoObject);
    }
    device->ClearOpenFailures(channel, second);
    stream->SetReceiving(1);
    *out = stream;
    LogPrint(7, "CS_OpenChannel(%d,sub=%d)%d成功——%p[%s(%d)]", int(channel), int(second), int(id),
             static_cast<void*>(stream), __FILE__, __LINE__);
    return 0;
}

int ServerTCP::CS_TalkRequest(uint32_t id, NET_TALK_CALLBACK, uintptr_t, void** out)
{
    DeviceRef device = QueryDeviceObj(id);
    if (!device) {
        LogPrint(4, "CS_TalkRequest(%d)失败——主连接不存在[%s(%d)]", int(id), __FILE__, __LINE__);
        return ERR_DEVICE_NOT_CONNECTED;
    }
    if (CObjectBase* talk = device->Get(CDevice::kTalkSlot)) {
        talk->SetReceiving(1);
        *out = talk;
        return 0;
    }
    const int rc =
        AskDevice(*device, *device.Main(), {kCmdTalkCenter, 0, 0, 0, &device->Event(CDevice::kTalkSlot)});
    if (rc != 0)
        return rc < 0 ? int(ERR_SEND_FAILED) : rc;
    return kNoObject;
}

int ServerTCP::CS_BroadcastAddClient(uint32_t id, void**)
{
    DeviceRef device = QueryDeviceObj(id);
    if (!device) {
        LogPrint(4, "CS_BroadcastAddClient(%d)失败——主连接不存在[%s(%d)]", int(id), __FILE__, __LINE__);
        return ERR_FAILURE;
    }
    AskDevice(*device, *device.Main(),
              {kCmdBroadcastCenter, 0, 0, 0, &device->Event(CDevice::kBroadcastSlot)});
    return ERR_FAILURE;
}

int ServerTCP::CS_OpenSearchRecInfo(uint32_t id, void** out)
{
    DeviceRef device = QueryDeviceObj(id);
    if (!device) {
        LogPrint(7, "CS_OpenSearchRecInfo(%d)失败——主连接%d不存在[%s(%d)]", int(id), 0, __FILE__, __LINE__);
        return ERR_DEVICE_NOT_CONNECTED;
    }
    if (CObjectBase* search = device->Get(CDevice::kRecSearchSlot)) {
        *out = search;
        return 0;
    }
    const int rc = AskDevice(*device, *device.Main(),
                             {kCmdRecSearchCenter, 0, 0, 0, &device->Event(CDevice::kRecSearchSlot)});
    if (rc != 0) {
        LogPrint(4, "CS_OpenSearchRecInfo(%d)失败——%s[%s(%d)]", int(id),
                 rc == ERR_NO_REPLY ? "超时" : "发送失败", __FILE__, __LINE__);
        return rc;
    }
    CObjectBase* search = device->Get(CDevice::kRecSearchSlot);
    if (search == nullptr)
        return kNoObject;
    *out = search;
    return 0;
}

int ServerTCP::CS_OpenFile(uint32_t id, _REC_FILE_OPEN_S* fileInfo, void** out)
{
    if (fileInfo == nullptr)
        return ERR_BAD_ARGUMENT;
    DeviceRef device = QueryDeviceObj(id);
    if (!device) {
        LogPrint(7, "CS_OpenFile(%d)失败——主连接%d不存在[%s(%d)]", int(id), 0, __FILE__, __LINE__);
        return ERR_DEVICE_NOT_CONNECTED;
    }
    if (CObjectBase* file = device->Get(CDevice::kRecFileSlot)) {
        file->SetReceiving(1);
        *out = file;
        return 0;
    }
    const int rc = AskDevice(*device, *device.Main(),
                             {kCmdRecFileCenter, 0, 0, 0, &device->Event(CDevice::kRecFileSlot)});
    if (rc != 0) {
        LogPrint(4, "CS_OpenFile(%d)失败——发送失败[%s(%d)]", int(id), __FILE__, __LINE__);
        return rc;
    }
    // The file is opened on its connection with a reference held, so that a
    // drop of that connection cannot free it under the request.
    std::string peer;
    ChannelBase* held = nullptr;
    auto* file = static_cast<CRecordFile*>(device->Acquire(CDevice::kRecFileSlot, peer, &held));
    if (file == nullptr)
        return kNoObject;
    const int opened = file->OpenFileOnChannel(*fileInfo);
    if (opened == 0) {
        file->SetReceiving(1);
        *out = file;
    }
    held->Release();
    return opened;
}

void ServerTCP::StopUdpCenterStream(uint32_t id, uint32_t channelWord, uint16_t udpPort)
{
    DeviceRef device = QueryDeviceObj(id);
    if (!device)
        return;
    unsigned char head[kCommHeadSize];
    EncodeCenterRequest(kCmdStopUdpCenter, udpPort, 1, channelWord, head);
    device.Main()->Send(head, kCommHeadSize);
}
