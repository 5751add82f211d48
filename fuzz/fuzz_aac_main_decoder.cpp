// The whole-stream AAC decoder on outside bytes, with a bounded output.
#include <cstdint>
#include <vector>

#include "player/audio/AacFrontEnd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1 << 20))
        return 0;
    static std::vector<uint8_t> out(1 << 20);
    int remaining = 0;
    int n = vidplay::MainDecoderBounded(data, out.data(), static_cast<int>(size), out.size(), &remaining,
                                        nullptr);
    if (n < 0 || static_cast<size_t>(n) > out.size())
        __builtin_trap();
    return 0;
}
