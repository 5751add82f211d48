#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vidplay {

// A periodic timer's ticks at now: ticks fall on a grid of the period from
// the moment the timer started; every tick that came while the worker was
// busy or paused counts as one tick, as a signalled event does.
struct TickPlan {
    bool due = false;      // a step runs now
    uint64_t nextDue = 0;  // the first tick not yet served
};
// `nextDue` is the first tick not served yet; a period of 0 (no timer) is
// never due.
TickPlan planTick(uint64_t nextDue, uint64_t periodMs, uint64_t nowMs);

// A worker thread that runs one step of work per tick of a periodic timer
// while it is not paused. The timer runs on the play clock: the thread
// waits for its next tick, a command or a stop, and never polls; while
// paused it waits with no deadline at all.
//
// A derived class gives Step and calls Stop in its destructor (the thread
// calls Step until it is stopped).
class TimerWorker {
public:
    TimerWorker() = default;
    virtual ~TimerWorker();
    TimerWorker(const TimerWorker&) = delete;
    TimerWorker& operator=(const TimerWorker&) = delete;

    // A new period in milliseconds. A value not above 0, or equal to the
    // current one, changes nothing and answers whether it was equal.
    // Otherwise the timer starts over from now with the period truncated
    // to whole milliseconds; false when that is 0 (no timer runs then).
    bool SetPeriod(float ms);
    // Starts the worker thread, paused, on a 40 ms timer; when it runs
    // already only sets the period to 40. False when the thread cannot be
    // made or does not get ready (everything is stopped again).
    bool Start();
    // Ends the thread (a step in progress finishes first) and the timer.
    // Not from the worker's own step.
    void Stop();
    void Pause();
    void Resume();

    bool Running();
    bool Paused();
    float Period();
    // True when the thread waits with nothing due up to `nowMs`: nothing
    // happens until a command comes or the clock passes its deadline (also
    // true without a thread). For tests that step a clock.
    bool Parked(uint64_t nowMs);
    // The deadline of the thread's wait (kNoDeadline when paused, stopped or
    // without a timer).
    uint64_t NextDeadline();
    // Steps the thread has run since Start.
    uint64_t Steps();

    static constexpr float kStartPeriodMs = 40.0f;

protected:
    // One step of work per tick; runs on the worker thread without the
    // worker's lock (it may call Pause and Resume).
    virtual void Step() = 0;

private:
    bool SetPeriodLocked(float ms);
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    bool running_ = false;
    bool stop_ = false;
    bool ready_ = false;
    bool ended_ = false;    // the thread left its loop
    bool run_ = false;      // cleared while paused
    bool changed_ = false;  // a command since the thread last looked
    bool waiting_ = false;
    uint64_t waitDeadline_ = 0;
    float period_ = 0.0f;
    uint64_t periodMs_ = 0;
    uint64_t nextDue_ = 0;
    uint64_t steps_ = 0;
};

}  // namespace vidplay
