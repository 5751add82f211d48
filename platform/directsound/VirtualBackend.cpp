/*
 * Keeps lists of open outputs and captures, and calls their sources and sinks on the caller's
 * thread. Opening adds an entry keyed by the source or sink pointer; the returned stream changes
 * or erases it through that key. Pull and AdvanceMs render the unpaused outputs into played_,
 * while Capture feeds the sinks. lock_ is held during these callbacks, so a source or sink must
 * not call a locking method of the backend from them.
 */
#include "platform/directsound/VirtualBackend.h"

#include <algorithm>
#include <chrono>

namespace ds {

// Holds the key rather than the entry, because entries move when the vectors grow or shrink. The
// backend must outlive its streams: the destructor calls into owner_.
class VirtualBackend::VirtualStream : public Stream {
public:
    VirtualStream(VirtualBackend* owner, const void* who) : owner_(owner), who_(who) {}
    // Waits for lock_, so once it returns no Render or Deliver for this key is still running.
    ~VirtualStream() override { owner_->remove(who_); }
    void Pause(bool paused) override { owner_->setPaused(who_, paused); }

private:
    VirtualBackend* owner_;
    const void* who_;
};

std::unique_ptr<Stream> VirtualBackend::OpenOutput(const WaveFormat& format, RenderSource* source)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!available_)
        return nullptr;
    outputs_.push_back({format, source, false});
    ++opened_;
    outputsChanged_.notify_all();
    return std::make_unique<VirtualStream>(this, source);
}

std::unique_ptr<Stream> VirtualBackend::OpenCapture(const WaveFormat& format, CaptureSink* sink)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!available_)
        return nullptr;
    captures_.push_back({format, sink});
    return std::make_unique<VirtualStream>(this, sink);
}

void VirtualBackend::remove(const void* who)
{
    std::lock_guard<std::mutex> lock(lock_);
    outputs_.erase(
        std::remove_if(outputs_.begin(), outputs_.end(), [&](const Output& o) { return o.source == who; }),
        outputs_.end());
    captures_.erase(
        std::remove_if(captures_.begin(), captures_.end(), [&](const Sink& s) { return s.sink == who; }),
        captures_.end());
    outputsChanged_.notify_all();
}

void VirtualBackend::setPaused(const void* who, bool paused)
{
    std::lock_guard<std::mutex> lock(lock_);
    for (Output& o : outputs_)
        if (o.source == who)
            o.paused = paused;
    outputsChanged_.notify_all();
}

// The caller holds lock_; taking it again here would deadlock, as std::mutex is not recursive.
int VirtualBackend::runningLocked() const
{
    return static_cast<int>(
        std::count_if(outputs_.begin(), outputs_.end(), [](const Output& o) { return !o.paused; }));
}

std::vector<uint8_t> VirtualBackend::Pull(uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<uint8_t> out;
    for (const Output& o : outputs_) {
        if (o.paused)
            continue;  // a paused device pulls nothing
        // Zeroed anew for each output, so bytes a source leaves unwritten stay 0 instead of
        // repeating the previous output's.
        out.assign(bytes, 0);
        o.source->Render(out.data(), bytes);
        played_.insert(played_.end(), out.begin(), out.end());
    }
    return out;
}

void VirtualBackend::AdvanceMs(uint32_t ms)
{
    std::lock_guard<std::mutex> lock(lock_);
    for (const Output& o : outputs_) {
        if (o.paused)
            continue;
        // At 192000 bytes a second, 10 ms gives 192 * 10 = 1920 bytes. The next line cuts that to
        // whole blocks, so blockAlign must not be 0.
        uint32_t bytes = o.format.avgBytesPerSec / 1000 * ms;
        bytes -= bytes % o.format.blockAlign;
        std::vector<uint8_t> out(bytes, 0);
        o.source->Render(out.data(), bytes);
        played_.insert(played_.end(), out.begin(), out.end());
    }
}

void VirtualBackend::Capture(const uint8_t* data, uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(lock_);
    for (const Sink& s : captures_)
        s.sink->Deliver(data, bytes);
}

int VirtualBackend::OpenOutputs()
{
    std::lock_guard<std::mutex> lock(lock_);
    return static_cast<int>(outputs_.size());
}

int VirtualBackend::RunningOutputs()
{
    std::lock_guard<std::mutex> lock(lock_);
    return runningLocked();
}

int VirtualBackend::OutputsOpened()
{
    std::lock_guard<std::mutex> lock(lock_);
    return opened_;
}

bool VirtualBackend::WaitForOutputs(int count, long timeoutMs, bool exact)
{
    std::unique_lock<std::mutex> lock(lock_);
    // Tested before the first wait and again after each notify, with lock_ released in between so
    // other threads can open, pause or close. With two running and a count of 1, the plain form is
    // true at once; the exact form waits for one to stop.
    return outputsChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        int running = runningLocked();
        return exact ? running == count : running >= count;
    });
}

int VirtualBackend::OpenCaptures()
{
    std::lock_guard<std::mutex> lock(lock_);
    return static_cast<int>(captures_.size());
}

std::vector<uint8_t> VirtualBackend::Played()
{
    std::lock_guard<std::mutex> lock(lock_);
    return played_;
}

}  // namespace ds
