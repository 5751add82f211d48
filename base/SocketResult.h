#pragma once

#include <ostream>

// What one socket operation gave: a count of bytes (0 or more) or the reason
// it gave none. It is a type of its own, apart from the SDK's integer error
// codes: a socket time-out cannot be returned as an SDK code (whose -2 means
// "no memory") without a translation the caller writes out.
class SocketResult {
public:
    enum class Status {
        Done,        // count() bytes moved (or the wait ended ready)
        Failed,      // failure or closed connection
        TimedOut,    // the time-out passed first
        WouldBlock,  // a non-blocking call found nothing to do
    };

    static constexpr SocketResult bytes(int count) { return SocketResult(Status::Done, count); }
    static constexpr SocketResult ready() { return SocketResult(Status::Done, 0); }
    static constexpr SocketResult failed() { return SocketResult(Status::Failed, 0); }
    static constexpr SocketResult timedOut() { return SocketResult(Status::TimedOut, 0); }
    static constexpr SocketResult wouldBlock() { return SocketResult(Status::WouldBlock, 0); }

    constexpr Status status() const { return status_; }
    constexpr bool ok() const { return status_ == Status::Done; }
    constexpr bool isFailed() const { return status_ == Status::Failed; }
    constexpr bool isTimedOut() const { return status_ == Status::TimedOut; }
    constexpr bool isWouldBlock() const { return status_ == Status::WouldBlock; }
    // The bytes moved; 0 unless ok().
    constexpr int count() const { return count_; }

    constexpr bool operator==(const SocketResult& other) const
    {
        return status_ == other.status_ && count_ == other.count_;
    }
    constexpr bool operator!=(const SocketResult& other) const { return !(*this == other); }

private:
    constexpr SocketResult(Status status, int count)
        : status_(status), count_(status == Status::Done ? count : 0)
    {
    }

    Status status_;
    int count_;
};

// For test messages: "bytes 5", "failed", "timed out", "would block".
inline std::ostream& operator<<(std::ostream& out, const SocketResult& result)
{
    switch (result.status()) {
    case SocketResult::Status::Done: return out << "bytes " << result.count();
    case SocketResult::Status::Failed: return out << "failed";
    case SocketResult::Status::TimedOut: return out << "timed out";
    case SocketResult::Status::WouldBlock: return out << "would block";
    }
    return out;
}
