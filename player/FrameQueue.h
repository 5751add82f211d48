#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace vidplay {

// One queued packet: a private copy of the whole packet, head included.
struct StreamFrame {
    std::unique_ptr<uint8_t[]> data;  // length + 1 bytes
    uint32_t length = 0;
    int32_t formatCode = 0;
    uint32_t timeStamp = 0;    // video only
    uint32_t type = 0;         // 0x0B, 0x0D or 0x0E
    uint32_t arrivalTick = 0;  // video only
};

// One decoded picture in the renderer's pixel format.
struct PictureFrame {
    std::unique_ptr<uint8_t[]> data;
    uint32_t capacity = 0;
    uint32_t lineSize = 0;
    uint32_t height = 0;
    int32_t durationMs = 0;
    bool resync = false;
    uint32_t arrivalTick = 0;
};

// A first-in first-out queue of owned elements with its own lock. Emptying
// frees every element.
template <class T>
class FrameQueue {
public:
    void Push(std::unique_ptr<T> item)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(std::move(item));
    }
    // The oldest element, or null when the queue is empty.
    std::unique_ptr<T> Pop()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.empty())
            return nullptr;
        std::unique_ptr<T> item = std::move(items_.front());
        items_.pop_front();
        return item;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }
    void Clear()
    {
        std::deque<std::unique_ptr<T>> gone;
        std::lock_guard<std::mutex> lock(mutex_);
        gone.swap(items_);
    }
    // Runs `fn` on the element deque under the queue's lock: for steps that
    // must count and change the queue in one go.
    template <class F>
    auto WithLock(F&& fn)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return fn(items_);
    }

private:
    std::mutex mutex_;
    std::deque<std::unique_ptr<T>> items_;
};

}  // namespace vidplay
