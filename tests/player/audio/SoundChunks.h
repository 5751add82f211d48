#pragma once

// Test sound for the sound output: `n` bytes of a pattern that differs per
// `seed` and holds no zero byte, so silence never passes for played sound.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace soundtest {

inline std::vector<uint8_t> chunk(size_t n, int seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(1 + (seed * 7 + i) % 251);
    return v;
}

}  // namespace soundtest
