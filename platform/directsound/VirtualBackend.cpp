#include "platform/directsound/VirtualBackend.h"

#include <algorithm>
#include <chrono>

namespace ds {

class VirtualBackend::VirtualStream : public Stream {
public:
    VirtualStream(VirtualBackend* owner, const void* who) : owner_(owner), who_(who) {}
    ~VirtualStream() override { owner_->remove(who_); }

private:
    VirtualBackend* owner_;
    const void* who_;
};

std::unique_ptr<Stream> VirtualBackend::OpenOutput(const WaveFormat& format, RenderSource* source)
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!available_)
        return nullptr;
    outputs_.push_back({format, source});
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

std::vector<uint8_t> VirtualBackend::Pull(uint32_t bytes)
{
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<uint8_t> out;
    for (const Output& o : outputs_) {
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

bool VirtualBackend::WaitForOutputs(int count, long timeoutMs, bool exact)
{
    std::unique_lock<std::mutex> lock(lock_);
    return outputsChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        int open = static_cast<int>(outputs_.size());
        return exact ? open == count : open >= count;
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
