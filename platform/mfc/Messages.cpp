/*
 * Carries messages from other threads to window handlers on the GUI thread through one
 * process-wide queue. A sender wraps its message in a shared envelope, queues it, wakes the GUI
 * side and, unless it posted, waits for the envelope's state to become Done. The pump functions
 * take envelopes from the front and run the target's WindowProc with the queue unlocked.
 * setGuiThread must run first, because a send from the GUI thread skips the queue and calls the
 * handler directly.
 */
#include "platform/mfc/Messages.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/mfc/Backend.h"
#include "platform/mfc/Window.h"

namespace {

// An envelope goes from Waiting to Running to Done, or from Waiting to Abandoned when its sender's
// time runs out. Once Running it can no longer be abandoned.
enum class State { Waiting, Running, Done, Abandoned };

struct Envelope {
    HWND window = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::shared_ptr<void> payload;
    // No sender waits for it.
    bool posted = false;
    State state = State::Waiting;
    LRESULT result = 0;
};

// One mutex guards the queue, the GUI thread's identity and the state and result of queued
// envelopes; both condition variables are used with it.
struct Queue {
    std::mutex mutex;
    std::condition_variable arrived;   // the GUI side waits for messages
    std::condition_variable finished;  // senders wait for their handler
    std::deque<std::shared_ptr<Envelope>> waiting;
    std::thread::id guiThread;
    bool guiThreadSet = false;
};

Queue& queue()
{
    static Queue instance;
    return instance;
}

LRESULT deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* delivered)
{
    // The handle is looked up at delivery, not when the message was queued, so a window destroyed
    // in between gives a null target and no call.
    CWnd* target = windowFromHandle(window);
    *delivered = target != nullptr;
    return target == nullptr ? 0 : target->WindowProc(message, wParam, lParam);
}

// Takes the next message that still has a sender; null when none waits.
std::shared_ptr<Envelope> takeNext(std::unique_lock<std::mutex>&)
{
    Queue& q = queue();
    while (!q.waiting.empty()) {
        std::shared_ptr<Envelope> next = q.waiting.front();
        q.waiting.pop_front();
        if (next->state == State::Waiting) {
            // Set under the same lock as the pop, so a sender that times out sees either Waiting
            // or Running and knows whether the handler has begun.
            next->state = State::Running;
            return next;
        }
        // Abandoned: the sender gave up; dropping the envelope frees the
        // payload.
    }
    return nullptr;
}

void runOne(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Envelope>& envelope)
{
    // The handler runs unlocked because it may itself post or ask isGuiThread(), which lock this
    // non-recursive mutex; holding it here would deadlock.
    lock.unlock();
    bool delivered = false;
    LRESULT result =
        deliver(envelope->window, envelope->message, envelope->wParam, envelope->lParam, &delivered);
    lock.lock();
    envelope->result = result;
    envelope->state = State::Done;
    // All senders share this condition variable, so each is woken and checks its own envelope.
    queue().finished.notify_all();
}

}  // namespace

void setGuiThread()
{
    std::lock_guard<std::mutex> lock(queue().mutex);
    queue().guiThread = std::this_thread::get_id();
    queue().guiThreadSet = true;
}

bool isGuiThread()
{
    std::lock_guard<std::mutex> lock(queue().mutex);
    // Until setGuiThread() has run, this is false on every thread.
    return queue().guiThreadSet && queue().guiThread == std::this_thread::get_id();
}

namespace {

void queueEnvelope(const std::shared_ptr<Envelope>& envelope)
{
    Queue& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.waiting.push_back(envelope);
        q.arrived.notify_all();
    }
    // Called after the lock's scope has closed, so the backend is never entered with the queue
    // locked.
    backend().wakeGui();
}

bool sendEnvelope(HWND window, UINT message, WPARAM wParam, LPARAM lParam, std::shared_ptr<void> payload,
                  UINT timeoutMs, LRESULT* result)
{
    // Waiting here would block the thread that has to run the handler. The direct call also
    // overtakes messages still in the queue.
    if (isGuiThread()) {
        bool delivered = false;
        LRESULT value = deliver(window, message, wParam, lParam, &delivered);
        if (delivered && result != nullptr)
            *result = value;
        return delivered;
    }
    auto envelope = std::make_shared<Envelope>();
    envelope->window = window;
    envelope->message = message;
    envelope->wParam = wParam;
    envelope->lParam = lParam;
    envelope->payload = std::move(payload);
    queueEnvelope(envelope);
    Queue& q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    // The wait releases the mutex so that the GUI side can work. With timeoutMs 200, a handler
    // started at 150 ms that needs 100 ms makes this return false at 200, yet it still runs to its
    // end.
    bool done = q.finished.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return envelope->state == State::Done; });
    if (!done) {
        // Not started yet: it never will be, and the queue drops it (and the
        // payload with it). Started: the handler finishes with its own
        // reference to the payload.
        if (envelope->state == State::Waiting)
            envelope->state = State::Abandoned;
        return false;
    }
    if (result != nullptr)
        *result = envelope->result;
    return true;
}

}  // namespace

bool SendOwnedMessageTimeout(HWND window, UINT message, std::shared_ptr<void> payload, UINT, UINT timeoutMs,
                             LRESULT* result)
{
    // The address is taken in a statement of its own, before the payload is moved away.
    WPARAM wParam = reinterpret_cast<WPARAM>(payload.get());
    return sendEnvelope(window, message, wParam, 0, std::move(payload), timeoutMs, result);
}

bool SendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                        LRESULT* result)
{
    return sendEnvelope(window, message, wParam, lParam, nullptr, timeoutMs, result);
}

bool PostOwnedMessage(HWND window, UINT message, std::shared_ptr<void> payload)
{
    if (windowFromHandle(window) == nullptr)
        return false;
    auto envelope = std::make_shared<Envelope>();
    envelope->window = window;
    envelope->message = message;
    envelope->wParam = reinterpret_cast<WPARAM>(payload.get());
    envelope->payload = std::move(payload);
    envelope->posted = true;
    queueEnvelope(envelope);
    return true;
}

int RemovePostedMessages(HWND window, UINT message)
{
    std::deque<std::shared_ptr<Envelope>> removed;
    {
        std::lock_guard<std::mutex> lock(queue().mutex);
        std::deque<std::shared_ptr<Envelope>>& waiting = queue().waiting;
        for (auto it = waiting.begin(); it != waiting.end();) {
            const Envelope& e = **it;
            // Sent messages stay in the queue, since their senders wait for a result.
            if (e.posted && e.window == window && e.message == message && e.state == State::Waiting) {
                removed.push_back(std::move(*it));
                it = waiting.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The payloads go here, outside the queue's lock: a payload's owner may
    // take a lock of its own when it is freed.
    return static_cast<int>(removed.size());
}

int pumpMessages()
{
    std::unique_lock<std::mutex> lock(queue().mutex);
    int count = 0;
    // The queue is looked at afresh after each handler, so messages posted by a handler run in
    // this same call and are counted.
    while (std::shared_ptr<Envelope> next = takeNext(lock)) {
        runOne(lock, next);
        ++count;
    }
    return count;
}

bool pumpMessagesUntil(const std::function<bool()>& done, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Queue& q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    for (;;) {
        // The queue is emptied before done() is first asked, so even a timeoutMs of 0 handles what
        // already waits.
        while (std::shared_ptr<Envelope> next = takeNext(lock))
            runOne(lock, next);
        // done() is called unlocked, so it may use functions that take the queue's mutex, such as
        // pendingMessages().
        lock.unlock();
        bool finished = done();
        lock.lock();
        if (finished)
            return true;
        // The predicate catches a message queued while done() ran. done() is asked again only
        // after another message has arrived.
        if (!q.arrived.wait_until(lock, deadline, [&] { return !q.waiting.empty(); }))
            return false;
    }
}

int pendingMessages()
{
    std::lock_guard<std::mutex> lock(queue().mutex);
    return static_cast<int>(queue().waiting.size());
}
