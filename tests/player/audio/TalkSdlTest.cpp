// Talk over SDL's disk driver: the microphone is a PCM file.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "player/audio/G711.h"
#include "player/audio/Talk.h"

using namespace vidplay;

namespace {

AudioCodecBank g_bank3;
// The test's own bank, lent without ownership.
std::shared_ptr<AudioCodecBank> bankThree(int index)
{
    // The aliasing constructor of shared_ptr joins the bank's address to an empty owner. The
    // pointer tests as non-null, but releasing it never deletes the global.
    return index == 3 ? std::shared_ptr<AudioCodecBank>(std::shared_ptr<AudioCodecBank>(), &g_bank3)
                      : nullptr;
}

std::mutex g_lock;
std::condition_variable g_arrived;
std::vector<std::vector<uint8_t>> g_packets;

// Copies the packet, so the test does not depend on how long the caller's buffer lives. g_lock
// guards g_packets, which the test's thread reads.
void collect(const uint8_t* data, int length, uint32_t, uint32_t)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_packets.emplace_back(data, data + length);
    g_arrived.notify_all();
}

}  // namespace

TEST(TalkSdl, DiskCaptureFileBecomesAlawPackets)
{
    const int kFrames = 5;
    std::vector<uint8_t> pcm(640 * kFrames);
    for (size_t i = 0; i < pcm.size(); i += 2) {
        // A square wave with a period of 40 samples fits eight times into a frame of 320, so alone
        // it would make all frames equal. The rising term sets them apart, and a lost or swapped
        // frame is noticed. The sum stays below 11200, well inside 16 bits.
        auto s = static_cast<int16_t>(8000 * ((i / 2) % 40 < 20 ? 1 : -1) + static_cast<int>(i));
        pcm[i] = static_cast<uint8_t>(s);
        pcm[i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
    }
    std::string base = std::string(::testing::TempDir()) + "talk_disk_" + std::to_string(getpid());
    std::string input = base + ".in", output = base + ".out";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the driver reads it.
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(pcm.data()), pcm.size());
    // The driver and its files have to be set before Open brings up the audio device.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);

    Talk talk(bankThree);
    ASSERT_TRUE(talk.Open(1));
    talk.SetCallback(collect, 0, 0);
    TalkCaptureFormat format{3, 1, 8000, 16000, 2, 16, 0};
    ASSERT_EQ(talk.Start(nullptr, &format), 0);
    {
        // The block releases g_lock before Stop, since a capture thread waiting in collect could
        // otherwise not finish. More than five packets may arrive by then; only the first five are
        // compared.
        std::unique_lock<std::mutex> lock(g_lock);
        ASSERT_TRUE(
            g_arrived.wait_for(lock, std::chrono::seconds(20), [] { return g_packets.size() >= kFrames; }));
    }
    talk.Stop();
    std::remove(input.c_str());
    std::remove(output.c_str());

    std::lock_guard<std::mutex> lock(g_lock);
    for (int f = 0; f < kFrames; ++f) {
        ASSERT_EQ(g_packets[f].size(), 364u);
        std::vector<uint8_t> alaw(320);
        G711EncodeAlaw(pcm.data() + 640 * f, 640, alaw.data());
        EXPECT_EQ(std::vector<uint8_t>(g_packets[f].begin() + 44, g_packets[f].end()), alaw) << "frame " << f;
    }
}
