/*
 * Emulates window messages with one thread and one queue for each registered handle. Posts and
 * sends both go through Enqueue() to the window's Pump(), which calls the procedure; a send also
 * carries a Reply on which its caller blocks. g_mutex guards the registry and each window's mutex
 * guards its queue, counts and stop flag; where both are held, g_mutex is taken first. The
 * procedure runs with neither held, so it may post or send itself.
 */
#include "platform/winmsg/WindowMessages.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A send waiting for its answer.
struct Reply {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool handled = false;
    WinResult result = 0;

    // The sender waits for done, not for the notification itself, so a reply finished before the
    // wait begins is not missed.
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
    std::shared_ptr<Reply> reply;        // null for a post
    std::shared_ptr<const void> record;  // what lParam points at, for a post that carries it
    size_t recordBytes = 0;
};

struct Window {
    WindowProc proc;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Item> queue;
    size_t posts = 0;  // queued posts and their record bytes
    size_t postBytes = 0;
    bool stopping = false;
    std::thread thread;
    std::thread::id threadId;
};

std::mutex g_mutex;
std::map<WinHandle, std::shared_ptr<Window>> g_windows;

// The returned pointer keeps the window alive for its caller even if the handle is unregistered
// meanwhile.
std::shared_ptr<Window> Find(WinHandle handle)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = g_windows.find(handle);
    return it != g_windows.end() ? it->second : nullptr;
}

// The thread holds its own copy of the pointer, so the window outlives its registry entry until
// this function returns.
void Pump(const std::shared_ptr<Window>& window)
{
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> lock(window->mutex);
            window->cv.wait(lock, [&] { return window->stopping || !window->queue.empty(); });
            // Checked before the queue, so messages still waiting when the window stops do not
            // reach the procedure.
            if (window->stopping)
                break;
            item = std::move(window->queue.front());
            window->queue.pop_front();
            // The counts cover queued posts only; the message in hand no longer weighs on the
            // limit.
            if (!item.reply) {
                --window->posts;
                window->postBytes -= item.recordBytes;
            }
        }
        const WinResult result = window->proc(item.message, item.wParam, item.lParam);
        if (item.reply)
            item.reply->Finish(true, result);
    }
    std::deque<Item> left;
    {
        std::lock_guard<std::mutex> guard(window->mutex);
        // Enqueue() refuses items once stopping is set, so nothing can join the queue after this
        // swap. Senders are answered and records released outside the lock.
        left.swap(window->queue);
    }
    for (Item& item : left) {
        if (item.reply)
            item.reply->Finish(false, 0);
    }
}

bool OverLimit(const Window& window, const PostLimit& limit, size_t recordBytes)
{
    // Asks whether one more post would pass a bound: with a limit of 3 posts, 3 queued is over and
    // 2 is not. With 900 bytes queued and a limit of 1000, a record of 200 is over.
    return (limit.posts != 0 && window.posts + 1 > limit.posts) ||
           (limit.bytes != 0 && window.postBytes + recordBytes > limit.bytes);
}

// Drops the oldest queued post; false when none is queued.
bool DropOldestPost(Window& window, std::shared_ptr<const void>& released)
{
    for (auto it = window.queue.begin(); it != window.queue.end(); ++it) {
        // Sends are passed over, since dropping one would leave its caller waiting for an answer.
        if (it->reply)
            continue;
        --window.posts;
        window.postBytes -= it->recordBytes;
        // Handed to the caller because letting go of the last reference can run the record's
        // deleter, which should not happen under the window's lock.
        released = std::move(it->record);
        window.queue.erase(it);
        return true;
    }
    return false;
}

PostResult Enqueue(WinHandle handle, Item item, PostLimit limit = PostLimit())
{
    std::shared_ptr<Window> window = Find(handle);
    if (!window)
        return PostResult::noWindow;
    // Records of dropped posts are let go after the window's lock.
    std::vector<std::shared_ptr<const void>> released;
    PostResult result = PostResult::posted;
    {
        std::lock_guard<std::mutex> guard(window->mutex);
        if (window->stopping)
            return PostResult::noWindow;
        if (!item.reply) {
            while (OverLimit(*window, limit, item.recordBytes)) {
                released.emplace_back();
                // Stops when no post is left to drop, and the new one is queued even so: a
                // 1500-byte record under a 1000-byte limit empties the queue of posts and then
                // goes in alone.
                if (!DropOldestPost(*window, released.back()))
                    break;
                result = PostResult::droppedOldest;
            }
            ++window->posts;
            window->postBytes += item.recordBytes;
        }
        window->queue.push_back(std::move(item));
        window->cv.notify_one();
    }
    return result;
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
        // Pump() takes this mutex first, so the procedure cannot run before threadId is set.
        // g_mutex, still held, keeps other threads from finding the window before its thread
        // exists.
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
        // Erased before the stop, so new posts and sends find no window and the handle can be
        // registered again.
        g_windows.erase(it);
    }
    {
        std::lock_guard<std::mutex> guard(window->mutex);
        window->stopping = true;
        window->cv.notify_all();
    }
    // Joined with no lock held, because the message in hand may need either mutex to finish. A
    // thread cannot join itself, so a call from the window's own thread detaches it.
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
    // Queueing here would block the thread on a message that only it can handle. The direct call
    // therefore runs ahead of whatever is queued.
    if (window->threadId == std::this_thread::get_id()) {
        const WinResult value = window->proc(message, wParam, lParam);
        if (result != nullptr)
            *result = value;
        return true;
    }
    auto reply = std::make_shared<Reply>();
    if (Enqueue(handle, Item{message, wParam, lParam, reply, nullptr, 0}) == PostResult::noWindow)
        return false;
    std::unique_lock<std::mutex> lock(reply->mutex);
    // Also ends when the window stops first: Pump() finishes leftover sends with handled false,
    // and *result then stays untouched.
    reply->cv.wait(lock, [&] { return reply->done; });
    if (reply->handled && result != nullptr)
        *result = reply->result;
    return reply->handled;
}

bool PostWindowMessage(WinHandle handle, WinMessage message, WinWParam wParam, WinLParam lParam)
{
    return Enqueue(handle, Item{message, wParam, lParam, nullptr, nullptr, 0}) != PostResult::noWindow;
}

PostResult PostWindowRecord(WinHandle handle, WinMessage message, WinWParam wParam,
                            std::shared_ptr<const void> record, size_t recordBytes, PostLimit limit)
{
    // Read before the record is moved into the item, which leaves the local pointer empty.
    const auto lParam = reinterpret_cast<WinLParam>(record.get());
    return Enqueue(handle, Item{message, wParam, lParam, nullptr, std::move(record), recordBytes}, limit);
}

size_t WindowQueueLength(WinHandle handle)
{
    std::shared_ptr<Window> window = Find(handle);
    if (!window)
        return 0;
    std::lock_guard<std::mutex> guard(window->mutex);
    // The message being handled has already left the queue and is not counted.
    return window->queue.size();
}
