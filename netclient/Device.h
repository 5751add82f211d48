#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "netclient/CenterWire.h"
#include "netclient/DevlinkTypes.h"
#include "netclient/ObjectBase.h"
#include "netclient/base/SyncObjects.h"

class ServerTCP;

// One device connected in center mode: the owner of its main connection,
// what it announced when it registered, and one slot per kind of object the
// caller may open on it, each with its own lock (a live stream request of
// channel 2 never waits for a login request of the same device). Requests
// wait on the kind's answer event and on the disconnect event.
class CDevice : public CObjectBase {
public:
    // The kinds of single slots; live streams have eight slots of their own.
    enum Slot { kLoginSlot, kTalkSlot, kBroadcastSlot, kRecSearchSlot, kRecFileSlot, kSlotCount };
    // The answer events: one per single slot, then one per live-stream
    // channel, then the main connection's loss.
    enum EventIndex { kPreviewEvent0 = kSlotCount, kDisconnectEvent = kPreviewEvent0 + 4, kEventCount };

    // Binds itself to its main channel as the channel's owner.
    CDevice(ChannelBase* mainChannel, ServerTCP* server);
    ~CDevice() override;

    // Fills what the registration carried and the peer of the main connection.
    void Fill(const CenterConnect& connect, uint32_t peerAddress, uint16_t peerPort);

    // Single slots (slot outside the kinds: null, nothing stored).
    CObjectBase* Get(Slot slot);
    void Set(Slot slot, CObjectBase* object);
    // Clears the slot only while it holds object; whether it did.
    bool ClearIf(Slot slot, CObjectBase* object);
    // The stored object with a reference on its channel (the caller releases
    // it) and the channel's peer text; null and an empty text when the slot
    // is empty or its object has no channel.
    CObjectBase* Acquire(Slot slot, std::string& peerText, ChannelBase** channel = nullptr);

    // Live-stream slots by channel (0 to 3) and stream: outside the range
    // Get gives null and Set does nothing.
    CObjectBase* GetPreview(uint32_t channel, bool secondStream);
    void SetPreview(uint32_t channel, bool secondStream, CObjectBase* object);
    CObjectBase* AcquirePreview(uint32_t channel, bool secondStream, std::string& peerText,
                                ChannelBase** held = nullptr);
    // Clears the first slot of the chosen stream that holds object.
    void ClearPreview(CObjectBase* object, bool secondStream);

    CEvent& Event(int index) { return events_[index]; }
    CEvent& PreviewEvent(uint32_t channel) { return events_[kPreviewEvent0 + (channel & 3)]; }
    CEvent& DisconnectEvent() { return events_[kDisconnectEvent]; }

    // The off-line notice: the check callback of the server (kind 0).
    void NotifyOffline();

    // Counted under the request lock of the live streams.
    bool CountOpenFailure(uint32_t channel, bool secondStream);
    void ClearOpenFailures(uint32_t channel, bool secondStream);
    uint32_t OpenFailures(uint32_t channel, bool secondStream);
    // The open settings a live-stream request stored for its handler.
    void SetOpenSettings(uint32_t channel, bool secondStream, const _OPEN_PREVIEW_INFO_S& settings);
    _OPEN_PREVIEW_INFO_S OpenSettings(uint32_t channel, bool secondStream);
    void SetLoginValue(uintptr_t value) { loginValue_ = value; }
    uintptr_t LoginValue() const { return loginValue_; }
    // A datagram stream's confirmation arrived (set by its handler, cleared
    // by the request before it asks); channels outside 0 to 3: nothing, false.
    void SetUdpReady(uint32_t channel, bool secondStream, bool ready);
    bool UdpReady(uint32_t channel, bool secondStream);
    // What a talk request stored for its handler.
    void SetTalkParams(NET_TALK_CALLBACK callback, uintptr_t userValue);
    NET_TALK_CALLBACK TalkCallback();
    uintptr_t TalkValue();

    ChannelBase* MainChannel() const { return GetChannel(); }
    ServerTCP* Server() const { return server_; }
    const unsigned char* DeviceInfo() const { return deviceInfo_; }
    const unsigned char* Block() const { return block_; }
    uint32_t DeviceType() const { return deviceType_; }
    uint32_t Version() const { return version_; }
    uint32_t Param() const { return param_; }
    uint32_t PeerAddress() const { return peerAddress_; }  // network order
    uint16_t PeerPort() const { return peerPort_; }
    const char* IdText() const { return idText_; }
    const char* User() const { return user_; }
    const char* Password() const { return password_; }

private:
    struct SlotEntry {
        std::mutex lock;
        CObjectBase* object = nullptr;
    };
    static CObjectBase* AcquireEntry(SlotEntry& entry, std::string& peerText, ChannelBase** held);
    SlotEntry* PreviewEntry(uint32_t channel, bool secondStream);

    ServerTCP* server_;
    struct ManualEvent : CEvent {
        ManualEvent() : CEvent(true, false) {}
    };
    ManualEvent events_[kEventCount];
    unsigned char deviceInfo_[268] = {};
    unsigned char block_[kCenterBlockSize] = {};
    uint32_t deviceType_ = 0;
    uint32_t version_ = 0;
    uint32_t param_ = 0;
    uint32_t peerAddress_ = 0;
    uint16_t peerPort_ = 0;
    char idText_[kCenterIdField] = {};
    char user_[kCenterUserField] = {};
    char password_[kCenterPasswordField] = {};
    uintptr_t loginValue_ = 0;
    SlotEntry slots_[kSlotCount];
    SlotEntry previews_[8];
    std::mutex requestLock_;
    OpenFailureCounter failures_;
    _OPEN_PREVIEW_INFO_S settings_[8] = {};
    bool udpReady_[8] = {};
    NET_TALK_CALLBACK talkCallback_ = nullptr;
    uintptr_t talkValue_ = 0;
};
