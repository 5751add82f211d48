#pragma once

// What a live stream's callbacks delivered, for the UDP preview tests: the
// first byte of every item and the count of close notices (code 1), with a
// condition that each delivery signals.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "netclient/DevlinkApi.h"

namespace firstbytes {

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

}  // namespace firstbytes
