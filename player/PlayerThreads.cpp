#include "player/PlayerThreads.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <system_error>

#include "player/PlayClock.h"

namespace vidplay {
namespace {

std::atomic<int> detachedThreads{0};

const char* threadName(PlayerThreads::Which which)
{
    switch (which) {
    case PlayerThreads::kDisplay: return "display";
    case PlayerThreads::kAudio: return "audio";
    case PlayerThreads::kDecode: return "decode";
    }
    return "?";
}

constexpr int kExitException = -15;

}  // namespace

PlayerThreads::~PlayerThreads()
{
    // Threads keep the object alive, so none runs here; only joinable
    // handles of ended threads can be left.
    for (Worker& w : workers_)
        if (w.thread.joinable())
            w.thread.detach();
}

int PlayerThreads::DetachedThreads()
{
    return detachedThreads.load();
}

bool PlayerThreads::IsRunning(Which which) const
{
    Worker& w = const_cast<Worker&>(workers_[which]);
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.run;
}

bool PlayerThreads::WaitWhileRunning(Which which, uint64_t ms)
{
    Worker& w = workers_[which];
    std::unique_lock<std::mutex> lock(w.mutex);
    PlayClock& clock = playClock();
    clock.waitUntil(lock, w.wake, clock.nowMs() + ms, [&w] { return !w.run; });
    return w.run;
}

bool PlayerThreads::WaitForWork(Which which, uint64_t deadlineMs)
{
    Worker& w = workers_[which];
    std::unique_lock<std::mutex> lock(w.mutex);
    w.waiting = true;
    w.deadline = deadlineMs;
    playClock().waitUntil(lock, w.wake, deadlineMs, [&w] { return !w.run || w.work; });
    w.waiting = false;
    w.work = false;
    return w.run;
}

void PlayerThreads::Notify(Which which)
{
    Worker& w = workers_[which];
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (w.work)
            return;  // already told; the thread has not looked yet
        w.work = true;
    }
    w.wake.notify_one();
}

bool PlayerThreads::LoopsParked(uint64_t nowMs)
{
    for (Worker& w : workers_) {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (!w.waiting || w.work || !w.run || w.deadline <= nowMs)
            return false;
    }
    return true;
}

uint64_t PlayerThreads::NextDeadline()
{
    uint64_t next = kNoDeadline;
    for (Worker& w : workers_) {
        std::lock_guard<std::mutex> lock(w.mutex);
        if (w.waiting && w.deadline < next)
            next = w.deadline;
    }
    return next;
}

bool PlayerThreads::ThreadsRunning()
{
    std::lock_guard<std::recursive_mutex> lock(lifecycle_);
    return threadsRunning_;
}

void PlayerThreads::Tell(Which which, bool run)
{
    Worker& w = workers_[which];
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.run = run;
    }
    w.wake.notify_all();
}

void PlayerThreads::Entry(std::shared_ptr<PlayerThreads> self, Which which)
{
    int code = 0;
    try {
        switch (which) {
        case kDisplay: self->DisplayLoop(); break;
        case kAudio: self->AudioLoop(); break;
        case kDecode: self->DecodeLoop(); break;
        }
    } catch (...) {
        code = kExitException;
    }
    Worker& w = self->workers_[which];
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.ended = true;
        w.exitCode = code;
    }
    w.wake.notify_all();
}

bool PlayerThreads::StartThreads()
{
    std::lock_guard<std::recursive_mutex> lock(lifecycle_);
    if (threadsRunning_)
        return true;
    // A thread left running by an earlier stop would take up its loop again
    // beside the new one: no start until it has ended.
    for (Worker& w : workers_) {
        std::lock_guard<std::mutex> wl(w.mutex);
        if (!w.ended && !w.thread.joinable())
            return false;
    }
    std::shared_ptr<PlayerThreads> self = shared_from_this();
    const Which order[3] = {kDisplay, kAudio, kDecode};
    for (int i = 0; i < 3; ++i) {
        Worker& w = workers_[order[i]];
        if (w.thread.joinable())
            w.thread.join();  // an ended thread of an earlier run
        {
            std::lock_guard<std::mutex> wl(w.mutex);
            w.run = true;
            w.ended = false;
            w.work = false;
        }
        try {
            w.thread = std::thread(&PlayerThreads::Entry, self, order[i]);
        } catch (const std::system_error&) {
            {
                std::lock_guard<std::mutex> wl(w.mutex);
                w.ended = true;
            }
            // The ones already started are told to stop and end by themselves.
            for (int j = 0; j < i; ++j)
                Tell(order[j], false);
            return false;
        }
    }
    threadsRunning_ = true;
    return true;
}

void PlayerThreads::StopOne(Which which)
{
    Worker& w = workers_[which];
    Tell(which, false);
    if (w.thread.joinable() && w.thread.get_id() == std::this_thread::get_id()) {
        // A loop stopping its own player: it ends when it returns.
        w.thread.detach();
        return;
    }
    bool ended;
    {
        std::unique_lock<std::mutex> lock(w.mutex);
        PlayClock& clock = playClock();
        ended = clock.waitUntil(lock, w.wake, clock.nowMs() + kStopWaitMs, [&w] { return w.ended; });
    }
    if (!w.thread.joinable())
        return;
    if (ended) {
        w.thread.join();
        return;
    }
    // Never killed: the thread keeps this object alive and ends by itself.
    std::fprintf(stderr,
                 "vidplay: port %d: %s thread still running %llu ms after its stop; left to end by itself\n",
                 ReportPort(), threadName(which), static_cast<unsigned long long>(kStopWaitMs));
    w.thread.detach();
    detachedThreads.fetch_add(1);
}

void PlayerThreads::StopThreads()
{
    std::lock_guard<std::recursive_mutex> lock(lifecycle_);
    if (!threadsRunning_)
        return;
    StopOne(kDisplay);
    StopOne(kAudio);
    StopOne(kDecode);
    threadsRunning_ = false;
}

}  // namespace vidplay
