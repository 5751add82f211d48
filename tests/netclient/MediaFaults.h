#pragma once

// Random mixes of what the network and other senders on a device's address
// do to a live stream numbered one by one, for the engines that decide from
// packet numbers (the datagram frame builder, center mode's reordering), and
// how what an engine hands on is measured against a plain rule. The engines
// never see ports: another sender's packets from the device's own port or
// from another one are the same bytes to them, so a stray here is a stray
// from either.
//
// Every item carries its identity in its bytes: its id (the sender's own
// count of its items, so that a numbering that starts again lower still
// tells its frames apart) at 0 to 3, its sender at 4, a mix of both after,
// and the frame rate center mode reads at 28. Any item handed on with a
// byte that is not the device's for its id is foreign.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/netclient/MediaBytes.h"

namespace mediafaults {

using Bytes = std::vector<unsigned char>;

constexpr uint32_t kFirstFrame = 100000, kFirstSound = 5000;         // the device's first ids and numbers
constexpr uint32_t kFirstStray = 700000, kFirstStraySound = 800000;  // the other sender's first ids
constexpr uint32_t kSoundBytes = 320;
constexpr uint8_t kDevice = 0, kOther = 1;
constexpr uint32_t kStart = 1000, kFrameMs = 40;  // the device sends 25 frames a second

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
inline uint32_t WordOf(const Bytes& packet, size_t at)
{
    return uint32_t(packet[at]) | uint32_t(packet[at + 1]) << 8 | uint32_t(packet[at + 2]) << 16 |
           uint32_t(packet[at + 3]) << 24;
}
inline Head HeadOf(const Bytes& packet)
{
    return {WordOf(packet, 4), WordOf(packet, 8), WordOf(packet, 12), packet[19]};
}

// What the network and other senders do to a device's stream, numbered one
// by one from kFirstFrame and kFirstSound, key frames every keyEvery.
struct Mix {
    uint32_t frames = 0, frameBytes = 1000, keyEvery = 10;
    bool video = true;  // false: the device sends sound alone, the other sender's frames still come
    double loss = 0, reorder = 0, copies = 0;
    uint32_t reorderPlaces = 3;
    // The numbering starts again restartLower (1 to 8) below the next
    // number at every restartEvery-th key frame.
    uint32_t restartEvery = 0, restartLower = 0;
    // Another sender's frame of strayPieces before every strayEvery-th of
    // the device's, strayAhead past the device's next number (behind when
    // negative).
    uint32_t strayEvery = 0, strayPieces = 1;
    int32_t strayAhead = 0;
    bool strayKey = true;
    uint32_t sounds = 0;
    std::vector<uint32_t> soundGaps;  // payloads lost on the way
    double soundLoss = 0, soundReorder = 0;
    uint32_t soundReorderPlaces = 3;
    uint32_t soundRestartEvery = 0, soundRestartLower = 0;
    uint32_t soundStrayEvery = 0;
    int32_t soundStrayAhead = 0;
};

inline uint32_t StrayBytes(const Mix& mix)
{
    return (mix.strayPieces - 1) * 1024 + 40;
}

inline std::string Describe(const Mix& mix)
{
    std::string out = std::to_string(mix.frames) + (mix.video ? "" : " silent") + " frames of " +
                      std::to_string(mix.frameBytes) + " B, key every " + std::to_string(mix.keyEvery);
    auto percent = [](double share) { return std::to_string(int(share * 100 + 0.5)) + " %"; };
    out += ", lost " + percent(mix.loss) + ", reordered " + percent(mix.reorder) + " by up to " +
           std::to_string(mix.reorderPlaces) + ", copied " + percent(mix.copies);
    if (mix.restartEvery != 0)
        out += ", restarts " + std::to_string(mix.restartLower) + " lower every " +
               std::to_string(mix.restartEvery) + " key frames";
    if (mix.strayEvery != 0)
        out += ", a stray " + std::string(mix.strayKey ? "key" : "other") + " frame of " +
               std::to_string(mix.strayPieces) + " every " + std::to_string(mix.strayEvery) + " at " +
               std::to_string(mix.strayAhead);
    out += "; " + std::to_string(mix.sounds) + " sounds, lost " + percent(mix.soundLoss) + ", reordered " +
           percent(mix.soundReorder) + " by up to " + std::to_string(mix.soundReorderPlaces);
    if (mix.soundRestartEvery != 0)
        out += ", restarts " + std::to_string(mix.soundRestartLower) + " lower every " +
               std::to_string(mix.soundRestartEvery);
    if (mix.soundStrayEvery != 0)
        out += ", a stray every " + std::to_string(mix.soundStrayEvery) + " at " +
               std::to_string(mix.soundStrayAhead);
    return out;
}

// The full mix, drawn from a seed: loss, reordering and copies, restarts a
// few lower, and another sender's frames (key frames and others, of one
// piece and several) and sound every 1 to 20 items, 1 to 30 ahead or
// behind; one seed in ten has the device send sound alone.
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
    mix.loss = share(10);
    mix.reorder = random() % 3 == 0 ? 0 : share(10);
    mix.reorderPlaces = 1 + random() % 4;
    mix.copies = random() % 3 == 0 ? share(5) : 0;
    if (random() % 3 == 0) {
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
    mix.soundLoss = share(10);
    mix.soundReorder = random() % 2 == 0 ? share(10) : 0;
    mix.soundReorderPlaces = 1 + random() % 4;
    if (random() % 3 == 0) {
        mix.soundRestartEvery = 20 + random() % 80;
        mix.soundRestartLower = 1 + random() % 8;
    }
    if (random() % 3 == 0) {
        mix.soundStrayEvery = 1 + random() % 20;
        mix.soundStrayAhead = offset();
    }
    return mix;
}

struct Datagram {
    uint32_t at;  // arrival, or sending for what the device keeps
    Bytes packet;
    uint32_t id = 0;  // the item it is a piece of, and who sent it
    uint8_t sender = kDevice;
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

// What went on the wire: the datagrams as they arrive, what the device sent
// of its video (to answer a request with), and each item's number.
struct Traffic {
    std::vector<Datagram> arrivals;
    std::vector<SentPiece> deviceVideo;
    std::map<uint32_t, uint32_t> numbers;      // id to number, of every item sent
    std::map<uint32_t, uint32_t> strayBefore;  // a stray frame's id to the device's frame it came before
};

// The device sends frame n at kStart + 40 n ms, its sound 20 ms later;
// another sender's items go right before the device's.
inline Traffic Send(const Mix& mix, uint32_t seed)
{
    std::mt19937 random(seed);
    std::bernoulli_distribution lost(mix.loss), copied(mix.copies), soundLost(mix.soundLoss);
    Traffic traffic;
    std::vector<Datagram> video, sound;
    uint32_t lower = 0, keys = 0, strays = 0;
    for (uint32_t n = 0; n < mix.frames; ++n) {
        const uint32_t at = kStart + n * kFrameMs, id = kFirstFrame + n;
        const bool key = n % mix.keyEvery == 0;
        if (key && n > 0 && mix.restartEvery != 0 && ++keys % mix.restartEvery == 0)
            lower += mix.restartLower;
        const uint32_t number = id - lower;
        if (mix.strayEvery != 0 && n > 0 && n % mix.strayEvery == 0) {
            const uint32_t strayId = kFirstStray + strays++, strayNumber = number + uint32_t(mix.strayAhead);
            traffic.numbers[strayId] = strayNumber;
            traffic.strayBefore[strayId] = id;
            for (Bytes& piece : ItemPackets(mix.strayKey ? mediabytes::kKey : mediabytes::kP, strayNumber,
                                            strayId, StrayBytes(mix), kOther))
                video.push_back({at, std::move(piece), strayId, kOther});
        }
        if (!mix.video)
            continue;
        traffic.numbers[id] = number;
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
    Reorder(video, mix.reorder, mix.reorderPlaces, random);
    // Sound draws from a generator of its own: the video's faults leave
    // the sound's as they were.
    random.seed(seed);
    uint32_t soundLower = 0, soundStrays = 0;
    for (uint32_t k = 0; k < mix.sounds; ++k) {
        const uint32_t at = kStart + k * kFrameMs + kFrameMs / 2, id = kFirstSound + k;
        if (mix.soundRestartEvery != 0 && k > 0 && k % mix.soundRestartEvery == 0)
            soundLower += mix.soundRestartLower;
        const uint32_t number = id - soundLower;
        if (mix.soundStrayEvery != 0 && k > 0 && k % mix.soundStrayEvery == 0) {
            const uint32_t strayId = kFirstStraySound + soundStrays++;
            traffic.numbers[strayId] = number + uint32_t(mix.soundStrayAhead);
            sound.push_back(
                {at,
                 ItemPackets(mediabytes::kAudio, traffic.numbers[strayId], strayId, kSoundBytes, kOther)
                     .front(),
                 strayId, kOther});
        }
        traffic.numbers[id] = number;
        const auto& gaps = mix.soundGaps;
        if (!soundLost(random) && std::find(gaps.begin(), gaps.end(), k) == gaps.end())
            sound.push_back(
                {at, ItemPackets(mediabytes::kAudio, number, id, kSoundBytes, kDevice).front(), id, kDevice});
    }
    Reorder(sound, mix.soundReorder, mix.soundReorderPlaces, random);
    std::merge(video.begin(), video.end(), sound.begin(), sound.end(), std::back_inserter(traffic.arrivals),
               [](const Datagram& a, const Datagram& b) { return a.at < b.at; });
    return traffic;
}

// An item handed on: its id, and whether every byte is the device's for it
// (own), or all are the other sender's for its id (stray), or each piece is
// a piece of a frame of the device's near it (pieces: two frames that
// shared a number, where the numbering started again lower), or none of
// these (mixed).
struct Got {
    uint32_t id = 0;
    enum From { own, stray, pieces, mixed } from = mixed;
};
struct Delivered {
    std::vector<Got> frames, sounds;
};

inline Got Identify(const unsigned char* data, size_t length, uint32_t frameBytes, uint32_t strayBytes,
                    bool sound)
{
    if (length < 5)
        return {};
    const uint32_t id =
        uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    const uint8_t sender = data[4];
    const size_t expected = sound ? kSoundBytes : sender == kDevice ? frameBytes : strayBytes;
    bool whole = length == expected && sender <= kOther;
    for (uint32_t at = 0; whole && at < length; ++at)
        whole = data[at] == ItemByte(id, at, sender);
    if (whole)
        return {id, sender == kDevice ? Got::own : Got::stray};
    // Each 1024-byte piece the device's own piece of a frame near it.
    bool pieces = !sound && sender == kDevice && length == frameBytes;
    for (uint32_t start = 0; pieces && start < length; start += 1024) {
        const uint32_t end = std::min<uint32_t>(uint32_t(length), start + 1024);
        bool found = false;
        for (uint32_t near = id - 64; !found && near != id + 64; ++near) {
            found = start == 0 || data[start] == ItemByte(near, start, kDevice);
            for (uint32_t at = start; found && at < end; ++at)
                found = data[at] == ItemByte(at < 4 ? id : near, at, kDevice);
        }
        pieces = found;
    }
    return {id, pieces ? Got::pieces : Got::mixed};
}

inline std::vector<uint32_t> OwnIds(const std::vector<Got>& items)
{
    std::vector<uint32_t> ids;
    for (const Got& got : items) {
        if (got.from == Got::own)
            ids.push_back(got.id);
    }
    return ids;
}

inline size_t Foreign(const std::vector<Got>& items)
{
    return size_t(
        std::count_if(items.begin(), items.end(), [](const Got& got) { return got.from != Got::own; }));
}

inline size_t Count(const std::vector<Got>& items, Got::From from)
{
    return size_t(
        std::count_if(items.begin(), items.end(), [from](const Got& got) { return got.from == from; }));
}

// The frames a decoder can use: each from a key frame of the device's on,
// the frames after it one by one (a frame after a gap cannot be decoded).
// A frame in `unusable` breaks its chain.
inline size_t Usable(const std::vector<Got>& frames, uint32_t keyEvery,
                     const std::set<uint32_t>& unusable = {})
{
    size_t usable = 0;
    bool chain = false;
    uint32_t last = 0;
    for (uint32_t id : OwnIds(frames)) {
        chain = (id - kFirstFrame) % keyEvery == 0 || (chain && id == last + 1);
        chain = chain && unusable.count(id) == 0;
        usable += chain ? 1 : 0;
        last = id;
    }
    return usable;
}

// The first arrival of every piece of every item.
inline std::map<uint32_t, size_t> FirstArrivals(const std::vector<Datagram>& arrivals)
{
    std::map<uint32_t, size_t> first;
    for (size_t i = 0; i < arrivals.size(); ++i)
        first.emplace(arrivals[i].id, i);
    return first;
}

// Another sender's payloads that no rule can tell from the device's own:
// each lands on the number of a payload of the device's that never came,
// came only after it, or came before the device's payload before it, so
// that it comes where the device's own would (after the one before it)
// while the device's came early or not at all: an engine that lets a
// payload that came early wait for the stream, and goes on at it, takes the
// other sender's (MediaFrames.h, SoundReorder.h).
inline std::set<uint32_t> LikeAnEarlyPayload(const Traffic& traffic)
{
    std::map<uint32_t, uint32_t> own;  // the device's payloads by number (the newest of a number)
    for (const auto& [id, number] : traffic.numbers) {
        if (id >= kFirstSound && id < kFirstFrame)
            own[number] = id;
    }
    const std::map<uint32_t, size_t> first = FirstArrivals(traffic.arrivals);
    auto cameAt = [&first](uint32_t id) {
        const auto it = first.find(id);
        return it == first.end() ? SIZE_MAX : it->second;
    };
    std::set<uint32_t> strays;
    for (const auto& [id, number] : traffic.numbers) {
        if (id < kFirstStraySound || cameAt(id) == SIZE_MAX)
            continue;
        const auto mine = own.find(number), before = own.find(number - 1);
        if (mine == own.end())
            continue;
        const size_t came = cameAt(mine->second);
        const bool early = before != own.end() && came < cameAt(before->second);
        if (came == SIZE_MAX || came > cameAt(id) || early)
            strays.insert(id);
    }
    return strays;
}

// Of another sender's payloads an engine handed on, those like the
// device's early one (LikeAnEarlyPayload) that the plain rule did not hand
// on: how many, with the device's payloads of their numbers, which they
// displaced, added to `unheard`.
inline size_t ExcuseEarlyPayloads(const std::vector<Got>& engine, const std::vector<Got>& rule,
                                  const Traffic& traffic, std::set<uint32_t>& unheard)
{
    const std::set<uint32_t> early = LikeAnEarlyPayload(traffic);
    std::set<uint32_t> ruleStrays;
    for (const Got& item : rule)
        ruleStrays.insert(item.from == Got::stray ? item.id : 0);
    size_t excused = 0;
    for (const Got& item : engine) {
        if (item.from != Got::stray || early.count(item.id) == 0 || ruleStrays.count(item.id) != 0)
            continue;
        ++excused;
        for (const auto& [id, number] : traffic.numbers) {
            if (id >= kFirstSound && id < kFirstFrame && number == traffic.numbers.at(item.id))
                unheard.insert(id);
        }
    }
    return excused;
}

// The device's items that a numbering started again lower loses by design
// (FrameNumbering.h, kLateFrames): those numbered at or below an item of
// the numbering before it that the engine handed on, with the frames that
// need them up to the next key frame (keyEvery 0: payloads, which need
// none).
inline std::set<uint32_t> LostToARestart(const std::vector<Got>& handedOn, const Traffic& traffic,
                                         uint32_t keyEvery)
{
    std::set<uint32_t> handed, lost;
    for (uint32_t id : OwnIds(handedOn))
        handed.insert(id);
    const uint32_t from = keyEvery == 0 ? kFirstSound : kFirstFrame,
                   to = keyEvery == 0 ? kFirstFrame : kFirstStray;
    bool any = false, chain = false;
    uint32_t newest = 0;  // the highest number of those handed on so far
    for (auto it = traffic.numbers.lower_bound(from); it != traffic.numbers.end() && it->first < to; ++it) {
        const auto [id, number] = *it;
        chain = chain && keyEvery != 0 && (id - kFirstFrame) % keyEvery != 0;
        if ((any && number <= newest) || chain) {
            lost.insert(id);
            chain = true;
        }
        if (handed.count(id) != 0) {
            newest = any ? std::max(newest, number) : number;
            any = true;
        }
    }
    return lost;
}

// The device's frames of a number that an engine handed on as one frame
// made of pieces of two of them (where the numbering started again lower,
// two frames share a number and a count, and which pieces belong together
// cannot be told), with the frames that need them up to the next key
// frame: neither is the device's whole (LikeOneFrame).
inline std::set<uint32_t> LikeOneFrame(const std::vector<Got>& handedOn, const Traffic& traffic,
                                       uint32_t keyEvery)
{
    std::set<uint32_t> numbers, lost;
    for (const Got& got : handedOn) {
        if (got.from == Got::pieces && traffic.numbers.count(got.id) != 0)
            numbers.insert(traffic.numbers.at(got.id));
    }
    bool chain = false;
    for (auto it = traffic.numbers.lower_bound(kFirstFrame);
         it != traffic.numbers.end() && it->first < kFirstStray; ++it) {
        chain = chain && (it->first - kFirstFrame) % keyEvery != 0;
        if (chain || numbers.count(it->second) != 0) {
            lost.insert(it->first);
            chain = true;
        }
    }
    return lost;
}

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
// show no other order (LikeTheirNumbers).
inline size_t FirstBehind(const std::vector<uint32_t>& ids, const std::map<uint32_t, uint32_t>& numbers)
{
    auto number = [&numbers](uint32_t id) {
        const auto it = numbers.find(id);
        return it == numbers.end() ? id : it->second;
    };
    uint32_t newest = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        for (size_t j = 0; i != 0 && ids[i] < newest && j < i; ++j) {
            if (ids[j] > ids[i] && number(ids[j]) >= number(ids[i]))
                return i;
        }
        newest = std::max(newest, ids[i]);
    }
    return ids.size();
}

// A few items from `from` on, as the device's frame or payload index (or
// the other sender's item, x, or pieces of the device's frames of one
// number, ~, or bytes of several senders, ?).
inline std::string Show(const std::vector<Got>& items, size_t from, size_t count = 8)
{
    std::string out = "[";
    from = std::min(from, items.size());
    if (from != 0)
        out += "@" + std::to_string(from) + ": ";
    for (size_t i = from; i < items.size() && i < from + count; ++i) {
        const Got& got = items[i];
        const uint32_t first = got.id >= kFirstFrame ? kFirstFrame : kFirstSound;
        out += i == from ? "" : " ";
        out +=
            got.from == Got::own ? std::to_string(got.id - first)
            : got.from == Got::stray
                ? "x" + std::to_string(got.id - (got.id >= kFirstStraySound ? kFirstStraySound : kFirstStray))
            : got.from == Got::pieces ? "~" + std::to_string(got.id - first)
                                      : "?";
    }
    return out + (from + count < items.size() ? " ...]" : "]");
}

// A few items before the device's own item at ownIndex (of OwnIds) and after it.
inline std::string ShowAround(const std::vector<Got>& items, size_t ownIndex)
{
    size_t at = 0;
    while (at < items.size() && (items[at].from != Got::own || ownIndex-- != 0))
        ++at;
    return Show(items, at < 4 ? 0 : at - 4);
}

// What an engine and a plain rule handed on, from a little before the first
// item where they differ.
inline std::string ShowBoth(const std::vector<Got>& engine, const std::vector<Got>& rule)
{
    size_t at = 0;
    while (at < engine.size() && at < rule.size() && engine[at].id == rule[at].id &&
           engine[at].from == rule[at].from)
        ++at;
    at = at < 3 ? 0 : at - 3;
    return ": " + Show(engine, at, 16) + " against " + Show(rule, at, 16);
}

// The seeds of a sweep: `fallback`, or MEDIA_FAULT_SEEDS for a long run.
inline uint32_t SweepSeeds(uint32_t fallback)
{
    const char* seeds = std::getenv("MEDIA_FAULT_SEEDS");
    return seeds != nullptr && std::atoi(seeds) > 0 ? uint32_t(std::atoi(seeds)) : fallback;
}

// The checks of a sweep, seed by seed: each failure is kept with its seed,
// its mix and what differed, and the sweep ends with one failure per check
// that names how many seeds failed it and shows the first few.
class Sweep {
public:
    void Check(bool ok, const std::string& check, uint32_t seed, const Mix& mix, const std::string& what)
    {
        auto& failed = failures_[check];
        if (!ok && failed.size() < 5)
            failed.push_back("seed " + std::to_string(seed) + " (" + Describe(mix) + "): " + what);
        counts_[check] += ok ? 0 : 1;
    }
    void Report(uint32_t seeds) const
    {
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

    // What every engine must hold on every seed: no frame or payload of the
    // device's handed on twice, and none behind a newer one.
    void CheckOnceInOrder(const Delivered& got, const Traffic& traffic, uint32_t seed, const Mix& mix)
    {
        const std::vector<uint32_t> frames = OwnIds(got.frames);
        const std::vector<uint32_t> sounds = OwnIds(got.sounds);
        const size_t twice = FirstTwice(frames);
        const size_t behind = FirstBehind(frames, traffic.numbers);
        Check(twice == frames.size(), "a frame handed on twice", seed, mix,
              "frames " + ShowAround(got.frames, twice));
        Check(behind == frames.size(), "a frame handed on behind a newer one", seed, mix,
              "frames " + ShowAround(got.frames, behind));
        const size_t soundTwice = FirstTwice(sounds);
        const size_t soundBehind = FirstBehind(sounds, traffic.numbers);
        Check(soundTwice == sounds.size(), "a payload handed on twice", seed, mix,
              "payloads " + ShowAround(got.sounds, soundTwice));
        Check(soundBehind == sounds.size(), "a payload handed on behind a newer one", seed, mix,
              "payloads " + ShowAround(got.sounds, soundBehind));
    }

private:
    std::map<std::string, size_t> counts_;
    std::map<std::string, std::vector<std::string>> failures_;
};

}  // namespace mediafaults
