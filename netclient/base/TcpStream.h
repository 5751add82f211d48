#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// The byte stream shared by the accepted connection and the outgoing client:
// the framing of 4-byte little-endian length prefixes (payload at most 65535
// bytes, 0 a valid empty frame) or raw chunks, the receive state that keeps a
// partial prefix or body across passes, and the sending of whole buffers.
namespace netbase {

constexpr uint32_t kMaxFrame = 65535;
constexpr uint32_t kFrameBufferBytes = kMaxFrame + 5;  // prefix + payload, 65540

// Reads and writes the little-endian prefix.
uint32_t ReadPrefix(const unsigned char* bytes);
void WritePrefix(unsigned char* bytes, uint32_t length);

// One piece of data to send.
struct Piece {
    const void* data;
    uint32_t length;
};

// Packs the pieces in order into frames of at most 65535 payload bytes in
// frameBuffer (prefix + payload) and hands each full frame, and a non-empty
// last one, to sendFrame; the first non-zero answer ends the work and is
// returned. Empty pieces are skipped; no data at all sends nothing.
int CutIntoFrames(const Piece* pieces, size_t count, unsigned char* frameBuffer,
                  const std::function<int(unsigned char*)>& sendFrame);

// Receive state of one stream.
struct ReceiveState {
    bool inHeader = true;
    uint32_t frameLength = 0;
    uint32_t received = 0;
    unsigned char prefix[4] = {0, 0, 0, 0};

    void Reset()
    {
        inHeader = true;
        frameLength = 0;
        received = 0;
    }
};

// What a receive pass hands over: a whole frame or a raw chunk.
struct ReceiveSink {
    std::function<int(const unsigned char*, uint32_t)> onPacket;
    std::function<int(const unsigned char*, uint32_t)> onRawData;
};

// One receive pass over fd into buffer (kMaxFrame bytes), as the connection
// classes define it: framed -> a frame through onPacket once complete,
// otherwise 0 with the partial state kept; raw -> what arrived before the
// first quiet wait, or a full 65535-byte chunk, through onRawData. A closed
// peer delivers the raw bytes already read before answering -505. A readable
// wakeFd ends the pass like a quiet wait. Codes: -501, -503, -505.
int ReceivePass(int fd, bool raw, ReceiveState& state, unsigned char* buffer, int timeoutMs, int wakeFd,
                const ReceiveSink& sink);

// Sends all of data, waiting at most timeoutMs (-1: no limit) for room each
// time: 0, -505 (peer closed, send or wait failure), -509 (time-out), -506
// (count overrun). The caller checks the open state and length limits.
int SendWhole(int fd, const void* data, uint32_t length, int timeoutMs);

}  // namespace netbase
