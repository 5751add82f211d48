/*
 * Feeds a recording to a playback target, one step at a time. The public methods set direction,
 * key-frame filter, pace and mode; each worker tick then enters Step, which takes lock_ and lets
 * record::playbackStep read the source and hand packets and status values to a Sink that forwards
 * them to the target. The source and the last posted second are used under lock_, while the mode
 * and the status window are atomics that may change during a step. OpenFiles leaves the worker
 * paused, so StartPlay has to follow it.
 */
#include "player/FilePlayback.h"

#include "player/PlayClock.h"
#include "player/PlayResult.h"
#include "player/Speed.h"

namespace vidplay {

using record::PlayMode;

namespace {

// The stream reader times its loop pause on the same clock as the player.
class PlayClockAdapter final : public Clock {
public:
    uint64_t nowMs() override { return playClock().nowMs(); }
    void sleepMs(uint64_t ms) override { playClock().sleepMs(ms); }
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs,
                   const std::function<bool()>& pred) override
    {
        return playClock().waitUntil(lock, cv, deadlineMs, pred);
    }
};

// StartPlay uses this only to look up the speed level; its timer period comes from normalTickMs.
constexpr int kNormalIntervalMs = 40;

}  // namespace

// The step's view of the target and the status window.
class FilePlayback::Sink final : public record::PlaybackSink {
public:
    // A new Sink is made on the stack for each step, so the reference never outlives the
    // controller.
    explicit Sink(FilePlayback& owner) : owner_(owner) {}
    void acceptPacket(const uint8_t* packet, uint32_t size, uint8_t type, int resolution) override
    {
        // Runs with lock_ held, so the target must not call back into a method that takes lock_.
        owner_.target_->AcceptPacket(packet, size, type, resolution);
    }
    void postStatus(int32_t value) override
    {
        owner_.target_->PostStatus(owner_.statusWindow_.load(), owner_.statusMessage_.load(), owner_.port_,
                                   value);
    }
    bool playsAudio() override { return owner_.target_->PlaysAudio(); }

private:
    FilePlayback& owner_;
};

// source_ is given the adapter's pointer, so clockAdapter_ must stay declared before it in the
// class. With a clock from the caller no adapter is made.
FilePlayback::FilePlayback(std::unique_ptr<FilePlaybackTarget> target, uint16_t port,
                           record::RecordFileSystem& files, Clock* clock)
    : target_(std::move(target)),
      port_(port),
      clockAdapter_(clock == nullptr ? std::make_unique<PlayClockAdapter>() : nullptr),
      source_(files, clock != nullptr ? clock : clockAdapter_.get())
{
}

FilePlayback::~FilePlayback()
{
    // The worker has to stop while the members still exist; left to the base class destructor, a
    // late tick could step a destroyed source.
    CloseFiles();
}

int FilePlayback::OpenFiles(const std::vector<std::string>& paths, int* lengthSeconds)
{
    // A worker still running from the last recording would step the new
    // one at once: every recording waits for StartPlay.
    Pause();
    {
        // The worker may be inside a step: the readers change under the
        // controller lock only.
        std::lock_guard<std::mutex> lock(lock_);
        // No second posted yet (not 0): the first frame posts second 0, so
        // the caller sees playback begin, also in a recording shorter than
        // a second, which would otherwise post nothing before its end.
        lastPostedSecond_ = -1;
        mode_ = PlayMode::kStopped;
        source_.Close();
        // Open takes an int count, so a larger list is capped instead of wrapping to a negative
        // number.
        int count = paths.size() > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(paths.size());
        int opened = source_.Open(paths.data(), count, lengthSeconds);
        if (opened < 0)
            return opened;
    }
    // lock_ is already released here, so a starting worker is not held up in its first step.
    return Start() ? 0 : kWorkerFailed;
}

void FilePlayback::CloseFiles()
{
    // Stop comes before the lock: a worker waiting for lock_ inside Step could not end while this
    // thread held it.
    Stop();
    std::lock_guard<std::mutex> lock(lock_);
    source_.Close();
    mode_ = PlayMode::kStopped;
}

int FilePlayback::StartPlay()
{
    bool audioSteps;
    {
        std::lock_guard<std::mutex> lock(lock_);
        audioSteps = source_.GetAudioFrameFlag() != 0;
        source_.SetForward(true);
        source_.SetKeyFramesOnly(false);
    }
    // The tick depends on whether the source reports audio frames, so the flag is read under lock_
    // first.
    SetPeriod(static_cast<float>(record::normalTickMs(audioSteps)));
    int level = 0;
    if (speedFromInterval(kNormalIntervalMs, level))
        target_->SetSpeed(level);
    // Set before Resume, or a worker waking from its pause could take its first step in the old
    // mode.
    mode_ = PlayMode::kNormal;
    Resume();
    target_->ResumeSound();
    return 0;
}

int FilePlayback::StopPlay()
{
    mode_ = PlayMode::kStopped;
    {
        std::lock_guard<std::mutex> lock(lock_);
        source_.SetKeyFramesOnly(false);
        // The seek's answer is dropped, so stopping gives 0 whatever the source says. Direction is
        // left alone, as StartPlay sets it forward again.
        source_.SeekToSecond(0);
    }
    Pause();
    return 0;
}

// Mode, direction and pace stay as they are, so ResumePlay goes on in the same way, for example
// still backward after FastPlayBack.
int FilePlayback::PausePlay()
{
    Pause();
    return 0;
}

int FilePlayback::ResumePlay()
{
    Resume();
    return 0;
}

void FilePlayback::SetFastPace(int intervalMs)
{
    SetPeriod(static_cast<float>(intervalMs));
    int level = 0;
    // An interval without a level changes only the timer; the target keeps the level it last had.
    if (speedFromInterval(static_cast<float>(intervalMs), level))
        target_->SetSpeed(level);
}

int FilePlayback::FastPlayGo(int value)
{
    record::FastPlaySetting setting = record::fastPlayGo(value);
    // Checked before anything changes, so a refused value leaves sound, mode and pace untouched.
    if (!setting.valid)
        return kBadArgument;
    target_->StopSound();
    mode_ = PlayMode::kFastForward;
    {
        std::lock_guard<std::mutex> lock(lock_);
        source_.SetForward(true);
        source_.SetKeyFramesOnly(setting.keyFramesOnly);
    }
    SetFastPace(setting.intervalMs);
    return 0;
}

// Like FastPlayGo, this does not call Resume itself, unlike StartPlay.
int FilePlayback::FastPlayBack(int value)
{
    record::FastPlaySetting setting = record::fastPlayBack(value);
    if (!setting.valid)
        return kBadArgument;
    target_->StopSound();
    mode_ = PlayMode::kFastBackward;
    {
        std::lock_guard<std::mutex> lock(lock_);
        source_.SetForward(false);
    }
    SetFastPace(setting.intervalMs);
    return 0;
}

int FilePlayback::FramePlayGo()
{
    Pause();
    mode_ = PlayMode::kFrameForward;
    std::lock_guard<std::mutex> lock(lock_);
    source_.SetForward(true);
    source_.SetKeyFramesOnly(false);
    // StepLocked and not Step, because this thread already holds lock_ and a std::mutex must not
    // be locked twice by one thread.
    StepLocked();
    return 0;
}

int FilePlayback::FramePlayBack()
{
    mode_ = PlayMode::kFrameBackward;
    Pause();
    std::lock_guard<std::mutex> lock(lock_);
    source_.SetForward(false);
    StepLocked();
    return 0;
}

int FilePlayback::SetPlayPosition(float fraction)
{
    std::lock_guard<std::mutex> lock(lock_);
    return source_.SeekToPlayPosition(fraction);
}

int FilePlayback::SeekToSecond(int second)
{
    std::lock_guard<std::mutex> lock(lock_);
    // The lock keeps a seek from moving the source in the middle of a step. Mode and pause state
    // stay, so a running worker goes on from the new place.
    return source_.SeekToSecond(second);
}

int FilePlayback::GetPlayPosition(int* milliseconds)
{
    std::lock_guard<std::mutex> lock(lock_);
    return source_.GetPosition(milliseconds);
}

int FilePlayback::GetFileInfo(int* lengthMs, uint32_t* sizeBytes)
{
    std::lock_guard<std::mutex> lock(lock_);
    return source_.GetFileInfo(lengthMs, sizeBytes);
}

int FilePlayback::SetPlayLoop(bool on)
{
    std::lock_guard<std::mutex> lock(lock_);
    source_.SetLoop(on);
    return 0;
}

int FilePlayback::RegPlayStatusMsg(uintptr_t window, uint32_t message)
{
    // Stored without lock_, so a step already under way may post to the new window.
    statusWindow_ = window;
    statusMessage_ = message;
    return 0;
}

void FilePlayback::Step()
{
    std::lock_guard<std::mutex> lock(lock_);
    StepLocked();
}

// The caller must hold lock_. Pause is called with it held, possibly on the worker's own thread,
// so Pause must not wait for the current step to finish.
void FilePlayback::StepLocked()
{
    Sink sink(*this);
    // The mode is loaded once, so a change made by an export takes effect at the next step. The
    // last posted second goes by address to carry over between steps.
    record::StepEnd end = record::playbackStep(source_, mode_.load(), sink, &lastPostedSecond_);
    // The end of the recording and reading failures (both posted as the
    // end) pause playback until the caller seeks and starts again.
    if (end == record::StepEnd::kEnded || end == record::StepEnd::kFailed)
        Pause();
}

}  // namespace vidplay
