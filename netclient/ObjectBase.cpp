#include "netclient/ObjectBase.h"

#include <pthread.h>

#include <deque>
#include <unordered_set>

#include "netclient/NetLog.h"
#include "netclient/Notice.h"
#include "netclient/base/ThreadCache.h"

namespace {

constexpr size_t kParkedObjects = 10;

std::unordered_set<const void*>& Registry()
{
    static auto* registry = new std::unordered_set<const void*>;
    return *registry;
}

// Guarded by HandleRegistryLock, as the registry.
std::deque<CObjectBase*>& Parked()
{
    static auto* parked = new std::deque<CObjectBase*>;
    return *parked;
}

// The parked objects go with the library: each unload would otherwise leave
// them behind (a preview holds over a megabyte), and a program that loads
// and unloads the library again and again would grow by them every time.
// Deleted once the unload has waited for every thread that could still park
// one: an upgrade worker or a broadcast open thread that holds the last
// reference of a closed object's channel parks the object when it ends. The
// list itself stays: a receive thread of a session left open at the
// process's exit may still park into it.
void DeleteParkedObjects()
{
    std::deque<CObjectBase*> parked;
    {
        std::lock_guard<std::mutex> guard(HandleRegistryLock());
        parked.swap(Parked());
    }
    for (CObjectBase* object : parked)
        DeleteClosedObject(object);
}

[[maybe_unused]] const bool g_parkedGoWithTheLibrary = (threadcache::AtUnloadEnd(DeleteParkedObjects), true);

}  // namespace

std::mutex& HandleRegistryLock()
{
    // Held over a fork: a forked child that exits deletes the closed objects
    // left in the free-object list under it, and no thread of the parent's
    // could let it go there. Nothing is locked under it, so it may be taken
    // after any other lock the fork holds.
    static std::mutex* mutex = [] {
        auto* made = new std::mutex;
        pthread_atfork([] { HandleRegistryLock().lock(); }, [] { HandleRegistryLock().unlock(); },
                       [] { HandleRegistryLock().unlock(); });
        return made;
    }();
    return *mutex;
}

CObjectBase::CObjectBase()
{
    objectLock_.Create(false);
    std::lock_guard<std::mutex> guard(HandleRegistryLock());
    Registry().insert(this);
}

CObjectBase::~CObjectBase()
{
    std::lock_guard<std::mutex> guard(HandleRegistryLock());
    Registry().erase(this);
}

NoticeRecord* CObjectBase::GetCloseMsg()
{
    return nullptr;
}

bool CObjectBase::CloseNoticeWanted(WinHandle window)
{
    return GetNoticeCallback() != nullptr || window != nullptr;
}

void CObjectBase::DeliverCloseNotice(int code, void* record, WinHandle window)
{
    DeliverNotice(code, record, window, true);
}

void CObjectBase::SetReceiving(int) {}

int CObjectBase::IsReceiving()
{
    return 0;
}

bool CObjectBase::IsParkable()
{
    return true;
}

void CObjectBase::SetDevice(CDevice* device)
{
    device_ = device;
}

CDevice* CObjectBase::GetDevice()
{
    return device_;
}

void CObjectBase::OnReceivePass() {}

bool CObjectBase::IsKindOf(ObjectKind) const
{
    return false;
}

HandleRef::HandleRef(HandleRef&& other) noexcept : object_(other.object_), channel_(other.channel_)
{
    other.object_ = nullptr;
    other.channel_ = nullptr;
}

HandleRef& HandleRef::operator=(HandleRef&& other) noexcept
{
    if (this != &other) {
        Reset();
        object_ = other.object_;
        channel_ = other.channel_;
        other.object_ = nullptr;
        other.channel_ = nullptr;
    }
    return *this;
}

void HandleRef::Reset()
{
    ChannelBase* channel = channel_;
    object_ = nullptr;
    channel_ = nullptr;
    if (channel != nullptr)
        channel->Release();
}

HandleRef CheckHandle(ObjectKind kind, const void* handle, HandleUse use)
{
    if (handle == nullptr)
        return HandleRef();
    std::lock_guard<std::mutex> guard(HandleRegistryLock());
    if (Registry().count(handle) == 0)
        return HandleRef();
    // Registered: the address is one of our objects and stays so while the
    // registry lock is held (a destructor unregisters under it).
    auto* object = const_cast<CObjectBase*>(static_cast<const CObjectBase*>(handle));
    if (!object->IsKindOf(kind) || !object->IsAlive())
        return HandleRef();
    // A request on the parent's connection would wait for an answer that
    // the parent's receive thread takes, if not for a lock the parent's
    // thread holds for good.
    if (use == HandleUse::call && object->Inherited())
        return HandleRef();
    // A channel drops its last reference under this lock and detaches its
    // owner there, so an alive owner's channel still holds a reference and
    // taking one more cannot revive a channel on its way out.
    ChannelBase* channel = object->GetChannel();
    if (channel == nullptr || channel->AddRef() <= 0)
        return HandleRef();
    return HandleRef(object, channel);
}

CObjectBase* RetireOwnerLocked(CObjectBase* owner)
{
    if (owner == nullptr)
        return nullptr;
    owner->SetAlive(false);
    owner->SetChannel(nullptr);
    // In a forked child the parent's object leaves the registry and is never
    // deleted: a thread of the parent's may have waited on its locks at the
    // fork (the receive lock's condition variable, whose destruction would
    // wait for that waiter for ever).
    if (owner->Inherited()) {
        Registry().erase(owner);
        return nullptr;
    }
    if (!owner->IsParkable()) {
        // Stopped: nobody else holds it any more, the caller deletes it.
        if (!owner->IsStopped())
            return nullptr;
        Registry().erase(owner);
        return owner;
    }
    Registry().erase(owner);
    std::deque<CObjectBase*>& parked = Parked();
    CObjectBase* pushedOut = nullptr;
    if (parked.size() >= kParkedObjects) {
        pushedOut = parked.front();
        parked.pop_front();
    }
    parked.push_back(owner);
    return pushedOut;
}

bool StopAndDestroy(ObjectKind kind, const void* handle)
{
    if (handle == nullptr)
        return false;
    CObjectBase* object = nullptr;
    ChannelBase* channel = nullptr;
    {
        std::lock_guard<std::mutex> guard(HandleRegistryLock());
        if (Registry().count(handle) == 0)
            return false;
        object = const_cast<CObjectBase*>(static_cast<const CObjectBase*>(handle));
        if (!object->IsKindOf(kind))
            return false;
        Registry().erase(object);
        ChannelBase* held = object->GetChannel();
        if (object->IsAlive() && held != nullptr && held->AddRef() > 0) {
            object->MarkStopped();
            channel = held;
        }
    }
    if (channel == nullptr) {
        DeleteClosedObject(object);
        return true;
    }
    object->SetOpen(false);
    object->SetReceiving(0);
    channel->DisconnectChannel();
    // The last reference of the channel deletes the object.
    channel->Release();
    return true;
}

void DeleteClosedObject(CObjectBase* object)
{
    try {
        delete object;
    } catch (...) {
    }
}

void ParkClosedObject(CObjectBase* object)
{
    if (object == nullptr)
        return;
    CObjectBase* pushedOut = nullptr;
    {
        std::lock_guard<std::mutex> guard(HandleRegistryLock());
        pushedOut = RetireOwnerLocked(object);
    }
    DeleteClosedObject(pushedOut);
}

int ParkedObjectCount()
{
    std::lock_guard<std::mutex> guard(HandleRegistryLock());
    return int(Parked().size());
}

CObjectBase* DetachOwnerLocked(ChannelBase& channel, CObjectBase*& owner)
{
    CObjectBase* detached = owner;
    owner = nullptr;
    channel.SetOwner(nullptr);
    return RetireOwnerLocked(detached);
}

int EndChannelRelease(ChannelBase& channel, int count, CObjectBase* pushedOut)
{
    if (count < 0) {
        LogPrint(6, "引用计数错误,ReleaseChannel=%d,addr=%s[%s(%d)]", count, channel.GetPeerText().c_str(),
                 __FILE__, __LINE__);
        return count;
    }
    if (count > 0)
        return count;
    DeleteClosedObject(pushedOut);
    try {
        delete &channel;
    } catch (...) {
    }
    return 0;
}
