/*
 * Sends datagrams over loopback to a SearchReceiver and checks which of them reach the reply
 * handlers, and with what values. The receiver calls the Recorder from its own thread; the
 * Recorder stores each call under a mutex and signals, and the test thread waits for a count
 * before it reads the calls under the same mutex. Handler and raw flag are set before Open, and
 * Close comes before the objects go away.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "netclient/SearchReceiver.h"
#include "tools/commdev/CommWire.h"

namespace {

using devlink::SearchReceiver;
using devlink::SearchReply;

struct Call {
    uint32_t command;
    uint32_t result;
    size_t bodyLength;
    uint8_t firstBodyByte;
    uint32_t source;
    bool alternative;
};

// Puts the calls of all three handlers into one list, so a test can check their order as well as
// their values.
class Recorder : public devlink::ISearchReplies {
public:
    void OnSearchReply(const SearchReply& r, uint32_t source, bool alternative) override
    {
        Add(r, source, alternative);
    }
    void OnConfigReply(const SearchReply& r, uint32_t source) override { Add(r, source, false); }
    void OnStreamReply(const SearchReply& r, uint32_t source, bool alternative) override
    {
        // Thrown before Add, so a reply with this result leaves no entry in calls.
        if (r.result == 666)
            throw std::runtime_error("handler fault");
        Add(r, source, alternative);
    }
    // The predicate also covers replies that came before the wait began. The lock is released on
    // return, so callers take the mutex again before they read calls.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return calls.size() >= count; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> calls;

private:
    void Add(const SearchReply& r, uint32_t source, bool alternative)
    {
        std::lock_guard<std::mutex> guard(mutex);
        // Only values are kept, with no pointer into the reply's body. An empty body has no first
        // byte to read and is noted as 0.
        calls.push_back({r.command, r.result, r.bodyLength, r.bodyLength > 0 ? r.body[0] : uint8_t(0), source,
                         alternative});
        changed.notify_all();
    }
};

// Fills the body with the command's low byte, so a handler given the wrong part of the packet
// shows up in firstBodyByte.
std::vector<uint8_t> Reply(uint32_t command, uint32_t result, size_t bodyLength, uint32_t magic = 0x4567)
{
    commwire::Head head;
    head.magic = magic;
    head.command = command;
    head.result = result;
    std::vector<uint8_t> body(bodyLength, uint8_t(command));
    return commwire::makePacket(head, body);
}

class SearchReceiverTest : public ::testing::Test {
protected:
    void Open(uint32_t raw)
    {
        // The handler has to be in place before Open, as replies may be delivered from then on.
        receiver.SetSearch(&recorder);
        receiver.SetRawFlag(raw);
        // Port 0 lets the system choose a free one; Send asks the receiver which it got.
        CUdpSocketConfig local("127.0.0.1", 0);
        ASSERT_EQ(receiver.Open(CUdpConnectionConfig(), &local), 0);
        sender = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(sender, 0);
    }
    void TearDown() override
    {
        receiver.Close();
        if (sender >= 0)
            close(sender);
    }
    void Send(const std::vector<uint8_t>& bytes)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(receiver.GetLocalPort());
        ASSERT_EQ(sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  ssize_t(bytes.size()));
    }

    // Declared before the receiver and so destroyed after it: the receiver never outlives its
    // handler.
    Recorder recorder;
    SearchReceiver receiver;
    int sender = -1;
};

TEST_F(SearchReceiverTest, HandsRepliesOnAndDropsBrokenDatagrams)
{
    Open(0);
    std::vector<uint8_t> shortOne = Reply(5, 0, 0);
    shortOne.resize(27);
    std::vector<uint8_t> beyondEnd = Reply(5, 0, 144);
    // Offset 24 holds the body length, the last four bytes of the 28-byte head. It now claims 145
    // bytes where 144 follow.
    commwire::putLe32(beyondEnd.data() + 24, 145);
    const std::vector<std::vector<uint8_t>> datagrams = {
        shortOne,                  // shorter than a head
        Reply(5, 0, 144, 0x4568),  // another magic
        beyondEnd,                 // its body would run past the datagram
        Reply(7, 0, 4),            // no search command
        Reply(5, 0, 144),
        Reply(6, 3, 144),
        Reply(9, 4, 268),
    };
    for (const auto& d : datagrams)
        Send(d);
    // The four datagrams to be dropped were sent first, so once the third good reply is in, they
    // have had their turn, and a count of exactly 3 shows that none got through.
    ASSERT_TRUE(recorder.WaitFor(3));
    std::lock_guard<std::mutex> guard(recorder.mutex);
    ASSERT_EQ(recorder.calls.size(), 3u);
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    const struct {
        uint32_t command, result;
        size_t body;
    } expected[] = {{5, 0, 144}, {6, 3, 144}, {9, 4, 268}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recorder.calls[i].command, expected[i].command);
        EXPECT_EQ(recorder.calls[i].result, expected[i].result);
        EXPECT_EQ(recorder.calls[i].bodyLength, expected[i].body);
        EXPECT_EQ(recorder.calls[i].firstBodyByte, uint8_t(expected[i].command));  // the body, not the head
        EXPECT_EQ(recorder.calls[i].source, loopback);
        EXPECT_FALSE(recorder.calls[i].alternative);
    }
}

TEST_F(SearchReceiverTest, RawFlagPassesOverTheIpHeader)
{
    Open(1);
    // 47 bytes would be enough for a head, but after the 20 of the IP header only 27 are left, one
    // too few.
    std::vector<uint8_t> headerOnly(20 + 27, 0x45);  // an IP header and a short reply
    std::vector<uint8_t> withHeader(20, 0x45);
    const std::vector<uint8_t> reply = Reply(5, 0, 600);
    withHeader.insert(withHeader.end(), reply.begin(), reply.end());
    Send(headerOnly);
    Send(Reply(6, 0, 144));  // no header: its head is read 20 bytes late, and its magic is wrong there
    Send(withHeader);
    ASSERT_TRUE(recorder.WaitFor(1));
    std::lock_guard<std::mutex> guard(recorder.mutex);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].command, 5u);
    EXPECT_EQ(recorder.calls[0].bodyLength, 600u);
    EXPECT_TRUE(recorder.calls[0].alternative);
}

// A receiver that reports the end of its thread.
class EndingReceiver : public SearchReceiver {
public:
    void OnThreadEnd(uint32_t, int result) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        ended = true;
        endResult = result;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    int endResult = 0;
};

// The first reply makes the handler throw; the second is a good one that would be recorded if the
// thread went on receiving.
TEST(SearchReceiverFault, HandlerFaultEndsTheReceiveThread)
{
    Recorder recorder;
    EndingReceiver receiver;
    receiver.SetSearch(&recorder);
    CUdpSocketConfig local("127.0.0.1", 0);
    ASSERT_EQ(receiver.Open(CUdpConnectionConfig(), &local), 0);
    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sender, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(receiver.GetLocalPort());
    for (const auto& d : {Reply(9, 666, 268), Reply(5, 0, 144)})
        sendto(sender, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // Datagrams already sent stay queued at the receiver's socket, so closing the sender loses
    // nothing.
    close(sender);
    {
        std::unique_lock<std::mutex> lock(receiver.mutex);
        ASSERT_TRUE(
            receiver.changed.wait_for(lock, std::chrono::seconds(10), [&] { return receiver.ended; }));
        // endResult starts at 0, so -1 can only have come from OnThreadEnd.
        EXPECT_EQ(receiver.endResult, -1);
    }
    receiver.Close();
    std::lock_guard<std::mutex> guard(recorder.mutex);
    EXPECT_TRUE(recorder.calls.empty());  // nothing after the fault, in its pass or later
}

}  // namespace
