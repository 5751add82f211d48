/*
 * Keeps the state of one connected device: what it registered with, the objects opened on it, and
 * what its requests leave for their handlers. Each object slot has its own lock, while open
 * failures, open settings, datagram flags and talk parameters share requestLock_. Get and
 * GetPreview only look at a slot; Acquire and AcquirePreview also take a reference on the object's
 * channel, which the caller must release. The registration fields have no lock.
 */
#include "netclient/Device.h"

#include <cstring>

#include "netclient/Scramble.h"
#include "netclient/ServerTCP.h"

// Links both ways, object to channel and channel to owner; without a main channel the device stays
// unlinked.
CDevice::CDevice(ChannelBase* mainChannel, ServerTCP* server) : server_(server)
{
    SetChannel(mainChannel);
    if (mainChannel != nullptr)
        mainChannel->SetOwner(this);
}

CDevice::~CDevice()
{
    WipeSecret(password_, sizeof password_);
}

// Takes no lock, and neither do the getters of these fields, so it has to finish before other
// threads read them.
void CDevice::Fill(const CenterConnect& connect, uint32_t peerAddress, uint16_t peerPort)
{
    SetDeviceId(connect.deviceId);
    std::memcpy(deviceInfo_, connect.deviceInfo, sizeof deviceInfo_);
    std::memcpy(block_, connect.block, sizeof block_);
    deviceType_ = connect.deviceType;
    version_ = connect.version;
    param_ = connect.param;
    peerAddress_ = peerAddress;
    peerPort_ = peerPort;
    std::memcpy(idText_, connect.idText, sizeof idText_);
    std::memcpy(user_, connect.user, sizeof user_);
    std::memcpy(password_, connect.password, sizeof password_);
}

// The pointer comes without a reference, and nothing here keeps the object alive once the lock is
// released; use Acquire to work with it.
CObjectBase* CDevice::Get(Slot slot)
{
    if (slot < 0 || slot >= kSlotCount)
        return nullptr;
    std::lock_guard<std::mutex> guard(slots_[slot].lock);
    return slots_[slot].object;
}

void CDevice::Set(Slot slot, CObjectBase* object)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    std::lock_guard<std::mutex> guard(slots_[slot].lock);
    slots_[slot].object = object;
}

// Compares and clears under one lock, so late cleanup cannot remove a successor: if B has replaced
// A, ClearIf for A returns false and B stays.
bool CDevice::ClearIf(Slot slot, CObjectBase* object)
{
    if (slot < 0 || slot >= kSlotCount)
        return false;
    std::lock_guard<std::mutex> guard(slots_[slot].lock);
    if (slots_[slot].object != object)
        return false;
    slots_[slot].object = nullptr;
    return true;
}

CObjectBase* CDevice::AcquireEntry(SlotEntry& entry, std::string& peerText, ChannelBase** held)
{
    peerText.clear();
    // The lock order is slot first, then handle registry; code that holds the registry lock must
    // not take a slot lock.
    std::lock_guard<std::mutex> guard(entry.lock);
    if (entry.object == nullptr)
        return nullptr;
    // Taken under the registry lock, as a handle check does: a channel on
    // its way out has detached the object there and is not revived.
    ChannelBase* channel = nullptr;
    {
        std::lock_guard<std::mutex> registry(HandleRegistryLock());
        channel = entry.object->GetChannel();
        if (channel == nullptr || channel->AddRef() <= 0)
            return nullptr;
    }
    // The reference taken above keeps the channel usable here, after the registry lock is
    // released.
    peerText = channel->GetPeerText();
    if (held != nullptr)
        *held = channel;
    return entry.object;
}

CObjectBase* CDevice::Acquire(Slot slot, std::string& peerText, ChannelBase** held)
{
    peerText.clear();
    if (slot < 0 || slot >= kSlotCount)
        return nullptr;
    return AcquireEntry(slots_[slot], peerText, held);
}

CDevice::SlotEntry* CDevice::PreviewEntry(uint32_t channel, bool secondStream)
{
    if (channel > 3)
        return nullptr;
    // First streams use entries 0 to 3 and second streams 4 to 7, so the second stream of channel
    // 2 is entry 6. The caller still has to take the entry's lock.
    return &previews_[channel + (secondStream ? 4 : 0)];
}

CObjectBase* CDevice::GetPreview(uint32_t channel, bool secondStream)
{
    SlotEntry* entry = PreviewEntry(channel, secondStream);
    if (entry == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard(entry->lock);
    return entry->object;
}

void CDevice::SetPreview(uint32_t channel, bool secondStream, CObjectBase* object)
{
    SlotEntry* entry = PreviewEntry(channel, secondStream);
    if (entry == nullptr)
        return;
    std::lock_guard<std::mutex> guard(entry->lock);
    entry->object = object;
}

CObjectBase* CDevice::AcquirePreview(uint32_t channel, bool secondStream, std::string& peerText,
                                     ChannelBase** held)
{
    peerText.clear();
    SlotEntry* entry = PreviewEntry(channel, secondStream);
    return entry != nullptr ? AcquireEntry(*entry, peerText, held) : nullptr;
}

// Locks one entry at a time and stops at the first match, so an object stored under two channels
// keeps its later slot. The loop stays within 0 to 3, where PreviewEntry never gives null.
void CDevice::ClearPreview(CObjectBase* object, bool secondStream)
{
    for (uint32_t channel = 0; channel < 4; ++channel) {
        SlotEntry& entry = *PreviewEntry(channel, secondStream);
        std::lock_guard<std::mutex> guard(entry.lock);
        if (entry.object == object) {
            entry.object = nullptr;
            return;
        }
    }
}

void CDevice::NotifyOffline()
{
    if (server_ == nullptr)
        return;
    NET_CENTER_CHECK_CALLBACK callback = server_->CheckCallback();
    if (callback == nullptr)
        return;
    // The callback runs with none of the device's locks held, so it may call back into the device.
    // Whatever it throws ends here instead of unwinding into the code that reported the loss.
    try {
        callback(0, deviceType_, GetDeviceId(), param_, peerAddress_, peerPort_, idText_, user_, password_,
                 nullptr);
    } catch (...) {
    }
}

bool CDevice::CountOpenFailure(uint32_t channel, bool secondStream)
{
    std::lock_guard<std::mutex> guard(requestLock_);
    return failures_.Fail(channel, secondStream);
}

void CDevice::ClearOpenFailures(uint32_t channel, bool secondStream)
{
    std::lock_guard<std::mutex> guard(requestLock_);
    failures_.Succeed(channel, secondStream);
}

uint32_t CDevice::OpenFailures(uint32_t channel, bool secondStream)
{
    std::lock_guard<std::mutex> guard(requestLock_);
    return failures_.Count(channel, secondStream);
}

void CDevice::SetOpenSettings(uint32_t channel, bool secondStream, const _OPEN_PREVIEW_INFO_S& settings)
{
    if (channel > 3)
        return;
    std::lock_guard<std::mutex> guard(requestLock_);
    settings_[channel + (secondStream ? 4 : 0)] = settings;
}

// Returns a copy, so a later request that stores new settings does not change what the handler is
// working with.
_OPEN_PREVIEW_INFO_S CDevice::OpenSettings(uint32_t channel, bool secondStream)
{
    if (channel > 3)
        return _OPEN_PREVIEW_INFO_S{};
    std::lock_guard<std::mutex> guard(requestLock_);
    return settings_[channel + (secondStream ? 4 : 0)];
}

// Stores the flag but signals no event, so a handler that wakes a waiting request must call this
// first, or the request may still read false.
void CDevice::SetUdpReady(uint32_t channel, bool secondStream, bool ready)
{
    if (channel > 3)
        return;
    std::lock_guard<std::mutex> guard(requestLock_);
    udpReady_[channel + (secondStream ? 4 : 0)] = ready;
}

bool CDevice::UdpReady(uint32_t channel, bool secondStream)
{
    if (channel > 3)
        return false;
    std::lock_guard<std::mutex> guard(requestLock_);
    return udpReady_[channel + (secondStream ? 4 : 0)];
}

// Stores both values under one lock, but the getters lock separately: callback and value belong
// together only if no other talk request stores between the two reads.
void CDevice::SetTalkParams(NET_TALK_CALLBACK callback, uintptr_t userValue)
{
    std::lock_guard<std::mutex> guard(requestLock_);
    talkCallback_ = callback;
    talkValue_ = userValue;
}

NET_TALK_CALLBACK CDevice::TalkCallback()
{
    std::lock_guard<std::mutex> guard(requestLock_);
    return talkCallback_;
}

uintptr_t CDevice::TalkValue()
{
    std::lock_guard<std::mutex> guard(requestLock_);
    return talkValue_;
}
