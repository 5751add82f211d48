// Feeds Devlink's channel packet collection and dispatch: the first byte
// picks the channel type, the second the size of the reply buffer armed, the
// rest is the received stream cut into blocks whose sizes the data gives.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "netclient/ChannelBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    ChannelBase channel;
    channel.SetType(data[0] % 10);
    std::vector<unsigned char> body(size_t(data[1]) * 64);
    int arrived = 0;
    unsigned char head[kCommHeadSize];
    channel.ArmReply(&arrived, head, body.data(), uint32_t(body.size()));
    size_t at = 2;
    while (at < size) {
        size_t block = 1 + data[at] % 97;
        ++at;
        if (block > size - at)
            block = size - at;
        if (channel.OnReceive(data + at, uint32_t(block)) != 0)
            break;
        at += block;
    }
    channel.DisarmReply();
    return 0;
}
