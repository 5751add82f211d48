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

// Bytes an element holds, for the byte bound of its queue.
inline size_t itemBytes(const StreamFrame& f)
{
    return f.length;
}
inline size_t itemBytes(const PictureFrame& f)
{
    return f.capacity;
}

// A first-in first-out queue of owned elements with its own lock, counting
// the bytes its elements hold. Emptying frees every element.
template <class T>
class FrameQueue {
public:
    // The queue's content as a step that must count and change it in one go
    // sees it, under the queue's lock.
    class Items {
    public:
        size_t size() const { return items_.size(); }
        bool empty() const { return items_.empty(); }
        size_t bytes() const { return bytes_; }
        const T& at(size_t i) const { return *items_[i]; }
        void push_back(std::unique_ptr<T> item)
        {
            bytes_ += itemBytes(*item);
            items_.push_back(std::move(item));
        }
        std::unique_ptr<T> pop_front()
        {
            if (items_.empty())
                return nullptr;
            std::unique_ptr<T> item = std::move(items_.front());
            items_.pop_front();
            bytes_ -= itemBytes(*item);
            return item;
        }
        // Moves the elements out, to be freed after the lock is let go.
        std::deque<std::unique_ptr<T>> take()
        {
            bytes_ = 0;
            std::deque<std::unique_ptr<T>> out;
            out.swap(items_);
            return out;
        }

    private:
        std::deque<std::unique_ptr<T>> items_;
        size_t bytes_ = 0;
    };

    void Push(std::unique_ptr<T> item)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(std::move(item));
    }
    // The oldest element, or null when the queue is empty.
    std::unique_ptr<T> Pop()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.pop_front();
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }
    size_t Bytes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.bytes();
    }
    void Clear()
    {
        std::deque<std::unique_ptr<T>> gone;
        std::lock_guard<std::mutex> lock(mutex_);
        gone = items_.take();
    }
    // Runs `fn(Items&)` under the queue's lock.
    template <class F>
    auto WithLock(F&& fn)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return fn(items_);
    }

private:
    std::mutex mutex_;
    Items items_;
};

}  // namespace vidplay
