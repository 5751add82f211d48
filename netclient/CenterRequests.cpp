// The requests of center mode: the library asks a registered device over its
// main connection, and the device answers by opening a further connection
// whose handler attaches the new object to the device.

#include <arpa/inet.h>

#include <cstring>
#include <new>

#include "netclient/Broadcast.h"
#include "netclient/CenterWire.h"
#include "netclient/ChannelTCP.h"
#include "netclient/Device.h"
#include "netclient/DevlinkApi.h"
#include "netclient/NetLog.h"
#include "netclient/NetManager.h"
#include "netclient/RecordFile.h"
#include "netclient/ServerTCP.h"
#include "netclient/UdpPreview.h"

// One request: its head words and the answer event it waits on.
struct ServerTCP::Ask {
    uint32_t command;
    // The live streams over UDP put their local port here and 1 in word3; the other requests leave
    // both at 0.
    uint32_t word2 = 0;
    uint32_t word3 = 0;
    // Channel word of a live stream: channel 2, second stream is 2 | 1 << 8 = 0x102. Requests that
    // name no channel leave it 0.
    uint32_t word4 = 0;
    CEvent* event;
};

// 0 when the kind's event came first; the send error minus 10000; 102 when
// the main connection dropped or nothing came within the reply wait.
int ServerTCP::AskDevice(CDevice& device, ChannelBase& main, const Ask& ask)
{
    unsigned char head[kCommHeadSize];
    EncodeCenterRequest(ask.command, ask.word2, ask.word3, ask.word4, head);
    // Reset comes before the send: a signal left from an earlier request would end the wait at
    // once, and a reset after the send could wipe out a quick answer.
    ask.event->Reset();
    const int sent = main.Send(head, kCommHeadSize);
    if (sent != 0) {
        ask.event->Set();
        // Shifts send errors away from the library's own codes: a send result of -1 is returned as
        // -10001.
        return sent - 10000;
    }
    CEvent* events[2] = {ask.event, &device.DisconnectEvent()};
    // Index 0 is the request's own event. Watching the disconnect event as well ends the wait
    // early when the main connection drops, instead of after the full reply wait.
    if (WaitForAnyEvent(events, 2, ChannelBase::ReplyWaitMs()) != 0) {
        ask.event->Set();
        return ERR_NO_REPLY;
    }
    // Success means only that the event came. The answer's content is not seen here, so each
    // caller looks up afterwards what the device's new connection attached.
    return 0;
}

int ServerTCP::CS_LogonServer(uint32_t id, uintptr_t userValue, void** out)
{
    DeviceRef device = QueryDeviceObj(id);
    if (!device) {
        LogPrint(7, "CS_LogonServer(%d)失败——主连接%d不存在[%s(%d)]", int(id), 0, __FILE__, __LINE__);
        return ERR_DEVICE_NOT_CONNECTED;
    }
    // A login that is already attached is handed out again without a request; userValue is not
    // stored in that case.
    if (CObjectBase* login = device->Get(CDevice::kLoginSlot)) {
        login->SetReceiving(1);
        *out = login;
        return 0;
    }
    // Stored before the request goes out, because the connection that answers it is handled while
    // this call still waits.
    device->SetLoginValue(userValue);
    const int rc =
        AskDevice(*device, *device.Main(), {kCmdLogonCenter, 0, 0, 0, &device->Event(CDevice::kLoginSlot)});
    if (rc != 0) {
        LogPrint(4, "CS_LogonServer(%d)失败——%s[%s(%d)]", int(id), rc == ERR_NO_REPLY ? "超时" : "发送失败",
                 __FILE__, __LINE__);
        return rc;
    }
    // The event does not prove that an object is there, so the slot is read again and an empty one
    // becomes kNoObject.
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

// Opens a live stream in one of two ways. Over the device's own connection, the answer attaches
// the stream and this method picks it up; with transport 1, OpenUdpStream builds the stream first
// and the answer only confirms it.
int ServerTCP::CS_OpenChannel(uint32_t id, const _OPEN_PREVIEW_INFO_S* openInfo, void** out)
{
    // Channels run from 0 to 3, the same range that OpenFailureCounter counts.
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
    // The caller gets the open stream in out together with kAlreadyOpen, so that code does not
    // mean out is unset. The repeat also counts towards the limit in failed.
    if (CObjectBase* open = device->GetPreview(channel, second)) {
        open->SetReceiving(1);
        *out = open;
        LogPrint(4, "CS_OpenChannel(%d,sub=%d)成功——对象已存在", int(channel), int(second));
        return failed(kAlreadyOpen);
    }
    // Works on a copy, since openInfo is const and the transport may need correcting: a transport
    // of 7, for example, becomes 0 and the stream comes over the device's connection.
    _OPEN_PREVIEW_INFO_S settings = *openInfo;
    if (settings.transport > 1)
        settings.transport = 0;
    // Kept with the device before either kind of request is sent, so the settings are in place by
    // the time the device answers.
    device->SetOpenSettings(channel, second, settings);
    if (settings.transport == 1)
        return OpenUdpStream(device, settings, out);
    // Words 2 and 3 stay 0 here, which sets this request apart from the UDP one with the same
    // command.
    const int rc = AskDevice(
        *device, *device.Main(),
        {kCmdPreviewCenter, 0, 0, CenterChannelWord(channel, second), &device->PreviewEvent(channel)});
    if (rc != 0) {
        LogPrint(4, "CS_OpenChannel(%d,sub=%d)失败——%s[%s(%d)]", int(channel), int(second),
                 rc == ERR_NO_REPLY ? "超时" : "发送失败", __FILE__, __LINE__);
        return failed(rc);
    }
    // The event is chosen by channel alone and shared by both of its streams; only this lookup,
    // which also takes the stream, shows whether the wanted one came.
    CObjectBase* stream = device->GetPreview(channel, second);
    if (stream == nullptr) {
        LogPrint(4, "CS_OpenChannel(%d,sub=%d)失败——对象空[%s(%d)]", int(channel), int(second), __FILE__,
                 __LINE__);
        return failed(kNoObject);
    }
    // A stream that opens clears its count, so failures add up only between two successes.
    device->ClearOpenFailures(channel, second);
    stream->SetReceiving(1);
    *out = stream;
    LogPrint(7, "CS_OpenChannel(%d,sub=%d)%d成功——%p[%s(%d)]", int(channel), int(second), int(id),
             static_cast<void*>(stream), __FILE__, __LINE__);
    return 0;
}

// Order matters: open the socket, clear the ready flag, attach the stream to the device, then ask.
// The request carries the socket's port, and the confirmation must find a cleared flag and an
// attached stream.
int ServerTCP::OpenUdpStream(DeviceRef& device, const _OPEN_PREVIEW_INFO_S& settings, void** out)
{
    const uint32_t channel = settings.channel;
    const bool second = settings.subflow != 0;
    auto* udp = new (std::nothrow) ClientUDP;
    if (udp == nullptr)
        return ERR_SEND_FAILED;
    auto* stream = new (std::nothrow) CUdpPreview(udp, CNetManager::Instance().NoticeWindow());
    if (stream == nullptr) {
        // No stream has taken the socket object over yet, so it is deleted directly here.
        delete udp;
        return ERR_SEND_FAILED;
    }
    stream->SetCenterMode(true);
    stream->SetCenterHost(this);
    stream->SetDeviceId(device->GetDeviceId());
    // The request's reference: a stream that fails leaves through the
    // free-object list when it goes.
    udp->AddRef();
    // Gives the request's reference back on every return below, whether the open succeeds or
    // fails.
    struct Held {
        ClientUDP* udp;
        ~Held() { udp->Release(); }
    } held{udp};
    // PeerAddress is in network byte order; ntohl turns it into the host order passed on here.
    if (stream->OpenCenterUdp(Options().address, ntohl(device->PeerAddress()), device->User(),
                              device->Password(), settings) != 0)
        return ERR_SEND_FAILED;
    // Cleared before asking, so that a confirmation of an earlier open of this channel and stream
    // cannot pass for the new one.
    device->SetUdpReady(channel, second, false);
    stream->SetDevice(&*device);
    device->SetPreview(channel, second, stream);
    // Undoes the attachment after a failed request. The device lets go of the stream, and the
    // stream of the device, before it is closed, so the device no longer hands out a closing
    // stream.
    auto drop = [&](int rc) {
        device->ClearPreview(stream, second);
        stream->SetDevice(nullptr);
        stream->Close();
        return rc;
    };
    // Tells the device where to send: word 2 is the local port and word 3 is 1, the same pair
    // StopUdpCenterStream sends later.
    const int rc = AskDevice(*device, *device.Main(),
                             {kCmdPreviewCenter, udp->GetLocalPort(), 1, CenterChannelWord(channel, second),
                              &device->PreviewEvent(channel)});
    if (rc != 0) {
        LogPrint(4, "CS_OpenChannel(%d,sub=%d)失败——%s[%s(%d)]", int(channel), int(second),
                 rc == ERR_NO_REPLY ? "超时" : "发送失败", __FILE__, __LINE__);
        if (device->CountOpenFailure(channel, second))
            device.Main()->DisconnectChannel();
        return drop(rc);
    }
    // The stream was attached before the request, so finding it would prove nothing; the ready
    // flag tells whether the device confirmed this stream.
    if (!device->UdpReady(channel, second)) {
        LogPrint(4, "CS_OpenChannel(%d,sub=%d)失败——对象空[%s(%d)]", int(channel), int(second), __FILE__,
                 __LINE__);
        return drop(kNoObject);
    }
    device->ClearOpenFailures(channel, second);
    stream->SetReceiving(1);
    *out = stream;
    LogPrint(7, "CS_OpenChannel(%d,sub=%d)%d成功——%p[%s(%d)]", int(channel), int(second),
             int(device->GetDeviceId()), static_cast<void*>(stream), __FILE__, __LINE__);
    return 0;
}

// Follows CS_LogonServer, with its own slot and event. Callback and user value are set only when a
// new talk is requested; a talk that is already open keeps those it has.
int ServerTCP::CS_TalkRequest(uint32_t id, NET_TALK_CALLBACK callback, uintptr_t userValue, void** out)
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
    device->SetTalkParams(callback, userValue);
    const int rc =
        AskDevice(*device, *device.Main(), {kCmdTalkCenter, 0, 0, 0, &device->Event(CDevice::kTalkSlot)});
    if (rc == ERR_NO_REPLY) {
        LogPrint(4, "CS_TalkRequest(%d)失败——超时[%s(%d)]", int(id), __FILE__, __LINE__);
        return rc;
    }
    // Send errors are folded into ERR_SEND_FAILED here, where CS_LogonServer returns the shifted
    // code.
    if (rc != 0) {
        LogPrint(4, "CS_TalkRequest(%d)失败——发送失败[%s(%d)]", int(id), __FILE__, __LINE__);
        return ERR_SEND_FAILED;
    }
    CObjectBase* talk = device->Get(CDevice::kTalkSlot);
    if (talk == nullptr)
        return kNoObject;
    talk->SetReceiving(1);
    *out = talk;
    return 0;
}

// Apart from a missing reply, which keeps its own code, failures come back as ERR_FAILURE.
int ServerTCP::CS_BroadcastAddClient(uint32_t id, void** out)
{
    DeviceRef device = QueryDeviceObj(id);
    if (!device) {
        LogPrint(4, "CS_BroadcastAddClient(%d)失败——主连接不存在[%s(%d)]", int(id), __FILE__, __LINE__);
        return ERR_FAILURE;
    }
    // As NET_AddAudioBroadcastDev: a device joins only a running broadcast.
    if (!BroadcastManager::Instance().Started())
        return ERR_FAILURE;
    if (CObjectBase* broadcast = device->Get(CDevice::kBroadcastSlot)) {
        *out = broadcast;
        return 0;
    }
    const int rc = AskDevice(*device, *device.Main(),
                             {kCmdBroadcastCenter, 0, 0, 0, &device->Event(CDevice::kBroadcastSlot)});
    if (rc == ERR_NO_REPLY) {
        LogPrint(4, "CS_BroadcastAddClient(%d)失败——超时[%s(%d)]", int(id), __FILE__, __LINE__);
        return rc;
    }
    if (rc != 0) {
        LogPrint(4, "CS_BroadcastAddClient(%d)失败——发送失败[%s(%d)]", int(id), __FILE__, __LINE__);
        return ERR_FAILURE;
    }
    CObjectBase* broadcast = device->Get(CDevice::kBroadcastSlot);
    if (broadcast == nullptr)
        return ERR_FAILURE;
    *out = broadcast;
    return 0;
}

// Hands the search object back without calling SetReceiving, on the reuse path as well as after a
// new request.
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
    // A file that is already open is returned as it stands; fileInfo is not applied to it.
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
    // Attaching the object does not open a file: this second step does, and its result is what the
    // caller gets. Receiving starts, and out is set, only when it is 0.
    const int opened = file->OpenFileOnChannel(*fileInfo);
    if (opened == 0) {
        file->SetReceiving(1);
        *out = file;
    }
    // Released only after the last use of file, since this reference is what keeps it alive here.
    held->Release();
    return opened;
}

// Sends the stop and waits for no answer. A device that is no longer registered has no main
// connection to send on, so nothing is done.
void ServerTCP::StopUdpCenterStream(uint32_t id, uint32_t channelWord, uint16_t udpPort)
{
    DeviceRef device = QueryDeviceObj(id);
    if (!device)
        return;
    unsigned char head[kCommHeadSize];
    EncodeCenterRequest(kCmdStopUdpCenter, udpPort, 1, channelWord, head);
    device.Main()->Send(head, kCommHeadSize);
}

void ServerTCP::OnCenterStreamClosing(CUdpPreview& preview, uint16_t localPort)
{
    StopUdpCenterStream(preview.GetDeviceId(), CenterChannelWord(preview.Channel(), preview.Subflow() != 0),
                        localPort);
}

void ServerTCP::OnCenterStreamEnded(CUdpPreview& preview)
{
    // The stream's pointer is cleared first and in any case. The device is then looked up by its
    // id, as it may already be gone, and its entry is cleared only if it is found.
    preview.SetDevice(nullptr);
    DeviceRef device = QueryDeviceObj(preview.GetDeviceId());
    if (device)
        device->ClearPreview(&preview, preview.Subflow() != 0);
}
