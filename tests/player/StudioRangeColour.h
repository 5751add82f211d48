#pragma once
// The YUV to RGB rule of the output conversion and of the capture, written
// out from its definition for the colour tests: studio-range BT.601 in 16-bit
// fixed point, each product the high half of (x * 8) * c with c in 1/8192.
// The tests check every converter against it over all U and V values, so a
// mistyped constant cannot hide behind a converter that shares it.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace studiorange {

struct Rgb {
    int r, g, b;
};

// floor(x * 8 * c / 65536), exact in double for these ranges.
inline int product(int x, int c)
{
    return static_cast<int>(std::floor(x * 8.0 * c / 65536.0));
}

inline int saturated(int v)
{
    return std::clamp(v, -32768, 32767);
}

inline Rgb expected(int y, int u, int v)
{
    const int luma = product(std::max(y - 16, 0), 9576);
    const int cb = u - 128, cr = v - 128;
    const int red = product(cr, 13123);
    const int green = saturated(product(cb, -3218) + product(cr, -6686));
    const int blue = product(cb, 16591);
    auto channel = [](int sum) { return std::clamp(saturated(sum), 0, 255); };
    return {channel(luma + red), channel(luma + green), channel(luma + blue)};
}

// The luma values the tables pair with every U and V: below, at and just
// above black, mid values, white and beyond.
constexpr uint8_t kLumas[8] = {0, 16, 17, 81, 128, 200, 235, 255};

}  // namespace studiorange
