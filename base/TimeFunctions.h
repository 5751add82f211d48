#pragma once

#include <cstdint>

// A span of time in whole seconds and microseconds. Neither part is ever
// negative: the constructor takes a value of 0 or less as 0.
class TimeValue {
public:
    TimeValue() = default;
    TimeValue(int seconds, int microseconds)
        : seconds_(seconds > 0 ? seconds : 0), microseconds_(microseconds > 0 ? microseconds : 0)
    {
    }

    int seconds() const { return seconds_; }
    int microseconds() const { return microseconds_; }

    bool operator==(const TimeValue& other) const
    {
        return seconds_ == other.seconds_ && microseconds_ == other.microseconds_;
    }
    bool operator!=(const TimeValue& other) const { return !(*this == other); }

private:
    int seconds_ = 0;
    int microseconds_ = 0;
};

// The system up time read from the process clock (base/Clock.h), at
// millisecond resolution: {ms / 1000, (ms % 1000) * 1000}.
TimeValue getTickTime();

// Sleeps seconds * 1000 + microseconds / 1000 milliseconds on the process clock.
void sleepFor(const TimeValue& span);
