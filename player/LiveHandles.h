#pragma once

#include <mutex>
#include <set>

namespace vidplay {

// The objects of one kind that are alive now. A handle a caller passes in is
// used only when it is registered here, so a stale or made-up handle is
// refused without reading memory the library does not own.
template <class T>
class LiveHandles {
public:
    void Add(T* object)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        live_.insert(object);
    }
    // False when `object` was not registered.
    bool Remove(const void* object)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return live_.erase(static_cast<T*>(const_cast<void*>(object))) > 0;
    }
    // The object when `handle` names a live one, else null.
    T* Find(const void* handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = live_.find(static_cast<T*>(const_cast<void*>(handle)));
        return it == live_.end() ? nullptr : *it;
    }

private:
    std::mutex mutex_;
    std::set<T*> live_;
};

}  // namespace vidplay
