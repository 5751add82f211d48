#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "protocol/CommandHead.h"

class ByteBuffer;

// Cuts a byte stream into command frames by their 24-byte heads. It does no
// I/O: the owner feeds whatever bytes arrived, in pieces of any size, and the
// reader keeps its place between calls. A head that does not decode (wrong
// lead, end or check byte, or a payload length above the cap) stops the
// reader for good: the rest of the stream cannot be framed any more.
class CommandFrameReader {
public:
    enum class State {
        ReadingHead,     // collecting the 24 head bytes
        ReadingPayload,  // head decoded, collecting its payload
        FrameReady,      // one whole frame is held; take it before feeding on
        BadHead,         // the stream's last head did not decode
    };

    // Error code of a head that does not decode.
    static constexpr int kBadHeadError = -402;

    // Takes bytes up to the end of the current frame and returns how many of
    // the n bytes it used; the caller feeds the rest again after taking the
    // frame. Uses nothing while a frame is ready or after a bad head.
    // Inline for the usual start of a frame, a whole head in one piece.
    size_t feed(const char* bytes, size_t n)
    {
        if (state_ != State::ReadingHead || !frame_.empty() || n < kCommandHeadLength || bytes == nullptr)
            return feedPieces(bytes, n);
        takeWholeHead(reinterpret_cast<const uint8_t*>(bytes));
        if (state_ != State::ReadingPayload || n == kCommandHeadLength)
            return kCommandHeadLength;
        return kCommandHeadLength + feedPieces(bytes + kCommandHeadLength, n - kCommandHeadLength);
    }

    State state() const { return state_; }
    // 0, or kBadHeadError once a head failed to decode.
    int error() const { return state_ == State::BadHead ? kBadHeadError : 0; }

    // The decoded head; valid from ReadingPayload on.
    const SDKCommandHeadInfo& head() const { return head_; }
    // Head and payload bytes received so far; the whole frame in FrameReady.
    const std::vector<uint8_t>& frameBytes() const { return frame_; }

    // Copies the ready frame into out (replacing what it held) and starts the
    // next head. False, with nothing changed, when no frame is ready or out
    // cannot hold it.
    bool takeFrame(ByteBuffer& out);
    // Drops the ready frame and starts the next head; nothing else changes.
    // Inline: the receive path calls it for every frame.
    void nextFrame()
    {
        if (state_ != State::FrameReady)
            return;
        releaseFrame();
        state_ = State::ReadingHead;
    }
    // Forgets everything, a bad head included.
    void reset();

private:
    size_t feedPieces(const char* bytes, size_t n);
    // A whole head at the start of a frame, decoded where it lies.
    void takeWholeHead(const uint8_t* bytes)
    {
        frame_.resize(kCommandHeadLength);
        std::memcpy(frame_.data(), bytes, kCommandHeadLength);
        if (!decodeCommandHead(reinterpret_cast<const char*>(bytes), kCommandHeadLength, head_))
            state_ = State::BadHead;
        else
            state_ = head_.getPayloadLength() == 0 ? State::FrameReady : State::ReadingPayload;
    }
    size_t feedHead(const uint8_t* bytes, size_t n);
    size_t feedPayload(const uint8_t* bytes, size_t n);
    void releaseFrame()
    {
        frame_.clear();
        // Keep a small block for the next frame, but do not hold on to the
        // storage of one large payload for the life of the connection.
        if (frame_.capacity() > kKeptCapacity)
            frame_.shrink_to_fit();
    }

    static constexpr size_t kKeptCapacity = 64 * 1024;

    State state_ = State::ReadingHead;
    SDKCommandHeadInfo head_;
    std::vector<uint8_t> frame_;
};
