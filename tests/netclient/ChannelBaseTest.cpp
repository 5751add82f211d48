/*
 * Feeds hand-built packets straight into a ChannelBase through OnReceive and checks what the reply
 * slot, the reply event and the owner callbacks show afterwards. Packet encodes a head and its
 * body, Feed hands the bytes over in one call, and ArmedRequest lends the channel the memory where
 * a reply lands. The slot has to be armed before the reply is fed, because a reply nobody waits
 * for is dropped. Feed gives back 0 when the connection may stay and -1 when it must break. One
 * case feeds from a second thread while the slot is armed and disarmed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "netclient/ChannelBase.h"

namespace {

// The length field comes from the body, so head and body agree. The optional arguments follow the
// head's order after the command: Packet(1042, body, kCommMagic, 1024, 1500) sets sequence 1024
// and version 1500.
std::vector<unsigned char> Packet(uint32_t command, const std::vector<unsigned char>& body,
                                  uint32_t magic = kCommMagic, uint32_t sequence = 0, uint32_t version = 0,
                                  uint32_t param = 0, uint32_t result = 0)
{
    COMM_HEAD head{magic, command, sequence, version, param, result, uint32_t(body.size())};
    std::vector<unsigned char> bytes(kCommHeadSize);
    EncodeCommHead(head, bytes.data());
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

int Feed(ChannelBase& channel, const std::vector<unsigned char>& bytes)
{
    return channel.OnReceive(bytes.data(), uint32_t(bytes.size()));
}

// A request armed the way owners arm it.
struct ArmedRequest {
    explicit ArmedRequest(ChannelBase& channel, uint32_t capacity) : channel(channel), body(capacity, 0)
    {
        // Requests can share a channel, and a set event left by the previous reply would look like
        // an answer to this one, so the reset comes before the arming.
        channel.ReplyEvent().Reset();
        // The channel now writes through pointers into this object, so body must not be resized
        // and the object must not be moved while it is armed.
        channel.ArmReply(&arrived, head, body.data(), capacity);
    }
    // Takes the memory back before the members are destroyed. A test that already disarmed to get
    // the received count disarms a second time here.
    ~ArmedRequest() { channel.DisarmReply(); }
    COMM_HEAD Head() const { return DecodeCommHead(head); }

    // Held by reference: the channel must be declared before the request so that it is still alive
    // when the destructor disarms.
    ChannelBase& channel;
    int arrived = 0;
    unsigned char head[kCommHeadSize] = {};
    std::vector<unsigned char> body;
};

TEST(ChannelBase, ReplyFillsTheArmedSlotAndWakesTheRequester)
{
    ChannelBase channel;
    ArmedRequest request(channel, 64);
    ASSERT_EQ(Feed(channel, Packet(1005, {1, 2, 3}, 0 /* magic 0 is accepted */)), 0);
    EXPECT_TRUE(channel.ReplyEvent().IsSet());
    EXPECT_EQ(request.arrived, 1);
    EXPECT_EQ(request.Head().command, 1005u);
    // The disarm returns the received length, here the 3 bytes of {1, 2, 3}.
    EXPECT_EQ(channel.DisarmReply(), 3u);
    EXPECT_EQ(request.body[2], 3);
}

TEST(ChannelBase, UnreadableStreamsBreakTheConnection)
{
    struct Case {
        std::vector<unsigned char> bytes;
        int expected;
    } cases[] = {
        {Packet(5, {}, 1), -1},  // a foreign magic
        {Packet(57, {}), -1},    // the device asks to close
        {Packet(1, {9, 9}), 0},  // keep-alive, ignored
    };
    for (const Case& c : cases) {
        // A fresh channel for each row, so a stream broken by one row cannot influence the next.
        ChannelBase channel;
        EXPECT_EQ(Feed(channel, c.bytes), c.expected);
    }
}

TEST(ChannelBase, ReplyNobodyWaitsForIsDroppedAndTheConnectionStays)
{
    ChannelBase channel;
    EXPECT_EQ(Feed(channel, Packet(1005, {1, 2, 3})), 0);
    EXPECT_FALSE(channel.ReplyEvent().IsSet());
    EXPECT_EQ(Feed(channel, Packet(1005, {})), 0);  // nothing to store: fine
}

// A reply that does not fit is not stored, but the waiting request wakes at
// once and finds 107; one that fits exactly is stored whole.
TEST(ChannelBase, RepliesThatExactlyFillTheBufferAreStoredAndOneByteMoreIsNot)
{
    // The piece rows sit on either side of the buffer's end. For 1042, 976 + 24 = 1000 fits a
    // capacity of 1000 and 977 + 24 = 1001 does not. For 1000, index 1 starts at byte 512, so 488
    // bytes end at 1000 and 489 would end at 1001.
    struct Case {
        const char* name;
        uint32_t command;
        uint32_t sequence;  // 1042: the piece's offset
        uint32_t param;     // 1000: the piece's index
        uint32_t total;     // 1042: the whole length
        uint32_t length;
        uint32_t capacity;
        int fed;
        uint32_t result;
        uint32_t received;
    } cases[] = {
        {"plain reply, exact", 1005, 0, 0, 0, 3, 3, 0, 0, 3},
        {"plain reply, one more", 1005, 0, 0, 0, 4, 3, 0, 107, 0},
        {"open answer, exact", 0, 0, 0, 0, 1024, 1024, 0, 0, 1024},
        {"open answer, one more", 0, 0, 0, 0, 1025, 1024, 0, 107, 0},
        {"1042 piece ends at the end", 1042, 976, 0, 1000, 24, 1000, 0, 0, 1000},
        {"1042 piece one past the end", 1042, 977, 0, 1001, 24, 1000, 0, 107, 0},
        {"1000 piece ends at the end", 1000, 0, 1, 0, 488, 1000, 0, 0, 1000},
        {"1000 piece one past the end", 1000, 0, 1, 0, 489, 1000, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelBase channel;
        ArmedRequest request(channel, c.capacity);
        // The total travels in the head's version field and the piece's index in its param field.
        EXPECT_EQ(Feed(channel, Packet(c.command, std::vector<unsigned char>(c.length, 9), kCommMagic,
                                       c.sequence, c.total, c.param)),
                  c.fed);
        if (c.fed != 0)
            continue;  // a 1000 piece that does not fit breaks the stream
        EXPECT_TRUE(channel.ReplyEvent().IsSet());
        EXPECT_EQ(request.arrived, 1);
        EXPECT_EQ(request.Head().result, c.result);
        EXPECT_EQ(channel.DisarmReply(), c.received);
        // The buffer starts zeroed and the packets are filled with 9, so the nines count the bytes
        // really written. The 1042 row stores 24 of them although its received length is 1000, the
        // end of the piece. With 107 even a partial copy would show.
        const uint32_t stored = uint32_t(std::count(request.body.begin(), request.body.end(), 9));
        EXPECT_EQ(stored, c.result == 0 ? c.length : 0u);
    }
}

// A reply that comes while the requester disarms its slot (its request
// timed out) is stored before the disarm or not at all: never into a buffer
// the requester already took back. Run under ThreadSanitizer too.
TEST(ReplySlotRaceTest, LateRepliesNeverWriteADisarmedBuffer)
{
    ChannelBase channel;
    const std::vector<unsigned char> reply = Packet(1005, std::vector<unsigned char>(64, 0x5A));
    std::atomic<bool> stop{false};
    // The thread uses the channel, the reply and the flag by reference, so it must be joined
    // before they go out of scope. The loop is bounded and ends even without the flag.
    std::thread device([&] {
        for (int i = 0; i < 400000 && !stop.load(); ++i)
            Feed(channel, reply);
    });
    unsigned char heads[2][kCommHeadSize];
    unsigned char bodies[2][64];
    int arrived[2] = {0, 0};
    // 0xEE marks untouched memory and differs from the reply's 0x5A filling, so a store into a
    // buffer can be told from the refill.
    std::memset(heads, 0xEE, sizeof heads);
    std::memset(bodies, 0xEE, sizeof bodies);
    int late = 0;
    for (int round = 0; round < 20000; ++round) {
        // The two buffers alternate. Round 7 arms buffer 1 and inspects buffer 0, which round 6
        // disarmed and refilled; a reply written after that disarm shows up here.
        const int mine = round % 2;
        const int other = 1 - mine;
        // The other buffer was taken back a round ago: nothing wrote it since.
        late += std::count(bodies[other], bodies[other] + 64, 0x5A) != 0 ||
                std::count(heads[other], heads[other] + kCommHeadSize, 0xEE) != int(kCommHeadSize);
        channel.ArmReply(&arrived[mine], heads[mine], bodies[mine], sizeof bodies[mine]);
        // No wait for the event comes first, so a reply may land before, during or after this
        // call. Once it returns, the buffer belongs to this thread again, and the refill below
        // relies on that.
        channel.DisarmReply();
        std::memset(heads[mine], 0xEE, sizeof heads[mine]);
        std::memset(bodies[mine], 0xEE, sizeof bodies[mine]);
    }
    // Set before the join, which would otherwise wait for the rest of the 400000 packets.
    stop = true;
    device.join();
    EXPECT_EQ(late, 0);
}

TEST(ChannelBase, Pieced1000ReplyWakesOnceAfterTheShortPiece)
{
    ChannelBase channel;
    // Room for the indexes 0 to 10 with 512 bytes each, 5632 bytes in all.
    ArmedRequest request(channel, 11 * 512);
    const std::vector<unsigned char> full(512, 0xA1), last(100, 0xA3);
    ASSERT_EQ(Feed(channel, Packet(1000, full, kCommMagic, 0, 0, 0)), 0);
    EXPECT_FALSE(channel.ReplyEvent().IsSet());
    ASSERT_EQ(Feed(channel, Packet(1000, std::vector<unsigned char>(512, 0xA2), kCommMagic, 0, 0, 1)), 0);
    EXPECT_FALSE(channel.ReplyEvent().IsSet());
    // A piece below 512 bytes ends the reply. The two full ones before it left the event unset,
    // and the total is 2 * 512 + 100 = 1124.
    ASSERT_EQ(Feed(channel, Packet(1000, last, kCommMagic, 0, 0, 2)), 0);
    EXPECT_TRUE(channel.ReplyEvent().IsSet());
    EXPECT_EQ(channel.DisarmReply(), 1124u);
    EXPECT_EQ(request.body[0], 0xA1);
    EXPECT_EQ(request.body[512], 0xA2);
    EXPECT_EQ(request.body[1123], 0xA3);
}

// A piece out of range (index above 10 or more than 512 bytes) answers 1;
// a device's own non-zero result is kept.
TEST(ChannelBase, Pieced1000OutOfRangeAnswersResult1OrTheDevicesResult)
{
    const struct {
        uint32_t index;
        uint32_t length;
        uint32_t deviceResult;
        uint32_t expected;
    } cases[] = {
        {11, 1, 0, 1}, {11, 1, 5, 5}, {0, 513, 0, 1}, {0, 513, 5, 5}, {0, 10, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << "/" << c.length << "/" << c.deviceResult);
        ChannelBase channel;
        ArmedRequest request(channel, 11 * 512);
        // Feed still returns 0: a piece out of range ends the request with an error but keeps the
        // connection, unlike a piece in range that overruns a smaller buffer.
        ASSERT_EQ(Feed(channel, Packet(1000, std::vector<unsigned char>(c.length, 1), kCommMagic, 0, 0,
                                       c.index, c.deviceResult)),
                  0);
        EXPECT_TRUE(channel.ReplyEvent().IsSet());
        EXPECT_EQ(request.Head().result, c.expected);
        EXPECT_EQ(channel.DisarmReply(), 0u);
    }
}

TEST(ChannelBase, Pieced1042ByOffsetAndOverrunGives107)
{
    ChannelBase channel;
    {
        ArmedRequest request(channel, 2048);
        ASSERT_EQ(Feed(channel, Packet(1042, std::vector<unsigned char>(1024, 1), kCommMagic, 0, 1500)), 0);
        EXPECT_FALSE(channel.ReplyEvent().IsSet());
        // The reply is complete when offset plus length reaches the announced total: 1024 + 476 =
        // 1500.
        ASSERT_EQ(Feed(channel, Packet(1042, std::vector<unsigned char>(476, 2), kCommMagic, 1024, 1500)), 0);
        EXPECT_TRUE(channel.ReplyEvent().IsSet());
        EXPECT_EQ(channel.DisarmReply(), 1500u);
        EXPECT_EQ(request.body[1024], 2);
    }
    {
        ArmedRequest request(channel, 1000);
        // The piece would end at 950 + 100 = 1050, past the 1000 bytes of room.
        ASSERT_EQ(Feed(channel, Packet(1042, std::vector<unsigned char>(100, 3), kCommMagic, 950, 1050)), 0);
        EXPECT_TRUE(channel.ReplyEvent().IsSet());
        EXPECT_EQ(request.Head().result, 107u);
    }
    {
        // An offset beyond the buffer must not wrap the room check.
        ArmedRequest request(channel, 1000);
        // In 32 bits 1000 - 0xFFFFFFF0 gives 1016, so a check that only subtracts the offset from
        // the capacity would find room for these 10 bytes.
        ASSERT_EQ(Feed(channel,
                       Packet(1042, std::vector<unsigned char>(10, 4), kCommMagic, 0xFFFFFFF0u, 0xFFFFFFFFu)),
                  0);
        EXPECT_EQ(request.Head().result, 107u);
        EXPECT_EQ(std::count(request.body.begin(), request.body.end(), 4), 0);
    }
}

TEST(ChannelBase, CommandZeroTurnsTheMediaHeadOnForStreams)
{
    class Preview : public ChannelOwner {
    public:
        Kind OwnerKind() const override { return kPreview; }
        bool OnMediaPacket(const unsigned char*, uint32_t length) override
        {
            lengths.push_back(length);
            return true;
        }
        std::vector<uint32_t> lengths;
    } owner;
    ChannelBase channel;
    channel.SetType(ChannelBase::kLiveStream);
    // The channel keeps using this owner, which is declared first and therefore destroyed after
    // it.
    channel.SetOwner(&owner);
    ArmedRequest request(channel, 300);
    ASSERT_EQ(Feed(channel, Packet(0, std::vector<unsigned char>(268, 0))), 0);
    EXPECT_TRUE(channel.MediaHeadOn());
    std::vector<unsigned char> media(32, 0);
    PutWord(media.data(), 0, kCommMagic);
    // The word at byte 28 is the payload length. The owner is handed head and payload together, so
    // it sees 32 + 5 = 37.
    PutWord(media.data(), 28, 5);
    media.insert(media.end(), 5, 0x77);
    ASSERT_EQ(Feed(channel, media), 0);
    ASSERT_EQ(owner.lengths.size(), 1u);
    EXPECT_EQ(owner.lengths[0], 37u);

    ChannelBase orphan;
    orphan.SetType(ChannelBase::kLiveStream);
    ASSERT_EQ(Feed(orphan, Packet(0, {})), 0);
    EXPECT_EQ(Feed(orphan, media), -1);  // a media packet without its preview
}

TEST(ChannelBase, ServerMessagesGoToTheLoginOwnerOnly)
{
    class Login : public ChannelOwner {
    public:
        Kind OwnerKind() const override { return kLogin; }
        void OnServerMessage(const COMM_HEAD& head, const unsigned char*, uint32_t) override
        {
            commands.push_back(head.command);
        }
        std::vector<uint32_t> commands;
    } login;
    ChannelBase channel;
    channel.SetType(ChannelBase::kLoginSession);
    EXPECT_EQ(Feed(channel, Packet(8, {1})), 0);  // no owner: ignored
    channel.SetOwner(&login);
    for (uint32_t command : {8u, 20u, 21u, 100u, 101u, 102u, 104u})
        EXPECT_EQ(Feed(channel, Packet(command, {1})), 0);
    // Seven, not eight: the message fed before the owner was set is not delivered later.
    EXPECT_EQ(login.commands.size(), 7u);
}

}  // namespace
