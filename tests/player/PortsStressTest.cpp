// All 128 ports opened, fed, drawn to and released from several threads at
// once, while other threads ask questions of random ports. Meant for the
// ThreadSanitizer build as much as for the ordinary one.
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "player/Library.h"
#include "player/PlayerThreads.h"
#include "player/Vidplay.h"
#include "tests/player/PlayerTestSupport.h"

namespace {

using playertest::packet;

// Should divide the port count evenly: 128 / 8 gives each worker 16 ports, and a remainder would
// go unserved.
constexpr int kWorkers = 8;
// servePorts treats rounds 1 and 2 specially, so fewer rounds would skip those paths.
constexpr int kRounds = 3;

// Thirty packets of mixed types with payloads of 20 to 919 bytes. The seed shifts both: with seed
// 0, packet 1 has type 0x0B and 20 + 37 = 57 payload bytes.
std::vector<uint8_t> streamOf(int seed)
{
    std::vector<uint8_t> bytes;
    const uint8_t types[3] = {0x0E, 0x0B, 0x0D};
    for (int i = 0; i < 30; ++i) {
        auto p = packet(types[(i + seed) % 3], static_cast<uint32_t>(20 + (i * 37 + seed) % 900));
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    return bytes;
}

// Runs on a worker thread over its own range of ports. They are all opened before any is fed and
// released only after the last is fed, so many ports are live at once.
void servePorts(int first, int count, ddraw::HWND window, std::atomic<int>& failures)
{
    // Seeded by the first port, so each worker cuts its streams the same way in every run.
    std::mt19937 random(static_cast<unsigned>(first));
    for (int round = 0; round < kRounds; ++round) {
        for (int port = first; port < first + count; ++port) {
            if (PLAY_InitPlayer(port, window) != 0 || PLAY_OpenStream(port) != 0)
                ++failures;
        }
        for (int port = first; port < first + count; ++port) {
            std::vector<uint8_t> bytes = streamOf(port + round);
            size_t at = 0;
            while (at < bytes.size()) {
                // Pieces of 1 to 700 bytes ignore packet borders, so headers and payloads get
                // split between calls.
                size_t n = std::min(bytes.size() - at, static_cast<size_t>(1 + random() % 700));
                if (PLAY_PutDecStreamData(port, bytes.data() + at, static_cast<int>(n), 0) != 0)
                    ++failures;
                at += n;
            }
            // One uncut packet at the end, after which the port must report a positive frame size.
            auto whole = packet(0x0E, 64);
            PLAY_PutDecStreamData(port, whole.data(), static_cast<int>(whole.size()), 0);
            if (PLAY_GetStreamFrameSize(port) <= 0)
                ++failures;
            PLAY_ClearImage(port, 0x123456);
            PLAY_UpdateBounds(port);
            PLAY_SetStreamPlaySpeed(port, round);
            if (round == 1)
                PLAY_ClearAllBuffer(port);
            // Rounds 0 and 1 release the port with its stream still open.
            if (round == 2)
                PLAY_CloseStream(port);
        }
        for (int port = first; port < first + count; ++port)
            if (PLAY_ReleasePlayer(port) != 0)
                ++failures;
    }
}

TEST(PortsStress, AllPortsOpenedFedAndReleasedFromSeveralThreads)
{
    playertest::useMemoryDesktop(32);
    ddraw::HWND window = ddraw::MemoryCreateWindow(ddraw::RECT{0, 0, 352, 288});
    const int objectsBefore = vidplay::PlayerThreads::Objects();
    ASSERT_EQ(PLAY_InitLib(0), 0);
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    const int perWorker = vidplay::kPorts / kWorkers;
    // Ranges do not overlap: worker 0 has ports 0 to 15, worker 1 has 16 to 31. The window is
    // shared by all of them.
    for (int w = 0; w < kWorkers; ++w)
        threads.emplace_back(servePorts, w * perWorker, perWorker, window, std::ref(failures));
    // Readers of any port, and the library-wide settings, meanwhile.
    std::thread reader([&] {
        std::mt19937 random(7);
        // Answers are ignored, as a port may be open or released at that moment; only the
        // concurrent access matters.
        for (int i = 0; i < 20000 && !done.load(); ++i) {
            int port = static_cast<int>(random() % vidplay::kPorts);
            PLAY_GetStreamFrameSize(port);
            PLAY_GetAudioFrameSize(port);
            PLAY_SetAudio(port, i & 1);
            PLAY_SetVideoBufferSize(1 + i % 60);
            PLAY_WaitForVerticalBlank(i & 1);
        }
    });
    for (std::thread& t : threads)
        t.join();
    done = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    // A released port answers -4.
    for (int port = 0; port < vidplay::kPorts; ++port)
        EXPECT_EQ(PLAY_GetStreamFrameSize(port), -4) << port;
    EXPECT_EQ(PLAY_ReleaseLib(), 0);
    PLAY_WaitForVerticalBlank(0);
    // A loaded machine may keep a thread past the stop's wait; it is then
    // left to end by itself. It must, and take its released player with it.
    EXPECT_TRUE(vidplay::PlayerThreads::WaitForDetachedThreads(120000))
        << vidplay::PlayerThreads::DetachedThreadsRunning() << " of "
        << vidplay::PlayerThreads::DetachedThreads() << " detached threads still run";
    // Compared only after the wait, because a detached thread keeps its player object alive until
    // it ends.
    EXPECT_EQ(vidplay::PlayerThreads::Objects(), objectsBefore);
}

}  // namespace
