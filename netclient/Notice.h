#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "netclient/base/SyncObjects.h"
#include "netclient/base/ThreadBase.h"
#include "platform/winmsg/WindowMessages.h"

// How notices reach the caller: the notice callback when one is set (called
// on the thread that raised the notice; its result is not used), otherwise a
// window message to the notice window (message number of NET_InitLib, WPARAM
// the code, LPARAM the record's address): sent and waited for when the
// notice is synchronous, posted otherwise. Without either nothing happens.
using NET_MsgCallback = int (*)(int code, void* record);

void SetNoticeCallback(NET_MsgCallback callback);
NET_MsgCallback GetNoticeCallback();
void SetNoticeMessage(uint32_t message);
uint32_t GetNoticeMessage();

void DeliverNotice(int code, void* record, WinHandle window, bool synchronous);

// A notice kept for later delivery by the message thread; its record is
// freed with freeRecord after delivery (or when it is dropped).
struct NoticeRecord {
    WinHandle window = nullptr;
    uint32_t code = 0;
    void* record = nullptr;
    void (*freeRecord)(void*) = nullptr;
};

// Delivers deferred notices one at a time, synchronously, on its own
// thread; between them it waits at most 10 ms of the library clock (a new
// notice or a stop ends the wait at once). Notices still queued when it is
// destroyed are freed undelivered.
class MessageThread : public CThreadBase {
public:
    MessageThread() = default;
    ~MessageThread() override;

    // Takes the record (null is ignored).
    void AddMsg(NoticeRecord* notice);
    size_t Queued();

    int Run() override;
    void OnStopRequested() override;

private:
    static void Free(NoticeRecord* notice);

    std::mutex mutex_;
    std::deque<NoticeRecord*> queue_;
    CEvent wake_{false, false};
};
