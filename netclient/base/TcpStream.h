#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// The byte stream shared by the accepted connection, the outgoing client and
// the epoll server: the framing of 4-byte little-endian length prefixes
// (payload at most 65535 bytes, 0 a valid empty frame) or raw chunks, the
// framer that keeps a partial prefix or body across blocks, and the sending
// of whole buffers.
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

// A sink's answer that stops a pass without ending the stream: the sink
// kept the bytes it did not take for later.
constexpr int kSinkHeld = 1;

// What a receive pass hands over: a whole frame or a raw chunk. The bytes
// are valid only during the call.
struct ReceiveSink {
    std::function<int(const unsigned char*, uint32_t)> onPacket;
    std::function<int(const unsigned char*, uint32_t)> onRawData;
};

// Receive state of one framed stream: the length-prefix framer. It reads no
// socket; whoever has read a block of the stream feeds it here, so any cut of
// the same bytes gives the same frames. A partial prefix or body is kept
// across calls (the body in a buffer of its own, made on first need).
class ReceiveState {
public:
    // Cuts frames out of the n bytes and hands each to sink.onPacket, in
    // order; a frame that lies whole inside the block is handed over in place.
    // 0 when every byte was taken; -501 once a prefix above 65535 was seen
    // (every later call answers the same until Reset); -2 when the body
    // buffer cannot be made; or the first non-zero answer of the sink (the
    // bytes after that frame are not taken).
    int Feed(const unsigned char* bytes, size_t n, const ReceiveSink& sink);

    // Forgets a partial frame and a refusal: a new stream begins.
    void Reset()
    {
        NextFrame();
        refused_ = false;
    }
    bool Refused() const { return refused_; }
    // Bytes of the current frame held so far (of its prefix or its body).
    uint32_t Held() const { return received_; }
    bool InPrefix() const { return inHeader_; }

private:
    void NextFrame()
    {
        inHeader_ = true;
        frameLength_ = 0;
        received_ = 0;
    }

    bool inHeader_ = true;
    bool refused_ = false;
    uint32_t frameLength_ = 0;
    uint32_t received_ = 0;
    unsigned char prefix_[4] = {0, 0, 0, 0};
    std::unique_ptr<unsigned char[]> body_;
};

// One receive pass over fd, reading into buffer (kMaxFrame bytes). When
// nothing is there it waits at most timeoutMs (-1: until data arrives or
// wakeFd becomes readable) and answers 0 on a time-out or a wake. Once bytes
// have arrived the pass ends without waiting again: after a read of less than
// 16 KiB (it took all the socket had), or else once the socket has nothing
// more or a block of 65535 bytes is full. Framed, the bytes go through
// state.Feed (every frame they complete reaches onPacket); raw, they are one
// chunk for onRawData. A closed peer delivers the raw bytes already read in
// the pass before answering -505. Codes: -501, -503, -505, the sink's.
// timeoutMs 0 does not wait at all; taken, when given, receives the count of
// bytes the pass read.
int ReceivePass(int fd, bool raw, ReceiveState& state, unsigned char* buffer, int timeoutMs, int wakeFd,
                const ReceiveSink& sink, size_t* taken = nullptr);

// Sends all of data, waiting at most timeoutMs (-1: no limit) for room each
// time: 0, -505 (peer closed, send or wait failure), -509 (time-out), -506
// (count overrun). The caller checks the open state and length limits.
int SendWhole(int fd, const void* data, uint32_t length, int timeoutMs);

}  // namespace netbase
