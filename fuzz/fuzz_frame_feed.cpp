// Drives the length-prefix framer of the network library base with
// split-equivalence: the stream is fed once whole and once cut into blocks
// whose sizes the input chooses (one byte at a time, cycling sizes, empty
// blocks). Both must give exactly the same frames and the same end state (a
// refused prefix or the same bytes of a partial frame held), and a refusal
// must last.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "netclient/base/TcpStream.h"

namespace {

struct Outcome {
    std::vector<std::string> frames;
    bool refused = false;
    uint32_t held = 0;
    bool inPrefix = true;
};

netbase::ReceiveSink Collect(Outcome& out)
{
    return netbase::ReceiveSink{[&out](const unsigned char* d, uint32_t n) {
                                    if (n > netbase::kMaxFrame)
                                        std::abort();
                                    out.frames.emplace_back(reinterpret_cast<const char*>(d), n);
                                    return 0;
                                },
                                nullptr};
}

void Finish(Outcome& out, const netbase::ReceiveState& state)
{
    out.refused = state.Refused();
    out.held = state.Held();
    out.inPrefix = state.InPrefix();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // First byte: the largest block (0: one byte at a time) of the cut run.
    const size_t largest = data[0];
    const uint8_t* stream = data + 1;
    const size_t length = size - 1;

    Outcome whole;
    netbase::ReceiveState wholeState;
    const int wholeResult = wholeState.Feed(stream, length, Collect(whole));
    Finish(whole, wholeState);
    if ((wholeResult == -501) != whole.refused || (wholeResult != 0 && wholeResult != -501))
        std::abort();

    Outcome cut;
    netbase::ReceiveState cutState;
    netbase::ReceiveSink sink = Collect(cut);
    size_t at = 0;
    size_t block = 0;
    int last = 0;
    while (at < length) {
        size_t n = largest == 0 ? 1 : block % (largest + 1);  // 0, 1, ... largest, 0, ...
        if (n > length - at)
            n = length - at;
        last = cutState.Feed(stream + at, n, sink);
        at += n;
        ++block;
        if (last != 0)
            break;
    }
    Finish(cut, cutState);
    if (cut.frames != whole.frames || cut.refused != whole.refused)
        std::abort();
    if (!whole.refused && (cut.held != whole.held || cut.inPrefix != whole.inPrefix))
        std::abort();
    // A refused stream takes nothing more.
    if (cut.refused) {
        const size_t before = cut.frames.size();
        const unsigned char more[8] = {1, 0, 0, 0, 'x', 0, 0, 0};
        if (cutState.Feed(more, sizeof more, sink) != -501 || cut.frames.size() != before)
            std::abort();
    }
    return 0;
}
