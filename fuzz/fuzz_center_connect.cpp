// Feeds the center-mode registration parser and the first-packet reader: the
// input is a 28-byte head followed by the body a device sent. Whatever it
// holds, the texts must end inside their fields and the extra bytes must lie
// inside the body.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "netclient/CenterWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 28)
        return 0;
    const uint32_t bodyLength = uint32_t(size - 28);
    CenterConnect out;
    if (ParseCenterConnect(data, data + 28, bodyLength, out)) {
        if (std::memchr(out.idText, 0, sizeof out.idText) == nullptr ||
            std::memchr(out.user, 0, sizeof out.user) == nullptr ||
            std::memchr(out.password, 0, sizeof out.password) == nullptr)
            std::abort();
        if (out.extra != data + 28 + kCenterConnectBody || out.extraLength != bodyLength - kCenterConnectBody)
            std::abort();
    }
    const CenterAnswer answer = ReadCenterAnswer(data);
    if (answer.Channel() > 255)
        std::abort();
    return 0;
}
