// Live streams on the simulated device: after the answer to a stream open
// (command 1) the connection carries 32-byte media heads, and the device
// sends its scripted frames at once, in pieces, faults included.

#include <algorithm>

#include "tools/commdev/CommDevice.h"

std::vector<uint8_t> CommDevice::MediaBytes(const MediaStep& step)
{
    const uint32_t piece = std::max<uint32_t>(step.pieceBytes, 1);
    const uint32_t count = std::max<uint32_t>((step.size + piece - 1) / piece, 1);
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < count; ++i) {
        if (std::find(step.leftOut.begin(), step.leftOut.end(), i) != step.leftOut.end())
            continue;
        const uint32_t length = i + 1 < count ? piece : step.size - i * piece;
        commwire::MediaHead head;
        head.magic = step.magic;
        head.number = step.number;
        head.piece = step.firstIndex + i;
        head.pieces = step.firstIndex + count;
        head.type = uint32_t(step.type) << 24;
        head.length = length;
        const size_t at = out.size();
        out.resize(at + commwire::kMediaHeadSize + length, static_cast<uint8_t>(step.number + i));
        commwire::packMediaHead(head, out.data() + at);
    }
    return out;
}

namespace {

std::vector<uint8_t> Stream(const std::vector<CommDevice::MediaStep>& steps,
                            std::vector<uint8_t> (*bytesOf)(const CommDevice::MediaStep&))
{
    std::vector<uint8_t> stream;
    for (const CommDevice::MediaStep& step : steps) {
        const std::vector<uint8_t> bytes = bytesOf(step);
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    }
    return stream;
}

}  // namespace

void CommDevice::OnStreamOpened(Connection& connection)
{
    const std::vector<uint8_t> stream = Stream(script_.media, &CommDevice::MediaBytes);
    if (!stream.empty())
        connection.Send(stream);
}

int CommDevice::PushMedia(const std::vector<MediaStep>& steps)
{
    const std::vector<uint8_t> stream = Stream(steps, &CommDevice::MediaBytes);
    std::lock_guard<std::mutex> guard(mutex_);
    int sent = 0;
    for (const auto& connection : connections_) {
        if (!connection->opened || connection->openCommand != commwire::kOpenStream)
            continue;
        connection->Send(stream);
        ++sent;
    }
    return sent;
}
