/*
 * Routes each notice to the callback if one is set, otherwise to a window as a sent or posted
 * message. Posted notices take a copy of their record through PostNotice and PostNoticeCopy, while
 * MessageThread keeps a queue of owned records and delivers them synchronously through
 * DeliverNotice. Callback, message number and queue limit are process-wide atomics read at each
 * delivery, so a change applies from the next notice on.
 */
#include "netclient/Notice.h"

#include <atomic>
#include <cstring>
#include <new>

#include "netclient/NetLog.h"

namespace {

std::atomic<NET_MsgCallback> g_callback{nullptr};
std::atomic<uint32_t> g_message{0};
std::atomic<size_t> g_queuePosts{kNoticeQueuePosts};
std::atomic<uint64_t> g_dropped{0};

constexpr int32_t kIdleWaitMs = 10;

}  // namespace

void SetNoticeCallback(NET_MsgCallback callback)
{
    g_callback = callback;
}

NET_MsgCallback GetNoticeCallback()
{
    return g_callback;
}

void SetNoticeMessage(uint32_t message)
{
    g_message = message;
}

uint32_t GetNoticeMessage()
{
    return g_message;
}

void DeliverNotice(int code, void* record, WinHandle window, bool synchronous)
{
    // Loaded once, so that clearing the callback from another thread cannot leave a null pointer
    // between the test and the call.
    if (NET_MsgCallback callback = g_callback.load()) {
        callback(code, record);
        return;
    }
    if (window == nullptr)
        return;
    // The window gets the bare address and no copy is made, so for a posted message the record
    // must stay valid until the window has read it.
    const WinWParam wParam = WinWParam(code);
    const WinLParam lParam = reinterpret_cast<WinLParam>(record);
    if (synchronous)
        SendWindowMessage(window, g_message, wParam, lParam);
    else
        PostWindowMessage(window, g_message, wParam, lParam);
}

bool NoticeGoesToWindow(WinHandle window)
{
    return g_callback.load() == nullptr && window != nullptr;
}

void PostNoticeCopy(int code, void* record, std::shared_ptr<const void> copy, size_t bytes, WinHandle window)
{
    if (NET_MsgCallback callback = g_callback.load()) {
        callback(code, record);
        return;
    }
    if (window == nullptr || copy == nullptr)
        return;
    const PostResult result = PostWindowRecord(window, g_message, WinWParam(code), std::move(copy), bytes,
                                               PostLimit{g_queuePosts.load(), kNoticeQueueBytes});
    if (result != PostResult::droppedOldest)
        return;
    const uint64_t dropped = ++g_dropped;
    LogPrint(5, "通知窗口队列已满,丢弃最早的通知,共丢弃%llu条[%s(%d)]",
             static_cast<unsigned long long>(dropped), __FILE__, __LINE__);
}

void PostNotice(int code, void* record, size_t size, WinHandle window)
{
    // No copy is allocated when no window would read it. Should the callback be cleared before
    // PostNoticeCopy looks again, the null copy makes it return without posting.
    if (!NoticeGoesToWindow(window)) {
        PostNoticeCopy(code, record, nullptr, 0, window);
        return;
    }
    std::shared_ptr<unsigned char> copy(new (std::nothrow) unsigned char[size],
                                        std::default_delete<unsigned char[]>());
    if (copy == nullptr)
        return;
    std::memcpy(copy.get(), record, size);
    PostNoticeCopy(code, record, std::move(copy), size, window);
}

void SetNoticeQueueLimit(size_t posts)
{
    g_queuePosts = posts;
}

size_t NoticeQueueLimit()
{
    return g_queuePosts;
}

uint64_t NoticesDropped()
{
    return g_dropped;
}

MessageThread::~MessageThread()
{
    // The thread must have stopped before the queue is emptied, and while this class's Run and
    // OnStopRequested can still be called.
    Stop();
    std::lock_guard<std::mutex> guard(mutex_);
    for (NoticeRecord* notice : queue_)
        Free(notice);
    queue_.clear();
}

void MessageThread::Free(NoticeRecord* notice)
{
    if (notice->freeRecord != nullptr && notice->record != nullptr)
        notice->freeRecord(notice->record);
    delete notice;
}

void MessageThread::AddMsg(NoticeRecord* notice)
{
    if (notice == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // From here the queue owns the notice. Once the lock is released the thread may deliver
        // and free it, so it must not be touched below.
        queue_.push_back(notice);
    }
    LogPrint(6, "AddMsg is called!!![%s(%d)]", __FILE__, __LINE__);
    wake_.Set();
}

size_t MessageThread::Queued()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return queue_.size();
}

int MessageThread::Run()
{
    NoticeRecord* notice = nullptr;
    {
        // Handles at most one notice per call. It is taken out under the lock but delivered after
        // its release, so a callback may call AddMsg without deadlock.
        std::lock_guard<std::mutex> guard(mutex_);
        if (!queue_.empty()) {
            notice = queue_.front();
            queue_.pop_front();
        }
    }
    if (notice != nullptr) {
        DeliverNotice(int(notice->code), notice->record, notice->window, true);
        Free(notice);
        return 0;
    }
    wake_.Wait(kIdleWaitMs);
    return 0;
}

void MessageThread::OnStopRequested()
{
    // Ends an idle wait early, so that a stop does not have to sit it out.
    wake_.Set();
}
