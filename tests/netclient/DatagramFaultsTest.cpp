// The frame builder over datagrams against ordinary faults of a device that
// numbers its frames and its sound one by one: loss, reordering, copies and
// one-piece key frames of another sender every few frames. Each is measured
// against a plain rule written here, which follows the stream's next frame
// or payload and learns no step: the builder's step rules may cost nothing
// there. Every item delivered is checked byte by byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "netclient/MediaFrames.h"
#include "tests/netclient/MediaBytes.h"

using Bytes = std::vector<unsigned char>;

namespace {

constexpr uint32_t kFirstFrame = 100000, kFirstSound = 5000;

// Byte at of an item's payload: its number in the first four bytes, who sent
// it at 4 (0 the device, 1 another sender), a mix of both after.
uint8_t ItemByte(uint32_t number, uint32_t at, uint8_t sender)
{
    if (at < 4)
        return uint8_t(number >> (8 * at));
    if (at == 4)
        return sender;
    return uint8_t(number * 131u + at * 7u + sender * 77u);
}

// The packets of a frame of `length` bytes in pieces of 1024 (one packet of
// sound when type is kAudio), with the item's bytes.
std::vector<Bytes> Item(uint8_t type, uint32_t number, uint32_t length, uint8_t sender)
{
    std::vector<Bytes> packets;
    const uint32_t count = (length + 1023) / 1024;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t start = i * 1024, size = std::min<uint32_t>(1024, length - start);
        Bytes packet = mediabytes::Packet(type, number, i, count, size, 0);
        for (uint32_t at = 0; at < size; ++at)
            packet[32 + at] = ItemByte(number, start + at, sender);
        packets.push_back(std::move(packet));
    }
    return packets;
}

// What went on: the device's items whole (by number), and every other item
// (another sender's, or bytes of two).
struct Delivered {
    std::vector<uint32_t> frames, sounds;
    int foreign = 0;
};

void Record(const unsigned char* data, uint32_t length, uint32_t deviceLength, std::vector<uint32_t>& items,
            int& foreign)
{
    bool own = length == deviceLength && length > 4;
    const uint32_t number =
        own ? uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24
            : 0;
    for (uint32_t at = 0; own && at < length; ++at)
        own = data[at] == ItemByte(number, at, 0);
    if (own)
        items.push_back(number);
    else
        ++foreign;
}

struct Sink : MediaFrameBuilder::Sink {
    uint32_t frameBytes = 0;
    Delivered got;
    void OnVideoFrame(const unsigned char* frame, uint32_t length) override
    {
        Record(frame, length, frameBytes, got.frames, got.foreign);
    }
    void OnAudio(const unsigned char* payload, uint32_t length) override
    {
        Record(payload, length, 320, got.sounds, got.foreign);
    }
};

// The plain rule: a frame goes on when each of its pieces came, in the
// order of the stream's frames; the stream starts at a key frame and starts
// again at the first piece of a key frame of the frame after it; another
// frame's key frame piece is held and moves the stream only when the next
// packet is the next piece of its frame or the first of the frame after
// it, and any packet of the stream drops it. Sound goes on when it is the
// payload after the last one handed on, or just before the one after it.
class NextItemRule {
public:
    Delivered got;

    void OnPacket(const Bytes& packet, uint32_t frameBytes)
    {
        uint32_t word[8];
        std::memcpy(word, packet.data(), sizeof word);
        const uint32_t number = word[1], index = word[2], count = word[3];
        const uint8_t type = uint8_t(word[4] >> 24);
        if (type == mediabytes::kAudio)
            return OnSound(number, packet);
        const bool key = type == mediabytes::kKey;
        if (!started_) {
            if (!key)
                return;
            Start(number);
        }
        if (number - at_ <= 1) {
            holding_ = false;
            if (number != at_ && (!key || index != 0))
                return;
            if (number != at_)
                Start(number);
            return Take(packet, index, count, frameBytes);
        }
        if (at_ - number >= 1 && at_ - number <= 8)
            return;
        if (holding_ && ((number == held_[1] && count == held_[3] && index == held_[2] + 1) ||
                         (number == held_[1] + 1 && index == 0 && held_[2] + 1 == held_[3]))) {
            holding_ = false;
            Start(held_[1]);
            Take(heldPacket_, held_[2], held_[3], frameBytes);
            return OnPacket(packet, frameBytes);
        }
        if (!key)
            return;
        holding_ = true;
        std::memcpy(held_, word, sizeof held_);
        heldPacket_ = packet;
    }

private:
    void Start(uint32_t number)
    {
        started_ = true;
        at_ = number;
        pieces_.clear();
    }
    void Take(const Bytes& packet, uint32_t index, uint32_t count, uint32_t frameBytes)
    {
        if (count == 0 || index >= count || (!pieces_.empty() && pieces_.size() != count))
            return;
        pieces_.resize(count);
        if (pieces_[index].empty())
            pieces_[index].assign(packet.begin() + 32, packet.end());
        for (const Bytes& piece : pieces_) {
            if (piece.empty())
                return;
        }
        Bytes frame;
        for (const Bytes& piece : pieces_)
            frame.insert(frame.end(), piece.begin(), piece.end());
        Record(frame.data(), uint32_t(frame.size()), frameBytes, got.frames, got.foreign);
        ++at_;
        pieces_.clear();
    }
    void OnSound(uint32_t number, const Bytes& packet)
    {
        if (!soundStarted_ || number == soundNext_) {
            soundStarted_ = true;
            PassSound(number, packet);
            if (soundHolding_ && soundHeld_ == soundNext_)
                PassSound(soundHeld_, soundHeldPacket_);
            soundHolding_ = false;
            return;
        }
        if (soundHolding_ && number == soundHeld_ + 1) {
            soundHolding_ = false;
            PassSound(soundHeld_, soundHeldPacket_);
            PassSound(number, packet);
            return;
        }
        soundHolding_ = true;
        soundHeld_ = number;
        soundHeldPacket_ = packet;
    }
    void PassSound(uint32_t number, const Bytes& packet)
    {
        soundNext_ = number + 1;
        Record(packet.data() + 32, uint32_t(packet.size() - 32), 320, got.sounds, got.foreign);
    }

    bool started_ = false, holding_ = false;
    uint32_t at_ = 0;
    uint32_t held_[8] = {};
    Bytes heldPacket_;
    std::vector<Bytes> pieces_;
    bool soundStarted_ = false, soundHolding_ = false;
    uint32_t soundNext_ = 0, soundHeld_ = 0;
    Bytes soundHeldPacket_;
};

// Moves a share of the packets later by 1 to `places` places.
void Reorder(std::vector<Bytes>& packets, double share, uint32_t places, std::mt19937& random)
{
    std::bernoulli_distribution moved(share);
    for (size_t i = packets.size(); i-- > 0;) {
        if (!moved(random))
            continue;
        const size_t to = std::min(packets.size(), i + 2 + random() % places);
        std::rotate(packets.begin() + std::ptrdiff_t(i), packets.begin() + std::ptrdiff_t(i) + 1,
                    packets.begin() + std::ptrdiff_t(to));
    }
}

// What the network did to a device's stream, numbered one by one from
// kFirstFrame and kFirstSound.
struct Faults {
    uint32_t frames = 0, frameBytes = 1000, keyEvery = 10;
    double loss = 0, reorder = 0, copies = 0;
    uint32_t reorderPlaces = 3;
    uint32_t strayEvery = 0, strayAhead = 0;  // a one-piece key frame of another sender
    uint32_t sounds = 0;
    std::vector<uint32_t> soundGaps;  // payloads lost on the way
    double soundLoss = 0, soundReorder = 0;
    uint32_t soundReorderPlaces = 3;
};

// The datagrams, sound spread evenly among the video.
std::vector<Bytes> Datagrams(const Faults& faults, uint32_t seed)
{
    std::mt19937 random(seed);
    std::bernoulli_distribution lost(faults.loss), copied(faults.copies), soundLost(faults.soundLoss);
    std::vector<Bytes> video, sound;
    for (uint32_t n = 0; n < faults.frames; ++n) {
        const uint32_t number = kFirstFrame + n;
        // Sent before the device's frame: it lies strayAhead past the
        // device's next frame.
        if (faults.strayEvery != 0 && n > 0 && n % faults.strayEvery == 0)
            video.push_back(Item(mediabytes::kKey, number + faults.strayAhead, 40, 1).front());
        const uint8_t type = n % faults.keyEvery == 0 ? mediabytes::kKey : mediabytes::kP;
        for (Bytes& piece : Item(type, number, faults.frameBytes, 0)) {
            if (lost(random))
                continue;
            if (copied(random))
                video.push_back(piece);
            video.push_back(std::move(piece));
        }
    }
    Reorder(video, faults.reorder, faults.reorderPlaces, random);
    for (uint32_t k = 0; k < faults.sounds; ++k) {
        const auto& gaps = faults.soundGaps;
        if (!soundLost(random) && std::find(gaps.begin(), gaps.end(), k) == gaps.end())
            sound.push_back(Item(mediabytes::kAudio, kFirstSound + k, 320, 0).front());
    }
    Reorder(sound, faults.soundReorder, faults.soundReorderPlaces, random);
    std::vector<Bytes> out;
    size_t v = 0, s = 0;
    while (v < video.size() || s < sound.size()) {
        const bool soundNext =
            s < sound.size() && (v == video.size() || s * video.size() <= v * sound.size());
        out.push_back(soundNext ? sound[s++] : video[v++]);
    }
    return out;
}

struct Outcome {
    Delivered builder, rule;
};

Outcome RunBoth(const Faults& faults, uint32_t seed)
{
    MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
    Sink sink;
    sink.frameBytes = faults.frameBytes;
    NextItemRule rule;
    for (const Bytes& packet : Datagrams(faults, seed)) {
        EXPECT_EQ(builder.OnPacket(packet.data(), uint32_t(packet.size()), sink),
                  MediaFrameBuilder::kAccepted);
        rule.OnPacket(packet, faults.frameBytes);
    }
    return {sink.got, rule.got};
}

// The frames a decoder can use: each from a key frame of the device's on,
// the frames after it one by one with nothing between (a frame after a gap
// or after another sender's frame cannot be decoded).
size_t Usable(const std::vector<uint32_t>& frames, uint32_t keyEvery)
{
    size_t usable = 0;
    bool chain = false;
    uint32_t last = 0;
    for (uint32_t number : frames) {
        chain = (number - kFirstFrame) % keyEvery == 0 || (chain && number == last + 1);
        usable += chain ? 1 : 0;
        last = number;
    }
    return usable;
}

// The payloads a player can use: each after every one before it.
size_t InOrder(const std::vector<uint32_t>& items)
{
    size_t count = 0;
    uint32_t newest = 0;
    for (uint32_t number : items) {
        if (count != 0 && number - newest - 1 >= 0x80000000u)
            continue;
        ++count;
        newest = number;
    }
    return count;
}

bool InOrderOnce(const std::vector<uint32_t>& items)
{
    return std::adjacent_find(items.begin(), items.end(),
                              [](uint32_t a, uint32_t b) { return b - a - 1 >= 0x80000000u; }) == items.end();
}

}  // namespace

// Sound numbered one by one loses only what the network lost, whatever it
// reordered: a step is learnt only where the device's packets show it
// steadily, and a payload at a number between gives it up at once.
TEST(DatagramFaultsTest, SoundNumberedOneByOneLosesNoMoreThanTheNextPayloadRule)
{
    struct Case {
        const char* name;
        Faults faults;
        uint32_t seed;
        size_t delivered;  // the builder's payloads, 0: at least the plain rule's
    };
    std::vector<Case> cases;
    Faults lost50and52;
    lost50and52.sounds = 200;
    lost50and52.soundGaps = {50, 52};
    cases.push_back({"payloads 50 and 52 lost", lost50and52, 1, 198});
    for (uint32_t seed : {1u, 2u, 3u}) {
        Faults loss;
        loss.sounds = 1000;
        loss.soundLoss = 0.05;
        cases.push_back({"5 % lost at random over 1000", loss, seed, 0});
        Faults byThree;
        byThree.sounds = 200;
        byThree.soundReorder = 0.1;
        cases.push_back({"10 % reordered by up to 3 places", byThree, seed, 0});
        Faults swapped = byThree;
        swapped.soundReorderPlaces = 1;
        cases.push_back({"10 % swapped with the next", swapped, seed, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(c.seed));
        const Outcome outcome = RunBoth(c.faults, c.seed);
        EXPECT_TRUE(InOrderOnce(outcome.builder.sounds));
        EXPECT_EQ(outcome.builder.foreign, 0);
        if (c.delivered != 0)
            EXPECT_EQ(outcome.builder.sounds.size(), c.delivered);
        EXPECT_GE(outcome.builder.sounds.size(), InOrder(outcome.rule.sounds));
    }
}

// A one-piece key frame of another sender on the device's address every 7
// frames, a few frames past the device's next one: the device's frames all
// go on, and nothing of the other sender's. The strays lie as far apart as
// the first lay past the stream, which is no step of the device's: its own
// frames came between.
TEST(DatagramFaultsTest, AKeyFrameOfAnotherSenderEverySevenFramesNeverTakesTheStream)
{
    for (uint32_t frameBytes : {1000u, 2500u}) {
        for (uint32_t ahead : {5u, 6u}) {
            SCOPED_TRACE(std::to_string(frameBytes) + "-byte frames, " + std::to_string(ahead) + " ahead");
            Faults faults;
            faults.frames = 200;
            faults.frameBytes = frameBytes;
            faults.strayEvery = 7;
            faults.strayAhead = ahead;
            const Outcome outcome = RunBoth(faults, 1);
            EXPECT_EQ(outcome.builder.frames.size(), 200u);
            EXPECT_EQ(outcome.builder.foreign, 0);
        }
    }
}

// While the stream waits for a key frame after a loss, a key frame a few
// ahead starts it only where a packet confirms it: the frame after it, or
// the device's frames on both sides (the one before it came, and none of
// its own).
TEST(DatagramFaultsTest, AWaitingStreamStartsAtAKeyFrameAheadOnlyWhereThePacketsConfirmIt)
{
    using mediabytes::kKey;
    using mediabytes::kP;
    auto frame = [](uint8_t type, uint32_t number, uint8_t sender = 0) {
        return Item(type, kFirstFrame + number, 1000, sender).front();
    };
    struct Case {
        const char* name;
        std::vector<Bytes> packets;
        std::vector<uint32_t> delivered;
    };
    const Case cases[] = {
        {"another sender's key frame 3 ahead, the device's frame of its number after it",
         {frame(kKey, 0), frame(kP, 2), frame(kKey, 5, 1), frame(kP, 3), frame(kP, 4), frame(kP, 5),
          frame(kP, 6), frame(kKey, 10), frame(kP, 11)},
         {0, 10, 11}},
        {"the device's key frame right after the newest frame that came",
         {frame(kKey, 0), frame(kP, 2), frame(kP, 3), frame(kKey, 4), frame(kP, 5)},
         {0, 4, 5}},
        {"the device's key frame swapped with the frame after it",
         {frame(kKey, 0), frame(kP, 2), frame(kP, 3), frame(kP, 5), frame(kKey, 4), frame(kP, 6)},
         {0, 4}},
        {"the device's key frame confirmed by the frame after it",
         {frame(kKey, 0), frame(kP, 2), frame(kKey, 5), frame(kP, 6), frame(kP, 7)},
         {0, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
        Sink sink;
        sink.frameBytes = 1000;
        for (const Bytes& packet : c.packets)
            builder.OnPacket(packet.data(), uint32_t(packet.size()), sink);
        std::vector<uint32_t> expected;
        for (uint32_t number : c.delivered)
            expected.push_back(kFirstFrame + number);
        EXPECT_EQ(sink.got.frames, expected) << c.name;
        EXPECT_EQ(sink.got.foreign, 0) << c.name;
    }
}

// Another sender's key frames that no rule can tell from the device's own:
// each lands on a frame of the device's none of whose packets came before
// the first of the frame after it (lost, or late), so that it is the very
// key frame that overtook a packet or two on the way, which goes on.
int LikeAnEarlyKeyFrame(const Faults& faults, const std::vector<Bytes>& packets)
{
    std::vector<size_t> first(faults.frames + 1, packets.size());  // the first arrival of each frame
    for (size_t i = packets.size(); i-- > 0;) {
        uint32_t word[8];
        std::memcpy(word, packets[i].data(), sizeof word);
        const uint32_t n = word[1] - kFirstFrame;
        if (uint8_t(word[4] >> 24) != mediabytes::kAudio && packets[i][32 + 4] == 0 && n <= faults.frames)
            first[n] = i;
    }
    int strays = 0;
    for (uint32_t n = faults.strayEvery; faults.strayEvery != 0 && n < faults.frames;
         n += faults.strayEvery) {
        const uint32_t at = n + faults.strayAhead;
        strays += at < faults.frames && first[at + 1] <= first[at] ? 1 : 0;
    }
    return strays;
}

// Random mixes of ordinary faults on a one-by-one numbering: loss, reordering,
// copies, another sender's one-piece key frames every 2 to 20 frames at 1 to
// 30 ahead, sound lost and reordered. The builder hands on, in order and
// once, every payload the plain rule hands on in order; it hands on no more
// of another sender's than the plain rule, but for those that land where the
// device's early key frame would (LikeAnEarlyKeyFrame, which the plain rule
// never takes); and where neither hands on anything of another sender's, it
// hands on every frame a decoder can use of those the rule hands on. A key
// frame of another sender's that lands on the stream's next number goes on
// by either rule, whichever comes first, and the plain rule may gain frames
// by letting another sender's key frame move it: there, and in all, the
// totals compare.
TEST(DatagramFaultsTest, RandomFaultsCostNoMoreThanTheNextItemRule)
{
    size_t builderUsable = 0, ruleUsable = 0, builderForeign = 0, ruleForeign = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto share = [&random](uint32_t percent) { return double(random() % (percent + 1)) / 100; };
        Faults faults;
        faults.frames = 300;
        faults.frameBytes = random() % 2 == 0 ? 1000 : 2500;
        faults.keyEvery = 5 + random() % 20;
        faults.loss = share(10);
        faults.reorder = random() % 3 == 0 ? 0 : share(10);
        faults.reorderPlaces = 1 + random() % 4;
        faults.copies = random() % 3 == 0 ? share(5) : 0;
        if (random() % 2 == 0) {
            faults.strayEvery = 2 + random() % 19;
            faults.strayAhead = 1 + random() % 30;
        }
        faults.sounds = 300;
        faults.soundLoss = share(10);
        faults.soundReorder = random() % 2 == 0 ? share(10) : 0;
        faults.soundReorderPlaces = 1 + random() % 4;
        const Outcome outcome = RunBoth(faults, seed);
        const size_t usable = Usable(outcome.builder.frames, faults.keyEvery);
        const size_t ruleUsableHere = Usable(outcome.rule.frames, faults.keyEvery);
        EXPECT_TRUE(InOrderOnce(outcome.builder.frames));
        EXPECT_TRUE(InOrderOnce(outcome.builder.sounds));
        EXPECT_GE(outcome.builder.sounds.size(), InOrder(outcome.rule.sounds));
        if (faults.strayAhead != 1) {
            EXPECT_LE(outcome.builder.foreign,
                      outcome.rule.foreign + LikeAnEarlyKeyFrame(faults, Datagrams(faults, seed)));
        }
        if (outcome.rule.foreign == 0 && outcome.builder.foreign == 0) {
            EXPECT_GE(usable, ruleUsableHere);
        }
        builderUsable += usable;
        ruleUsable += ruleUsableHere;
        builderForeign += size_t(outcome.builder.foreign);
        ruleForeign += size_t(outcome.rule.foreign);
    }
    EXPECT_GE(builderUsable, ruleUsable);
    EXPECT_LE(builderForeign, ruleForeign);
}
