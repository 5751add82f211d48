// G.711 and G.722 of the library against spandsp's on the same samples, in
// the same run; the outputs are compared first, as the tests compare them.
// G.711 is also measured as a caller meets it, through the export, against
// the plain lookup tables a user would write (BM_RatioG711*: the counter
// "ratio" is the export's CPU time over the tables', in alternating blocks).
#include <benchmark/benchmark.h>

#include <stdbool.h>
#include <stdint.h>

#include <cmath>
#include <cstring>
#include <vector>

// spandsp needs its base header first, then its bit operations.
#include <spandsp/telephony.h>

#include <spandsp/bit_operations.h>

#include <spandsp/g711.h>
#include <spandsp/g722.h>

#include "bench/BenchSupport.h"
#include "player/Vidplay.h"
#include "player/audio/G711.h"
#include "player/audio/G722Codec.h"

namespace {

constexpr int kSamples = 16000;  // one second at 16 kHz

// Two sine waves plus a repeatable noise of -1000 to 1000. The peak stays within 9000 + 5000 +
// 1000 = 15000, so the cast to int16_t never overflows. The vector is built once, and both sides
// of every comparison read the same samples.
const std::vector<int16_t>& samples()
{
    static const std::vector<int16_t> s = [] {
        std::vector<int16_t> v(kSamples);
        for (int i = 0; i < kSamples; ++i)
            v[i] = static_cast<int16_t>(9000 * std::sin(i * 0.172) + 5000 * std::sin(i * 0.0373) +
                                        (i * 7919) % 2001 - 1000);
        return v;
    }();
    return s;
}

// The same samples seen as bytes in the machine's own byte order. Callers therefore pass 2 *
// kSamples as the length.
const uint8_t* pcmBytes()
{
    return reinterpret_cast<const uint8_t*>(samples().data());
}

// items_per_second is samples a second.
void perSample(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSamples);
}

// ---- G.711 ----

void BM_G711AlawEncode(benchmark::State& state)
{
    // G.711 gives one code byte for each 16-bit sample, so the output is half as long in bytes as
    // the input.
    std::vector<uint8_t> out(kSamples);
    for (auto _ : state) {
        vidplay::G711EncodeAlaw(pcmBytes(), 2 * kSamples, out.data());
        // Makes the result count as used, so that the compiler cannot drop the encoding as dead
        // work.
        benchmark::DoNotOptimize(out.data());
    }
    perSample(state);
}

void BM_G711AlawEncodeSpandsp(benchmark::State& state)
{
    std::vector<uint8_t> ours(kSamples), ref(kSamples);
    vidplay::G711EncodeAlaw(pcmBytes(), 2 * kSamples, ours.data());
    // With a null state spandsp allocates one itself, which g711_free releases at the end.
    g711_state_t* s = g711_init(nullptr, G711_ALAW);
    g711_encode(s, ref.data(), samples().data(), kSamples);
    // The comparison stands outside the timed loop and costs the measurement nothing.
    // SkipWithError does not leave the function: the loop then runs no round, and the state is
    // still freed below.
    if (ours != ref)
        state.SkipWithError("A-law codes differ from spandsp's");
    for (auto _ : state) {
        g711_encode(s, ref.data(), samples().data(), kSamples);
        benchmark::DoNotOptimize(ref.data());
    }
    g711_free(s);
    perSample(state);
}

void BM_G711AlawDecode(benchmark::State& state)
{
    // Decoding turns each code into a 16-bit sample, hence two output bytes per code.
    std::vector<uint8_t> codes(kSamples), out(2 * kSamples);
    vidplay::G711EncodeAlaw(pcmBytes(), 2 * kSamples, codes.data());
    for (auto _ : state) {
        vidplay::G711DecodeAlaw(codes.data(), kSamples, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    perSample(state);
}

void BM_G711AlawDecodeSpandsp(benchmark::State& state)
{
    std::vector<uint8_t> codes(kSamples), ours(2 * kSamples);
    std::vector<int16_t> ref(kSamples);
    // Both decoders get the codes of the library's own encoder, so a difference found below can
    // only come from decoding.
    vidplay::G711EncodeAlaw(pcmBytes(), 2 * kSamples, codes.data());
    vidplay::G711DecodeAlaw(codes.data(), kSamples, ours.data());
    g711_state_t* s = g711_init(nullptr, G711_ALAW);
    g711_decode(s, ref.data(), codes.data(), kSamples);
    // One side holds bytes and the other int16_t, so the memory is compared: ours.size() is 32000
    // bytes, the full length of both.
    if (std::memcmp(ours.data(), ref.data(), ours.size()) != 0)
        state.SkipWithError("A-law samples differ");
    for (auto _ : state) {
        g711_decode(s, ref.data(), codes.data(), kSamples);
        benchmark::DoNotOptimize(ref.data());
    }
    g711_free(s);
    perSample(state);
}

void BM_G711UlawEncode(benchmark::State& state)
{
    std::vector<uint8_t> out(kSamples);
    for (auto _ : state) {
        vidplay::G711EncodeUlaw(pcmBytes(), 2 * kSamples, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    perSample(state);
}

void BM_G711UlawEncodeSpandsp(benchmark::State& state)
{
    std::vector<uint8_t> ours(kSamples), ref(kSamples);
    vidplay::G711EncodeUlaw(pcmBytes(), 2 * kSamples, ours.data());
    g711_state_t* s = g711_init(nullptr, G711_ULAW);
    g711_encode(s, ref.data(), samples().data(), kSamples);
    // The classic form differs by one step for negative samples just past a
    // code boundary; nowhere else.
    for (int i = 0; i < kSamples; ++i) {
        // ours[i] + 1 is computed as an int, so a code of 255 gives 256 and cannot wrap round to
        // match 0.
        if (ours[i] != ref[i] && !(samples()[i] < 0 && ours[i] + 1 == ref[i]))
            state.SkipWithError("mu-law codes differ beyond the known steps");
    }
    for (auto _ : state) {
        g711_encode(s, ref.data(), samples().data(), kSamples);
        benchmark::DoNotOptimize(ref.data());
    }
    g711_free(s);
    perSample(state);
}

// ---- G.722 at 48 kbit/s ----

std::vector<uint8_t> repack(const std::vector<uint8_t>& ref)
{
    // Brings spandsp's codes, one 6-bit code in each byte, into the library's packed layout, so
    // that the two streams can be compared byte for byte. Only whole groups of four codes are
    // taken; the 8000 codes used here divide evenly and give 6000 bytes.
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 4 <= ref.size(); i += 4) {
        int c[4];
        // Swaps the two fields of a code: the low four bits move up by two, and bits 4 and 5 go to
        // the bottom. 0x2B becomes 0x2C | 0x02 = 0x2E.
        for (int k = 0; k < 4; ++k)
            c[k] = (ref[i + k] & 0x0F) << 2 | (ref[i + k] >> 4 & 0x03);
        // Four 6-bit codes fill three bytes, the first code in the lowest bits. Codes 1, 2, 3, 4
        // give 0x81, 0x30, 0x10; the cast cuts off the bits of c[1] that the next byte carries.
        out.push_back(static_cast<uint8_t>(c[0] | c[1] << 6));
        out.push_back(static_cast<uint8_t>(c[1] >> 2 | c[2] << 4));
        out.push_back(static_cast<uint8_t>(c[2] >> 4 | c[3] << 2));
    }
    return out;
}

std::vector<uint8_t> spandspCodes()
{
    // G.722 makes one code from two samples, so 16000 samples give 8000 bytes here. The encoder
    // starts from a new state on each call, which makes the result repeatable.
    std::vector<uint8_t> ref(kSamples / 2);
    g722_encode_state_t* s = g722_encode_init(nullptr, 48000, 0);
    g722_encode(s, ref.data(), samples().data(), kSamples);
    g722_encode_free(s);
    return ref;
}

void BM_G722Encode(benchmark::State& state)
{
    vidplay::G722State st;
    std::vector<uint8_t> out(kSamples);
    vidplay::G722Reset(&st);
    int n = vidplay::G722Encode(&st, samples().data(), kSamples, out.data());
    // out starts larger than the codes need. It is cut to the count returned, because the vector
    // comparison also compares sizes, and then grown again to give the timed calls their room.
    out.resize(n);
    if (out != repack(spandspCodes()))
        state.SkipWithError("G.722 codes differ from spandsp's");
    out.resize(kSamples);
    for (auto _ : state) {
        // The codec adapts as it goes and carries its state from call to call. Without the reset
        // each round would start where the last one ended and encode different codes.
        vidplay::G722Reset(&st);
        vidplay::G722Encode(&st, samples().data(), kSamples, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    perSample(state);
}

void BM_G722EncodeSpandsp(benchmark::State& state)
{
    std::vector<uint8_t> ref(kSamples / 2);
    for (auto _ : state) {
        // The state is made and freed within the timed round, so its cost counts here, just as
        // G722Reset counts in the library's benchmark.
        g722_encode_state_t* s = g722_encode_init(nullptr, 48000, 0);
        g722_encode(s, ref.data(), samples().data(), kSamples);
        g722_encode_free(s);
        benchmark::DoNotOptimize(ref.data());
    }
    perSample(state);
}

void BM_G722Decode(benchmark::State& state)
{
    // Both decoders read the same codes, each in its own layout: ref for spandsp, packed for the
    // library.
    std::vector<uint8_t> ref = spandspCodes(), packed = repack(ref);
    std::vector<int16_t> ours(kSamples), theirs(kSamples);
    vidplay::G722State st;
    vidplay::G722Reset(&st);
    vidplay::G722Decode(&st, packed.data(), static_cast<int>(packed.size()), ours.data());
    g722_decode_state_t* d = g722_decode_init(nullptr, 48000, 0);
    g722_decode(d, theirs.data(), ref.data(), static_cast<int>(ref.size()));
    g722_decode_free(d);
    for (int i = 0; i < kSamples; ++i) {
        // The library's samples must equal spandsp's with the lowest bit cleared: 7 is expected as
        // 6, and -3 as -4.
        if (ours[i] != (theirs[i] & ~1))
            state.SkipWithError("G.722 samples differ beyond the lowest bit");
    }
    for (auto _ : state) {
        vidplay::G722Reset(&st);
        vidplay::G722Decode(&st, packed.data(), static_cast<int>(packed.size()), ours.data());
        benchmark::DoNotOptimize(ours.data());
    }
    perSample(state);
}

void BM_G722DecodeSpandsp(benchmark::State& state)
{
    std::vector<uint8_t> ref = spandspCodes();
    std::vector<int16_t> out(kSamples);
    for (auto _ : state) {
        g722_decode_state_t* d = g722_decode_init(nullptr, 48000, 0);
        g722_decode(d, out.data(), ref.data(), static_cast<int>(ref.size()));
        g722_decode_free(d);
        benchmark::DoNotOptimize(out.data());
    }
    perSample(state);
}

}  // namespace

// The strongest plain form: a code per 16-bit sample and a sample per code,
// looked up one by one.
struct PlainG711Tables {
    // Indexed by the sample's bits taken as unsigned, so -1 is found at 65535 and no offset is
    // needed.
    uint8_t alawCodes[65536];
    uint8_t ulawCodes[65536];
    int16_t alawSamples[256];
    int16_t ulawSamples[256];
    PlainG711Tables()
    {
        // The counter is an int because an int16_t could never pass 32767 and end the loop. The
        // tables are filled by the library's own per-sample functions, so comparing with them
        // checks that the export agrees with those functions.
        for (int s = -32768; s <= 32767; ++s) {
            alawCodes[static_cast<uint16_t>(s)] = vidplay::linearToAlaw(static_cast<int16_t>(s));
            ulawCodes[static_cast<uint16_t>(s)] = vidplay::linearToUlaw(static_cast<int16_t>(s));
        }
        for (int c = 0; c < 256; ++c) {
            alawSamples[c] = vidplay::alawToLinear(static_cast<uint8_t>(c));
            ulawSamples[c] = vidplay::ulawToLinear(static_cast<uint8_t>(c));
        }
    }
};

// Built on the first call, which both ratio functions make before their timing starts. As a static
// object its 132096 bytes stay off the stack.
const PlainG711Tables& plainG711()
{
    static const PlainG711Tables tables;
    return tables;
}

constexpr int kAlawType = 3;
constexpr int kUlawType = 7;

// Encoding through PLAY_AudioEncodeDataEx (type 3 or 7) over the plain code
// table, both checked to give the same codes first.
void ratioEncode(benchmark::State& state, int type)
{
    PLAY_InitLib(0);
    std::vector<uint8_t> ours(kSamples), plain(kSamples);
    const uint8_t* codes = type == kAlawType ? plainG711().alawCodes : plainG711().ulawCodes;
    const int16_t* in = samples().data();
    // The return value is the number of bytes written, one for each sample. This first call also
    // yields the codes compared with the table's below.
    if (PLAY_AudioEncodeDataEx(pcmBytes(), 2 * kSamples, ours.data(), type, 0) != kSamples)
        state.SkipWithError("the export did not encode every sample");
    for (int i = 0; i < kSamples; ++i)
        plain[i] = codes[static_cast<uint16_t>(in[i])];
    if (ours != plain)
        state.SkipWithError("the export's codes differ from the table's");
    // Each iteration times eight calls of one side and eight of the other. A ratio below 1 means
    // that the export took less CPU time than the table loop.
    benchsupport::alternate(
        state, 8, "ratio",
        [&] {
            PLAY_AudioEncodeDataEx(pcmBytes(), 2 * kSamples, ours.data(), type, 0);
            benchmark::DoNotOptimize(ours.data());
        },
        [&] {
            for (int i = 0; i < kSamples; ++i)
                plain[i] = codes[static_cast<uint16_t>(in[i])];
            benchmark::DoNotOptimize(plain.data());
        });
    perSample(state);
}

// Decoding as the export takes G.711: one audio packet (12-byte head and
// 32-byte media header naming the law) through PLAY_AudioDecodeDataEx, over
// the plain sample table on the same codes.
void ratioDecode(benchmark::State& state, int type)
{
    PLAY_InitLib(0);
    const PlainG711Tables& tables = plainG711();
    const uint8_t* codeTable = type == kAlawType ? tables.alawCodes : tables.ulawCodes;
    const int16_t* sampleTable = type == kAlawType ? tables.alawSamples : tables.ulawSamples;
    // 12 bytes of head and 32 of media header come before the codes, which therefore start at byte
    // 44.
    std::vector<uint8_t> packet(44 + kSamples, 0);
    // Writes the lowest byte first whatever the machine's byte order. The length 16032 (0x3EA0) is
    // stored as A0 3E 00 00.
    auto put = [&packet](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            packet[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(0, 0x0D010000, 4);  // 00 00 01 0D: audio
    // This length counts the media header and the codes, but not the 12-byte head.
    put(4, 32 + kSamples, 4);
    put(12, 0x06070809, 4);
    put(16, 16, 2);
    put(18, 32, 2);
    // The same type number is passed to the export as an argument, so header and call name the
    // same law.
    put(20, static_cast<uint32_t>(type), 2);
    put(22, 1, 2);
    put(24, 16, 2);
    put(28, 8000, 4);
    put(32, 64000, 4);
    put(40, 0x0A0B0C0D, 4);
    const int16_t* in = samples().data();
    for (int i = 0; i < kSamples; ++i)
        packet[44 + static_cast<size_t>(i)] = codeTable[static_cast<uint16_t>(in[i])];
    // Points into the packet, which must not be resized from here on. The table loop thus reads
    // the very bytes the export decodes.
    const uint8_t* codes = packet.data() + 44;
    std::vector<uint8_t> ours(2 * kSamples);
    std::vector<int16_t> plain(kSamples);
    const int length = static_cast<int>(packet.size());
    // The result is counted in bytes, two for each code, so 32000 is expected.
    if (PLAY_AudioDecodeDataEx(packet.data(), length, ours.data(), type, 0) != 2 * kSamples)
        state.SkipWithError("the export did not decode every code");
    for (int i = 0; i < kSamples; ++i)
        plain[i] = sampleTable[codes[i]];
    if (std::memcmp(ours.data(), plain.data(), ours.size()) != 0)
        state.SkipWithError("the export's samples differ from the table's");
    benchsupport::alternate(
        state, 8, "ratio",
        [&] {
            PLAY_AudioDecodeDataEx(packet.data(), length, ours.data(), type, 0);
            benchmark::DoNotOptimize(ours.data());
        },
        [&] {
            for (int i = 0; i < kSamples; ++i)
                plain[i] = sampleTable[codes[i]];
            benchmark::DoNotOptimize(plain.data());
        });
    perSample(state);
}

// BENCHMARK registers functions that take only the state, so each of these wrappers fixes one law.
void BM_RatioG711AlawEncodeExportToTable(benchmark::State& state)
{
    ratioEncode(state, kAlawType);
}
void BM_RatioG711UlawEncodeExportToTable(benchmark::State& state)
{
    ratioEncode(state, kUlawType);
}
void BM_RatioG711AlawDecodeExportToTable(benchmark::State& state)
{
    ratioDecode(state, kAlawType);
}
void BM_RatioG711UlawDecodeExportToTable(benchmark::State& state)
{
    ratioDecode(state, kUlawType);
}

// With 200 iterations of eight calls, each side runs 1600 times and goes first in exactly half of
// the iterations. Five repetitions show how far the ratio varies between runs.
BENCHMARK(BM_RatioG711AlawEncodeExportToTable)->Iterations(200)->Repetitions(5);
BENCHMARK(BM_RatioG711UlawEncodeExportToTable)->Iterations(200)->Repetitions(5);
BENCHMARK(BM_RatioG711AlawDecodeExportToTable)->Iterations(200)->Repetitions(5);
BENCHMARK(BM_RatioG711UlawDecodeExportToTable)->Iterations(200)->Repetitions(5);
// No iteration count is set from here on, so the benchmark library chooses it from the time a
// round takes.
BENCHMARK(BM_G711AlawEncode);
BENCHMARK(BM_G711AlawEncodeSpandsp);
BENCHMARK(BM_G711AlawDecode);
BENCHMARK(BM_G711AlawDecodeSpandsp);
BENCHMARK(BM_G711UlawEncode);
BENCHMARK(BM_G711UlawEncodeSpandsp);
BENCHMARK(BM_G722Encode);
BENCHMARK(BM_G722EncodeSpandsp);
BENCHMARK(BM_G722Decode);
BENCHMARK(BM_G722DecodeSpandsp);
BENCHMARK_MAIN();
