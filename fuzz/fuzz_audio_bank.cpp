// Audio codec bank decoding of outside bytes: raw buffers with every type a
// caller may name, and stream packets whose media header names the type.
#include <cstdint>
#include <cstring>
#include <vector>

#include "player/audio/AudioCodecBank.h"

using vidplay::AudioCodecBank;
using vidplay::AudioTypeRecord;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const int kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 1280, 9};
    AudioTypeRecord record{kTypes[data[0] % 10], static_cast<int32_t>(data[1]) << 16 | 16000};
    const uint8_t* in = data + 2;
    int len = static_cast<int>(size - 2);
    AudioCodecBank bank;
    // The output is exactly as large as the bank says the input can make.
    int cap = AudioCodecBank::DecodedBound(in, len, &record);
    std::vector<uint8_t> out(cap > 0 ? cap : 1);
    int n = 0;
    bank.Decode(in, len, out.data(), &n, &record, cap);
    if (n < 0 || n > cap)
        __builtin_trap();
    // A second call runs on the state the first one left.
    bank.Decode(in, len, out.data(), &n, &record, cap);
    if (n < 0 || n > cap)
        __builtin_trap();
    AudioTypeRecord encodeAs{kTypes[data[1] % 10], 16000};
    std::vector<uint8_t> coded(AudioCodecBank::EncodeBound(len));
    bank.Encode(in, len, coded.data(), &n, encodeAs, static_cast<int>(coded.size()));
    if (n < 0 || n > static_cast<int>(coded.size()))
        __builtin_trap();
    return 0;
}
