// Feeds arbitrary bytes to the command head decoder and to the incremental
// frame reader. A head that decodes must encode back to the same fields, and
// the frame reader must give the same frames whatever the split of its input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocol/CommandFrameReader.h"
#include "protocol/CommandHead.h"

namespace {

bool sameFields(const SDKCommandHeadInfo& a, const SDKCommandHeadInfo& b)
{
    return a.getVersion() == b.getVersion() && a.getSequence() == b.getSequence() &&
           a.getFlag1() == b.getFlag1() && a.getFlag2() == b.getFlag2() &&
           a.getCommandId() == b.getCommandId() && a.getRequestId() == b.getRequestId() &&
           a.getPayloadLength() == b.getPayloadLength();
}

void checkHeadRoundTrip(const uint8_t* data, size_t size)
{
    SDKCommandHeadInfo head;
    if (!decodeCommandHead(reinterpret_cast<const char*>(data), static_cast<unsigned>(size), head))
        return;
    uint8_t bytes[kCommandHeadLength];
    packCommandHead(head, bytes);
    SDKCommandHeadInfo back;
    if (!decodeCommandHead(reinterpret_cast<const char*>(bytes), kCommandHeadLength, back) ||
        !sameFields(head, back))
        std::abort();
}

// Splits the input into pieces whose sizes come from the input itself.
std::vector<std::vector<uint8_t>> readFrames(const uint8_t* data, size_t size, size_t piece)
{
    CommandFrameReader reader;
    std::vector<std::vector<uint8_t>> frames;
    size_t pos = 0;
    while (pos < size && reader.state() != CommandFrameReader::State::BadHead) {
        const size_t n = piece < size - pos ? piece : size - pos;
        const size_t used = reader.feed(reinterpret_cast<const char*>(data + pos), n);
        pos += used;
        if (reader.state() == CommandFrameReader::State::FrameReady) {
            frames.push_back(reader.frameBytes());
            reader.nextFrame();
        } else if (used != n && reader.state() != CommandFrameReader::State::BadHead) {
            std::abort();  // the reader must take everything while it reads
        }
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkHeadRoundTrip(data, size);
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 31;
    if (readFrames(data + 1, size - 1, piece) != readFrames(data + 1, size - 1, size))
        std::abort();
    return 0;
}
