#pragma once

// Two streams on the device's address, for the stream source tests of the
// UDP, multicast and center-mode previews: the device's, from the socket
// that answered the open (or, for multicast and center mode, sent first)
// and perhaps later from a socket it moved to, and a second stream of
// another sender on another port, interleaved with the device's for the
// whole stream, sometimes several of its datagrams in a row. Both send
// frames of 1 and 3 pieces and sound, whose bytes name their sender and
// item; the record of what the data callback got is checked byte by byte.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <vector>

#include "netclient/DevlinkTypes.h"
#include "tests/netclient/MediaBytes.h"

namespace twosenders {

constexpr uint8_t kDeviceMark = 0xD0, kOtherMark = 0x0E;
// An item's kind, in its byte 5: a frame of one piece, of three, or sound.
constexpr uint8_t kOnePiece = 1, kThreePieces = 3, kSound = 0x50;
// Item ids: frames from 1, sound payloads from kSoundIds + 1, the other
// sender's from kOtherIds on (all below 65536: no item starts 00 00 01).
constexpr uint32_t kSoundIds = 0x8000, kOtherIds = 0x4000;
constexpr uint32_t kForeign = ~0u;  // an item with a byte that is not the device's
constexpr uint32_t kFirstFrame = 1000, kFirstSound = 5000;

inline uint32_t ItemBytes(uint8_t kind)
{
    return kind == kOnePiece ? 1000 : kind == kThreePieces ? 2500 : 320;
}

// Byte `at` of an item: its id in the first four, its sender's mark and its
// kind, 25 at 28 (frames a second, which center mode paces by), a mix of
// all else.
inline uint8_t ItemByte(uint32_t id, uint8_t mark, uint8_t kind, uint32_t at)
{
    if (at < 4)
        return uint8_t(id >> (8 * at));
    if (at == 4)
        return mark;
    if (at == 5)
        return kind;
    if (at == 28)
        return 25;
    return uint8_t(id * 131u + at * 7u + (at >> 8) + mark);
}

// An item's media packets: a frame cut into pieces of 1024 bytes (the last
// shorter), or one sound payload.
inline std::vector<std::vector<unsigned char>> ItemPackets(uint8_t mark, uint32_t id, uint8_t type,
                                                           uint32_t number, uint8_t kind)
{
    const uint32_t bytes = ItemBytes(kind);
    const uint32_t count = kind == kThreePieces ? 3 : 1;
    const uint32_t pieceBytes = kind == kThreePieces ? 1024 : bytes;
    std::vector<std::vector<unsigned char>> out;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t start = i * pieceBytes;
        const uint32_t size = bytes - start < pieceBytes ? bytes - start : pieceBytes;
        std::vector<unsigned char> packet = mediabytes::Packet(type, number, i, count, size, 0);
        for (uint32_t at = 0; at < size; ++at)
            packet[32 + at] = ItemByte(id, mark, kind, start + at);
        out.push_back(std::move(packet));
    }
    return out;
}

// Who sends a datagram.
enum Sender { kFirstSocket, kOtherSender, kMovedSocket };

struct Datagram {
    std::vector<unsigned char> bytes;
    Sender sender = kFirstSocket;
    bool lost = false;  // lost on the way: offered to the sender for resend requests, not sent
};

// The datagrams sent together: the device's frame (id 0: none) and sound
// payload, each followed by 0 to 3 of the other sender's.
struct Round {
    std::vector<Datagram> datagrams;
    uint32_t frame = 0, sound = 0;
};

struct Plan {
    uint32_t frames = 40;  // rounds with a frame
    uint32_t tail = 0;     // rounds of sound alone after them
    // The round whose datagrams the device sends from its new socket first
    // (0: it never moves), and whether its numbering (frames and sound)
    // starts again there at 1, with a key frame.
    uint32_t moveAt = 0;
    bool restart = false;
    // Rounds of sound alone before the move (center mode: the frames
    // waiting leave meanwhile).
    uint32_t tailBeforeMove = 0;
    // The round (0: none) whose frame's second piece is lost on the way.
    uint32_t lossAt = 0;
    uint32_t seed = 1;
};

// The other sender's stream: numbers of its own a few past the device's,
// the same shapes, its own bytes.
inline std::vector<std::vector<unsigned char>> OtherStream(uint32_t items)
{
    std::vector<std::vector<unsigned char>> out;
    for (uint32_t n = 0; n < items; ++n) {
        const uint8_t type = n % 10 == 0 ? mediabytes::kKey : mediabytes::kP;
        for (auto& packet : ItemPackets(kOtherMark, kOtherIds + n, type, kFirstFrame + 3 + n,
                                        n % 2 == 0 ? kThreePieces : kOnePiece))
            out.push_back(std::move(packet));
        out.push_back(ItemPackets(kOtherMark, kSoundIds + kOtherIds + n, mediabytes::kAudio,
                                  kFirstSound + 2 + n, kSound)[0]);
    }
    return out;
}

// The rounds of a plan: the device's frames (numbered from kFirstFrame, a
// key frame every tenth, 3 pieces at the even ones, 1 at the odd ones) up
// to the move, the rounds of sound alone before it, the frames from the new
// socket, then the tail. One sound payload per round, numbered from
// kFirstSound. Nothing of the other sender's comes between the device's
// last datagram from its first socket and its first round from the new one
// (whose datagrams wait in probation while the clock moves the quiet time
// on: the other sender's, stamped after that, would find the device's
// first port silent and its new one too), and the last round ends with the
// other sender's.
inline std::vector<Round> Streams(const Plan& plan)
{
    struct Spec {
        bool frame, moved;
    };
    std::vector<Spec> specs;
    const uint32_t firstFrames = plan.moveAt == 0 ? plan.frames : plan.moveAt;
    specs.insert(specs.end(), firstFrames, Spec{true, false});
    if (plan.moveAt != 0) {
        specs.insert(specs.end(), plan.tailBeforeMove, Spec{false, false});
        specs.insert(specs.end(), plan.frames - plan.moveAt, Spec{true, true});
    }
    specs.insert(specs.end(), plan.tail, Spec{false, plan.moveAt != 0});
    const std::vector<std::vector<unsigned char>> others = OtherStream(uint32_t(specs.size()) * 2);
    std::mt19937 random(plan.seed);
    size_t next = 0;
    uint32_t frames = 0, sounds = 0, framePlace = 0, soundPlace = 0;
    std::vector<Round> out;
    for (size_t n = 0; n < specs.size(); ++n) {
        const bool restarted = specs[n].moved && plan.restart;
        if (restarted && !specs[n - 1].moved)
            framePlace = soundPlace = 0;
        Round round;
        std::vector<std::vector<unsigned char>> packets;
        if (specs[n].frame) {
            round.frame = ++frames;
            const uint8_t type = framePlace % 10 == 0 ? mediabytes::kKey : mediabytes::kP;
            const uint32_t number = (restarted ? 1 : kFirstFrame) + framePlace;
            packets = ItemPackets(kDeviceMark, round.frame, type, number,
                                  framePlace % 2 == 0 ? kThreePieces : kOnePiece);
            ++framePlace;
        }
        round.sound = kSoundIds + ++sounds;
        const uint32_t soundNumber = (restarted ? 1 : kFirstSound) + soundPlace++;
        packets.push_back(ItemPackets(kDeviceMark, round.sound, mediabytes::kAudio, soundNumber, kSound)[0]);
        const bool beforeMove = n + 1 < specs.size() && specs[n + 1].moved && !specs[n].moved;
        const bool firstMoved = specs[n].moved && !specs[n - 1].moved;
        for (size_t i = 0; i < packets.size(); ++i) {
            Datagram own{packets[i], specs[n].moved ? kMovedSocket : kFirstSocket};
            own.lost = plan.lossAt != 0 && n == plan.lossAt && i == 1 && packets.size() == 4;
            round.datagrams.push_back(std::move(own));
            const bool last = i + 1 == packets.size();
            if ((beforeMove && last) || firstMoved)
                continue;
            uint32_t count = random() % 4;
            if (n + 1 == specs.size() && last && count == 0)
                count = 1;
            for (; count > 0 && next < others.size(); --count)
                round.datagrams.push_back({others[next++], kOtherSender});
        }
        out.push_back(std::move(round));
    }
    return out;
}

// What the data callback got: the ids of the device's frames and sound
// payloads whose every byte is the device's, in order (kForeign for any
// other item).
struct Got {
    std::vector<uint32_t> frames, sounds;
};

inline std::mutex g_mutex;
inline std::condition_variable g_changed;
inline Got g_got;

inline void OnItem(void*, const unsigned char* data, uintptr_t, uintptr_t, uint32_t, const _STREAM_FORMAT_S*)
{
    const uint32_t id =
        uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    const uint8_t kind = data[5];
    bool whole = data[4] == kDeviceMark && (kind == kOnePiece || kind == kThreePieces || kind == kSound);
    for (uint32_t at = 0; whole && at < ItemBytes(kind); ++at)
        whole = data[at] == ItemByte(id, kDeviceMark, kind, at);
    std::lock_guard<std::mutex> guard(g_mutex);
    (kind == kSound ? g_got.sounds : g_got.frames).push_back(whole ? id : kForeign);
    g_changed.notify_all();
}

inline void Forget()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_got = Got();
}

inline Got GotSoFar()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_got;
}

// Until the callback got at least `frames` frames and `sounds` sound
// payloads, at most realMs.
inline bool WaitForItems(size_t frames, size_t sounds, int realMs = 10000)
{
    std::unique_lock<std::mutex> guard(g_mutex);
    return g_changed.wait_for(guard, std::chrono::milliseconds(realMs),
                              [&] { return g_got.frames.size() >= frames && g_got.sounds.size() >= sounds; });
}

// The device's frames and sound payloads of the rounds, in order.
inline Got Expected(const std::vector<Round>& rounds)
{
    Got out;
    for (const Round& round : rounds) {
        if (round.frame != 0)
            out.frames.push_back(round.frame);
        out.sounds.push_back(round.sound);
    }
    return out;
}

using Send = std::function<bool(const Datagram&)>;

// Until the callback got the device's sound payloads of rounds [0, to)
// and, when `frames`, their frames too (over UDP and multicast a frame goes
// on once whole; center mode hands frames on at their pace).
inline bool WaitForRounds(const std::vector<Round>& rounds, size_t to, bool frames)
{
    size_t frameCount = 0;
    for (size_t n = 0; n < to; ++n)
        frameCount += rounds[n].frame != 0 ? 1 : 0;
    return WaitForItems(frames ? frameCount : 0, to);
}

// Sends rounds [from, to), each once the items of the rounds but the last
// before it came (a stream whose port is still to be found, or whose
// numbering started again, holds the last round's items until the next
// round's come). `step` runs after each round, given its index (center
// mode: the clock moves a frame interval on). False when a send failed or
// the items did not come within 10 s.
inline bool SendRounds(const std::vector<Round>& rounds, size_t from, size_t to, const Send& send,
                       bool frames, const std::function<void(size_t)>& step)
{
    for (size_t n = from; n < to; ++n) {
        if (n != 0 && !WaitForRounds(rounds, n - 1, frames))
            return false;
        for (const Datagram& datagram : rounds[n].datagrams) {
            if (!send(datagram))
                return false;
        }
        if (step)
            step(n);
    }
    return true;
}

// Sends a plan's rounds as SendRounds does; where the device moves, its
// first round from the new socket goes without a wait (it waits in
// probation), then `quiet` runs (the clock moves the quiet time on), and
// the next round moves the stream.
inline bool RunStreams(const std::vector<Round>& rounds, const Plan& plan, const Send& send, bool frames,
                       const std::function<void(size_t)>& step, const std::function<void()>& quiet)
{
    if (plan.moveAt == 0)
        return SendRounds(rounds, 0, rounds.size(), send, frames, step);
    // Every datagram from the first socket was read before the clock moves
    // the quiet time on.
    const size_t first = plan.moveAt + plan.tailBeforeMove;
    if (!SendRounds(rounds, 0, first, send, frames, step) || !WaitForRounds(rounds, first, frames))
        return false;
    for (const Datagram& datagram : rounds[first].datagrams) {
        if (!send(datagram))
            return false;
    }
    quiet();
    return SendRounds(rounds, first + 1, rounds.size(), send, frames, step);
}

}  // namespace twosenders
