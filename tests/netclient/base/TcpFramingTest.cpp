/*
 * Checks how the TCP layer cuts and reassembles frames, without a network connection. The first
 * tests run CutIntoFrames through Cut, which gathers the emitted payloads so that sizes and
 * boundaries can be compared. The fixture tests write bytes into one end of a local stream pair
 * and call ReceivePass on the other, with the receive state carried from pass to pass. Framed
 * payloads land in packets, raw bytes in chunks. The last test stands apart and covers endpoints
 * and the socket configuration.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <numeric>
#include <thread>
#include <vector>

#include "netclient/base/NetEndpoint.h"
#include "netclient/base/TcpStream.h"

namespace {

using netbase::Piece;

// The frames CutIntoFrames hands over, as (payload length, first byte).
std::vector<std::vector<unsigned char>> Cut(const std::vector<Piece>& pieces)
{
    std::vector<unsigned char> frame(netbase::kFrameBufferBytes);
    std::vector<std::vector<unsigned char>> frames;
    // One frame buffer serves the whole cut, so the callback copies the payload out, past the four
    // prefix bytes, before the next frame can overwrite it.
    int rc = netbase::CutIntoFrames(pieces.data(), pieces.size(), frame.data(), [&](unsigned char* f) {
        uint32_t length = netbase::ReadPrefix(f);
        frames.emplace_back(f + 4, f + 4 + length);
        return 0;
    });
    EXPECT_EQ(rc, 0);
    return frames;
}

TEST(TcpFraming, SendOf65536BytesMakesTwoFrames)
{
    std::vector<unsigned char> data(65536);
    // The values wrap at 256, so data[65534] is 254 and data[65535] is 255: the lone byte of the
    // second frame shows that none was lost or repeated at the boundary.
    std::iota(data.begin(), data.end(), 0);
    auto frames = Cut({{data.data(), 65536}});
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size(), 65535u);
    ASSERT_EQ(frames[1].size(), 1u);
    EXPECT_EQ(frames[1][0], data[65535]);
}

TEST(TcpFraming, HeadAndBodyShareTheFirstFrame)
{
    std::vector<unsigned char> head(10, 0xAA), body(65530, 0xBB);
    auto frames = Cut({{head.data(), 10}, {body.data(), 65530}});
    ASSERT_EQ(frames.size(), 2u);
    // A frame holds at most 65535 payload bytes, so 10 from the head leave room for 65525 of the
    // body, and 65530 - 65525 = 5 go into the second frame.
    EXPECT_EQ(frames[0].size(), 10u + 65525u);
    EXPECT_EQ(frames[0][9], 0xAA);
    EXPECT_EQ(frames[0][10], 0xBB);
    EXPECT_EQ(frames[1].size(), 5u);
}

TEST(TcpFraming, GatherSkipsEmptyPiecesAndNothingSendsNothing)
{
    const char a[] = "abc", b[] = "defg";
    auto frames = Cut({{a, 3}, {nullptr, 0}, {b, 0}, {b, 4}});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(std::string(frames[0].begin(), frames[0].end()), "abcdefg");
    EXPECT_TRUE(Cut({}).empty());
    EXPECT_TRUE(Cut({{a, 0}}).empty());
}

TEST(TcpFraming, FirstSendErrorStopsTheCut)
{
    // Enough for exactly three full frames, so two calls show that the third was not tried after
    // the callback failed.
    std::vector<unsigned char> data(3 * 65535);
    std::vector<unsigned char> frame(netbase::kFrameBufferBytes);
    int calls = 0;
    Piece piece{data.data(), uint32_t(data.size())};
    int rc = netbase::CutIntoFrames(&piece, 1, frame.data(),
                                    [&](unsigned char*) { return ++calls == 2 ? -509 : 0; });
    EXPECT_EQ(rc, -509);
    EXPECT_EQ(calls, 2);
}

// A connected stream pair for the receive state machine.
class ReceivePassTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    void TearDown() override
    {
        close(fds[0]);
        // A test that closes the writing end itself sets it to -1, so that the descriptor is not
        // closed twice.
        if (fds[1] >= 0)
            close(fds[1]);
    }
    void Write(const std::vector<unsigned char>& bytes)
    {
        ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    int Pass(bool raw, int timeoutMs = 0)
    {
        return netbase::ReceivePass(fds[0], raw, state, buffer.data(), timeoutMs, -1, sink);
    }
    static std::vector<unsigned char> Prefix(uint32_t n)
    {
        // Low byte first: 65536 becomes 0, 0, 1, 0.
        return {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    }

    int fds[2] = {-1, -1};
    netbase::ReceiveState state;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(netbase::kMaxFrame);
    std::vector<std::vector<unsigned char>> packets, chunks;
    netbase::ReceiveSink sink{[this](const unsigned char* d, uint32_t n) {
                                  packets.emplace_back(d, d + n);
                                  return 0;
                              },
                              [this](const unsigned char* d, uint32_t n) {
                                  chunks.emplace_back(d, d + n);
                                  return 0;
                              }};
};

TEST_F(ReceivePassTest, PrefixSplitAcrossPassesLosesNothing)
{
    Write({5, 0});
    EXPECT_EQ(Pass(false), 0);
    EXPECT_TRUE(packets.empty());
    // These finish the prefix 5, 0, 0, 0 and bring two of the five body bytes, so the frame is
    // held back until the last three arrive.
    Write({0, 0, 'h', 'e'});
    EXPECT_EQ(Pass(false), 0);
    EXPECT_TRUE(packets.empty());
    Write({'l', 'l', 'o'});
    EXPECT_EQ(Pass(false), 0);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(std::string(packets[0].begin(), packets[0].end()), "hello");
}

TEST_F(ReceivePassTest, FrameFedOneByteAtATimeGivesTheSameFrame)
{
    std::vector<unsigned char> frame = Prefix(3);
    frame.insert(frame.end(), {'x', 'y', 'z'});
    frame.insert(frame.end(), {0, 0, 0, 0});
    for (unsigned char byte : frame) {
        Write({byte});
        EXPECT_EQ(Pass(false), 0);
    }
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(std::string(packets[0].begin(), packets[0].end()), "xyz");
    EXPECT_TRUE(packets[1].empty());  // a zero prefix is an empty frame
}

TEST_F(ReceivePassTest, OverlongPrefixIsRefusedBeforeAnyBodyIsRead)
{
    // One more than the largest payload. The second pass answers -501 again: the three bytes that
    // follow are not taken for the start of a new prefix.
    Write(Prefix(65536));
    Write({1, 2, 3});
    EXPECT_EQ(Pass(false), -501);
    EXPECT_EQ(Pass(false), -501);
    EXPECT_TRUE(packets.empty());
}

TEST_F(ReceivePassTest, LargestFrameArrives)
{
    std::vector<unsigned char> body(65535, 0x5A);
    // The 65539 bytes may not fit in the socket's buffer, so a blocking write on the test's own
    // thread could wait for a reader that never comes.
    std::thread writer([&] {
        std::vector<unsigned char> all = Prefix(65535);
        all.insert(all.end(), body.begin(), body.end());
        size_t done = 0;
        while (done < all.size()) {
            ssize_t n = write(fds[1], all.data() + done, all.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
    });
    int rc = 0;
    for (int pass = 0; pass < 1000 && packets.empty() && rc == 0; ++pass)
        rc = Pass(false, 100);
    // Joined before the ASSERT below, which leaves the test on failure: destroying a joinable
    // std::thread would end the process.
    writer.join();
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], body);
}

TEST_F(ReceivePassTest, RawPassHandsOverWhatArrivedBeforeTheQuietWait)
{
    Write(std::vector<unsigned char>(100, 7));
    EXPECT_EQ(Pass(true), 0);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].size(), 100u);
    EXPECT_EQ(Pass(true), 0);
    EXPECT_EQ(chunks.size(), 1u);
}

TEST_F(ReceivePassTest, RawBytesBeforeAPeerCloseAreDeliveredThenMinus505)
{
    Write(std::vector<unsigned char>(10, 1));
    close(fds[1]);
    fds[1] = -1;
    // The bytes come with the pass that reads them, the close with the next.
    EXPECT_EQ(Pass(true), 0);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].size(), 10u);
    EXPECT_EQ(Pass(true), -505);
    EXPECT_EQ(chunks.size(), 1u);
}

TEST_F(ReceivePassTest, FramedPeerCloseMidFrameIsMinus505)
{
    Write(Prefix(10));
    Write({1, 2});
    close(fds[1]);
    fds[1] = -1;
    // Takes the prefix and two of the ten body bytes; the next pass meets the end of the stream,
    // and the partial body is not handed over.
    EXPECT_EQ(Pass(false), 0);
    EXPECT_EQ(Pass(false), -505);
    EXPECT_TRUE(packets.empty());
}

TEST(NetEndpoint, TextsAndTests)
{
    CNetEndpoint endpoint("192.168.0.1", 8000);
    EXPECT_EQ(endpoint.ToString(), "192.168.0.1:8000");
    EXPECT_EQ(endpoint.GetIpString(), "192.168.0.1");
    EXPECT_EQ(endpoint.address(), 0xC0A80001u);
    EXPECT_EQ(endpoint.mask(), -1);
    EXPECT_FALSE(endpoint.IsMulticast());
    EXPECT_TRUE(CNetEndpoint("239.255.0.1", 1).IsMulticast());
    EXPECT_TRUE(CNetEndpoint("224.0.0.0", 1).IsMulticast());
    EXPECT_FALSE(CNetEndpoint("240.0.0.0", 1).IsMulticast());
    EXPECT_EQ(CNetEndpoint("not an address", 1).address(), 0u);
    EXPECT_EQ(CNetEndpoint(nullptr, 1).address(), 0u);
    CNetEndpoint other(1, 2);
    other.SetMask(5);
    // Assign takes over address and port but leaves the mask at 5, and Equals holds although the
    // other mask is -1.
    other.Assign(endpoint);
    EXPECT_TRUE(other.Equals(endpoint));
    EXPECT_EQ(other.mask(), 5);
    EXPECT_TRUE(CNetEndpoint("192.168.0.1", 1).SameAddress(endpoint));
    CTcpSocketConfig config("10.1.2.3", 80);
    EXPECT_EQ(config.address, 0x0A010203u);
    config.SetReceivePoll(5000);
    EXPECT_EQ(config.receivePollMs, 1000);
}

}  // namespace
