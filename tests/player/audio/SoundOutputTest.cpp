/*
 * Drives SoundOutput against a virtual DirectSound backend, where a test plays the device itself:
 * Write puts sound into a four-second ring, and Pull takes bytes out as a sound card would. No
 * time passes on its own, so the distance between writer and device is exact in each test. The
 * tests follow one cycle: sound gathers until a threshold, plays, runs dry, gathers again, and is
 * finished or stopped. Others cover a full ring, format changes, volume and a missing window or
 * device.
 */
#include "player/audio/SoundOutput.h"

#include <gtest/gtest.h>

#include "platform/directsound/VirtualBackend.h"
#include "tests/player/audio/SoundChunks.h"

using namespace vidplay;
using soundtest::chunk;

namespace {

// The order of the members matters: the backend has to be in place before the output opens, and
// since destruction runs in reverse, the output goes while the backend still exists.
struct VirtualOutput {
    ds::VirtualBackend backend;
    ds::ScopedBackend scoped{backend};
    SoundOutput out;
    VirtualOutput() { EXPECT_TRUE(out.Open(1)); }
};

}  // namespace

// The first five sizes start on the sixth write whatever their byte count, 3840 bytes for 640 and
// 23040 for 3840. The other two go by the amount gathered: 4000 bytes are too few and 8000 enough,
// and with writes of 320 the start comes at 5120 bytes, not at 4800.
TEST(SoundOutputTest, StartsOnTheSixthWriteOfTheNamedSizes)
{
    struct Case {
        uint32_t size;
        int writesToStart;
    } cases[] = {{640, 6}, {1000, 6}, {1280, 6}, {2560, 6}, {3840, 6}, {4000, 2}, {320, 16}};
    for (const Case& c : cases) {
        VirtualOutput v;
        EXPECT_EQ(v.out.BufferSize(), 64000u);
        for (int i = 1; i <= c.writesToStart; ++i) {
            v.out.Write(chunk(c.size, i).data(), c.size, 0);
            EXPECT_EQ(v.out.IsPlaying(), i == c.writesToStart) << c.size << " write " << i;
        }
        EXPECT_EQ(v.backend.OpenOutputs(), 1);
    }
}

TEST(SoundOutputTest, PlaysWhatWasWrittenInOrderRoundTheRing)
{
    VirtualOutput v;
    std::vector<uint8_t> written;
    // 110 writes of 640 bytes: the ring of 64000 wraps once, the play cursor
    // follows 40 ms behind each write.
    for (int i = 0; i < 110; ++i) {
        std::vector<uint8_t> c = chunk(640, i);
        v.out.Write(c.data(), 640, 0);
        written.insert(written.end(), c.begin(), c.end());
        // Pulls begin with the sixth write, so five chunks stay in the ring through the loop; the
        // last pull of 5 * 640 takes them out.
        if (i >= 5)
            v.backend.Pull(640);
    }
    EXPECT_TRUE(v.out.IsPlaying());
    // 110 writes are 70400 bytes, so the position has wrapped to 6400.
    EXPECT_EQ(v.out.WritePosition(), 110u * 640 - 64000);
    v.backend.Pull(5 * 640);
    EXPECT_EQ(v.backend.Played(), written);
}

TEST(SoundOutputTest, WriteLongerThanTheRingIsIgnored)
{
    VirtualOutput v;
    std::vector<uint8_t> big(64001, 1);
    v.out.Write(big.data(), 64001, 0);
    EXPECT_EQ(v.out.WritePosition(), 0u);
    v.out.Write(big.data(), 64000, 0);
    // A write of exactly the ring's size is taken, and the position then reads 64000, not 0.
    EXPECT_EQ(v.out.WritePosition(), 64000u);
    EXPECT_TRUE(v.out.IsPlaying());
}

// The bytes that came out, without the silence between them (the test
// sound holds no zero byte).
std::vector<uint8_t> soundOnly(const std::vector<uint8_t>& played)
{
    std::vector<uint8_t> sound;
    for (uint8_t b : played)
        if (b != 0)
            sound.push_back(b);
    return sound;
}

// The ring keeps old bytes behind the play cursor, and a device that runs on would come round to
// them again. The cases let that happen before and after a wrap and with a device that empties the
// ring.
TEST(SoundOutputTest, PlayedSoundIsNeverPlayedAgain)
{
    // Writes of 640 bytes (40 ms), each followed by a pull of `pull` bytes
    // once the output plays; then the feed stops and 5 s are pulled.
    struct Case {
        const char* name;
        int writes;
        uint32_t pull;
    } cases[] = {
        {"end before the ring wraps", 60, 640},
        {"end after the ring wrapped", 130, 640},
        {"device faster than the feed: dry between writes", 130, 1280},
        {"ring dry at every pull", 20, 6400},
    };
    for (const Case& c : cases) {
        VirtualOutput v;
        std::vector<uint8_t> written;
        for (int i = 0; i < c.writes; ++i) {
            std::vector<uint8_t> w = chunk(640, i);
            v.out.Write(w.data(), 640, 0);
            written.insert(written.end(), w.begin(), w.end());
            if (v.out.IsPlaying())
                v.backend.Pull(c.pull);
        }
        // With pulls of 6400 the ring is dry after the sixth, twelfth and eighteenth write. The
        // last two of the 20 writes are below the threshold and would stay unheard without this
        // call.
        v.out.FinishOrStop();  // plays what a dry ring gathered since
        // Five seconds are longer than the four-second ring, so sound left anywhere in it would
        // come out a second time and break the comparison.
        v.backend.Pull(5 * 16000);
        EXPECT_EQ(soundOnly(v.backend.Played()), written) << c.name;
        EXPECT_EQ(v.out.AheadMs(), 0u) << c.name;
    }
}

TEST(SoundOutputTest, ADryRingGathersAgainAndNothingUnplayedIsLost)
{
    VirtualOutput v;
    std::vector<uint8_t> written;
    auto write = [&](int seed, int skipCheck) {
        std::vector<uint8_t> w = chunk(640, seed);
        v.out.Write(w.data(), 640, skipCheck);
        written.insert(written.end(), w.begin(), w.end());
    };
    for (int i = 0; i < 6; ++i)
        write(i, 0);
    ASSERT_TRUE(v.out.IsPlaying());
    // The writer only 20 ms ahead of the device: nothing is thrown away.
    v.backend.Pull(3520);
    write(6, 0);
    EXPECT_TRUE(v.out.IsPlaying());
    EXPECT_EQ(v.out.AheadMs(), 60u);
    // Run dry: silence, and the next write gathers again (the device is
    // paused, not closed) until the threshold.
    v.backend.Pull(4000);
    // Chunk 7 counts as the first of a new gathering, so chunks 8 to 12 complete the six.
    write(7, 0);
    EXPECT_FALSE(v.out.IsPlaying());
    EXPECT_EQ(v.backend.RunningOutputs(), 0);
    for (int i = 8; i < 13; ++i)
        write(i, 0);
    EXPECT_TRUE(v.out.IsPlaying());
    EXPECT_EQ(v.backend.OutputsOpened(), 1);
    // A write that skips the check plays on at once after the silence.
    v.backend.Pull(8000);
    write(13, 1);
    EXPECT_TRUE(v.out.IsPlaying());
    v.backend.Pull(8000);
    EXPECT_EQ(soundOnly(v.backend.Played()), written);
}

TEST(SoundOutputTest, AFullRingRefusesWritesInsteadOfOverwriting)
{
    // The first write fills all four seconds. After a pull of 640 bytes there is room for exactly
    // one more chunk, so the output must hold the full ring and the chunk of seed 3, with nothing
    // of seed 2.
    VirtualOutput v;
    std::vector<uint8_t> full = chunk(64000, 1);
    v.out.Write(full.data(), 64000, 0);
    EXPECT_EQ(v.out.AheadMs(), 4000u);
    v.out.Write(chunk(640, 2).data(), 640, 0);  // no room: dropped
    v.backend.Pull(640);
    std::vector<uint8_t> next = chunk(640, 3);
    v.out.Write(next.data(), 640, 0);  // room again
    v.backend.Pull(64000 + 640);
    full.insert(full.end(), next.begin(), next.end());
    EXPECT_EQ(soundOnly(v.backend.Played()), full);
}

TEST(SoundOutputTest, FinishPlaysWhatIsGatheredThenStops)
{
    VirtualOutput v;
    std::vector<uint8_t> a = chunk(640, 1);
    v.out.Write(a.data(), 640, 0);
    EXPECT_FALSE(v.out.IsPlaying());
    // False means sound is still to be played, true that the output has stopped. A caller can
    // therefore repeat the call until it returns true.
    EXPECT_FALSE(v.out.FinishOrStop());  // gathered, below the threshold: played now
    EXPECT_TRUE(v.out.IsPlaying());
    EXPECT_EQ(v.backend.Pull(1280), [&] {
        std::vector<uint8_t> expected = a;
        expected.resize(1280, 0);
        return expected;
    }());
    // The pull took 640 bytes of sound and 640 of silence, so the ring is dry and this call stops
    // the device.
    EXPECT_TRUE(v.out.FinishOrStop());
    EXPECT_FALSE(v.out.IsPlaying());
    EXPECT_EQ(v.backend.RunningOutputs(), 0);
    EXPECT_TRUE(v.out.FinishOrStop());  // stopped stays stopped
    SoundOutput closed;
    // An output that was never opened has nothing to finish and reports true, so a caller waiting
    // for true is not held up.
    EXPECT_TRUE(closed.FinishOrStop());
}

TEST(SoundOutputTest, StopEmptiesTheRing)
{
    VirtualOutput v;
    for (int i = 0; i < 6; ++i)
        v.out.Write(chunk(640, i).data(), 640, 0);
    v.out.Stop();
    EXPECT_FALSE(v.out.IsPlaying());
    EXPECT_EQ(v.out.WritePosition(), 0u);
    v.out.Resume();
    for (int i = 0; i < 6; ++i)
        v.out.Write(std::vector<uint8_t>(640, 0).data(), 640, 0);
    // The whole ring is pulled, so a byte left from before Stop would show up as nonzero.
    EXPECT_EQ(v.backend.Pull(64000), std::vector<uint8_t>(64000, 0));
}

TEST(SoundOutputTest, SameFormatDoesNotReopen)
{
    VirtualOutput v;
    v.out.Write(chunk(640, 1).data(), 640, 0);
    // False here means the format is unchanged, and the gathered 640 bytes stay. A real change
    // returns true and starts with an empty ring of four seconds in the new format.
    EXPECT_FALSE(v.out.SetFormat(1, 16, 8000));
    EXPECT_EQ(v.out.WritePosition(), 640u);
    EXPECT_TRUE(v.out.SetFormat(2, 16, 16000));
    EXPECT_EQ(v.out.WritePosition(), 0u);
    EXPECT_EQ(v.out.BufferSize(), 4u * 64000);
    EXPECT_FALSE(v.out.SetFormat(0, 16, 8000));  // no device takes it: closed
    EXPECT_FALSE(v.out.IsOpen());
    // The same format as at the beginning now reopens, because the failed call before it closed
    // the output.
    EXPECT_TRUE(v.out.SetFormat(1, 16, 8000));
}

TEST(SoundOutputTest, Volume)
{
    VirtualOutput v;
    // Starts at a value other than 0, so the 0 checked below must have come from GetVolume.
    int volume = 5;
    EXPECT_TRUE(v.out.GetVolume(&volume));
    EXPECT_EQ(volume, 0);
    EXPECT_TRUE(v.out.SetVolume(-10000));
    EXPECT_FALSE(v.out.SetVolume(1));
    EXPECT_FALSE(v.out.GetVolume(nullptr));
    for (int i = 0; i < 6; ++i)
        v.out.Write(chunk(640, i).data(), 640, 0);
    // The sound written has no zero byte, so pure silence shows that -10000 mutes and that the
    // refused SetVolume(1) did not change it.
    EXPECT_EQ(v.backend.Pull(3840), std::vector<uint8_t>(3840, 0));
}

// Without a window or a device, Open fails and the object stays usable: writes are ignored and the
// setters and getters return false.
TEST(SoundOutputTest, NoWindowOrNoDeviceMeansNoOutput)
{
    ds::VirtualBackend backend;
    ds::ScopedBackend scoped(backend);
    SoundOutput noWindow;
    EXPECT_FALSE(noWindow.Open(0));
    noWindow.Write(chunk(640, 1).data(), 640, 0);
    EXPECT_FALSE(noWindow.SetVolume(0));
    int volume = 0;
    EXPECT_FALSE(noWindow.GetVolume(&volume));
    EXPECT_FALSE(noWindow.SetFormat(2, 16, 8000));

    backend.SetAvailable(false);
    SoundOutput noDevice;
    EXPECT_FALSE(noDevice.Open(1));
    EXPECT_FALSE(noDevice.IsOpen());
    noDevice.Write(chunk(640, 1).data(), 640, 0);
    EXPECT_EQ(noDevice.WritePosition(), 0u);
}
