/*
 * Tests how a byte stream becomes frames, without a server around it. The first part feeds
 * ReceiveState directly with blocks cut at different places and compares what the sink receives,
 * including refusals and the state held between blocks. The second part runs ReceivePass on a real
 * socket pair in another thread, and checks when a pass without a time-out returns. Waits for the
 * passes are bounded, so a stuck pass shows up as a failed check.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "netclient/base/TcpStream.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A frame is a four-byte length, lowest byte first, followed by the payload; the length does not
// count its own four bytes.
Bytes Frame(const std::string& payload)
{
    const uint32_t n = uint32_t(payload.size());
    Bytes out = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Concat(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Holds copies of the delivered payloads and the answer of the last Feed call, which is 0 unless
// the feed was stopped.
struct FeedResult {
    std::vector<std::string> frames;
    int last = 0;
};

// Feeds the stream cut at the given lengths (the rest as one block).
FeedResult FeedInCuts(const Bytes& stream, const std::vector<size_t>& cuts, int stopAfter = -1)
{
    FeedResult out;
    netbase::ReceiveState state;
    netbase::ReceiveSink sink{[&](const unsigned char* d, uint32_t n) {
                                  out.frames.emplace_back(reinterpret_cast<const char*>(d), n);
                                  // With stopAfter at its default of -1 the count never matches
                                  // and the sink goes on accepting. Otherwise -7 is an answer that
                                  // must come back unchanged from Feed.
                                  return int(out.frames.size()) == stopAfter ? -7 : 0;
                              },
                              nullptr};
    size_t at = 0;
    // The test on i makes sure that Feed is called at least once, even for an empty stream.
    for (size_t i = 0; at < stream.size() || i == 0; ++i) {
        size_t n = i < cuts.size() ? cuts[i] : stream.size() - at;
        // A cut longer than what is left is shortened, so callers may pass generous lengths.
        if (n > stream.size() - at)
            n = stream.size() - at;
        out.last = state.Feed(stream.data() + at, n, sink);
        at += n;
        if (out.last != 0)
            break;
    }
    return out;
}

// The frames end at offsets 9, 13 and 317, which is how the cuts in the cases below find a
// boundary or the middle of a prefix.
const Bytes kThreeFrames = Concat({Frame("hello"), Frame(""), Frame(std::string(300, 'x'))});

TEST(FrameFeed, EveryCutOfTheSameBytesGivesTheSameFrames)
{
    const std::vector<std::string> expected = {"hello", "", std::string(300, 'x')};
    struct Case {
        const char* name;
        std::vector<size_t> cuts;
    } cases[] = {
        {"whole", {}},
        {"prefix split 2+2", {2, 2}},
        {"prefix and first body byte", {5}},
        {"one byte then rest", {1}},
        {"frame boundary", {9}},
        {"inside the empty frame's prefix", {11}},
        {"empty block first", {0, 3}},
        {"inside the long body", {20, 100, 7}},
    };
    for (const Case& c : cases) {
        FeedResult r = FeedInCuts(kThreeFrames, c.cuts);
        EXPECT_EQ(r.last, 0) << c.name;
        EXPECT_EQ(r.frames, expected) << c.name;
    }
    FeedResult bytewise = FeedInCuts(kThreeFrames, std::vector<size_t>(kThreeFrames.size(), 1));
    EXPECT_EQ(bytewise.frames, expected);
    // A fixed seed gives the same cuts on each run, so a failing round can be repeated. Cuts of
    // length 0 are among them.
    std::mt19937 random(38);
    for (int round = 0; round < 50; ++round) {
        std::vector<size_t> cuts;
        for (size_t left = kThreeFrames.size(); left > 0;) {
            size_t n = std::uniform_int_distribution<size_t>(0, 40)(random);
            cuts.push_back(n);
            // Takes off no more than is left; a plain subtraction would wrap the unsigned count
            // and keep the loop running.
            left -= n < left ? n : left;
        }
        EXPECT_EQ(FeedInCuts(kThreeFrames, cuts).frames, expected) << "round " << round;
    }
}

TEST(FrameFeed, LengthLimitsOfThePrefix)
{
    // 65535 is the longest payload accepted. One more is refused with -501, and so is the largest
    // 32-bit value, which a signed reading would take for -1.
    struct Case {
        uint32_t length;
        int result;
        size_t frames;
    } cases[] = {{0, 0, 1}, {65535, 0, 1}, {65536, -501, 0}, {0xFFFFFFFFu, -501, 0}};
    for (const Case& c : cases) {
        Bytes stream = {uint8_t(c.length), uint8_t(c.length >> 8), uint8_t(c.length >> 16),
                        uint8_t(c.length >> 24)};
        // An accepted length gets its whole body, while a refused one gets a single byte: the
        // refusal must not wait for the body.
        if (c.length <= 65535)
            stream.resize(4 + c.length, 0x41);
        else
            stream.push_back(1);
        FeedResult r = FeedInCuts(stream, {3, 1000});
        EXPECT_EQ(r.last, c.result) << c.length;
        EXPECT_EQ(r.frames.size(), c.frames) << c.length;
    }
}

TEST(FrameFeed, RefusalStaysUntilReset)
{
    netbase::ReceiveState state;
    int frames = 0;
    netbase::ReceiveSink sink{[&](const unsigned char*, uint32_t) { return ++frames, 0; }, nullptr};
    // Lowest byte first, these four bytes are 65536, one above the limit.
    const Bytes bad = {0, 0, 1, 0};
    EXPECT_EQ(state.Feed(bad.data(), bad.size(), sink), -501);
    const Bytes good = Frame("ok");
    // The frame is well formed, but after a bad prefix the frame boundaries are lost, so the state
    // keeps refusing until it is reset.
    EXPECT_EQ(state.Feed(good.data(), good.size(), sink), -501);
    EXPECT_EQ(frames, 0);
    state.Reset();
    EXPECT_EQ(state.Feed(good.data(), good.size(), sink), 0);
    EXPECT_EQ(frames, 1);
}

TEST(FrameFeed, SinkAnswerStopsTheFeedAfterThatFrame)
{
    // The three frames lie in one block, yet the two after the refused one must not be delivered.
    FeedResult r = FeedInCuts(kThreeFrames, {}, 1);
    EXPECT_EQ(r.last, -7);
    EXPECT_EQ(r.frames, std::vector<std::string>{"hello"});
    // The same when the frame was held across blocks.
    r = FeedInCuts(kThreeFrames, {3, 3}, 1);
    EXPECT_EQ(r.last, -7);
    EXPECT_EQ(r.frames.size(), 1u);
}

TEST(FrameFeed, PartialFrameIsHeldAcrossBlocks)
{
    netbase::ReceiveState state;
    netbase::ReceiveSink sink{[](const unsigned char*, uint32_t) { return 0; }, nullptr};
    const Bytes frame = Frame("abcdef");
    EXPECT_EQ(state.Feed(frame.data(), 2, sink), 0);
    EXPECT_TRUE(state.InPrefix());
    EXPECT_EQ(state.Held(), 2u);
    // Two of these five bytes complete the prefix and three begin the body. Held then counts body
    // bytes alone, which is why it gives 3 and not 7.
    EXPECT_EQ(state.Feed(frame.data() + 2, 5, sink), 0);
    EXPECT_FALSE(state.InPrefix());
    EXPECT_EQ(state.Held(), 3u);
    state.Reset();
    EXPECT_TRUE(state.InPrefix());
    EXPECT_EQ(state.Held(), 0u);
}

// A raw pass with no time-out must end once the socket has nothing more to
// read: a pass that waited for a quiet spell first would block here. The
// wait on its result is bounded; closing the far end frees a stuck pass.
TEST(RawPassDelivery, BytesAreHandedOverWithoutAQuietWait)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const Bytes hundred(100, 9);
    ASSERT_EQ(write(fds[1], hundred.data(), hundred.size()), 100);
    std::vector<size_t> chunks;
    netbase::ReceiveState state;
    // Only the raw handler is set, since a raw pass hands bytes over without looking for frames.
    netbase::ReceiveSink sink{nullptr, [&](const unsigned char*, uint32_t n) {
                                  chunks.push_back(n);
                                  return 0;
                              }};
    Bytes buffer(netbase::kMaxFrame);
    auto pass = std::async(std::launch::async, [&] {
        return netbase::ReceivePass(fds[0], true, state, buffer.data(), -1, -1, sink);
    });
    const bool ended = pass.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Closed before get, which would otherwise wait without bound for a pass that is stuck
    // reading.
    close(fds[1]);
    const int rc = pass.get();
    close(fds[0]);
    EXPECT_TRUE(ended);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(chunks, std::vector<size_t>{100});
}

// An idle pass with no time-out ends when the thread's wake descriptor is
// written (a stop), not before and not on a timer.
TEST(RawPassDelivery, IdlePassEndsOnTheWake)
{
    int fds[2], wake[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ASSERT_EQ(pipe(wake), 0);
    netbase::ReceiveState state;
    int calls = 0;
    netbase::ReceiveSink sink{[&](const unsigned char*, uint32_t) { return ++calls, 0; },
                              [&](const unsigned char*, uint32_t) { return ++calls, 0; }};
    Bytes buffer(netbase::kMaxFrame);
    // Both ways of receiving have to notice the wake, so the same descriptors and state are used
    // for a raw and a framed round.
    for (bool raw : {true, false}) {
        auto pass = std::async(std::launch::async, [&] {
            return netbase::ReceivePass(fds[0], raw, state, buffer.data(), -1, wake[0], sink);
        });
        // The byte may be written before the pass has begun to wait. It stays in the pipe, so the
        // wake is not lost either way.
        ASSERT_EQ(write(wake[1], "x", 1), 1);
        ASSERT_EQ(pass.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(pass.get(), 0);
        char drained;
        // The pass leaves the wake byte unread. Without this read the byte would still be there
        // and end the second round at once, proving nothing.
        ASSERT_EQ(read(wake[0], &drained, 1), 1);
    }
    EXPECT_EQ(calls, 0);
    for (int fd : {fds[0], fds[1], wake[0], wake[1]})
        close(fd);
}

}  // namespace
