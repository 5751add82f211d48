#include "protocol/CommandFrameReader.h"

#include <algorithm>

#include "base/ByteBuffer.h"
#include "protocol/XmlTextLimits.h"

size_t CommandFrameReader::feedPieces(const char* bytes, size_t n)
{
    if (bytes == nullptr)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    size_t used = 0;
    while (used < n) {
        size_t step = 0;
        if (state_ == State::ReadingHead)
            step = feedHead(p + used, n - used);
        else if (state_ == State::ReadingPayload)
            step = feedPayload(p + used, n - used);
        else
            break;
        used += step;
    }
    return used;
}

size_t CommandFrameReader::feedHead(const uint8_t* bytes, size_t n)
{
    if (frame_.empty() && n >= kCommandHeadLength) {
        takeWholeHead(bytes);
        return kCommandHeadLength;
    }
    const size_t take = std::min(n, static_cast<size_t>(kCommandHeadLength) - frame_.size());
    frame_.insert(frame_.end(), bytes, bytes + take);
    if (frame_.size() < kCommandHeadLength)
        return take;
    // The decoder changes head_ only when the head is good.
    if (!decodeCommandHead(reinterpret_cast<const char*>(frame_.data()), kCommandHeadLength, head_)) {
        state_ = State::BadHead;
        return take;
    }
    // The payload length is capped by the head decoder, so the frame's
    // final size is bounded; the storage still grows only with what arrives.
    state_ = head_.getPayloadLength() == 0 ? State::FrameReady : State::ReadingPayload;
    return take;
}

size_t CommandFrameReader::feedPayload(const uint8_t* bytes, size_t n)
{
    const size_t want = kCommandHeadLength + head_.getPayloadLength() - frame_.size();
    const size_t take = std::min(n, want);
    frame_.insert(frame_.end(), bytes, bytes + take);
    if (take == want)
        state_ = State::FrameReady;
    return take;
}

bool CommandFrameReader::takeFrame(ByteBuffer& out)
{
    if (state_ != State::FrameReady)
        return false;
    // Zero bytes after the frame, outside it, let an XML body be parsed
    // where it lies (reserve zero-fills).
    if (!out.reserve(static_cast<int>(frame_.size() + kXmlTextPadding)))
        return false;
    if (!out.append(frame_.data(), static_cast<unsigned>(frame_.size())))
        return false;
    nextFrame();
    return true;
}

void CommandFrameReader::reset()
{
    releaseFrame();
    head_ = SDKCommandHeadInfo();
    state_ = State::ReadingHead;
}
