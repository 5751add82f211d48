// Feeds arbitrary bytes to the network SDK's frame reader and body decoders.
// The reader must give the same frames whatever the split of its input, and
// every frame it gives must encode back to the bytes it came from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/netsdk/NetSdkWire.h"

namespace {

std::vector<netsdk::Frame> readAll(const uint8_t* data, size_t size, size_t split)
{
    netsdk::FrameReader reader;
    std::vector<netsdk::Frame> frames;
    netsdk::Frame frame;
    reader.feed(data, split);
    while (reader.next(frame))
        frames.push_back(frame);
    reader.feed(data + split, size - split);
    while (reader.next(frame))
        frames.push_back(frame);
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<netsdk::Frame> whole = readAll(data, size, size);
    std::vector<netsdk::Frame> halves = readAll(data, size, size / 2);
    if (whole.size() != halves.size())
        std::abort();
    size_t offset = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        std::vector<uint8_t> bytes = netsdk::encodeFrame(whole[i]);
        if (bytes != netsdk::encodeFrame(halves[i]) || offset + bytes.size() > size ||
            !std::equal(bytes.begin(), bytes.end(), data + offset))
            std::abort();
        offset += bytes.size();
        std::string user;
        netsdk::LoginProof proof{};
        if (netsdk::decodeLoginBody(whole[i].body, user, proof)) {
            std::vector<uint8_t> back;
            if (!netsdk::encodeLoginBody(user, proof, back) || back != whole[i].body)
                std::abort();
        }
        uint32_t command = 0;
        int32_t channel = 0;
        std::vector<uint8_t> rest;
        if (netsdk::decodeConfigBody(whole[i].body, command, channel, &rest) &&
            netsdk::encodeConfigBody(command, channel, rest.data(), rest.size()) != whole[i].body)
            std::abort();
    }
    return 0;
}
