#include "netclient/Notice.h"

#include <atomic>

#include "netclient/NetLog.h"

namespace {

std::atomic<NET_MsgCallback> g_callback{nullptr};
std::atomic<uint32_t> g_message{0};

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
    if (NET_MsgCallback callback = g_callback.load()) {
        callback(code, record);
        return;
    }
    if (window == nullptr)
        return;
    const WinWParam wParam = WinWParam(code);
    const WinLParam lParam = reinterpret_cast<WinLParam>(record);
    if (synchronous)
        SendWindowMessage(window, g_message, wParam, lParam);
    else
        PostWindowMessage(window, g_message, wParam, lParam);
}

MessageThread::~MessageThread()
{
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
    wake_.Set();
}
