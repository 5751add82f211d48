#pragma once

// What the UDP preview tests share: the open of a preview over UDP, and what
// its callbacks delivered: the first byte of every item and the count of close
// notices (code 1), with a condition that each delivery signals.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "netclient/ClientUDP.h"
#include "netclient/DevlinkApi.h"
#include "netclient/ObjectBase.h"
#include "netclient/UdpPreview.h"

namespace udppreview {

inline std::mutex g_mutex;
inline std::condition_variable g_changed;
inline std::vector<unsigned char> g_firstBytes;
inline int g_notices = 0;

inline void OnData(void*, const unsigned char* data, uintptr_t, uintptr_t, uint32_t, const _STREAM_FORMAT_S*)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_firstBytes.push_back(data[0]);
    g_changed.notify_all();
}

inline int OnNotice(int code, void*)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (code == 1)
        ++g_notices;
    g_changed.notify_all();
    return 0;
}

// Empties the record before a case.
inline void Forget()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_firstBytes.clear();
    g_notices = 0;
}

// Until the callbacks delivered count items, at most 10 s.
inline bool WaitForItems(size_t count)
{
    std::unique_lock<std::mutex> guard(g_mutex);
    return g_changed.wait_for(guard, std::chrono::seconds(10), [&] { return g_firstBytes.size() >= count; });
}

// NET_OpenPreviewChn's steps for transport 1, for the channel and stream that
// `record` names, to a device on 127.0.0.1; a center-mode stream puts its
// packets through the reordering engine. The handle is set when it answers 0.
// The data callback is OnData unless another is given.
inline int OpenUdpPreview(uint16_t port, _OPEN_PREVIEW_INFO_S record, const char* password, bool centerMode,
                          void*& handle, NET_PREVIEW_CALLBACK callback = OnData)
{
    record.transport = 1;
    record.callback = callback;
    auto* channel = new ClientUDP;
    auto* preview = new CUdpPreview(channel, nullptr);
    preview->SetCenterMode(centerMode);
    channel->AddRef();
    const int rc = preview->OpenUdp("127.0.0.1", port, "ID", "admin", password, record, nullptr);
    if (rc == 0)
        handle = preview;
    channel->Release();
    return rc;
}

// The local port of an open preview's UDP channel (0 for a closed handle).
inline uint16_t PreviewLocalPort(void* handle)
{
    HandleRef object = CheckHandle(ObjectKind::preview, handle);
    return object ? object.As<CUdpPreview>()->UdpChannel()->GetLocalPort() : 0;
}

// Closes an open preview (nothing for a closed handle).
inline void ClosePreview(void* handle)
{
    HandleRef object = CheckHandle(ObjectKind::preview, handle);
    if (object)
        object.As<CPreview>()->Close();
}

}  // namespace udppreview
