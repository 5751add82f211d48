#pragma once

// Live streams at datagram level for the UDP, multicast and center-mode
// preview tests: frames whose bytes carry a pattern of their own (a frame
// delivered with a piece of another frame in it shows), cut into pieces of
// one datagram each, with what a network or a stray sender adds, and a
// record of what the data callback got, checked byte by byte.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "netclient/DevlinkTypes.h"
#include "tests/netclient/MediaBytes.h"

namespace frameschedule {

// Every frame of a schedule is this long: pieces of 1024, 1024 and 452 bytes.
constexpr uint32_t kFrameBytes = 2500;
constexpr uint32_t kPieces = 3;

// Byte at of frame's payload: the frame number in the first four bytes, 25
// (frames a second, which center mode paces by) at 28, a mix of both else.
inline uint8_t PatternByte(uint32_t frame, uint32_t at)
{
    if (at < 4)
        return uint8_t(frame >> (8 * at));
    if (at == 28)
        return 25;
    return uint8_t(frame * 131u + at * 7u + (at >> 8));
}

// Piece index of frame as one media packet announcing count pieces; its
// payload is the frame's pattern at index x 1024 (a piece past the frame's
// end carries 1024 bytes of the pattern running on).
inline std::vector<unsigned char> Piece(uint8_t type, uint32_t frame, uint32_t index,
                                        uint32_t count = kPieces)
{
    const uint32_t start = index * 1024;
    const uint32_t size = start < kFrameBytes && kFrameBytes - start < 1024 ? kFrameBytes - start : 1024;
    std::vector<unsigned char> packet = mediabytes::Packet(type, frame, index, count, size, 0);
    for (uint32_t i = 0; i < size; ++i)
        packet[32 + i] = PatternByte(frame, start + i);
    return packet;
}

// One datagram of a schedule and who sends it: 0 the device's own socket,
// n > 0 the n-th socket on another port of the device's address.
struct Datagram {
    std::vector<unsigned char> bytes;
    int sender = 0;
};

// Datagrams sent together, and the frames the callback has once they came.
struct Round {
    std::vector<Datagram> datagrams;
    std::vector<uint32_t> delivered;
};
using Schedule = std::vector<Round>;

// A whole frame in piece order, delivered.
inline Round Frame(uint8_t type, uint32_t number)
{
    Round round;
    for (uint32_t i = 0; i < kPieces; ++i)
        round.datagrams.push_back({Piece(type, number, i), 0});
    round.delivered = {number};
    return round;
}

// A whole frame in pieces of pieceBytes (the last one shorter), each
// carrying the frame's pattern from where the piece before it ended, in
// piece order, delivered.
inline Round CutFrame(uint8_t type, uint32_t number, uint32_t pieceBytes)
{
    Round round;
    const uint32_t count = (kFrameBytes + pieceBytes - 1) / pieceBytes;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t start = i * pieceBytes;
        const uint32_t size = i + 1 < count ? pieceBytes : kFrameBytes - start;
        std::vector<unsigned char> packet = mediabytes::Packet(type, number, i, count, size, 0);
        for (uint32_t at = 0; at < size; ++at)
            packet[32 + at] = PatternByte(number, start + at);
        round.datagrams.push_back({std::move(packet), 0});
    }
    round.delivered = {number};
    return round;
}

// A frame of one piece of kSmallFrameBytes, carrying the frame's pattern,
// delivered. A stream of them goes to OnSmallFrame.
constexpr uint32_t kSmallFrameBytes = 1000;
inline Round SmallFrame(uint8_t type, uint32_t number)
{
    std::vector<unsigned char> packet = mediabytes::Packet(type, number, 0, 1, kSmallFrameBytes, 0);
    for (uint32_t at = 0; at < kSmallFrameBytes; ++at)
        packet[32 + at] = PatternByte(number, at);
    Round round;
    round.datagrams.push_back({std::move(packet), 0});
    round.delivered = {number};
    return round;
}

// frames numbers first to first + frames - 1, a key frame every tenth from
// the first.
inline Schedule Stream(uint32_t first, uint32_t frames)
{
    Schedule out;
    for (uint32_t n = 0; n < frames; ++n)
        out.push_back(Frame(n % 10 == 0 ? mediabytes::kKey : mediabytes::kP, first + n));
    return out;
}

inline Schedule Join(std::initializer_list<Schedule> parts)
{
    Schedule out;
    for (const Schedule& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Puts datagram in at position `at` of the round (0: first).
inline void InsertAt(Schedule& schedule, size_t round, size_t at, Datagram datagram)
{
    auto& datagrams = schedule.at(round).datagrams;
    datagrams.insert(datagrams.begin() + std::ptrdiff_t(at), std::move(datagram));
}

inline std::vector<uint32_t> Expected(const Schedule& schedule)
{
    std::vector<uint32_t> out;
    for (const Round& round : schedule)
        out.insert(out.end(), round.delivered.begin(), round.delivered.end());
    return out;
}

struct NamedSchedule {
    std::string name;
    Schedule schedule;
};

// What a network and strays on the device's address do to a stream of 40
// frames (numbered from 100000), each case a schedule whose every genuine
// frame must come whole, once and in order, and nothing else.
inline std::vector<NamedSchedule> NetworkFaults()
{
    using mediabytes::kKey;
    using mediabytes::kP;
    constexpr uint32_t kFirst = 100000;
    std::vector<NamedSchedule> out;
    auto stream = [] { return Stream(kFirst, 40); };

    Schedule copies = stream();
    InsertAt(copies, 5, 1, {Piece(kP, kFirst + 5, 0), 0});
    InsertAt(copies, 15, 1, {Piece(kP, kFirst + 15, 0), 0});
    InsertAt(copies, 25, 2, {Piece(kP, kFirst + 25, 1), 0});
    out.push_back({"a copy of a piece right behind it", copies});

    Schedule later = stream();
    InsertAt(later, 7, 2, {Piece(kP, kFirst + 7, 0), 0});
    InsertAt(later, 20, 2, {Piece(kKey, kFirst + 20, 0), 0});
    InsertAt(later, 31, 2, {Piece(kKey, kFirst + 30, 2), 0});
    out.push_back({"a copy of a piece a few packets later", later});

    Schedule past = stream();
    InsertAt(past, 8, 1, {Piece(kP, kFirst + 8, 3), 0});
    InsertAt(past, 18, 2, {Piece(kP, kFirst + 18, 7), 0});
    out.push_back({"a piece past its frame's count", past});

    Schedule otherCount = stream();
    InsertAt(otherCount, 12, 1, {Piece(kP, kFirst + 12, 1, 4), 0});
    InsertAt(otherCount, 22, 1, {Piece(kP, kFirst + 22, 2, 2), 0});
    out.push_back({"a piece of its frame that announces another count", otherCount});

    Schedule shortPieces = stream();
    for (uint32_t n = 0; n < shortPieces.size(); n += 3)
        shortPieces[n] = CutFrame(n % 10 == 0 ? kKey : kP, kFirst + n, 1000);
    out.push_back({"every third frame in pieces of 1000 bytes", shortPieces});

    Schedule farHead = stream();
    InsertAt(farHead, 11, 0, {Piece(kKey, kFirst + 1000000, 0), 0});
    out.push_back({"a far-ahead key frame's first piece from the device's port", farHead});

    Schedule farFrame = stream();
    InsertAt(farFrame, 11, 0, {mediabytes::Packet(kKey, 0x70000000u, 0, 1, 40, 0xEE), 1});
    InsertAt(farFrame, 21, 1, {Piece(kKey, kFirst + 2000000, 0), 1});
    out.push_back({"far-ahead key frames from another port of the device's address", farFrame});

    Schedule behind = stream();
    InsertAt(behind, 11, 0, {Piece(kKey, kFirst - 5000, 0), 1});
    out.push_back({"a key frame's first piece far behind", behind});

    Schedule lone = stream();
    InsertAt(lone, 11, 0, {Piece(kKey, kFirst + 111, 0, 1), 1});
    InsertAt(lone, 21, 0, {Piece(kKey, kFirst + 21 - 100, 0, 1), 1});
    out.push_back({"lone key frames of one piece 100 ahead and 100 behind", lone});

    Schedule heads = stream();
    for (size_t round = 5; round < 30; ++round)
        InsertAt(heads, round, 1, {Piece(kKey, kFirst + uint32_t(round) + 100, 0, 1), 1});
    out.push_back({"a key frame of one piece 100 ahead in every frame", heads});

    out.push_back({"the device's numbering starts again lower", Join({Stream(kFirst, 20), Stream(1, 20)})});
    out.push_back({"the device's numbering starts again 127 lower",
                   Join({Stream(kFirst, 20), Stream(kFirst + 20 - 127, 20)})});
    out.push_back(
        {"the device's numbering jumps far ahead", Join({Stream(kFirst, 20), Stream(90000000, 20)})});

    Schedule restartCopied = Join({Stream(kFirst, 20), Stream(1, 20)});
    InsertAt(restartCopied, 20, 1, {Piece(kKey, 1, 0), 0});
    out.push_back({"the first piece of a numbering that starts again, twice", restartCopied});
    return out;
}

// What the data callback got: the number each frame carries, and whether
// its bytes are all the frame's.
struct Seen {
    uint32_t frame = 0;
    bool whole = false;
};

inline std::mutex g_mutex;
inline std::condition_variable g_changed;
inline std::vector<Seen> g_seen;

inline void Record(const unsigned char* data, uint32_t frameBytes)
{
    Seen seen;
    seen.frame =
        uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    seen.whole = true;
    for (uint32_t at = 0; at < frameBytes && seen.whole; ++at)
        seen.whole = data[at] == PatternByte(seen.frame, at);
    std::lock_guard<std::mutex> guard(g_mutex);
    g_seen.push_back(seen);
    g_changed.notify_all();
}

// The data callback: reads kFrameBytes of each video frame (every frame the
// tests send is that long).
inline void OnFrame(void*, const unsigned char* data, uintptr_t, uintptr_t, uint32_t, const _STREAM_FORMAT_S*)
{
    Record(data, kFrameBytes);
}

// The data callback of a stream of SmallFrame frames.
inline void OnSmallFrame(void*, const unsigned char* data, uintptr_t, uintptr_t, uint32_t,
                         const _STREAM_FORMAT_S*)
{
    Record(data, kSmallFrameBytes);
}

inline void Forget()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_seen.clear();
}

inline std::vector<Seen> SeenSoFar()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_seen;
}

// Until count frames came, at most realMs.
inline bool WaitForFrames(size_t count, int realMs = 10000)
{
    std::unique_lock<std::mutex> guard(g_mutex);
    return g_changed.wait_for(guard, std::chrono::milliseconds(realMs),
                              [&] { return g_seen.size() >= count; });
}

// Sends the rounds one after another, each once the frames of the rounds
// before it came (so no socket buffer overflows), and stops at a round
// whose frames do not come within realMs. What the callback got.
inline std::vector<Seen> RunSchedule(const Schedule& schedule,
                                     const std::function<bool(const Datagram&)>& send, int realMs = 10000)
{
    size_t expected = 0;
    for (const Round& round : schedule) {
        for (const Datagram& datagram : round.datagrams) {
            if (!send(datagram))
                return SeenSoFar();
        }
        expected += round.delivered.size();
        if (!WaitForFrames(expected, realMs))
            break;
    }
    return SeenSoFar();
}

// The frame numbers seen, with "!" behind one whose bytes are not all its own.
inline std::string Describe(const std::vector<Seen>& seen)
{
    std::string out;
    for (const Seen& s : seen)
        out += std::to_string(s.frame) + (s.whole ? " " : "! ");
    return out;
}

inline std::string Describe(const std::vector<uint32_t>& frames)
{
    std::string out;
    for (uint32_t frame : frames)
        out += std::to_string(frame) + " ";
    return out;
}

inline std::string Describe(const Schedule& schedule)
{
    return Describe(Expected(schedule));
}

}  // namespace frameschedule
