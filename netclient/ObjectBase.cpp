#include "netclient/ObjectBase.h"

#include <deque>
#include <mutex>
#include <unordered_set>

namespace {

constexpr size_t kParkedObjects = 10;

std::mutex& RegistryMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::unordered_set<const void*>& Registry()
{
    static auto* registry = new std::unordered_set<const void*>;
    return *registry;
}

std::mutex g_parkMutex;
std::deque<CObjectBase*> g_parked;

}  // namespace

CObjectBase::CObjectBase()
{
    objectLock_.Create(false);
    std::lock_guard<std::mutex> guard(RegistryMutex());
    Registry().insert(this);
}

CObjectBase::~CObjectBase()
{
    std::lock_guard<std::mutex> guard(RegistryMutex());
    Registry().erase(this);
}

NoticeRecord* CObjectBase::GetCloseMsg()
{
    return nullptr;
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

CObjectBase* CheckHandle(ObjectKind kind, const void* handle)
{
    if (handle == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard(RegistryMutex());
    if (Registry().count(handle) == 0)
        return nullptr;
    // Registered: the address is one of our objects and stays so while the
    // registry lock is held (a destructor unregisters under it).
    auto* object = const_cast<CObjectBase*>(static_cast<const CObjectBase*>(handle));
    if (!object->IsKindOf(kind) || !object->IsAlive())
        return nullptr;
    return object;
}

void ParkClosedObject(CObjectBase* object)
{
    if (object == nullptr)
        return;
    CObjectBase* pushedOut = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_parkMutex);
        if (g_parked.size() >= kParkedObjects) {
            pushedOut = g_parked.front();
            g_parked.pop_front();
        }
        object->SetAlive(false);
        g_parked.push_back(object);
    }
    try {
        delete pushedOut;
    } catch (...) {
    }
}

int ParkedObjectCount()
{
    std::lock_guard<std::mutex> guard(g_parkMutex);
    return int(g_parked.size());
}
