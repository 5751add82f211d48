#pragma once

#include <atomic>
#include <cstdint>

#include "netclient/ChannelBase.h"
#include "netclient/base/SyncObjects.h"

class CDevice;
struct NoticeRecord;

// The kinds a handle is checked against by the exports.
enum class ObjectKind { preview, login, talk, broadcast, decoder, picture, recordSearch, recordFile };

// The base of every channel owner object, the handles Devlink gives out.
// Every object registers itself while it exists, so that a handle check
// looks an address up instead of reading memory the library may not own.
class CObjectBase : public ChannelOwner {
public:
    CObjectBase();
    ~CObjectBase() override;
    CObjectBase(const CObjectBase&) = delete;
    CObjectBase& operator=(const CObjectBase&) = delete;

    // The close notice the owner raises when its channel ends (base: none).
    virtual NoticeRecord* GetCloseMsg();
    virtual void SetReceiving(int value);
    virtual int IsReceiving();
    // Whether a closed object goes to the free-object list (base: yes).
    virtual bool IsParkable();
    virtual void SetDevice(CDevice* device);
    virtual CDevice* GetDevice();
    virtual void OnReceivePass();
    // Whether the object is of a handle kind (a class and those derived from it).
    virtual bool IsKindOf(ObjectKind kind) const;

    ChannelBase* GetChannel() const { return channel_.load(); }
    void SetChannel(ChannelBase* channel) { channel_.store(channel); }
    uint32_t GetDeviceId() const { return deviceId_; }
    void SetDeviceId(uint32_t id) { deviceId_ = id; }
    bool IsAlive() const { return alive_.load() != 0; }
    void SetAlive(bool alive) { alive_.store(alive ? 1 : 0); }
    bool IsOpen() const { return open_.load() != 0; }
    void SetOpen(bool open) { open_.store(open ? 1 : 0); }
    // Serialises the owner's requests (one armed at a time on its channel).
    CSyncLock& ObjectLock() { return objectLock_; }

private:
    std::atomic<ChannelBase*> channel_{nullptr};
    uint32_t deviceId_ = 0xFFFFFFFFu;
    std::atomic<uint32_t> alive_{1};
    std::atomic<uint32_t> open_{0};
    CSyncLock objectLock_;
    CDevice* device_ = nullptr;
};

// The live object of a handle when it is an object of the library, of the
// kind, and alive; null otherwise. Never reads memory behind an unknown handle.
CObjectBase* CheckHandle(ObjectKind kind, const void* handle);

// Hands a closed owner to the free-object list: the alive flag goes to 0 and
// the object stays readable for the next ten closes; the oldest of more than
// ten is deleted (an exception from its destructor is swallowed).
void ParkClosedObject(CObjectBase* object);
// Objects in the free-object list now (at most 10).
int ParkedObjectCount();
