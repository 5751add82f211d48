#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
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

// A posted notice: the callback gets record itself (valid during the call);
// a window gets a message that carries a copy of its size bytes, so that
// later notices reusing the record cannot change what the window reads.
void PostNotice(int code, void* record, size_t size, WinHandle window);
// As PostNotice, with the window's copy made by the caller (a record that
// points at more data carries that data too); bytes counts against the
// queue's bound.
void PostNoticeCopy(int code, void* record, std::shared_ptr<const void> copy, size_t bytes, WinHandle window);
// Whether a notice would go to a window (no callback set, a window given).
bool NoticeGoesToWindow(WinHandle window);

// The bound of a notice window's queue of posted notices (kernnet.ini
// NOTICE/QUEUE posts, default 1000; 32 MiB of records). A post past it
// drops the oldest posted notice; each drop is counted and logged.
constexpr size_t kNoticeQueuePosts = 1000;
constexpr size_t kNoticeQueueBytes = size_t(32) << 20;
void SetNoticeQueueLimit(size_t posts);
size_t NoticeQueueLimit();
// Posted notices dropped so far (process-wide).
uint64_t NoticesDropped();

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
    // The queue's lock, for the fork handlers that hold it over a fork.
    std::mutex& QueueLock() { return mutex_; }

    int Run() override;
    void OnStopRequested() override;

private:
    static void Free(NoticeRecord* notice);

    std::mutex mutex_;
    std::deque<NoticeRecord*> queue_;
    CEvent wake_{false, false};
};
