#pragma once

namespace vidplay {

// The speed level (-3 slowest to 3 fastest, 0 normal) of a frame interval
// in milliseconds. False, and no level, for an interval below 0 or above
// 2000; an interval above 1000 counts 1000 less.
inline bool speedFromInterval(float interval, int& level)
{
    if (!(interval >= 0.0f) || interval > 2000.0f)
        return false;
    if (interval > 1000.0f)
        interval -= 1000.0f;
    if (interval <= 6.0f)
        level = 3;
    else if (interval <= 14.0f)
        level = 2;
    else if (interval <= 30.0f)
        level = 1;
    else if (interval <= 50.0f)
        level = 0;
    else if (interval <= 200.0f)
        level = -1;
    else if (interval <= 500.0f)
        level = -2;
    else
        level = -3;
    return true;
}

}  // namespace vidplay
