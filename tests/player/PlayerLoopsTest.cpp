// The player's decode, display and audio loops on a stepping clock: what is
// decoded, when each picture is shown, and that idle loops wait without a
// deadline.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "PlayerTestSupport.h"
#include "SteppingClock.h"
#include "player/Library.h"
#include "player/Player.h"
#include "player/Vidplay.h"

namespace {

using vidplay::Player;

// Assembles a little-endian value from the highest byte down, so p[0] ends up lowest: the bytes
// 0x60 0x01 give 0x0160 = 352. `bytes` may be at most 4, the width of the result.
uint32_t le(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// A decoder that knows the tests' frames: the payload starts with the
// picture's width and height (u16 each); every frame decodes, and the time
// stamps of the decoded ones are kept.
struct DecodeLog {
    // Guards stamps, which the player's decode loop appends to while the test thread reads;
    // Stamps() therefore hands out a copy, not a reference.
    std::mutex mutex;
    std::vector<uint32_t> stamps;
    std::vector<uint32_t> Stamps()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return stamps;
    }
};

class ScriptedDecoder : public vidplay::FrameDecoder {
public:
    // The player owns the decoder, so the log is shared: the fixture can still read it through its
    // own pointer.
    explicit ScriptedDecoder(std::shared_ptr<DecodeLog> log) : log_(std::move(log)) {}
    int GetFrameInfo(const uint8_t* p, uint32_t length, const uint32_t*, vidplay::FrameInfo* info) override
    {
        // The 12-byte packet header and the 4 bytes of width and height must be there before they
        // are read.
        if (length < 16)
            return -1;
        info->codecType = 1;
        info->width = static_cast<uint16_t>(le(p + 12, 2));
        info->height = static_cast<uint16_t>(le(p + 14, 2));
        return 0;
    }
    int SetOutputFormat(uint32_t, uint32_t) override { return 0; }
    // Logs the time stamp from header offset 8. Only the first output byte is written, since these
    // tests check times and sizes, not pixels.
    int Decode(const uint8_t* p, uint32_t, uint8_t* out, size_t, int*, const uint32_t*) override
    {
        std::lock_guard<std::mutex> lock(log_->mutex);
        log_->stamps.push_back(le(p + 8, 4));
        out[0] = p[8];
        return 0;
    }
    int SelectH264(int) override { return 0; }
    int Close() override { return 0; }

private:
    std::shared_ptr<DecodeLog> log_;
};

// Builds a packet ScriptedDecoder can read. `payload` must be at least 4, because width and height
// overwrite the bytes at offsets 12 to 15.
std::vector<uint8_t> frame(uint8_t type, uint32_t stamp, uint32_t payload = 16, uint16_t width = 352,
                           uint16_t height = 288)
{
    std::vector<uint8_t> p = playertest::packet(type, payload, stamp);
    playertest::putLe16(p, 12, width);
    playertest::putLe16(p, 14, height);
    return p;
}

// Packet type bytes: K marks a key frame, P a frame that depends on earlier ones.
constexpr uint8_t K = 0x0E;
constexpr uint8_t P = 0x0B;
constexpr uint64_t kStart = 1000;

// The clock outlives a Restart() and is not set back, which is why RunShows answers times relative
// to the first show.
class PlayerLoops : public ::testing::Test {
protected:
    void SetUp() override
    {
        playertest::useMemoryDesktop(32);
        ddraw::RECT r;
        r.left = 0;
        r.top = 0;
        r.right = 352;
        r.bottom = 288;
        window = ddraw::MemoryCreateWindow(r);
        // A smooth start waits for the buffer to fill, and no test here queues 60 packets. The
        // player does not exist yet, so this only writes the library's settings.
        SetFetch(true, 60);  // nothing is fetched until a test says so
        player = std::make_shared<Player>(7, std::make_unique<ScriptedDecoder>(log));
        ASSERT_EQ(player->Init(window), 0);
        player->SetStreamMode(1);
        ASSERT_TRUE(player->StartThreads());
    }
    // The player goes before its window. With the pointer already empty, SetFetch notifies nobody
    // and just leaves the shared library settings at smooth start off, buffer 5.
    void TearDown() override
    {
        player->Release();
        player.reset();
        SetFetch(false, 5);
        ddraw::MemoryDestroyWindow(window);
    }
    void SetFetch(bool smoothStart, int32_t bufferSize)
    {
        vidplay::Library& lib = vidplay::library();
        {
            // Held only for the two writes, so the player is told of the change after the lock is
            // released.
            std::lock_guard<std::mutex> lock(lib.settingsLock);
            lib.smoothStart = smoothStart ? 1 : 0;
            lib.videoBufferSize = bufferSize;
        }
        if (player)
            player->FetchSettingsChanged();
    }
    void Feed(uint8_t type, uint32_t stamp, uint32_t payload = 16, uint16_t width = 352,
              uint16_t height = 288)
    {
        std::vector<uint8_t> p = frame(type, stamp, payload, width, height);
        player->AcceptPacket(p.data(), static_cast<uint32_t>(p.size()), type, 0);
    }
    // Gives each table case a fresh player. The log is replaced between the two calls because
    // SetUp hands it to the new decoder; stamps of the former case stay in the old log.
    void Restart()
    {
        TearDown();
        log = std::make_shared<DecodeLog>();
        SetUp();
    }
    // Steps the clock from deadline to deadline until `count` pictures were
    // shown (or nothing is left to do), answering each show's time from the
    // first show.
    std::vector<uint64_t> RunShows(size_t count)
    {
        std::vector<uint64_t> times;
        uint64_t base = 0;
        uint64_t seen = player->ShownPictures();
        for (int step = 0; step < 500 && times.size() < count; ++step) {
            // Shows and deadlines are read only while all three loops wait:
            // read while one works, they miss what it is about to do.
            if (!clock.settle(*player)) {
                ADD_FAILURE() << "loops busy at " << clock.nowMs();
                break;
            }
            // Pictures shown within one step all get the same time, since the clock stands still
            // until advanceTo.
            for (uint64_t shown = player->ShownPictures(); seen < shown; ++seen) {
                if (times.empty())
                    base = clock.nowMs();
                times.push_back(clock.nowMs() - base);
            }
            uint64_t next = player->NextDeadline();
            // No loop has anything timed left, so the answer may hold fewer than `count` times.
            if (next == vidplay::kNoDeadline)
                break;
            clock.advanceTo(next);
        }
        return times;
    }

    // Declared before `installed`, which holds its address, so that it is destroyed after it.
    playertest::SteppingClock clock{kStart};
    playertest::ScopedPlayClock installed{&clock};
    std::shared_ptr<DecodeLog> log = std::make_shared<DecodeLog>();
    ddraw::HWND window = 0;
    std::shared_ptr<Player> player;
};

TEST_F(PlayerLoops, IdleLoopsWaitWithoutDeadline)
{
    ASSERT_TRUE(clock.settle(*player));
    EXPECT_EQ(player->NextDeadline(), vidplay::kNoDeadline);
    // Packets the fetch holds back leave them waiting just the same.
    Feed(K, 0);
    Feed(P, 40);
    ASSERT_TRUE(clock.settle(*player));
    EXPECT_EQ(player->NextDeadline(), vidplay::kNoDeadline);
    EXPECT_EQ(player->StreamFrameCount(), 2);
}

// A picture lasts until the next packet's stamp, scaled by the speed: 40 ms becomes 40 / 4 = 10 at
// level 2 and 40 * 2 = 80 at level -1. The last packet has no successor to measure against, hence
// six fed for five shows.
TEST_F(PlayerLoops, ShowTimesFollowStampsAndSpeed)
{
    const struct {
        int level;
        std::vector<uint64_t> shows;
    } cases[] = {
        {0, {0, 40, 80, 120, 160}},
        {2, {0, 10, 20, 30, 40}},
        {-1, {0, 80, 160, 240, 320}},
    };
    for (const auto& c : cases) {
        Restart();
        player->SetSpeed(c.level);
        for (uint32_t i = 0; i < 6; ++i)
            Feed(i == 0 ? K : P, 5000 + 40 * i);
        SetFetch(false, 5);  // the setting change wakes the decode loop
        EXPECT_EQ(RunShows(5), c.shows) << "speed " << c.level;
    }
}

// The fifth fetch finds exactly 8 queued, which is not above the limit. Four durations of 40 * 4 /
// 5 = 32 ms reach 128, then full ones give 168 and 208.
TEST_F(PlayerLoops, MoreThanEightQueuedShortenToFourFifths)
{
    for (uint32_t i = 0; i < 12; ++i)
        Feed(i == 0 ? K : P, 40 * i);
    SetFetch(false, 5);
    // Fetched with 12, 11, 10 and 9 queued: 32 ms; then 40 ms.
    EXPECT_EQ(RunShows(7), (std::vector<uint64_t>{0, 32, 64, 96, 128, 168, 208}));
}

TEST_F(PlayerLoops, SmoothStartWaitsForTheBufferThenNeverSpeedsUp)
{
    SetFetch(true, 5);
    for (uint32_t i = 0; i < 4; ++i)
        Feed(i == 0 ? K : P, 40 * i);
    // Settling first makes the empty log mean that decoding was held back with 4 of 5 packets, not
    // that the loop had yet to run.
    ASSERT_TRUE(clock.settle(*player));
    EXPECT_TRUE(log->Stamps().empty());
    // Brings the total to 14, enough to shorten durations without smooth start; here they stay at
    // 40 ms.
    for (uint32_t i = 4; i < 14; ++i)
        Feed(P, 40 * i);
    EXPECT_EQ(RunShows(6), (std::vector<uint64_t>{0, 40, 80, 120, 160, 200}));
}

// In the first case the P frame at 40 would last 6000 - 40 = 5960 ms, so it is not decoded, nor is
// the P frame at 6000; the key frame at 6040 takes the next show. In the second, the key frame at
// 40 is followed by stamp 20, and its negative duration is replaced by 40 ms.
TEST_F(PlayerLoops, BadDurationsResynchroniseAtTheNextKeyFrame)
{
    const struct {
        const char* name;
        std::vector<std::pair<uint8_t, uint32_t>> packets;
        std::vector<uint32_t> decoded;
        std::vector<uint64_t> shows;
    } cases[] = {
        {"jump beyond 5000 ms on a P frame: decoding waits for a key frame",
         {{K, 0}, {P, 40}, {P, 6000}, {K, 6040}, {P, 6080}, {P, 6120}},
         {0, 6040, 6080},
         {0, 40, 80}},
        {"stamps going back on a key frame: shown for 40 ms",
         {{K, 0}, {K, 40}, {P, 20}, {P, 60}, {P, 100}},
         {0, 40, 20, 60},
         {0, 40, 80, 120}},
    };
    for (const auto& c : cases) {
        Restart();
        for (const auto& p : c.packets)
            Feed(p.first, p.second);
        SetFetch(false, 5);
        // Asks for one show more than expected, so a surplus picture would fail the comparison.
        EXPECT_EQ(RunShows(c.shows.size() + 1), c.shows) << c.name;
        EXPECT_EQ(log->Stamps(), c.decoded) << c.name;
    }
}

TEST_F(PlayerLoops, AudioPortStopsCountingAfterTheTwentySixthEmptyStep)
{
    vidplay::Library& lib = vidplay::library();
    lib.audioPort = 7;
    lib.audioOn = 1;
    // The idle audio loop waits without a deadline, so it has to be woken to see the new settings.
    player->Notify(vidplay::PlayerThreads::kAudio);
    int steps = 0;
    // Each pass uses up one 40 ms deadline; after 26 of them, 1040 ms on the clock, the loop is
    // back to waiting without one.
    for (; steps < 100; ++steps) {
        ASSERT_TRUE(clock.settle(*player));
        uint64_t next = player->NextDeadline();
        if (next == vidplay::kNoDeadline)
            break;
        EXPECT_EQ(next, clock.nowMs() + 40) << "step " << steps;
        clock.advanceTo(next);
    }
    lib.audioOn = 0;
    lib.audioPort = 0;
    EXPECT_EQ(steps, 26);
}

// Sizes include the 12-byte header. The fourth packet would make 3036 + 1112 = 4148, above 4096.
// The steps build on one another in one queue, which the fetch setting from SetUp keeps from being
// drained.
TEST_F(PlayerLoops, VideoQueueIsBoundedInBytes)
{
    player->SetQueueBytes(4096, 4096);
    const struct {
        const char* step;
        uint8_t type;
        uint32_t payload;
        int count;
        size_t bytes;
    } steps[] = {
        {"key frame", K, 1000, 1, 1012},
        {"P frame", P, 1000, 2, 2024},
        {"P frame", P, 1000, 3, 3036},
        {"over the bound: emptied, the packet kept", P, 1100, 1, 1112},
        {"P frames wait for a key frame", P, 100, 1, 1112},
        {"larger than the bound: emptied and dropped", K, 5000, 0, 0},
        {"P frames still wait", P, 100, 0, 0},
        {"a key frame starts again", K, 500, 1, 512},
    };
    for (const auto& s : steps) {
        Feed(s.type, 0, s.payload);
        EXPECT_EQ(player->StreamFrameCount(), s.count) << s.step;
        EXPECT_EQ(player->VideoQueueBytes(), s.bytes) << s.step;
    }
}

}  // namespace

namespace {

// Without a record file (live mode) the answer is -2 with the decoded
// picture size, and the length and size are left as they were.
TEST_F(PlayerLoops, StreamFileInfoReportsTheDecodedSizeInLiveMode)
{
    vidplay::Library& lib = vidplay::library();
    {
        std::lock_guard<std::recursive_mutex> lock(lib.portLocks[7]);
        // The PLAY_ call finds its player by port number, so the fixture's player is put into the
        // slot by hand.
        lib.slots[7] = player;
    }
    int width = 0;
    int height = 0;
    int length = 77;
    int size = 77;
    EXPECT_EQ(PLAY_GetStreamFileInfo(7, &length, &size, &width, &height), -2);  // no record file reader
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
    Feed(K, 0, 16, 704, 576);
    // The second packet gives the first its duration; without it nothing would be decoded and the
    // size would stay -1.
    Feed(P, 40, 16, 704, 576);
    SetFetch(false, 5);
    EXPECT_EQ(RunShows(1).size(), 1u);
    EXPECT_EQ(PLAY_GetStreamFileInfo(7, &length, &size, &width, &height), -2);
    EXPECT_EQ(width, 704);
    EXPECT_EQ(height, 576);
    EXPECT_EQ(length, 77);
    EXPECT_EQ(size, 77);
    std::lock_guard<std::recursive_mutex> lock(lib.portLocks[7]);
    // The slot's reference would otherwise keep the player alive past TearDown, and into later
    // tests.
    lib.slots[7].reset();
}

}  // namespace
