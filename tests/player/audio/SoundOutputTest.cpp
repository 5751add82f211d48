#include "player/audio/SoundOutput.h"

#include <gtest/gtest.h>

#include "platform/directsound/VirtualBackend.h"
#include "tests/player/audio/SoundChunks.h"

using namespace vidplay;
using soundtest::chunk;

namespace {

struct VirtualOutput {
    ds::VirtualBackend backend;
    ds::ScopedBackend scoped{backend};
    SoundOutput out;
    VirtualOutput() { EXPECT_TRUE(out.Open(1)); }
};

}  // namespace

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
        if (i >= 5)
            v.backend.Pull(640);
    }
    EXPECT_TRUE(v.out.IsPlaying());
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
    EXPECT_EQ(v.out.WritePosition(), 64000u);
    EXPECT_TRUE(v.out.IsPlaying());
}

TEST(SoundOutputTest, StalledWriterFallsBackToPreBuffering)
{
    VirtualOutput v;
    for (int i = 0; i < 6; ++i)
        v.out.Write(chunk(640, i).data(), 640, 0);
    ASSERT_TRUE(v.out.IsPlaying());
    v.backend.Pull(3200);  // 40 ms left: still healthy
    v.out.Write(chunk(640, 6).data(), 640, 0);
    EXPECT_TRUE(v.out.IsPlaying());
    EXPECT_EQ(v.out.WritePosition(), 7u * 640);
    v.backend.Pull(1500);  // the writer is now 20 ms ahead: caught
    v.out.Write(chunk(640, 7).data(), 640, 0);
    EXPECT_FALSE(v.out.IsPlaying());
    EXPECT_EQ(v.out.WritePosition(), 640u);
    // The device is paused, not closed: the restart after the pre-buffering
    // opens nothing.
    EXPECT_EQ(v.backend.RunningOutputs(), 0);
    for (int i = 8; i < 13; ++i)
        v.out.Write(chunk(640, i).data(), 640, 0);
    EXPECT_TRUE(v.out.IsPlaying());
    EXPECT_EQ(v.backend.RunningOutputs(), 1);
    EXPECT_EQ(v.backend.OutputsOpened(), 1);
    // A write that skips the check keeps playing however far behind it is.
    VirtualOutput aac;
    for (int i = 0; i < 6; ++i)
        aac.out.Write(chunk(1000, i).data(), 1000, 1);
    aac.backend.Pull(8000);
    aac.out.Write(chunk(1000, 9).data(), 1000, 1);
    EXPECT_TRUE(aac.out.IsPlaying());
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
    EXPECT_EQ(v.backend.Pull(64000), std::vector<uint8_t>(64000, 0));
}

TEST(SoundOutputTest, SameFormatDoesNotReopen)
{
    VirtualOutput v;
    v.out.Write(chunk(640, 1).data(), 640, 0);
    EXPECT_FALSE(v.out.SetFormat(1, 16, 8000));
    EXPECT_EQ(v.out.WritePosition(), 640u);
    EXPECT_TRUE(v.out.SetFormat(2, 16, 16000));
    EXPECT_EQ(v.out.WritePosition(), 0u);
    EXPECT_EQ(v.out.BufferSize(), 4u * 64000);
    EXPECT_FALSE(v.out.SetFormat(0, 16, 8000));  // no device takes it: closed
    EXPECT_FALSE(v.out.IsOpen());
    EXPECT_TRUE(v.out.SetFormat(1, 16, 8000));
}

TEST(SoundOutputTest, Volume)
{
    VirtualOutput v;
    int volume = 5;
    EXPECT_TRUE(v.out.GetVolume(&volume));
    EXPECT_EQ(volume, 0);
    EXPECT_TRUE(v.out.SetVolume(-10000));
    EXPECT_FALSE(v.out.SetVolume(1));
    EXPECT_FALSE(v.out.GetVolume(nullptr));
    for (int i = 0; i < 6; ++i)
        v.out.Write(chunk(640, i).data(), 640, 0);
    EXPECT_EQ(v.backend.Pull(3840), std::vector<uint8_t>(3840, 0));
}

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
