/*
 * Serves one connection that a device has opened to the library's server, and turns it into the
 * object that the connection is for. The first center command decides this: a registration makes
 * it the device's main connection, and a later connection naming that device's ID becomes its
 * login, stream, talk, broadcast, search or file object. Such a handler adopts the new object,
 * fills it, stores it in the device's slot and sets the slot's event, in that order, so a request
 * woken by the event finds the object complete. When the connection ends, the channel type selects
 * how device, slot and user are told.
 */
#include "netclient/ChannelTCP.h"

#include <arpa/inet.h>

#include <cstring>
#include <new>
#include <utility>

#include "netclient/Broadcast.h"
#include "netclient/CenterWire.h"
#include "netclient/Device.h"
#include "netclient/Login.h"
#include "netclient/NetLog.h"
#include "netclient/NetManager.h"
#include "netclient/Notice.h"
#include "netclient/ObjectBase.h"
#include "netclient/Preview.h"
#include "netclient/RecordFile.h"
#include "netclient/RecordSearch.h"
#include "netclient/ServerTCP.h"
#include "netclient/Talkback.h"
#include "netclient/TextField.h"
#include "netclient/UdpPreview.h"

namespace {

// Byte offset in the device's registration record from which OnLogonCenter copies the stream
// formats.
constexpr uint32_t kStreamFormats = 156;
// What a handler of a device's further connection answers: the packet was
// taken (the connection goes on), or the connection is dropped (0).
constexpr int kAnswerTaken = 1;
// Release's answer when an exception ended it.
constexpr int kReleaseFailed = -1;

// A live stream a device opened to the library: filled from what the device
// registered with instead of an open reply.
class CCenterPreview : public CPreview {
public:
    using CPreview::CPreview;
    using CPreview::Opened;
};

WinHandle NoticeWindow()
{
    return CNetManager::Instance().NoticeWindow();
}

}  // namespace

ChannelTCP::ChannelTCP(ServerTCP* server) : CTcpConnection(server), server_(server) {}

// Closing here rather than in a base destructor keeps this class's overrides in force for whatever
// Close calls, since virtual calls no longer reach them once this destructor is done.
ChannelTCP::~ChannelTCP()
{
    Close();
}

int ChannelTCP::AddRef()
{
    const int count = CTcpConnection::AddRef();
    LogPrint(2, "AddRef=%d,this=%p,addr=%s[%s(%d)]", count, static_cast<void*>(this), GetPeerText().c_str(),
             __FILE__, __LINE__);
    return count;
}

// Drops one reference. When the count reaches 0 or less, the owning object is detached under both
// locks and deleted after they are released. No exception leaves this method; the caller gets -1
// instead.
int ChannelTCP::Release()
{
    try {
        CObjectBase* pushedOut = nullptr;
        int count = 0;
        {
            // Lock order is this connection's lock first, the registry lock second. Code that
            // needs both must keep that order, or two threads can block each other.
            std::lock_guard<std::mutex> guard(lock_);
            // The count goes down under the registry lock, as a handle check
            // takes its reference there: it either came first or finds the
            // owner gone.
            std::lock_guard<std::mutex> registry(HandleRegistryLock());
            count = CTcpConnection::Release();
            if (count <= 0)
                pushedOut = DetachOwnerLocked(*this, ownerObject_);
        }
        LogPrint(2, "Release=%d,this=%p,addr=%s[%s(%d)]", count, static_cast<void*>(this),
                 GetPeerText().c_str(), __FILE__, __LINE__);
        // A negative count means Release was called more often than references were taken.
        if (count < 0)
            LogPrint(6, "引用计数错误,Release=%d,addr=%s[%s(%d)]", count, GetPeerText().c_str(), __FILE__,
                     __LINE__);
        // Runs outside both locks, so the object's teardown cannot deadlock on them. The pointer
        // is null unless this call took the count to 0 or below.
        DeleteClosedObject(pushedOut);
        return count;
    } catch (...) {
        LogPrint(6, "Release异常[%s(%d)]", __FILE__, __LINE__);
        return kReleaseFailed;
    }
}

// Prepares a connection object for its next peer. The type has to return to kNone, as the center
// handlers accept a first command on such a channel only, and the old owner must not receive the
// new peer's packets.
void ChannelTCP::OnReuse()
{
    std::lock_guard<std::mutex> guard(lock_);
    ResetChannel();
    ownerObject_ = nullptr;
}

void ChannelTCP::OnReceivePass()
{
    if (ownerObject_ != nullptr)
        ownerObject_->OnReceivePass();
}

// Feeds received bytes to the packet splitter, which dispatches each whole packet on this same
// call. An exception from a handler counts as a broken stream, so it ends this connection and does
// not unwind into the receiving code.
int ChannelTCP::OnRawData(const unsigned char* data, uint32_t length)
{
    try {
        return OnReceive(data, length);
    } catch (...) {
        return kReceiveBroken;
    }
}

// The options belong to the server and apply to its connections alike, so the base's own copy is
// not used here.
const CTcpSocketConfig& ChannelTCP::GetOptions()
{
    return server_->Options();
}

// Splits the pieces into two parallel lists, where entry i of both describes piece i. Only
// pointers are gathered here, so the data must stay valid during the call.
int ChannelTCP::SendGather(const std::vector<Piece>& pieces)
{
    std::vector<const void*> data;
    std::vector<uint32_t> lengths;
    for (const Piece& piece : pieces) {
        data.push_back(piece.data);
        lengths.push_back(piece.length);
    }
    return CTcpConnection::SendGather(data, lengths);
}

int ChannelTCP::Send(const void* data, uint32_t length)
{
    return CTcpConnection::Send(data, length);
}

// The end goes through the server, which is given the peer's address to identify the connection.
void ChannelTCP::DisconnectChannel()
{
    server_->Disconnect(GetPeer(), 0);
}

std::string ChannelTCP::GetPeerText()
{
    return GetPeer().ToString();
}

// Ties object and connection together in both directions: ownerObject_ serves the release and
// disconnect paths, the base's owner receives the dispatched packets, and the object gets this
// channel to send on. Both owner pointers must change together. Null clears them and touches no
// object.
void ChannelTCP::Adopt(CObjectBase* object)
{
    ownerObject_ = object;
    SetOwner(object);
    if (object != nullptr)
        object->SetChannel(this);
}

// Creates the object for a connection and adopts it. If memory runs out, the event is set so that
// the waiting request does not sit out its time, and the handler passes the null on as 0, which
// drops the connection. The handler name is used for the log only.
template <typename Object, typename... Args>
Object* ChannelTCP::AdoptNew(const char* handler, CEvent& event, int type, Args&&... args)
{
    auto* object = new (std::nothrow) Object(std::forward<Args>(args)...);
    if (object == nullptr) {
        LogPrint(6, "%s分配内存异常[%s(%d)]", handler, __FILE__, __LINE__);
        event.Set();
        return nullptr;
    }
    Adopt(object);
    SetType(type);
    return object;
}

// Answers 1 to keep the connection and 0 to drop it. A registration is handled apart because the
// other commands need a device that has registered already.
int ChannelTCP::OnCenterCommand(uint32_t command, const unsigned char* head, const unsigned char* body,
                                uint32_t length)
{
    if (command == kCmdConnectCenter)
        return OnConnectCenter(head, body, length) ? 1 : 0;
    return OnDeviceConnection(command, head);
}

// Registers a device on a fresh connection; false drops the connection. The steps are ordered so
// that the device is in the server's table before it gets its answer, and is marked open only once
// the user's check has let it in.
bool ChannelTCP::OnConnectCenter(const unsigned char* head, const unsigned char* body, uint32_t length)
{
    if (GetType() != kNone) {
        // A registration belongs on a fresh connection; on any other it would
        // take the connection from its object.
        LogPrint(6, "OnConnectCenter channeltype error,type=%d[%s(%d)]", GetType(), __FILE__, __LINE__);
        return true;
    }
    CenterConnect connect;
    if (!ParseCenterConnect(head, body, length, connect)) {
        LogPrint(6, "OnConnectCenter 数据长度不足(%u/%u)，连接被拒绝addr=%s[%s(%d)]", length,
                 kCenterConnectBody, GetPeerText().c_str(), __FILE__, __LINE__);
        return false;
    }
    LogPrint(7, "中心模式下设备(%d)连接进来,this=%p,addr=%s[%s(%d)]", int(connect.deviceId),
             static_cast<void*>(this), GetPeerText().c_str(), __FILE__, __LINE__);
    auto* device = new (std::nothrow) CDevice(nullptr, server_);
    if (device == nullptr) {
        LogPrint(7, "OnConnectCenter 分配内存失败，连接被拒绝addr=%s", GetPeerText().c_str());
        return false;
    }
    // The address is stored in network order, the form in which OnDeviceConnection compares it
    // with the peer of each further connection.
    device->Fill(connect, htonl(GetPeer().address()), GetPeer().port());
    Adopt(device);
    if (!server_->AddDevice(connect.deviceId, this)) {
        LogPrint(7, "中心模式下发现相同ID(%d)登录,addr=%s[%s(%d)]", int(connect.deviceId),
                 GetPeerText().c_str(), __FILE__, __LINE__);
        // The new connection is refused before it counts as the device's
        // main connection: its end removes nothing and notifies nobody.
        server_->RemoveNvsObj(connect.deviceId);
        return false;
    }
    // From here on OnChannelDisconnected treats the end of this connection as the device going
    // offline, which includes the refusals below.
    SetType(kCenterMain);
    unsigned char answer[kCommHeadSize];
    // The answer is the device's own head sent back with the word at byte 24 set to 0, and no
    // body.
    std::memcpy(answer, head, kCommHeadSize);
    PutWord(answer, 24, 0);
    const int sent = Send(answer, kCommHeadSize);
    if (sent != 0) {
        LogPrint(7, "OnConnectCenter 回复数据失败ret=%d，连接被拒绝addr=%s", sent, GetPeerText().c_str());
        return false;
    }
    // The check runs after the answer has gone out, so a refusal shows to the device as a closed
    // connection. Only -1 or an exception refuses; other verdicts let the device in, and so does
    // having no callback.
    if (NET_CENTER_CHECK_CALLBACK check = server_->CheckCallback()) {
        int verdict = 0;
        try {
            verdict =
                check(1, connect.deviceType, connect.deviceId, connect.param, device->PeerAddress(),
                      device->PeerPort(), connect.idText, connect.user, connect.password, connect.extra);
        } catch (...) {
            LogPrint(7, "OnConnectCenter CheckUser异常，连接被拒绝addr=%s", GetPeerText().c_str());
            return false;
        }
        if (verdict == -1) {
            LogPrint(7, "OnConnectCenter CheckUser未通过，连接被拒绝addr=%s", GetPeerText().c_str());
            return false;
        }
    }
    device->SetOpen(true);
    return true;
}

// Routes a further connection of a registered device to its handler. The tests come first: an
// unknown device ID or a foreign address drops the connection, whereas a channel that already has
// a type keeps its object and ignores the packet.
int ChannelTCP::OnDeviceConnection(uint32_t command, const unsigned char* head)
{
    const CenterAnswer answer = ReadCenterAnswer(head);
    DeviceRef device = server_->QueryDeviceObj(answer.deviceId);
    if (!device)
        return 0;
    // A device answers from where it registered: a peer elsewhere that names
    // its ID must not take over its objects.
    if (htonl(GetPeer().address()) != device->PeerAddress()) {
        LogPrint(6, "设备(%u)的连接来自其他地址,连接被拒绝addr=%s[%s(%d)]", answer.deviceId,
                 GetPeerText().c_str(), __FILE__, __LINE__);
        return 0;
    }
    if (GetType() != kNone) {
        // A connection serves one object: a second answer on it is ignored.
        LogPrint(6, "OnCenter channeltype error,type=%d[%s(%d)]", GetType(), __FILE__, __LINE__);
        return kAnswerTaken;
    }
    switch (command) {
    case kCmdLogonCenter: return OnLogonCenter(*device, head);
    case kCmdPreviewCenter: return OnPreviewCenter(*device, head);
    case kCmdTalkCenter: return OnTalkCenter(*device, head);
    case kCmdBroadcastCenter: return OnBroadcastCenter(*device, head);
    case kCmdRecSearchCenter: return OnRecSearchCenter(*device, head);
    case kCmdRecFileCenter: return OnRecFileCenter(*device, head);
    default: break;
    }
    return 0;
}

// Builds a login object from what the device registered with, as no login reply arrives on this
// connection. The event is set on failure and on a duplicate too, since the request waiting on the
// slot has to wake in each case.
int ChannelTCP::OnLogonCenter(CDevice& device, const unsigned char* head)
{
    CEvent& event = device.Event(CDevice::kLoginSlot);
    const CenterAnswer answer = ReadCenterAnswer(head);
    if (answer.result != 0 || device.Get(CDevice::kLoginSlot) != nullptr) {
        if (answer.result == 0)
            LogPrint(4, "OnLogonCenter发现重复对象(%u),addr=%s[%s(%d)]", answer.deviceId,
                     GetPeerText().c_str(), __FILE__, __LINE__);
        event.Set();
        return kAnswerTaken;
    }
    auto* login = AdoptNew<CLogin>("OnLogonCenter", event, kLoginSession, nullptr, NoticeWindow());
    if (login == nullptr)
        return 0;
    // The numeric fields are read from fixed byte offsets of the registration record, so they
    // depend on its layout.
    const unsigned char* record = device.DeviceInfo();
    _SERVER_INFO_S info{};
    CopyText(info.address, sizeof info.address, GetPeer().GetIpString().c_str());
    info.port = GetPeer().port();
    CopyText(info.deviceName, sizeof info.deviceName, device.IdText());
    info.deviceId = WordAt(record, 132);
    CopyText(info.user, sizeof info.user, device.User());
    info.userValue = device.LoginValue();
    info.one = 1;
    info.record0 = WordAt(record, 0);
    info.replyWord8 = answer.deviceId;
    info.replyVersion = device.Version();
    info.replyWord16 = device.Param();
    info.record136 = WordAt(record, 136);
    info.deviceType = WordAt(record, 140);
    info.record144 = WordAt(record, 144);
    info.record148 = WordAt(record, 148);
    info.record152 = WordAt(record, 152);
    std::memcpy(info.streamFormats, record + kStreamFormats, sizeof info.streamFormats);
    login->AdoptCenter(info, record);
    // The slot is filled after AdoptCenter and before the event: in another order the woken
    // request could find an empty slot or a half-filled login.
    device.Set(CDevice::kLoginSlot, login);
    event.Set();
    return kAnswerTaken;
}

int ChannelTCP::OnPreviewCenter(CDevice& device, const unsigned char* head)
{
    const CenterAnswer answer = ReadCenterAnswer(head);
    // Tested before the channel number selects an event. Channel 3 passes; channel 4 drops the
    // connection without waking a request.
    if (answer.Channel() > 3)
        return 0;
    CEvent& event = device.PreviewEvent(answer.Channel());
    if (answer.result != 0) {
        event.Set();
        return kAnswerTaken;
    }
    // For a UDP stream this connection only brings the confirmation. It adopts no object and its
    // type stays kNone, because the stream object already exists in the device's slot.
    if (answer.udpConfirmation) {
        ConfirmUdpStream(device, answer);
        event.Set();
        return kAnswerTaken;
    }
    // The main and the second stream of a channel have separate slots, so both can be open at
    // once; only the same pair of channel and stream is a duplicate.
    if (device.GetPreview(answer.Channel(), answer.SecondStream()) != nullptr) {
        LogPrint(4, "OnPreviewCenter发现重复对象(%u),subflow=%d,addr=%s[%s(%d)]", answer.deviceId,
                 int(answer.SecondStream()), GetPeerText().c_str(), __FILE__, __LINE__);
        event.Set();
        return kAnswerTaken;
    }
    auto* preview = AdoptNew<CCenterPreview>("OnPreviewCenter", event, kLiveStream, nullptr, NoticeWindow());
    if (preview == nullptr)
        return 0;
    // No command-0 answer comes on this connection to switch the head format, so it is switched
    // before the first media packet is read.
    SetMediaHeadOn();
    _OPEN_PREVIEW_INFO_S settings = device.OpenSettings(answer.Channel(), answer.SecondStream());
    settings.channel = uint8_t(answer.Channel());
    settings.subflow = answer.SecondStream() ? 1 : 0;
    // The words an open reply would carry: the packet's words 2 and 3, and
    // the param word the device registered with.
    unsigned char reply[kCommHeadSize] = {};
    PutWord(reply, 8, WordAt(head, 8));
    PutWord(reply, 12, WordAt(head, 12));
    PutWord(reply, 16, device.Param());
    preview->Opened(reply, device.DeviceInfo(), GetPeer().GetIpString().c_str(), GetPeer().port(),
                    device.User(), settings, NoticeWindow());
    preview->SetReceiving(0);  // the request switches it on once it hands it out
    preview->SetDevice(&device);
    device.SetPreview(answer.Channel(), answer.SecondStream(), preview);
    event.Set();
    return kAnswerTaken;
}

// Completes a UDP stream that is waiting in the device's slot. The reference taken by
// AcquirePreview is given back through held on both ways out.
void ChannelTCP::ConfirmUdpStream(CDevice& device, const CenterAnswer& answer)
{
    // The stream the request made waits in its slot; held by a reference,
    // as a request that gave up meanwhile drops it.
    std::string peer;
    ChannelBase* held = nullptr;
    auto* stream = dynamic_cast<CUdpPreview*>(
        device.AcquirePreview(answer.Channel(), answer.SecondStream(), peer, &held));
    if (stream == nullptr) {
        // The slot can hold a preview that is not a UDP one. The cast then gives null although a
        // reference was taken, and without this release the channel would never be freed.
        if (held != nullptr)
            held->Release();
        return;
    }
    _OPEN_PREVIEW_INFO_S settings = device.OpenSettings(answer.Channel(), answer.SecondStream());
    settings.channel = uint8_t(answer.Channel());
    settings.subflow = answer.SecondStream() ? 1 : 0;
    unsigned char reply[kCommHeadSize] = {};
    PutWord(reply, 8, answer.deviceId);
    PutWord(reply, 12, 1);
    PutWord(reply, 16, device.Param());
    stream->OpenedCenter(reply, device.DeviceInfo(), GetPeer().GetIpString().c_str(), GetPeer().port(),
                         device.User(), device.Password(), settings, NoticeWindow());
    // Marked ready only after the stream has been filled in, and before the caller sets the event
    // that wakes the request.
    device.SetUdpReady(answer.Channel(), answer.SecondStream(), true);
    held->Release();
}

// Builds the talk object with the callback and its value kept at the device. A device's refusal
// and a duplicate both leave this connection open without an object.
int ChannelTCP::OnTalkCenter(CDevice& device, const unsigned char* head)
{
    CEvent& event = device.Event(CDevice::kTalkSlot);
    const CenterAnswer answer = ReadCenterAnswer(head);
    if (answer.result != 0) {
        LogPrint(4, "OnTalkCenter失败(%u),ret=%u,addr=%s[%s(%d)]", answer.deviceId, answer.result,
                 GetPeerText().c_str(), __FILE__, __LINE__);
        event.Set();
        return kAnswerTaken;
    }
    if (device.Get(CDevice::kTalkSlot) != nullptr) {
        LogPrint(4, "OnTalkCenter发现重复对象(%u),addr=%s[%s(%d)]", answer.deviceId, GetPeerText().c_str(),
                 __FILE__, __LINE__);
        event.Set();
        return kAnswerTaken;
    }
    auto* talk = AdoptNew<CTalkback>("OnTalkCenter", event, kTalk, nullptr, NoticeWindow());
    if (talk == nullptr)
        return 0;
    talk->AdoptCenter(device.Block(), GetPeer().GetIpString().c_str(), GetPeer().port(), device.User(),
                      device.TalkCallback(), device.TalkValue(), answer.deviceId);
    device.Set(CDevice::kTalkSlot, talk);
    event.Set();
    return kAnswerTaken;
}

// Like the other handlers, but the broadcast manager must also accept the object. The device's
// slot is filled after that, so it never holds a broadcast the manager turned down.
int ChannelTCP::OnBroadcastCenter(CDevice& device, const unsigned char* head)
{
    CEvent& event = device.Event(CDevice::kBroadcastSlot);
    const CenterAnswer answer = ReadCenterAnswer(head);
    if (answer.result != 0) {
        event.Set();
        return kAnswerTaken;
    }
    if (device.Get(CDevice::kBroadcastSlot) != nullptr) {
        LogPrint(4, "OnBroadcastCenter发现重复对象(%u),addr=%s[%s(%d)]", answer.deviceId,
                 GetPeerText().c_str(), __FILE__, __LINE__);
        event.Set();
        return kAnswerTaken;
    }
    BroadcastManager& manager = BroadcastManager::Instance();
    auto* broadcast =
        AdoptNew<CVoiceBroadcast>("OnBroadcastCenter", event, kBroadcast, nullptr, manager.NoticeWindow());
    if (broadcast == nullptr)
        return 0;
    broadcast->AdoptCenter(device.Block(), GetPeer().GetIpString().c_str(), GetPeer().port(), device.IdText(),
                           device.User(), device.Password(), answer.deviceId);
    if (!manager.AddCenter(*broadcast, *this)) {
        // Broadcast was closed since the request asked: nothing to send to
        // it, so the connection goes (quietly: the object is not open).
        broadcast->SetOpen(false);
        event.Set();
        return 0;
    }
    device.Set(CDevice::kBroadcastSlot, broadcast);
    event.Set();
    return kAnswerTaken;
}

int ChannelTCP::OnRecSearchCenter(CDevice& device, const unsigned char* head)
{
    CEvent& event = device.Event(CDevice::kRecSearchSlot);
    const CenterAnswer answer = ReadCenterAnswer(head);
    if (answer.result != 0 || device.Get(CDevice::kRecSearchSlot) != nullptr) {
        // One line logs both cases: a ret of 0 here means the slot was already taken, any other
        // value is the device's own refusal.
        LogPrint(4, "OnRecSearchCenter失败(%u),ret=%u,addr=%s[%s(%d)]", answer.deviceId, answer.result,
                 GetPeerText().c_str(), __FILE__, __LINE__);
        event.Set();
        return kAnswerTaken;
    }
    auto* search = AdoptNew<CRecFileSearch>("OnRecSearchCenter", event, kRecordSearch, nullptr);
    if (search == nullptr)
        return 0;
    // ForgetOwnerAtDevice finds the device again by this ID when the connection ends; without it
    // the slot would keep pointing at this object.
    search->SetDeviceId(device.GetDeviceId());
    search->SetOpen(true);
    device.Set(CDevice::kRecSearchSlot, search);
    event.Set();
    return kAnswerTaken;
}

// Fills the device's record file slot. While the slot is taken, a further connection is left
// without an owner and with type kNone, so its end neither clears the slot nor produces a notice.
int ChannelTCP::OnRecFileCenter(CDevice& device, const unsigned char* head)
{
    CEvent& event = device.Event(CDevice::kRecFileSlot);
    const CenterAnswer answer = ReadCenterAnswer(head);
    if (answer.result != 0 || device.Get(CDevice::kRecFileSlot) != nullptr) {
        LogPrint(4, "OnRecFileCenter失败(%u),ret=%u,addr=%s[%s(%d)]", answer.deviceId, answer.result,
                 GetPeerText().c_str(), __FILE__, __LINE__);
        event.Set();
        return kAnswerTaken;
    }
    auto* file = AdoptNew<CRecordFile>("OnRecFileCenter", event, kRecordFile, nullptr, NoticeWindow());
    if (file == nullptr)
        return 0;
    file->SetDeviceId(device.GetDeviceId());
    device.Set(CDevice::kRecFileSlot, file);
    event.Set();
    return kAnswerTaken;
}

// Wakes whoever waits and then undoes the registration of the owner. A main connection takes its
// device off the server; other types leave their device's slot and may post a close notice. While
// the server closes, the waiters still wake, but no notice is sent.
void ChannelTCP::OnChannelDisconnected(int reason)
{
    CObjectBase* owner = ownerObject_;
    LogPrint(2, "channel disconnect(%d),type=%d,this=%p,addr=%s[%s(%d)]", reason, GetType(),
             static_cast<void*>(this), GetPeerText().c_str(), __FILE__, __LINE__);
    // Set before the owner is looked at, so that a request waiting for a reply on this connection
    // wakes even when no object was adopted.
    ReplyEvent().Set();
    if (owner == nullptr)
        return;
    if (GetType() == kCenterMain) {
        // The cast holds because kCenterMain is set only after a CDevice has been adopted.
        auto* device = static_cast<CDevice*>(owner);
        // Requests that wait on this device wake at once, also when the
        // server is closing.
        device->DisconnectEvent().Set();
        if (server_->Closing())
            return;
        LogPrint(7, "main channel disconnect,this=%p,addr=%s[%s(%d)]", static_cast<void*>(this),
                 GetPeerText().c_str(), __FILE__, __LINE__);
        server_->RemoveDevice(device->GetDeviceId(), this);
        server_->RemoveSource(*device);
        device->NotifyOffline();
        return;
    }
    // Off the broadcast list also while the service closes: the list would
    // keep a connection that is gone.
    if (GetType() == kBroadcast) {
        if (server_->Closing())
            owner->SetOpen(false);
        BroadcastManager::Instance().TakeOff(*static_cast<CVoiceBroadcast*>(owner));
    }
    if (server_->Closing())
        return;
    // The slot is cleared before the notice is queued, so a user who reacts to it with a new
    // request does not meet the dead object there.
    ForgetOwnerAtDevice(GetType());
    NoticeRecord* notice = owner->GetCloseMsg();
    if (notice != nullptr)
        CNetManager::Messages().AddMsg(notice);
}

// Takes the owner out of the slot that its channel type names. If the device is no longer
// registered, there is no slot left to clear. Main connections do not come here, as
// OnChannelDisconnected handles them earlier.
void ChannelTCP::ForgetOwnerAtDevice(int type)
{
    CObjectBase* owner = ownerObject_;
    DeviceRef device = server_->QueryDeviceObj(owner->GetDeviceId());
    if (!device)
        return;
    switch (type) {
    case kLoginSession: device->ClearIf(CDevice::kLoginSlot, owner); break;
    case kRecordSearch: device->ClearIf(CDevice::kRecSearchSlot, owner); break;
    case kRecordFile: device->ClearIf(CDevice::kRecFileSlot, owner); break;
    case kTalk: device->ClearIf(CDevice::kTalkSlot, owner); break;
    case kBroadcast: device->ClearIf(CDevice::kBroadcastSlot, owner); break;
    case kLiveStream:
        owner->SetDevice(nullptr);
        // The channel type does not tell which stream this was, so the owner is looked for among
        // both the main and the second streams.
        device->ClearPreview(owner, false);
        device->ClearPreview(owner, true);
        break;
    default: break;
    }
}
