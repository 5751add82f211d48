// G.726 packets of 192 and 384 bytes are device units at a fixed 48-byte
// stride whose heads are not read; other lengths are framed units read by
// their heads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/directsound/VirtualBackend.h"
#include "player/Library.h"
#include "player/Vidplay.h"
#include "tests/player/PlayerTestSupport.h"

namespace {

std::vector<uint8_t> tone(int samples)
{
    std::vector<uint8_t> pcm(static_cast<size_t>(samples) * 2);
    for (int i = 0; i < samples; ++i) {
        const auto v = static_cast<int16_t>(6000 * std::sin(i * 0.07));
        pcm[2 * static_cast<size_t>(i)] = static_cast<uint8_t>(v);
        pcm[2 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>(v >> 8);
    }
    return pcm;
}

TEST(G726Units, FixedStridePacketsIgnoreTheirHeads)
{
    playertest::useMemoryDesktop();
    // Whatever an earlier test left: the library's count back at 0.
    while (vidplay::library().initCount > 0)
        PLAY_ReleaseLib();
    while (vidplay::library().initCount < 0)
        PLAY_InitLib(0);
    ds::VirtualBackend backend;
    ds::ScopedBackend scoped{backend};
    ASSERT_EQ(PLAY_InitLib(0), 0);
    std::vector<uint8_t> pcm = tone(320);  // four 80-sample frames
    std::vector<uint8_t> units(4096);
    ASSERT_EQ(PLAY_G726AEncodeData(pcm.data(), static_cast<int>(pcm.size()), units.data()), 192);
    units.resize(192);
    EXPECT_EQ(PLAY_ReleaseLib(), 0);
    // The decoder carries its state from call to call: each decoding below
    // starts on fresh codec banks.
    std::vector<uint8_t> reference(8000);
    ASSERT_EQ(PLAY_InitLib(0), 0);
    ASSERT_EQ(PLAY_G726ADecodeData(units.data(), 192, reference.data()), 640);
    EXPECT_EQ(PLAY_ReleaseLib(), 0);

    // Heads a device leaves as it likes: zero, or a length past the packet.
    struct Case {
        const char* name;
        uint8_t head;  // byte 2 of every unit
        int length;
        int produced;
    };
    const Case cases[] = {
        {"192 bytes, heads zero", 0, 192, 640},
        {"192 bytes, heads announcing 255 words", 255, 192, 640},
        {"191 bytes read by the heads: three whole units", 22, 191, 480},
        {"191 bytes, heads announcing 255 words: nothing", 255, 191, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> in = units;
        for (size_t at = 2; at < in.size(); at += 48)
            in[at] = c.head;
        std::vector<uint8_t> out(8000, 0);
        ASSERT_EQ(PLAY_InitLib(0), 0);
        EXPECT_EQ(PLAY_G726ADecodeData(in.data(), c.length, out.data()), c.produced);
        EXPECT_EQ(PLAY_ReleaseLib(), 0);
        // Each unit's samples depend on the state the units before left, so
        // equal output means the same units were decoded in the same order.
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + c.produced, reference.begin()));
    }
}

}  // namespace
