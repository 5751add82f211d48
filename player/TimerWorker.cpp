/*
 * Runs a derived class's Step on a thread of its own, once per due tick of the play clock.
 * Commands change the state under mutex_, set changed_ or stop_ and wake the thread; Loop then
 * looks at the state again, runs a step if one is due, or waits for the next deadline. Start and
 * Stop frame the thread's life, and Start goes through Stop first so that it begins from a cleared
 * state.
 */
#include "player/TimerWorker.h"

#include <system_error>

#include "player/PlayClock.h"

namespace vidplay {

TickPlan planTick(uint64_t nextDue, uint64_t periodMs, uint64_t nowMs)
{
    TickPlan plan;
    plan.nextDue = nextDue;
    if (periodMs == 0 || nowMs < nextDue)
        return plan;
    plan.due = true;
    // Steps to the first grid point after now, merging missed ticks: with nextDue 100, period 40
    // and now 190, (90 / 40) + 1 = 3 periods give 220, and 140 and 180 get no step of their own.
    plan.nextDue = nextDue + periodMs * ((nowMs - nextDue) / periodMs + 1);
    return plan;
}

TimerWorker::~TimerWorker()
{
    Stop();
}

bool TimerWorker::SetPeriod(float ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return SetPeriodLocked(ms);
}

bool TimerWorker::SetPeriodLocked(float ms)
{
    // Written as a negation so that NaN is refused too.
    if (!(ms > 0.0f) || ms == period_)
        return ms == period_;
    period_ = ms;
    // Periods beyond a day are no playback speed; the bound keeps the grid
    // arithmetic far from overflow.
    periodMs_ = ms < 86400000.0f ? static_cast<uint64_t>(ms) : 86400000u;
    nextDue_ = playClock().nowMs() + periodMs_;
    changed_ = true;
    wake_.notify_all();
    return periodMs_ > 0;
}

bool TimerWorker::Start()
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (running_ && !ended_)
        return SetPeriodLocked(kStartPeriodMs);
    // Stop takes mutex_ itself. It also joins a thread that ended by a throwing step, and sets
    // period_ to 0 so that 40 counts as a new period below.
    lock.unlock();
    Stop();
    lock.lock();
    if (!SetPeriodLocked(kStartPeriodMs))
        return false;
    running_ = true;
    ended_ = false;
    steps_ = 0;
    ready_ = false;
    run_ = false;
    stop_ = false;
    try {
        thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
        running_ = false;
        lock.unlock();
        Stop();
        return false;
    }
    // The thread is ready as soon as it waits; 100 periods is the bound of
    // a machine too busy to run it.
    const uint64_t deadline = playClock().nowMs() + 100 * periodMs_;
    if (playClock().waitUntil(lock, wake_, deadline, [this] { return ready_; }))
        return true;
    lock.unlock();
    Stop();
    return false;
}

void TimerWorker::Stop()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        running_ = false;
        wake_.notify_all();
        // Moved out under the lock but joined without it: Loop needs mutex_ to see stop_ and
        // leave.
        thread = std::move(thread_);
    }
    if (thread.joinable())
        thread.join();
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
    ready_ = false;
    run_ = false;
    waiting_ = false;
    period_ = 0.0f;
    periodMs_ = 0;
}

void TimerWorker::Pause()
{
    std::lock_guard<std::mutex> lock(mutex_);
    run_ = false;
    // The wait in Loop ends early only for stop_ or changed_, so a bare notify would be ignored.
    changed_ = true;
    wake_.notify_all();
}

void TimerWorker::Resume()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // nextDue_ stood still during the pause, so if it has passed, one step runs at once for all
    // the missed ticks.
    run_ = true;
    changed_ = true;
    wake_.notify_all();
}

bool TimerWorker::Running()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool TimerWorker::Paused()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !run_;
}

float TimerWorker::Period()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return period_;
}

bool TimerWorker::Parked(uint64_t nowMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_ || ended_)
        return true;
    // After a command waiting_ stays true until the thread wakes, so changed_ must be tested as
    // well.
    return waiting_ && !changed_ && (waitDeadline_ == kNoDeadline || waitDeadline_ > nowMs);
}

uint64_t TimerWorker::NextDeadline()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ && !ended_ && waiting_ ? waitDeadline_ : kNoDeadline;
}

uint64_t TimerWorker::Steps()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
}

void TimerWorker::Loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    ready_ = true;
    wake_.notify_all();
    PlayClock& clock = playClock();
    while (!stop_) {
        if (run_) {
            TickPlan plan = planTick(nextDue_, periodMs_, clock.nowMs());
            if (plan.due) {
                // Moved on before the lock is let go, so that a SetPeriod during the step keeps
                // the nextDue_ it sets.
                nextDue_ = plan.nextDue;
                ++steps_;
                lock.unlock();
                try {
                    Step();
                } catch (...) {
                    // A step that throws (out of memory) ends the worker, as
                    // a thread that dies would; the controller stays usable.
                    lock.lock();
                    break;
                }
                lock.lock();
                continue;
            }
        }
        waitDeadline_ = run_ && periodMs_ > 0 ? nextDue_ : kNoDeadline;
        waiting_ = true;
        changed_ = false;
        clock.waitUntil(lock, wake_, waitDeadline_, [this] { return stop_ || changed_; });
        waiting_ = false;
    }
    ended_ = true;
    waiting_ = false;
}

}  // namespace vidplay
