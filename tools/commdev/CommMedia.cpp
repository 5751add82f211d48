// Live streams on the simulated device: after the answer to a stream open
// (command 1) the connection carries 32-byte media heads, and the device
// sends its scripted frames at once, in pieces, faults included, then (when
// scripted) its live picture on a sender thread of the connection, paced by
// the steady clock.

#include <sys/socket.h>

#include <algorithm>
#include <chrono>

#include "tools/commdev/CommDevice.h"
#include "tools/commdev/CommLive.h"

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

// One item of the live picture (a stream packet) as media pieces of at most
// 1024 bytes behind their 32-byte heads, as the device sends a frame.
void AppendPieces(std::vector<uint8_t>& out, uint8_t type, uint32_t number, const std::vector<uint8_t>& item)
{
    constexpr uint32_t kPiece = 1024;
    const uint32_t count = uint32_t((item.size() + kPiece - 1) / kPiece);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t length = std::min<uint32_t>(kPiece, uint32_t(item.size()) - i * kPiece);
        commwire::MediaHead head;
        head.number = number;
        head.piece = i;
        head.pieces = count;
        head.type = uint32_t(type) << 24;
        head.length = length;
        const size_t at = out.size();
        out.resize(at + commwire::kMediaHeadSize);
        commwire::packMediaHead(head, out.data() + at);
        out.insert(out.end(), item.begin() + i * kPiece, item.begin() + i * kPiece + length);
    }
}

// Frame number n of the live picture and its sound, in one write.
std::vector<uint8_t> LiveFrame(uint32_t n)
{
    const std::vector<uint8_t> video = commlive::VideoPacket(n);
    std::vector<uint8_t> out;
    const bool key = video[3] == commwire::kStreamKey;
    AppendPieces(out, key ? CommDevice::MediaStep::kKey : CommDevice::MediaStep::kP, n, video);
    AppendPieces(out, CommDevice::MediaStep::kAudio, n, commlive::SoundPacket(n));
    return out;
}

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void CommDevice::OnStreamOpened(Connection& connection)
{
    const std::vector<uint8_t> stream = Stream(script_.media, &CommDevice::MediaBytes);
    if (!stream.empty())
        connection.Send(stream);
    if (!script_.liveStream || commlive::Loop().empty())
        return;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (liveStreams_ >= kLiveStreams)
            return;
        ++liveStreams_;
    }
    connection.live = std::thread([this, &connection] { RunLive(connection); });
}

void CommDevice::RunLive(Connection& connection)
{
    commlive::Pace pace(NowMs());
    std::unique_lock<std::mutex> lock(connection.liveMutex);
    while (!connection.liveStop) {
        const int64_t now = NowMs();
        pace.CatchUp(now);
        if (now < pace.DueAt()) {
            connection.liveWake.wait_for(lock, std::chrono::milliseconds(pace.DueAt() - now));
            continue;
        }
        lock.unlock();
        const bool sent = connection.Send(LiveFrame(uint32_t(pace.Next() + 1)));
        lock.lock();
        if (!sent)
            return;
        pace.Sent();
    }
}

// Ends the connection's live picture: a sender blocked on a peer that does
// not read wakes when the connection is shut down.
void CommDevice::StopLive(Connection& connection)
{
    if (!connection.live.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(connection.liveMutex);
        connection.liveStop = true;
    }
    connection.liveWake.notify_all();
    shutdown(connection.fd, SHUT_RDWR);
    connection.live.join();
    std::lock_guard<std::mutex> guard(mutex_);
    --liveStreams_;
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
