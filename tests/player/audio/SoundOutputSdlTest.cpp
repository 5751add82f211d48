// The sound output over SDL's own drivers, for machines without a sound
// card: "dummy" plays into nothing, "disk" writes what it plays to a file.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "player/audio/SoundOutput.h"
#include "tests/player/audio/SoundChunks.h"

using namespace vidplay;
using soundtest::chunk;

namespace {

std::string tempPath(const char* name)
{
    return std::string(::testing::TempDir()) + name + std::to_string(getpid());
}

}  // namespace

TEST(SoundOutputSdl, DummyDriverPlays)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SoundOutput out;
    ASSERT_TRUE(out.Open(1));
    for (int i = 0; i < 6; ++i)
        out.Write(chunk(640, i).data(), 640, 0);
    EXPECT_TRUE(out.IsPlaying());
    EXPECT_TRUE(out.WaitPlayed(640, 10000));
    out.Close();
    EXPECT_FALSE(out.IsOpen());
}

TEST(SoundOutputSdl, DiskDriverFileHoldsThePcmPlayedFromTheThreshold)
{
    std::string file = tempPath("sound_output_disk_");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    std::vector<uint8_t> written;
    {
        SoundOutput out;
        ASSERT_TRUE(out.Open(1));
        for (int i = 0; i < 6; ++i) {
            std::vector<uint8_t> c = chunk(640, i);
            out.Write(c.data(), 640, 1);
            written.insert(written.end(), c.begin(), c.end());
        }
        ASSERT_TRUE(out.IsPlaying());
        ASSERT_TRUE(out.WaitPlayed(written.size(), 10000));
        out.Stop();
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    // SDL writes silence while it opens a device, so the file may begin with
    // up to one device buffer (at most 4096 samples) of zeros; the written
    // PCM holds no zero byte.
    size_t lead = 0;
    while (lead < played.size() && lead < 8192 && played[lead] == 0)
        ++lead;
    played.erase(played.begin(), played.begin() + lead);
    // The sixth write reached the threshold: the device opened then and
    // played the ring from its start; past the written bytes the ring holds
    // silence. (Writes after the start could come later than the device
    // plays on a busy machine, which would be a real underrun.)
    ASSERT_GE(played.size(), written.size());
    EXPECT_EQ(std::vector<uint8_t>(played.begin(), played.begin() + written.size()), written);
    EXPECT_EQ(std::vector<uint8_t>(played.begin() + written.size(), played.end()),
              std::vector<uint8_t>(played.size() - written.size(), 0));
}
