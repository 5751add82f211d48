#pragma once

// Random mixes of what the network, the device and other senders do to a
// live stream, for the engines that decide from packet numbers (the
// datagram frame builder, center mode's reordering), and how what an
// engine hands on is measured. Every datagram comes from a port of the
// device's address: the device's own, or another sender's, which the
// stream source rule (netclient/StreamSource.h) shuts out before any
// engine sees it; a sender that forges the device's port is the device to
// the rule, and the engines must stay safe against it.
//
// Every item carries its identity in its bytes: its id (the sender's own
// count of its items, apart from the number its head carries, which may
// start again lower, step or wrap) at 0 to 3, its sender at 4, a mix of
// both after, and the frame rate center mode reads at 28. What an engine
// hands on is checked against the packets sent: each item must be whole
// pieces, each exactly the payload a packet carried for the item's number,
// index and count (Classify).
//
// The sweep files use only the engines' entry points (MediaFrameBuilder's
// Feed constructor and OnPacket, CReorder's constructor, OnPacket, Pace and
// PaceWaitMs) and the source rule, so that scripts/compare_engines.sh can
// run them over earlier engines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "netclient/StreamSource.h"
#include "tests/netclient/MediaBytes.h"

namespace mediafaults {

using Bytes = std::vector<unsigned char>;

constexpr uint32_t kFirstFrame = 100000, kFirstSound = 5000;         // the device's first ids
constexpr uint32_t kFirstStray = 700000, kFirstStraySound = 800000;  // the other sender's first ids
constexpr uint32_t kSoundBytes = 320;
constexpr uint8_t kDevice = 0, kOther = 1;
constexpr uint32_t kStart = 1000, kFrameMs = 40;  // the device sends 25 frames a second
constexpr uint16_t kDevicePort = 8000, kOtherPort = 8001;
// How far behind the stream a packet is late rather than a numbering that
// started again lower, in steps (the engines' documented kLateFrames): a
// numbering that starts again at most this much lower loses its items up to
// the old number.
constexpr uint32_t kLate = 8;
// What an engine that must learn a step may cost at each change of the
// device's step (a stream that starts with a step above one included): at
// most this many frames, or payloads, fewer than a rule told the step.
constexpr uint32_t kStepChangeCost = 3;
// Another sender's items come once the device's stream runs, from its
// tenth frame and payload: a multicast or center-mode stream takes the
// first port whose datagrams pass probation.
constexpr uint32_t kStraysFrom = 10;
// How far back a forged item reaches: what an engine holds (center mode's
// payloads waiting behind a gap, 50 at most) or has in flight; and how far
// on: the late frames and the step's cost (ExposedToForgery).
constexpr uint32_t kForgedReach = 50, kForgedAfter = kLate + kStepChangeCost;

// Whether number a comes before b: numbers wrap at 32 bits.
inline bool Before(uint32_t a, uint32_t b)
{
    return int32_t(a - b) < 0;
}

// Byte `at` of item `id` of `sender`.
inline uint8_t ItemByte(uint32_t id, uint32_t at, uint8_t sender)
{
    if (at < 4)
        return uint8_t(id >> (8 * at));
    if (at == 4)
        return sender;
    if (at == 28)
        return uint8_t(1000 / kFrameMs);
    return uint8_t(id * 131u + at * 7u + sender * 77u);
}

// The packets of an item of `length` bytes in pieces of 1024 (one packet of
// sound when type is kAudio).
inline std::vector<Bytes> ItemPackets(uint8_t type, uint32_t number, uint32_t id, uint32_t length,
                                      uint8_t sender)
{
    std::vector<Bytes> packets;
    const uint32_t count = (length + 1023) / 1024;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t start = i * 1024, size = std::min<uint32_t>(1024, length - start);
        Bytes packet = mediabytes::Packet(type, number, i, count, size, 0);
        for (uint32_t at = 0; at < size; ++at)
            packet[32 + at] = ItemByte(id, start + at, sender);
        packets.push_back(std::move(packet));
    }
    return packets;
}

// The head words the tests read.
struct Head {
    uint32_t number, index, count;
    uint8_t type;
    bool Sound() const { return type == mediabytes::kAudio; }
    bool Key() const { return type == mediabytes::kKey; }
};
// The little-endian word at `at`.
inline uint32_t WordOf(const Bytes& packet, size_t at)
{
    return uint32_t(packet[at]) | uint32_t(packet[at + 1]) << 8 | uint32_t(packet[at + 2]) << 16 |
           uint32_t(packet[at + 3]) << 24;
}
// The head words of a packet.
inline Head HeadOf(const Bytes& packet)
{
    return {WordOf(packet, 4), WordOf(packet, 8), WordOf(packet, 12), packet[19]};
}

// How a device numbers one kind of item: from `first` by `step`, and from
// item `changeAt` on (0: never) by `stepAfter`.
struct Numbering {
    uint32_t first = 0, step = 1, changeAt = 0, stepAfter = 1;
    // Item i's step past the one before it.
    uint32_t StepOf(uint32_t i) const { return changeAt != 0 && i >= changeAt ? stepAfter : step; }
    // The changes of step an engine that starts at one by one must follow.
    uint32_t Changes() const { return (step != 1 ? 1 : 0) + (changeAt != 0 && stepAfter != step ? 1 : 0); }
};

// What the network, the device and another sender do to a stream. Video
// numbered one by one has a key frame every keyEvery; video numbered by a
// step above one is key frames alone (a device that numbers its key
// frames alone by a steady step).
struct Mix {
    uint32_t frames = 0, frameBytes = 1000, keyEvery = 10;
    bool video = true;  // false: the device sends sound alone, the other sender's frames still come
    Numbering frameNumbers{kFirstFrame};
    double loss = 0, reorder = 0, copies = 0;
    uint32_t reorderPlaces = 3;
    // The numbering starts again restartLower (1 to 8) below the next
    // number at every restartEvery-th key frame (one-by-one numberings).
    uint32_t restartEvery = 0, restartLower = 0;
    // Another sender's frame of strayPieces before every strayEvery-th of
    // the device's, strayAhead past the device's frame's number (behind
    // when negative), from another port or, forged, from the device's.
    uint32_t strayEvery = 0, strayPieces = 1;
    int32_t strayAhead = 0;
    bool strayKey = true;
    bool forged = false;
    uint32_t sounds = 0;
    Numbering soundNumbers{kFirstSound};
    std::vector<uint32_t> soundGaps;  // payloads lost on the way
    double soundLoss = 0, soundReorder = 0;
    uint32_t soundReorderPlaces = 3;
    uint32_t soundRestartEvery = 0, soundRestartLower = 0;
    uint32_t soundStrayEvery = 0;
    int32_t soundStrayAhead = 0;

    bool Strays() const { return strayEvery != 0 || soundStrayEvery != 0; }
};

// The bytes of another sender's frame.
inline uint32_t StrayBytes(const Mix& mix)
{
    return (mix.strayPieces - 1) * 1024 + 40;
}

// A mix in words, for a failure's message.
inline std::string Describe(const Mix& mix)
{
    auto numbering = [](const Numbering& n) {
        std::string out = " from " + std::to_string(n.first);
        if (n.step != 1 || n.changeAt != 0)
            out += " by " + std::to_string(n.step);
        if (n.changeAt != 0)
            out += ", by " + std::to_string(n.stepAfter) + " from the " + std::to_string(n.changeAt) + "th";
        return out;
    };
    auto percent = [](double share) { return std::to_string(int(share * 100 + 0.5)) + " %"; };
    std::string out = std::to_string(mix.frames) + (mix.video ? "" : " silent") + " frames of " +
                      std::to_string(mix.frameBytes) + " B" + numbering(mix.frameNumbers) + ", key every " +
                      std::to_string(mix.keyEvery);
    out += ", lost " + percent(mix.loss) + ", reordered " + percent(mix.reorder) + " by up to " +
           std::to_string(mix.reorderPlaces) + ", copied " + percent(mix.copies);
    if (mix.restartEvery != 0)
        out += ", restarts " + std::to_string(mix.restartLower) + " lower every " +
               std::to_string(mix.restartEvery) + " key frames";
    if (mix.strayEvery != 0)
        out += ", a stray " + std::string(mix.strayKey ? "key" : "other") + " frame of " +
               std::to_string(mix.strayPieces) + " every " + std::to_string(mix.strayEvery) + " at " +
               std::to_string(mix.strayAhead);
    out += "; " + std::to_string(mix.sounds) + " sounds" + numbering(mix.soundNumbers) + ", lost " +
           percent(mix.soundLoss) + ", reordered " + percent(mix.soundReorder) + " by up to " +
           std::to_string(mix.soundReorderPlaces);
    if (mix.soundRestartEvery != 0)
        out += ", restarts " + std::to_string(mix.soundRestartLower) + " lower every " +
               std::to_string(mix.soundRestartEvery);
    if (mix.soundStrayEvery != 0)
        out += ", a stray every " + std::to_string(mix.soundStrayEvery) + " at " +
               std::to_string(mix.soundStrayAhead);
    if (mix.Strays())
        out += mix.forged ? "; strays forged on the device's port" : "; strays from another port";
    return out;
}

// A numbering drawn from a seed: one by one (most), or by a step drawn by
// `step` from the start, from item 50 to 249 on, or changing there (s to 1,
// s to t); a fifth from just below 2^32, so that it wraps mid-stream.
template <typename DrawStep>
Numbering RandomNumbering(std::mt19937& random, uint32_t first, uint32_t items, DrawStep step)
{
    Numbering numbering{first};
    const uint32_t shape = random() % 10, at = 50 + random() % 200;
    if (shape == 0 || shape == 2 || shape == 3)
        numbering.step = step();
    if (shape >= 1 && shape <= 3) {
        numbering.changeAt = at;
        numbering.stepAfter = shape == 2 ? 1 : step();
        if (numbering.stepAfter == numbering.step)  // s to t: another step
            numbering.stepAfter = numbering.step > 2 ? numbering.step - 1 : 3;
    }
    if (random() % 5 == 0)
        numbering.first = 0u - (1 + random() % (items / 2));
    return numbering;
}

// The full mix, drawn from a seed: loss, reordering and copies, numberings
// one by one that start again a few lower, numberings by a step, and
// another sender's frames (key frames and others, of one piece and
// several) and sound every 1 to 20 items, 1 to 30 ahead or behind, from
// another port or (a quarter of such seeds) forged on the device's; one
// seed in ten has the device send sound alone.
inline Mix RandomMix(uint32_t seed, uint32_t frames)
{
    std::mt19937 random(seed);
    auto share = [&random](uint32_t percent) { return double(random() % (percent + 1)) / 100; };
    auto offset = [&random] { return int32_t(1 + random() % 30) * (random() % 2 == 0 ? 1 : -1); };
    Mix mix;
    mix.frames = frames;
    mix.frameBytes = random() % 2 == 0 ? 1000 : 2500;
    mix.keyEvery = 5 + random() % 20;
    mix.video = random() % 10 != 0;
    mix.frameNumbers = RandomNumbering(random, kFirstFrame, frames, [&random] { return 2 + random() % 19; });
    mix.loss = share(10);
    mix.reorder = random() % 3 == 0 ? 0 : share(10);
    mix.reorderPlaces = 1 + random() % 4;
    mix.copies = random() % 3 == 0 ? share(5) : 0;
    if (random() % 3 == 0 && mix.frameNumbers.Changes() == 0) {
        mix.restartEvery = 1 + random() % 4;
        mix.restartLower = 1 + random() % 8;
    }
    if (random() % 2 == 0) {
        mix.strayEvery = 1 + random() % 20;
        mix.strayAhead = offset();
        mix.strayPieces = random() % 2 == 0 ? 1 : 2 + random() % 2;
        mix.strayKey = random() % 4 != 0;
    }
    mix.sounds = frames;
    mix.soundNumbers = RandomNumbering(random, kFirstSound, frames, [&random] { return 2 + random() % 15; });
    mix.soundLoss = share(10);
    mix.soundReorder = random() % 2 == 0 ? share(10) : 0;
    mix.soundReorderPlaces = 1 + random() % 4;
    if (random() % 3 == 0 && mix.soundNumbers.Changes() == 0) {
        mix.soundRestartEvery = 20 + random() % 80;
        mix.soundRestartLower = 1 + random() % 8;
    }
    if (random() % 3 == 0) {
        mix.soundStrayEvery = 1 + random() % 20;
        mix.soundStrayAhead = offset();
    }
    mix.forged = mix.Strays() && random() % 4 == 0;
    return mix;
}

struct Datagram {
    uint32_t at;  // arrival, or sending for what the device keeps
    Bytes packet;
    uint32_t id = 0;  // the item it is a piece of, and who sent it from which port
    uint8_t sender = kDevice;
    uint16_t port = kDevicePort;
};

// Moves a share of the packets later by 1 to `places` places.
inline void Reorder(std::vector<Datagram>& packets, double share, uint32_t places, std::mt19937& random)
{
    std::bernoulli_distribution moved(share);
    for (size_t i = packets.size(); i-- > 0;) {
        if (!moved(random))
            continue;
        const size_t to = std::min(packets.size(), i + 2 + random() % places);
        std::rotate(packets.begin() + std::ptrdiff_t(i), packets.begin() + std::ptrdiff_t(i) + 1,
                    packets.begin() + std::ptrdiff_t(to));
    }
    // A packet moved later comes with those it lands among.
    for (size_t i = 1; i < packets.size(); ++i)
        packets[i].at = std::max(packets[i].at, packets[i - 1].at);
}

// A piece of video the device sent, which it can send again.
struct SentPiece {
    uint32_t at, number, index, id;
    bool key;
};

// An item sent: its head's number, pieces and bytes, and who sent it.
struct Item {
    uint32_t number = 0, count = 0, bytes = 0;
    uint8_t sender = kDevice;
    bool sound = false, key = false;
    // The device's item the other sender's came right before.
    uint32_t before = 0;
};

// The device's true numbering of one kind of item, which the plain rules
// are told: the number after a number.
struct StepOracle {
    uint32_t step = 1, stepAfter = 1, change = 0;  // from number `change` on, stepAfter
    bool changes = false;
    uint32_t StepAt(uint32_t number) const { return changes && !Before(number, change) ? stepAfter : step; }
    uint32_t Next(uint32_t number) const { return number + StepAt(number); }
};

// What went on the wire: the datagrams as they arrive, what the device sent
// of its video (to answer a request with), every item sent by id, where
// each piece of a number, index and count came from, and the device's
// numberings.
struct Traffic {
    std::vector<Datagram> arrivals;
    std::vector<SentPiece> deviceVideo;
    std::map<uint32_t, Item> items;
    std::map<std::tuple<bool, uint32_t, uint32_t, uint32_t>, std::vector<uint32_t>> pieces;
    StepOracle frameSteps, soundSteps;
    uint32_t frameChanges = 0, soundChanges = 0;

    uint32_t NumberOf(uint32_t id) const
    {
        const auto it = items.find(id);
        return it == items.end() ? id : it->second.number;
    }
    bool Key(uint32_t id) const
    {
        const auto it = items.find(id);
        return it != items.end() && it->second.key;
    }
    void Add(uint32_t id, const Item& item)
    {
        items[id] = item;
        for (uint32_t index = 0; index < item.count; ++index)
            pieces[std::make_tuple(item.sound, item.number, index, item.count)].push_back(id);
    }
};

// Whether an id is a frame of the device's, or a payload.
inline bool DeviceFrame(uint32_t id)
{
    return id >= kFirstFrame && id < kFirstStray;
}
inline bool DeviceSound(uint32_t id)
{
    return id >= kFirstSound && id < kFirstFrame;
}

// The datagrams of the device's own items alone: the same mix without
// another sender.
inline std::vector<Datagram> DeviceOnly(const std::vector<Datagram>& arrivals)
{
    std::vector<Datagram> own;
    for (const Datagram& datagram : arrivals) {
        if (datagram.sender == kDevice)
            own.push_back(datagram);
    }
    return own;
}

// The device sends frame n at kStart + 40 n ms, its sound 20 ms later;
// another sender's items go right before the device's.
inline Traffic Send(const Mix& mix, uint32_t seed)
{
    std::mt19937 random(seed);
    std::bernoulli_distribution lost(mix.loss), copied(mix.copies), soundLost(mix.soundLoss);
    Traffic traffic;
    const uint16_t strayPort = mix.forged ? kDevicePort : kOtherPort;
    std::vector<Datagram> video, sound;
    const Numbering& frames = mix.frameNumbers;
    uint32_t keys = 0, strays = 0, number = frames.first, keyFrom = 0;
    for (uint32_t n = 0; n < mix.frames; ++n) {
        const uint32_t at = kStart + n * kFrameMs, id = kFirstFrame + n, step = frames.StepOf(n);
        if (n == frames.changeAt && n != 0)
            keyFrom = n;
        const bool key = step != 1 || (n - keyFrom) % mix.keyEvery == 0;
        if (n > 0)
            number += step;
        if (key && n > 0 && mix.restartEvery != 0 && ++keys % mix.restartEvery == 0)
            number -= mix.restartLower;
        if (n + 1 == frames.changeAt)
            traffic.frameSteps.change = number;
        if (mix.strayEvery != 0 && n >= kStraysFrom && n % mix.strayEvery == 0) {
            const uint32_t strayId = kFirstStray + strays++, strayNumber = number + uint32_t(mix.strayAhead);
            const uint32_t bytes = StrayBytes(mix);
            traffic.Add(strayId,
                        {strayNumber, (bytes + 1023) / 1024, bytes, kOther, false, mix.strayKey, id});
            for (Bytes& piece : ItemPackets(mix.strayKey ? mediabytes::kKey : mediabytes::kP, strayNumber,
                                            strayId, bytes, kOther))
                video.push_back({at, std::move(piece), strayId, kOther, strayPort});
        }
        if (!mix.video)
            continue;
        traffic.Add(id, {number, (mix.frameBytes + 1023) / 1024, mix.frameBytes, kDevice, false, key});
        uint32_t index = 0;
        for (Bytes& piece :
             ItemPackets(key ? mediabytes::kKey : mediabytes::kP, number, id, mix.frameBytes, kDevice)) {
            traffic.deviceVideo.push_back({at, number, index++, id, key});
            if (lost(random))
                continue;
            if (copied(random))
                video.push_back({at, piece, id, kDevice});
            video.push_back({at, std::move(piece), id, kDevice});
        }
    }
    traffic.frameSteps = {frames.step, frames.stepAfter, traffic.frameSteps.change, frames.changeAt != 0};
    traffic.frameChanges = mix.video ? frames.Changes() : 0;
    Reorder(video, mix.reorder, mix.reorderPlaces, random);
    // Sound draws from a generator of its own: the video's faults leave
    // the sound's as they were.
    random.seed(seed);
    const Numbering& sounds = mix.soundNumbers;
    uint32_t soundStrays = 0;
    number = sounds.first;
    for (uint32_t k = 0; k < mix.sounds; ++k) {
        const uint32_t at = kStart + k * kFrameMs + kFrameMs / 2, id = kFirstSound + k;
        if (k > 0)
            number += sounds.StepOf(k);
        if (mix.soundRestartEvery != 0 && k > 0 && k % mix.soundRestartEvery == 0)
            number -= mix.soundRestartLower;
        if (k + 1 == sounds.changeAt)
            traffic.soundSteps.change = number;
        if (mix.soundStrayEvery != 0 && k >= kStraysFrom && k % mix.soundStrayEvery == 0) {
            const uint32_t strayId = kFirstStraySound + soundStrays++,
                           strayNumber = number + uint32_t(mix.soundStrayAhead);
            traffic.Add(strayId, {strayNumber, 1, kSoundBytes, kOther, true, false, id});
            sound.push_back(
                {at, ItemPackets(mediabytes::kAudio, strayNumber, strayId, kSoundBytes, kOther).front(),
                 strayId, kOther, strayPort});
        }
        traffic.Add(id, {number, 1, kSoundBytes, kDevice, true, false});
        const auto& gaps = mix.soundGaps;
        if (!soundLost(random) && std::find(gaps.begin(), gaps.end(), k) == gaps.end())
            sound.push_back(
                {at, ItemPackets(mediabytes::kAudio, number, id, kSoundBytes, kDevice).front(), id, kDevice});
    }
    traffic.soundSteps = {sounds.step, sounds.stepAfter, traffic.soundSteps.change, sounds.changeAt != 0};
    traffic.soundChanges = sounds.Changes();
    Reorder(sound, mix.soundReorder, mix.soundReorderPlaces, random);
    std::merge(video.begin(), video.end(), sound.begin(), sound.end(), std::back_inserter(traffic.arrivals),
               [](const Datagram& a, const Datagram& b) { return a.at < b.at; });
    return traffic;
}

// Tells a gate the stream's port: SourceGate::Expect where the gate has
// one (it drops what a run in probation kept), else its rule's.
template <typename GateType>
auto ExpectPort(GateType& gate, uint16_t port, uint32_t now, int) -> decltype(gate.Expect(port, now))
{
    return gate.Expect(port, now);
}
template <typename GateType>
void ExpectPort(GateType& gate, uint16_t port, uint32_t now, long)
{
    gate.Source().Expect(port, now);
}

// Feeds datagrams through the stream source rule, as the datagram channel
// does, to `onward` (called with each datagram that goes on).
template <typename Onward>
class Gate : public devlink::ISourceSink {
public:
    explicit Gate(Onward onward) : onward_(onward) {}
    // The stream's port given, as an open's answer gives it over UDP.
    void Expect(uint16_t port, uint32_t now) { ExpectPort(gate_, port, now, 0); }
    void Offer(const Datagram& datagram, uint32_t now)
    {
        const Bytes& packet = datagram.packet;
        EXPECT_TRUE(gate_.Offer(datagram.port, packet.data(), uint32_t(packet.size()), now, *this));
    }
    bool OnSourceDatagram(const unsigned char* data, uint32_t length) override
    {
        onward_(data, length);
        return true;
    }

private:
    devlink::SourceGate gate_;
    Onward onward_;
};

// An item handed on: its id (its first piece's), and whether it is the
// device's item whole (own), another sender's whole (stray), whole pieces
// of several items, each the payload a packet carried for its number,
// index and count (pieces: two frames that shared a number and count, where
// a numbering started again lower or a forger used the device's), or
// anything else (corrupt). `parts`: the items its pieces are of.
struct Got {
    uint32_t id = 0;
    enum From { own, stray, pieces, corrupt } from = corrupt;
    std::vector<uint32_t> parts;
};
struct Delivered {
    std::vector<Got> frames, sounds;
};

// Whether `length` bytes at `data` are piece `index` of item `id`.
inline bool IsPiece(const unsigned char* data, uint32_t length, uint32_t id, const Item& item, uint32_t index)
{
    const uint32_t start = index * 1024;
    if (start + length != std::min(item.bytes, start + 1024))
        return false;
    for (uint32_t at = 0; at < length; ++at) {
        if (data[at] != ItemByte(id, start + at, item.sender))
            return false;
    }
    return true;
}

// Whether the bytes from `offset` on are pieces `index` on of a frame of
// `number` and `count`, each a payload a packet carried for them; `parts`
// gets the item of each piece.
inline bool PiecesFrom(const Traffic& traffic, bool sound, const unsigned char* data, uint32_t length,
                       uint32_t offset, uint32_t number, uint32_t index, uint32_t count,
                       std::vector<uint32_t>& parts)
{
    if (index == count)
        return offset == length;
    const auto candidates = traffic.pieces.find(std::make_tuple(sound, number, index, count));
    if (candidates == traffic.pieces.end())
        return false;
    for (uint32_t id : candidates->second) {
        const Item& item = traffic.items.at(id);
        const uint32_t size = std::min(item.bytes - index * 1024, 1024u);
        if (offset + size > length || !IsPiece(data + offset, size, id, item, index))
            continue;
        parts.push_back(id);
        if (PiecesFrom(traffic, sound, data, length, offset + size, number, index + 1, count, parts))
            return true;
        parts.pop_back();
    }
    return false;
}

// What an item handed on is, from the packets sent.
inline Got Classify(const Traffic& traffic, const unsigned char* data, size_t length, bool sound)
{
    if (length < 5 || length > 4 * 1024 * 1024)
        return {};
    const uint32_t id =
        uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    const auto item = traffic.items.find(id);
    if (item == traffic.items.end() || item->second.sound != sound || item->second.sender != data[4])
        return {id, Got::corrupt, {}};
    Got got{id, Got::corrupt, {}};
    if (!PiecesFrom(traffic, sound, data, uint32_t(length), 0, item->second.number, 0, item->second.count,
                    got.parts))
        return {id, Got::corrupt, {}};
    std::sort(got.parts.begin(), got.parts.end());
    got.parts.erase(std::unique(got.parts.begin(), got.parts.end()), got.parts.end());
    got.from = got.parts.size() > 1 ? Got::pieces : item->second.sender == kDevice ? Got::own : Got::stray;
    return got;
}

// The ids of the items handed on that are `from`, in order.
inline std::vector<uint32_t> IdsOf(const std::vector<Got>& items, Got::From from)
{
    std::vector<uint32_t> ids;
    for (const Got& got : items) {
        if (got.from == from)
            ids.push_back(got.id);
    }
    return ids;
}
// The ids of the device's items handed on whole, in order.
inline std::vector<uint32_t> OwnIds(const std::vector<Got>& items)
{
    return IdsOf(items, Got::own);
}

// How many items handed on are `from`.
inline size_t Count(const std::vector<Got>& items, Got::From from)
{
    return size_t(
        std::count_if(items.begin(), items.end(), [from](const Got& got) { return got.from == from; }));
}

// Items that are not the device's whole: another sender's, pieces, corrupt.
inline size_t Foreign(const std::vector<Got>& items)
{
    return items.size() - Count(items, Got::own);
}

// The frames a decoder can use: each from a key frame of the device's on,
// the frames after it one by one (a frame after a gap cannot be decoded).
// A frame in `unusable` breaks its chain.
inline size_t Usable(const std::vector<Got>& frames, const Traffic& traffic,
                     const std::set<uint32_t>& unusable = {})
{
    size_t usable = 0;
    bool chain = false;
    uint32_t last = 0;
    for (uint32_t id : OwnIds(frames)) {
        chain = traffic.Key(id) || (chain && id == last + 1);
        chain = chain && unusable.count(id) == 0;
        usable += chain ? 1 : 0;
        last = id;
    }
    return usable;
}

// The device's frames from `id` up to its next key frame: those that need it.
inline void AddChain(uint32_t id, const Traffic& traffic, std::set<uint32_t>& out)
{
    for (uint32_t next = id;
         DeviceFrame(next) && traffic.items.count(next) != 0 && (next == id || !traffic.Key(next)); ++next)
        out.insert(next);
}

// The device's items that a numbering started again lower loses by design
// (kLate): those numbered at or below an item of the numbering before it
// that the engine handed on, with the frames that need them up to the next
// key frame.
inline std::set<uint32_t> LostToARestart(const std::vector<Got>& handedOn, const Traffic& traffic, bool sound)
{
    const std::vector<uint32_t> ids = OwnIds(handedOn);
    const std::set<uint32_t> handed(ids.begin(), ids.end());
    std::set<uint32_t> lost;
    bool any = false, chain = false;
    uint32_t newest = 0;  // the highest number of those handed on so far
    const uint32_t from = sound ? kFirstSound : kFirstFrame, to = sound ? kFirstFrame : kFirstStray;
    for (auto it = traffic.items.lower_bound(from); it != traffic.items.end() && it->first < to; ++it) {
        const uint32_t id = it->first, number = it->second.number;
        chain = chain && !sound && !it->second.key;
        if ((any && !Before(newest, number)) || chain) {
            lost.insert(id);
            chain = !sound;
        }
        if (handed.count(id) != 0) {
            newest = any && Before(number, newest) ? newest : number;
            any = true;
        }
    }
    return lost;
}

// The device's frames whose pieces an engine handed on joined with pieces
// of another frame of their number and count (Got::pieces: which pieces
// belong together cannot be told), with the frames that need them.
inline std::set<uint32_t> JoinedWithAnother(const std::vector<Got>& handedOn, const Traffic& traffic)
{
    std::set<uint32_t> lost;
    for (const Got& got : handedOn) {
        for (uint32_t id = 0; got.from == Got::pieces && id < got.parts.size(); ++id) {
            if (DeviceFrame(got.parts[id]))
                AddChain(got.parts[id], traffic, lost);
        }
    }
    return lost;
}

// The ids but those in `out`, in order.
inline std::vector<uint32_t> Except(std::vector<uint32_t> ids, const std::set<uint32_t>& out)
{
    ids.erase(std::remove_if(ids.begin(), ids.end(), [&out](uint32_t id) { return out.count(id) != 0; }),
              ids.end());
    return ids;
}

// The payloads a player can use: each after every one before it.
inline size_t InOrder(const std::vector<uint32_t>& ids)
{
    size_t count = 0;
    uint32_t newest = 0;
    for (uint32_t id : ids) {
        if (count != 0 && id <= newest)
            continue;
        ++count;
        newest = id;
    }
    return count;
}

// Where an id comes a second time (once: the list's size).
inline size_t FirstTwice(const std::vector<uint32_t>& ids)
{
    std::set<uint32_t> seen;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (!seen.insert(ids[i]).second)
            return i;
    }
    return ids.size();
}

// Where an id comes behind a newer one (in order: the list's size), but
// for one numbered past every newer one before it: where a numbering that
// started again lower mingled with the old one on the way, the numbers
// show no other order.
inline size_t FirstBehind(const std::vector<uint32_t>& ids, const Traffic& traffic)
{
    uint32_t newest = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        for (size_t j = 0; i != 0 && ids[i] < newest && j < i; ++j) {
            if (ids[j] > ids[i] && !Before(traffic.NumberOf(ids[j]), traffic.NumberOf(ids[i])))
                return i;
        }
        newest = std::max(newest, ids[i]);
    }
    return ids.size();
}

// A few items from `from` on, as the device's frame or payload index (or
// the other sender's item, x, or pieces of several, ~, or corrupt, ?).
inline std::string Show(const std::vector<Got>& items, size_t from, size_t count = 8)
{
    std::string out = "[";
    from = std::min(from, items.size());
    if (from != 0)
        out += "@" + std::to_string(from) + ": ";
    for (size_t i = from; i < items.size() && i < from + count; ++i) {
        const Got& got = items[i];
        const uint32_t first = got.id >= kFirstStraySound ? kFirstStraySound
                               : got.id >= kFirstStray    ? kFirstStray
                               : got.id >= kFirstFrame    ? kFirstFrame
                                                          : kFirstSound;
        out += i == from ? "" : " ";
        out += got.from == Got::own      ? std::to_string(got.id - first)
               : got.from == Got::stray  ? "x" + std::to_string(got.id - first)
               : got.from == Got::pieces ? "~" + std::to_string(got.id - first)
                                         : "?";
    }
    return out + (from + count < items.size() ? " ...]" : "]");
}

// A few items before the item at `at` of those `from` and after it.
inline std::string ShowAround(const std::vector<Got>& items, size_t at, Got::From from = Got::own)
{
    size_t i = 0;
    while (i < items.size() && (items[i].from != from || at-- != 0))
        ++i;
    return Show(items, i < 4 ? 0 : i - 4);
}

// Where two lists of items handed on first differ (the shorter one's
// size: nowhere before its end).
inline size_t FirstDifference(const std::vector<Got>& a, const std::vector<Got>& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at].id == b[at].id && a[at].from == b[at].from)
        ++at;
    return at;
}
// Whether two lists of items handed on are equal item by item.
inline bool Same(const std::vector<Got>& a, const std::vector<Got>& b)
{
    return a.size() == b.size() && FirstDifference(a, b) == a.size();
}
// Two lists of items handed on, from a little before the first where they
// differ.
inline std::string ShowBoth(const std::vector<Got>& a, const std::vector<Got>& b)
{
    size_t at = FirstDifference(a, b);
    at = at < 3 ? 0 : at - 3;
    return ": " + Show(a, at, 16) + " against " + Show(b, at, 16);
}

// The device's items an engine handed on, as runs of ids counted from the
// kind's first ("0-45,47,49-120"), in the order handed on.
inline std::string Runs(const std::vector<Got>& items, uint32_t first)
{
    std::string out;
    const std::vector<uint32_t> ids = OwnIds(items);
    for (size_t i = 0; i < ids.size();) {
        size_t j = i;
        while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1)
            ++j;
        out += (out.empty() ? "" : ",") + std::to_string(ids[i] - first);
        if (j != i)
            out += "-" + std::to_string(ids[j] - first);
        i = j + 1;
    }
    return out.empty() ? "-" : out;
}

// The seeds of a sweep: `fallback`, or MEDIA_FAULT_SEEDS for a long run.
inline uint32_t SweepSeeds(uint32_t fallback)
{
    const char* seeds = std::getenv("MEDIA_FAULT_SEEDS");
    return seeds != nullptr && std::atoi(seeds) > 0 ? uint32_t(std::atoi(seeds)) : fallback;
}

// What an engine and its plain rule handed on of one feed.
struct Run {
    Delivered engine, rule;
};

// The measures of one run of a seed: usable frames, payloads in order and
// foreign items (frames and payloads), for the engine and the plain rule.
struct Measures {
    size_t usable[2] = {}, inOrder[2] = {}, foreign[2] = {};
    void Add(const Measures& other)
    {
        for (int side = 0; side < 2; ++side) {
            usable[side] += other.usable[side];
            inOrder[side] += other.inOrder[side];
            foreign[side] += other.foreign[side];
        }
    }
};

// The measures of a run.
inline Measures Measure(const Run& run, const Traffic& traffic)
{
    Measures measures;
    const Delivered* sides[2] = {&run.engine, &run.rule};
    for (int side = 0; side < 2; ++side) {
        measures.usable[side] = Usable(sides[side]->frames, traffic);
        measures.inOrder[side] = InOrder(OwnIds(sides[side]->sounds));
        measures.foreign[side] = Foreign(sides[side]->frames) + Foreign(sides[side]->sounds);
    }
    return measures;
}

// The checks of a sweep, seed by seed: each failure is kept with its seed,
// its mix and what differed, and the sweep ends with one failure per check
// that names how many seeds failed it and shows the first few, and prints
// its totals. With MEDIA_FAULT_REPORT=<file>, each seed appends a line
// there: the sweep, the seed, whether it has forgeries, the engine's and
// the plain rule's measures, and the device's items the engine handed on.
class Sweep {
public:
    explicit Sweep(std::string name) : name_(std::move(name)) {}

    void Check(bool ok, const std::string& check, uint32_t seed, const Mix& mix, const std::string& what)
    {
        auto& failed = failures_[check];
        if (!ok && failed.size() < 5)
            failed.push_back("seed " + std::to_string(seed) + " (" + Describe(mix) + "): " + what);
        counts_[check] += ok ? 0 : 1;
    }

    // Nothing corrupt, no item of the device's handed on twice or behind a
    // newer one of the device's, none of another sender's twice: what
    // every engine holds on every feed, forged or not.
    void CheckSafe(const Delivered& got, const Traffic& traffic, uint32_t seed, const Mix& mix)
    {
        const std::pair<const std::vector<Got>*, const char*> kinds[] = {{&got.frames, "frame"},
                                                                         {&got.sounds, "payload"}};
        for (const auto& [items, kind] : kinds) {
            const std::string name(kind);
            const size_t corrupt = Count(*items, Got::corrupt);
            Check(corrupt == 0, "a corrupt " + name, seed, mix,
                  std::to_string(corrupt) + " " + ShowAround(*items, 0, Got::corrupt));
            const std::vector<uint32_t> own = OwnIds(*items), strays = IdsOf(*items, Got::stray);
            const size_t twice = FirstTwice(own), behind = FirstBehind(own, traffic);
            const size_t strayTwice = FirstTwice(strays);
            Check(twice == own.size(), "a " + name + " of the device's handed on twice", seed, mix,
                  ShowAround(*items, twice));
            Check(behind == own.size(), "a " + name + " of the device's handed on behind a newer one", seed,
                  mix, ShowAround(*items, behind));
            Check(strayTwice == strays.size(), "a " + name + " of another sender's handed on twice", seed,
                  mix, ShowAround(*items, strayTwice, Got::stray));
        }
    }

    // The measures of one seed (its run with every datagram), added to the
    // totals and written to the report.
    void Record(uint32_t seed, const Mix& mix, const Run& run, const Traffic& traffic)
    {
        const Measures measures = Measure(run, traffic);
        totals_.Add(measures);
        const char* path = std::getenv("MEDIA_FAULT_REPORT");
        if (path == nullptr || *path == '\0')
            return;
        FILE* report = std::fopen(path, "a");
        if (report == nullptr) {
            ADD_FAILURE() << "cannot append to " << path;
            return;
        }
        std::fprintf(
            report,
            "%s %u forged=%d usable=%zu inorder=%zu foreign=%zu rule=%zu,%zu,%zu frames=%s sounds=%s\n",
            name_.c_str(), seed, mix.forged ? 1 : 0, measures.usable[0], measures.inOrder[0],
            measures.foreign[0], measures.usable[1], measures.inOrder[1], measures.foreign[1],
            Runs(run.engine.frames, kFirstFrame).c_str(), Runs(run.engine.sounds, kFirstSound).c_str());
        std::fclose(report);
    }

    void Report(uint32_t seeds) const
    {
        std::printf(
            "%s over %u seeds: usable frames %zu (plain rule %zu), payloads in order %zu (%zu), "
            "foreign items %zu (%zu)\n",
            name_.c_str(), seeds, totals_.usable[0], totals_.usable[1], totals_.inOrder[0],
            totals_.inOrder[1], totals_.foreign[0], totals_.foreign[1]);
        for (const auto& [check, count] : counts_) {
            if (count == 0)
                continue;
            std::string message =
                check + ": " + std::to_string(count) + " of " + std::to_string(seeds) + " seeds";
            for (const std::string& failure : failures_.at(check))
                message += "\n  " + failure;
            ADD_FAILURE() << message;
        }
    }

    // The checks of a seed, from its run with every datagram (`mixed`) and
    // with the device's alone (`clean`, the same run where the seed has no
    // strays), and the device's items the sweep's engine loses by design
    // (beside those of every engine: LostToARestart, JoinedWithAnother).
    void CheckSeed(uint32_t seed, const Mix& mix, const Traffic& traffic, const Run& mixed, const Run& clean,
                   const std::set<uint32_t>& framesExempt, const std::set<uint32_t>& soundsExempt);

private:
    std::string name_;
    Measures totals_;
    std::map<std::string, size_t> counts_;
    std::map<std::string, std::vector<std::string>> failures_;
};

// The device's items a forger on the device's port may cost it: of the kind
// of each forged item, those whose number it used; of both kinds, those
// sent from kForgedReach before it (waiting or in flight when it came: a
// jump it makes may pass them, one that looks like the device's numbering
// started again ends those waiting, and one that breaks the stream port's
// probation drops what it kept) to kForgedAfter after it (a number between
// the device's steps makes an engine learn the step again, and a stream
// that followed a forged jump back goes on again only once the device's
// packets show a jump ahead); each frame with the frames that need it up to
// the next key frame, and that key frame (a stream that followed a forged
// jump goes back at it once a packet after it confirms it).
inline std::set<uint32_t> ExposedToForgery(const Traffic& traffic)
{
    std::map<std::pair<bool, uint32_t>, std::vector<uint32_t>> own;  // the device's items by kind and number
    for (const auto& [id, item] : traffic.items) {
        if (item.sender == kDevice)
            own[{item.sound, item.number}].push_back(id);
    }
    std::set<uint32_t> exposed;
    auto expose = [&](uint32_t id, bool sound) {
        if (sound)
            exposed.insert(id);
        else
            AddChain(id, traffic, exposed);
        for (uint32_t next = id + 1; !sound && traffic.items.count(next) != 0; ++next) {
            if (traffic.Key(next)) {
                exposed.insert(next);
                break;
            }
        }
    };
    for (const auto& [id, item] : traffic.items) {
        if (item.sender != kOther)
            continue;
        const auto same = own.find({item.sound, item.number});
        for (size_t i = 0; same != own.end() && i < same->second.size(); ++i)
            expose(same->second[i], item.sound);
        // The device sends frame n and payload n one after the other.
        const uint32_t sent = item.before - (item.sound ? kFirstSound : kFirstFrame);
        for (uint32_t n = sent - kForgedReach; n != sent + kForgedAfter + 1; ++n) {
            for (const bool sound : {false, true}) {
                const uint32_t at = (sound ? kFirstSound : kFirstFrame) + n;
                if (traffic.items.count(at) != 0)
                    expose(at, sound);
            }
        }
    }
    return exposed;
}

// The device's items handed on in `clean` and not in `mixed`.
inline std::vector<uint32_t> LostAgainst(const std::vector<Got>& mixed, const std::vector<Got>& clean)
{
    const std::vector<uint32_t> kept = OwnIds(mixed);
    const std::set<uint32_t> keptSet(kept.begin(), kept.end());
    std::vector<uint32_t> lost;
    for (uint32_t id : OwnIds(clean)) {
        if (keptSet.count(id) == 0)
            lost.push_back(id);
    }
    return lost;
}

inline void Sweep::CheckSeed(uint32_t seed, const Mix& mix, const Traffic& traffic, const Run& mixed,
                             const Run& clean, const std::set<uint32_t>& framesExempt,
                             const std::set<uint32_t>& soundsExempt)
{
    auto check = [&](bool ok, const std::string& name, const std::string& what) {
        Check(ok, name, seed, mix, what);
    };
    const Delivered& got = mixed.engine;
    CheckSafe(got, traffic, seed, mix);
    Record(seed, mix, mixed, traffic);
    if (mix.forged) {
        // A forger is the device to every rule: what it may cost is bounded
        // (but for what the sweep does not hold the engine to).
        std::set<uint32_t> exposed = ExposedToForgery(traffic);
        exposed.insert(framesExempt.begin(), framesExempt.end());
        exposed.insert(soundsExempt.begin(), soundsExempt.end());
        const std::pair<const std::vector<Got>*, const std::vector<Got>*> kinds[] = {
            {&got.frames, &clean.engine.frames}, {&got.sounds, &clean.engine.sounds}};
        for (const auto& [mixedItems, cleanItems] : kinds) {
            const std::vector<uint32_t> lost = Except(LostAgainst(*mixedItems, *cleanItems), exposed);
            const std::string kind = mixedItems == &got.frames ? "frame" : "payload";
            check(lost.empty(), "a forgery cost the device a " + kind + " no forged item exposed",
                  std::to_string(lost.size()) + ", the first " +
                      (lost.empty() ? "" : std::to_string(lost.front())) +
                      ShowBoth(*mixedItems, *cleanItems));
        }
        return;
    }
    // Another port's datagrams never reach an engine: 0 foreign, 0 cost.
    check(Same(got.frames, clean.engine.frames), "another port's datagrams changed the frames handed on",
          ShowBoth(got.frames, clean.engine.frames));
    check(Same(got.sounds, clean.engine.sounds), "another port's datagrams changed the payloads handed on",
          ShowBoth(got.sounds, clean.engine.sounds));

    // The device's own faults: at least what the plain rule hands on of the
    // same datagrams, but for what the design loses, and a few items at
    // each change of step that the engine must learn.
    std::set<uint32_t> unusable = LostToARestart(got.frames, traffic, false);
    const std::set<uint32_t> joined = JoinedWithAnother(got.frames, traffic);
    unusable.insert(joined.begin(), joined.end());
    unusable.insert(framesExempt.begin(), framesExempt.end());
    const size_t usable = Usable(got.frames, traffic);
    const size_t ruleUsable = Usable(mixed.rule.frames, traffic, unusable);
    const size_t frameAllowance = kStepChangeCost * traffic.frameChanges;
    check(usable + frameAllowance >= ruleUsable, "fewer usable frames than the plain rule",
          std::to_string(usable) + " against " + std::to_string(ruleUsable) + " (" +
              std::to_string(frameAllowance) + " allowed for steps)" +
              ShowBoth(got.frames, mixed.rule.frames));
    std::set<uint32_t> unheard = LostToARestart(got.sounds, traffic, true);
    unheard.insert(soundsExempt.begin(), soundsExempt.end());
    const size_t inOrder = InOrder(Except(OwnIds(got.sounds), unheard));
    const size_t ruleInOrder = InOrder(Except(OwnIds(mixed.rule.sounds), unheard));
    const size_t soundAllowance = kStepChangeCost * traffic.soundChanges;
    check(inOrder + soundAllowance >= ruleInOrder, "fewer payloads in order than the plain rule",
          std::to_string(inOrder) + " against " + std::to_string(ruleInOrder) + " (" +
              std::to_string(soundAllowance) + " allowed for steps)" +
              ShowBoth(got.sounds, mixed.rule.sounds));
}

}  // namespace mediafaults
