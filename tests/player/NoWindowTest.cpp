// A port without a window decodes nothing: the first video packet of its
// stream needs a renderer for the picture's size, none can be made without
// a window, and the player is released (threads stopped, queues emptied)
// while it stays on the port. The header tells callers so; this pins it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "player/Library.h"
#include "player/Player.h"
#include "player/Vidplay.h"
#include "tests/player/PlayerTestSupport.h"
#include "tests/player/SteppingClock.h"
#include "tests/player/video/StreamPackets.h"

namespace {

constexpr int kPort = 9;

int feedKeyFrame(uint32_t timeMs)
{
    // A type-2 key frame of 352 x 288: the media header alone gives the
    // decode loop the picture size it needs a renderer for.
    h264test::MediaHeader header{0, 2, 352, 288, 0, 32, timeMs};
    const std::vector<uint8_t> p = h264test::packet(0x0E, std::vector<uint8_t>(64, 0), &header, timeMs);
    return PLAY_PutDecStreamData(kPort, p.data(), static_cast<int>(p.size()), 0);
}

TEST(PortWithoutWindow, ReleasesItsPlayerAtTheFirstVideoPacket)
{
    playertest::useMemoryDesktop();
    playertest::SteppingClock clock(1000);
    playertest::ScopedPlayClock installed(&clock);
    ASSERT_EQ(PLAY_InitLib(0), 0);
    ASSERT_EQ(PLAY_InitPlayer(kPort, 0), -2);
    ASSERT_EQ(PLAY_OpenStream(kPort), 0);
    std::shared_ptr<vidplay::Player> player = vidplay::library().slots[kPort];
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->ThreadsRunning());
    // A live port decodes a packet once the next one is queued.
    EXPECT_EQ(feedKeyFrame(0), 0);
    EXPECT_EQ(feedKeyFrame(40), 0);
    // The decode loop stops the threads, then empties the queues.
    auto released = [&] { return !player->ThreadsRunning() && PLAY_GetStreamFrameSize(kPort) == 0; };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!released() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(released()) << "the decode loop released the port's player";
    EXPECT_EQ(vidplay::library().slots[kPort], player) << "the player stays on the port";
    unsigned char* bmp = nullptr;
    int size = 0;
    EXPECT_EQ(PLAY_CaptureOnePicture(kPort, &bmp, &size), -1) << "nothing to capture";
    // Later packets are dropped, and the caller is told nothing.
    EXPECT_EQ(feedKeyFrame(80), 0);
    EXPECT_EQ(PLAY_GetStreamFrameSize(kPort), 0);
    player.reset();
    EXPECT_EQ(PLAY_ReleasePlayer(kPort), 0);
    EXPECT_EQ(PLAY_ReleaseLib(), 0);
}

}  // namespace
