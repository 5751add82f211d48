// H.264 packets cut at random lengths, fed to a port with a window through
// each of the three H.264 engines, leave the program's standard error empty:
// libavcodec's messages about them are the library's (VIDPLAY_LOG), whatever
// context the decoder logs them on.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PlayingPort.h"
#include "SteppingClock.h"
#include "player/Player.h"
#include "player/Vidplay.h"
#include "tests/player/video/H264Streams.h"
#include "tests/support/StandardError.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kPort = 4;
constexpr int kFrames = 24;

// The stream's access units one after the other, cut into packets of
// random lengths (1 to 2 average units), so that a packet may end inside a
// picture and hold the start of the next one. A packet holding the start of
// a key unit is a key frame packet.
std::vector<uint8_t> cutStream(const std::vector<h264test::AccessUnit>& units, int headerKind, uint32_t seed)
{
    std::vector<uint8_t> all;
    std::vector<size_t> keyStarts;
    for (const auto& unit : units) {
        if (unit.key)
            keyStarts.push_back(all.size());
        all.insert(all.end(), unit.bytes.begin(), unit.bytes.end());
    }
    const size_t average = all.size() / units.size();
    std::vector<uint8_t> bytes;
    h264test::MediaHeader header{static_cast<uint16_t>(headerKind), 1, kWidth, kHeight, 0};
    uint32_t index = 0;
    for (size_t at = 0; at < all.size(); ++index) {
        seed = seed * 1103515245u + 12345u;
        const size_t n = std::min<size_t>(1 + (seed >> 8) % (2 * average), all.size() - at);
        const bool key =
            std::any_of(keyStarts.begin(), keyStarts.end(), [&](size_t k) { return k >= at && k < at + n; });
        const std::vector<uint8_t> piece(all.begin() + static_cast<long>(at),
                                         all.begin() + static_cast<long>(at + n));
        header.timeStamp = 40 * index;
        const auto p = h264test::packet(key ? 0x0E : 0x0B, piece, headerKind ? &header : nullptr, 40 * index);
        bytes.insert(bytes.end(), p.begin(), p.end());
        at += n;
    }
    return bytes;
}

// Steps the clock from deadline to deadline until the port's loops have
// nothing left to do (bounded): a live stream's last packet waits for its
// successor.
bool playOut(playertest::SteppingClock& clock, vidplay::Player& player)
{
    for (int step = 0; step < 400; ++step) {
        if (!clock.settle(player))
            return false;
        const uint64_t next = player.NextDeadline();
        if (next == vidplay::kNoDeadline)
            return PLAY_GetStreamFrameSize(player.Port()) <= 1;
        clock.advanceTo(next);
    }
    return false;
}

TEST(EngineStandardError, CutPacketsOnAPortPrintNothing)
{
    ASSERT_EQ(std::getenv("VIDPLAY_LOG"), nullptr) << "the test wants the library's log off";
    // Made first: the test's encoder prints its own lines. Every picture an
    // IDR picture: a packet that holds the end of one and the start of the
    // next is what the decoder reports on its private context.
    const auto units = h264test::encode(kWidth, kHeight, kFrames, 1);
    ASSERT_EQ(units.size(), static_cast<size_t>(kFrames)) << "libx264 through libavcodec is needed";
    struct Case {
        const char* name;
        int headerKind;
        int implementation;  // PLAY_SelectH264
    };
    const Case cases[] = {
        {"no header (vk_h264dec)", 0, 1},
        {"no header, second kind (vk_h264dec_w)", 0, 2},
        {"header kind 17 (the kit)", 17, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t seed : {1u, 2u, 3u, 4u}) {
            SCOPED_TRACE(seed);
            const std::vector<uint8_t> bytes = cutStream(units, c.headerKind, seed);
            playertest::PlayingPort port(kPort, kWidth, kHeight);
            ASSERT_TRUE(port.ok());
            ASSERT_EQ(PLAY_SelectH264(kPort, c.implementation), 0);
            const std::string text = capturedStandardError([&] {
                // Fed in random chunks of 1 to 4096 bytes.
                uint32_t chunkSeed = seed;
                for (size_t at = 0; at < bytes.size();) {
                    chunkSeed = chunkSeed * 1103515245u + 12345u;
                    const size_t n = std::min<size_t>(1 + (chunkSeed >> 8) % 4096, bytes.size() - at);
                    EXPECT_EQ(PLAY_PutDecStreamData(kPort, bytes.data() + at, static_cast<int>(n), 21), 0);
                    at += n;
                }
                EXPECT_TRUE(playOut(port.clock, *port.player));
            });
            EXPECT_EQ(text, "");
        }
    }
}

}  // namespace
