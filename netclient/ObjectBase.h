#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "netclient/ChannelBase.h"
#include "netclient/base/SyncObjects.h"
#include "netclient/base/ThreadBase.h"
#include "platform/winmsg/WindowMessages.h"

class CDevice;
struct NoticeRecord;

// The kinds a handle is checked against by the exports.
enum class ObjectKind { preview, login, talk, broadcast, decoder, picture, recordSearch, recordFile };

// What a handle is checked for: any call, or its close. In a forked child a
// handle the parent opened passes for its close only (Inherited).
enum class HandleUse { call, close };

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
    uint32_t GetDeviceId() const { return deviceId_.load(); }
    void SetDeviceId(uint32_t id) { deviceId_.store(id); }
    bool IsAlive() const { return alive_.load() != 0; }
    void SetAlive(bool alive) { alive_.store(alive ? 1 : 0); }
    // A stopped object that is not parkable is deleted by its channel when
    // the channel lets go of it (set under HandleRegistryLock).
    bool IsStopped() const { return stopped_.load(); }
    void MarkStopped() { stopped_.store(true); }
    bool IsOpen() const { return open_.load() != 0; }
    void SetOpen(bool open) { open_.store(open ? 1 : 0); }
    // Serialises the owner's requests (one armed at a time on its channel).
    CSyncLock& ObjectLock() { return objectLock_; }
    // Whether this process is a forked child of the one that made the
    // object: its connection is the parent's too and its receive thread
    // stayed there, and a thread of the parent's may hold its locks for
    // good (a request waiting for its answer holds the object lock). A
    // close of such an object lets go of the child's copy only: it sends
    // nothing, and takes no lock and waits for no thread of the parent's.
    bool Inherited() const { return madeIn_ != ForkGeneration(); }

protected:
    // The close notice code of a channel that ended, raised at once and
    // synchronously with the record copyRecord answers. The copy lives on
    // this stack for the call: it is what the caller reads while handling
    // the notice, and a later write to the owner's record cannot change it.
    // copyRecord takes whatever lock guards the record; it is not called
    // when neither a notice callback nor window would take the notice.
    // Always null: a close notice is never left to the message thread.
    template <typename CopyRecord>
    NoticeRecord* RaiseCloseNotice(int code, WinHandle window, CopyRecord copyRecord)
    {
        if (!CloseNoticeWanted(window))
            return nullptr;
        auto record = copyRecord();
        DeliverCloseNotice(code, &record, window);
        return nullptr;
    }

private:
    static bool CloseNoticeWanted(WinHandle window);
    static void DeliverCloseNotice(int code, void* record, WinHandle window);

    std::atomic<ChannelBase*> channel_{nullptr};
    // Set by an open while the channel's receive thread may already read it
    // (its log lines on a bad packet).
    std::atomic<uint32_t> deviceId_{0xFFFFFFFFu};
    std::atomic<uint32_t> alive_{1};
    std::atomic<uint32_t> open_{0};
    std::atomic<bool> stopped_{false};
    const uint32_t madeIn_ = ForkGeneration();
    CSyncLock objectLock_;
    CDevice* device_ = nullptr;
};

// The live object of a handle together with a reference on its channel,
// both taken under the handle registry's lock: while the holder lives, a
// close on another thread can neither free the channel nor park the object
// (the last reference is the holder's). Empty when the handle failed its
// check. Releasing the reference may end the channel, so a holder is never
// let go under the registry lock.
class HandleRef {
public:
    HandleRef() = default;
    ~HandleRef() { Reset(); }
    HandleRef(HandleRef&& other) noexcept;
    HandleRef& operator=(HandleRef&& other) noexcept;
    HandleRef(const HandleRef&) = delete;
    HandleRef& operator=(const HandleRef&) = delete;

    CObjectBase* get() const { return object_; }
    ChannelBase* channel() const { return channel_; }
    CObjectBase* operator->() const { return object_; }
    CObjectBase& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // The object as the class of the kind it was checked against.
    template <typename T>
    T* As() const
    {
        return static_cast<T*>(object_);
    }
    // Drops the channel reference; the holder is empty afterwards.
    void Reset();

private:
    friend HandleRef CheckHandle(ObjectKind kind, const void* handle, HandleUse use);
    HandleRef(CObjectBase* object, ChannelBase* channel) : object_(object), channel_(channel) {}

    CObjectBase* object_ = nullptr;
    ChannelBase* channel_ = nullptr;
};

// The handle's object with a reference on its channel when the handle is an
// object of the library, of the kind, alive and with a channel (and, for a
// call, not inherited); an empty holder otherwise. Never reads memory behind
// an unknown handle.
HandleRef CheckHandle(ObjectKind kind, const void* handle, HandleUse use = HandleUse::call);

// The lock of the handle registry and of the free-object list. A channel
// drops its references under it, so that a handle check either takes its
// reference first or finds the owner gone. It is taken last: nothing else is
// locked under it.
std::mutex& HandleRegistryLock();

// With HandleRegistryLock held, by the channel that let its owner go: the
// alive flag and channel pointer are cleared and, when the owner is
// parkable, it leaves the registry (its handle fails every check from now)
// and joins the free-object list; in a forked child an inherited owner only
// leaves the registry. Answers the object pushed out of the list
// (or null), which the caller deletes with DeleteClosedObject after
// unlocking.
CObjectBase* RetireOwnerLocked(CObjectBase* owner);
// The stop of an object that is destroyed instead of parked (a decoder):
// under HandleRegistryLock the handle leaves the registry, so a second stop
// or any later call finds nothing. An object whose channel still holds it is
// marked stopped, its connection closed, and its channel deletes it when it
// lets go; one the channel already let go of is deleted here. Whether the
// handle was a live object of the kind. The object is freed exactly once.
bool StopAndDestroy(ObjectKind kind, const void* handle);
// Deletes a pushed-out object; an exception from its destructor is swallowed.
void DeleteClosedObject(CObjectBase* object);

// With HandleRegistryLock held, by a channel whose last reference went: the
// owner leaves the channel (owner and the channel's own owner are cleared)
// and is retired as RetireOwnerLocked does. Answers the object pushed out of
// the free-object list (or null).
CObjectBase* DetachOwnerLocked(ChannelBase& channel, CObjectBase*& owner);
// The end of a release of a channel that deletes itself (ClientTCP,
// ClientUDP), outside HandleRegistryLock: a count below 0 is logged as a
// count error, one above 0 leaves everything as it is, and 0 deletes the
// pushed-out object and then the channel. Answers count.
int EndChannelRelease(ChannelBase& channel, int count, CObjectBase* pushedOut);

// The release of a channel that owns a handle object and deletes itself
// (but for one of an inherited owner, which a forked child leaves as it is).
// dropReference takes one reference off and answers the count left; it runs
// under HandleRegistryLock, and a count of 0 detaches the owner under the
// same lock, so that a handle check on another thread either took its
// reference first or finds the owner gone.
template <typename DropReference>
int ReleaseOwningChannel(ChannelBase& channel, CObjectBase*& owner, DropReference dropReference)
{
    CObjectBase* pushedOut = nullptr;
    int count = 0;
    bool inherited = false;
    {
        std::lock_guard<std::mutex> guard(HandleRegistryLock());
        count = dropReference();
        if (count == 0) {
            inherited = owner != nullptr && owner->Inherited();
            pushedOut = DetachOwnerLocked(channel, owner);
        }
    }
    // In a forked child the parent's channel is left as it is, as its owner
    // is (RetireOwnerLocked): its destructor would take the locks that the
    // parent's threads may hold for good there.
    if (inherited)
        return 0;
    return EndChannelRelease(channel, count, pushedOut);
}

// Hands a closed owner to the free-object list: the alive flag goes to 0 and
// the object stays readable for the next ten closes; the oldest of more than
// ten is deleted. The library's unload (and the process's exit) deletes the
// ones left, after the threads it waits for have ended.
void ParkClosedObject(CObjectBase* object);
// Objects in the free-object list now (at most 10).
int ParkedObjectCount();
