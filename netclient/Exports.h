#pragma once

// What every export file of libdevlink.so shares: the export attribute, the
// handle check with the channel reference an operation holds, and the checks
// of the texts an open carries. No exception leaves an export.

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "netclient/ChannelBase.h"
#include "netclient/ClientTCP.h"
#include "netclient/ClientUDP.h"
#include "netclient/DevlinkApi.h"
#include "netclient/NetManager.h"
#include "netclient/ObjectBase.h"

#define DEVLINK_EXPORT __attribute__((visibility("default")))

namespace devlink {

constexpr size_t kAddressField = 132;  // the address text field of every information record

// A handle operation: badHandle when the handle fails its kind's check for
// the use, else the operation while a holder keeps the object's channel
// referenced (taken under the registry lock, so a close on another thread
// cannot free either in between); an exception gives onError.
template <typename Fn>
int HandleOperation(ObjectKind kind, const void* handle, int badHandle, int onError, Fn operation,
                    HandleUse use = HandleUse::call)
{
    try {
        HandleRef object = CheckHandle(kind, handle, use);
        if (!object)
            return badHandle;
        return operation(*object);
    } catch (...) {
        return onError;
    }
}

// A close export of an object of type T (its Close()): a handle that fails
// its check for a close is ignored; 0 in every case.
template <typename T>
int CloseOperation(ObjectKind kind, const void* handle)
{
    HandleOperation(
        kind, handle, 0, 0,
        [](CObjectBase& object) {
            static_cast<T&>(object).Close();
            return 0;
        },
        HandleUse::close);
    return 0;
}

// The steps of every export that opens a channel: a Channel and its Owner
// (bound to it; given the library's notice window where it takes one), the
// export's own reference held around open, and the owner handed out in
// outHandle only when open answers 0. A failed open leaves through the
// free-object list when that reference, the last, is released. noMemory
// when either object (or the channel's packet buffer) cannot be made; else
// what open answers.
template <typename Owner, typename Channel = ClientTCP, typename Open>
int OpenOwnedChannel(int noMemory, void** outHandle, Open open)
{
    auto* channel = new (std::nothrow) Channel;
    if (channel == nullptr)
        return noMemory;
    if (!channel->Made()) {
        delete channel;
        return noMemory;
    }
    Owner* owner = nullptr;
    if constexpr (std::is_constructible_v<Owner, Channel*, WinHandle>)
        owner = new (std::nothrow) Owner(channel, CNetManager::Instance().NoticeWindow());
    else
        owner = new (std::nothrow) Owner(channel);
    if (owner == nullptr) {
        delete channel;
        return noMemory;
    }
    channel->AddRef();
    const int rc = open(*owner);
    if (rc == 0)
        *outHandle = owner;
    channel->Release();
    return rc;
}

inline bool Longer(const char* text, size_t limit)
{
    return std::strlen(text) > limit;
}

// The texts of an open that carries address, ID text and credentials: all
// present, the address fits its information field, user and password
// shorter than 16 characters and the ID text shorter than 64.
inline bool OpenTextsFit(const char* address, const char* idText, const char* user, const char* password)
{
    return address != nullptr && idText != nullptr && user != nullptr && password != nullptr &&
           !Longer(address, kAddressField - 1) && !Longer(user, 15) && !Longer(password, 15) &&
           !Longer(idText, 63);
}

}  // namespace devlink
