#include "platform/winmsg/WindowMessages.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A send waiting for its answer.
struct Reply {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool handled = false;
    WinResult result = 0;

    void Finish(bool wasHandled, WinResult value)
    {
        std::lock_guard<std::mutex> guard(mutex);
        done = true;
        handled = wasHandled;
        result = value;
        cv.notify_all();
    }
};

struct Item {
    WinMessage message;
    WinWParam wParam;
    WinLParam lParam;
    std::shared_ptr<Reply> reply;  // null for a post
};

struct Window {
    WindowProc proc;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Item> queue;
    bool stopping = false;
    std::thread thread;
    std::thread::id threadId;
};

std::mutex g_mutex;
std::map<WinHandle, std::shared_ptr<Window>> g_windows;

std::shared_ptr<Window> Find(WinHandle handle)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = g_windows.find(handle);
    return it != g_windows.end() ? it->second : nullptr;
}

void Pump(const std::shared_ptr<Window>& window)
{
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> lock(window->mutex);
            window->cv.wait(lock, [&] { return window->stopping || !window->queue.empty(); });
            if (window->stopping)
                break;
            item = window->queue.front();
            window->queue.pop_front();
        }
        const WinResult result = window->proc(item.message, item.wParam, item.lParam);
        if (item.reply)
            item.reply->Finish(true, result);
    }
    std::deque<Item> left;
    {
        std::lock_guard<std::mutex> guard(window->mutex);
        left.swap(window->queue);
    }
    for (Item& item : left) {
        if (item.reply)
            item.reply->Finish(false, 0);
    }
}

bool Enqueue(WinHandle handle, Item item)
{
    std::shared_ptr<Window> window = Find(handle);
    if (!window)
        return false;
    std::lock_guard<std::mutex> guard(window->mutex);
    if (window->stopping)
        return false;
    window->queue.push_back(std::move(item));
    window->cv.notify_one();
    return true;
}

}  // namespace

bool RegisterWindowProc(WinHandle handle, WindowProc proc)
{
    if (handle == nullptr || !proc)
        return false;
    auto window = std::make_shared<Window>();
    window->proc = std::move(proc);
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        if (!g_windows.emplace(handle, window).second)
            return false;
        std::lock_guard<std::mutex> inner(window->mutex);
        window->thread = std::thread(Pump, window);
        window->threadId = window->thread.get_id();
    }
    return true;
}

void UnregisterWindowProc(WinHandle handle)
{
    std::shared_ptr<Window> window;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        auto it = g_windows.find(handle);
        if (it == g_windows.end())
            return;
        window = it->second;
        g_windows.erase(it);
    }
    {
        std::lock_guard<std::mutex> guard(window->mutex);
        window->stopping = true;
        window->cv.notify_all();
    }
    if (window->thread.get_id() == std::this_thread::get_id())
        window->thread.detach();
    else
        window->thread.join();
}

bool SendWindowMessage(WinHandle handle, WinMessage message, WinWParam wParam, WinLParam lParam,
                       WinResult* result)
{
    std::shared_ptr<Window> window = Find(handle);
    if (!window)
        return false;
    if (window->threadId == std::this_thread::get_id()) {
        const WinResult value = window->proc(message, wParam, lParam);
        if (result != nullptr)
            *result = value;
        return true;
    }
    auto reply = std::make_shared<Reply>();
    if (!Enqueue(handle, Item{message, wParam, lParam, reply}))
        return false;
    std::unique_lock<std::mutex> lock(reply->mutex);
    reply->cv.wait(lock, [&] { return reply->done; });
    if (reply->handled && result != nullptr)
        *result = reply->result;
    return reply->handled;
}

bool PostWindowMessage(WinHandle handle, WinMessage message, WinWParam wParam, WinLParam lParam)
{
    return Enqueue(handle, Item{message, wParam, lParam, nullptr});
}
