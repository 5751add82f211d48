// Drives the TCP transfer's receive as production runs it: a real stream
// socket (one end of a socket pair) carries the input in pieces whose sizes
// the input chooses (whole, split, one byte at a time), and the transfer is
// asked for frames between the pieces with and without waiting. Heads that
// lie about their payload are part of the input. The frames must be exactly
// those the frame reader cuts from the whole stream, a bad head must stop the
// stream for good, and the transfer must hold no more than what arrived.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ByteBuffer.h"
#include "base/HoldNew.h"
#include "base/NetSocket.h"
#include "protocol/CommandFrameReader.h"
#include "protocol/CommandHeadParser.h"
#include "protocol/TransferTcp.h"

namespace {

// The largest stream one run writes: it must fit the socket pair's buffer,
// since nothing reads while the target writes.
constexpr size_t kMaxStream = 64 * 1024;

struct Reference {
    std::vector<std::string> frames;
    bool badHead = false;
};

Reference cutWhole(const uint8_t* data, size_t size)
{
    Reference out;
    CommandFrameReader reader;
    size_t pos = 0;
    for (;;) {
        pos += reader.feed(reinterpret_cast<const char*>(data + pos), size - pos);
        if (reader.state() == CommandFrameReader::State::FrameReady) {
            const std::vector<uint8_t>& bytes = reader.frameBytes();
            out.frames.emplace_back(bytes.begin(), bytes.end());
            reader.nextFrame();
            continue;
        }
        out.badHead = reader.state() == CommandFrameReader::State::BadHead;
        return out;
    }
}

std::string unread(const ByteBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.getReadPosition()), buffer.getLength());
}

class Run {
public:
    explicit Run(int readEnd) : transfer(1)
    {
        NetSocket* socket = new NetSocket(1, 1);
        socket->setHandle(readEnd);
        transfer.setSocket(socket);
        transfer.setHeadParser(
            holdNew<ICommandHeadParser>(std::unique_ptr<ICommandHeadParser>(createCommandHeadParser(1))));
    }

    // Takes every frame that is complete; a wait of -1 asks without waiting.
    int drain(int waitMs)
    {
        for (;;) {
            ByteBuffer buffer;
            InetAddr sender;
            int result = waitMs < 0 ? transfer.recvCommandNoWait(buffer)
                                    : transfer.recvCommand(buffer, waitMs, sender);
            if (result != 0)
                return result;
            frames.push_back(unread(buffer));
        }
    }

    TCPTransfer transfer;
    std::vector<std::string> frames;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // First byte: the largest piece (0: the whole stream at once) and how the
    // transfer is asked between pieces.
    const size_t largest = data[0] & 0x3F;
    const bool waiting = (data[0] & 0x40) != 0;
    const uint8_t* stream = data + 1;
    const size_t length = size - 1 < kMaxStream ? size - 1 : kMaxStream;

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    Run run(pair[0]);
    Reference expected = cutWhole(stream, length);

    size_t written = 0;
    size_t piece = largest == 0 ? length : 1;
    int last = 0;
    while (written < length) {
        size_t n = piece < length - written ? piece : length - written;
        ssize_t sent = ::send(pair[1], stream + written, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent <= 0) {
            // Only a stream stopped by a bad head is read no more.
            if (last != -402)
                std::abort();
            break;
        }
        written += static_cast<size_t>(sent);
        last = run.drain(waiting ? 0 : -1);
        if (last != -238 && last != -213 && last != -402)
            std::abort();
        // The transfer holds what arrived, never what a head announced.
        if (run.transfer.pendingFrameCapacity() > 2 * written + 64 * 1024)
            std::abort();
        if (largest != 0)
            piece = piece % largest + 1;  // 1, 2, ... largest, 1, ...
    }
    ::shutdown(pair[1], SHUT_WR);
    last = run.drain(10);
    ::close(pair[1]);

    if (run.frames != expected.frames)
        std::abort();
    if (expected.badHead != (last == -402))
        std::abort();
    if (!expected.badHead && last != -212)
        std::abort();
    return 0;
}
