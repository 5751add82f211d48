#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "netclient/ChannelBase.h"

namespace {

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
        channel.ReplyEvent().Reset();
        channel.ArmReply(&arrived, head, body.data(), capacity);
    }
    ~ArmedRequest() { channel.DisarmReply(); }
    COMM_HEAD Head() const { return DecodeCommHead(head); }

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

TEST(ChannelBase, ReplyLargerThanTheBufferIsNotStored)
{
    ChannelBase channel;
    ArmedRequest request(channel, 2);
    EXPECT_EQ(Feed(channel, Packet(1005, {1, 2, 3})), 0);
    EXPECT_FALSE(channel.ReplyEvent().IsSet());
    EXPECT_EQ(request.body[0], 0);
}

TEST(ChannelBase, Pieced1000ReplyWakesOnceAfterTheShortPiece)
{
    ChannelBase channel;
    ArmedRequest request(channel, 11 * 512);
    const std::vector<unsigned char> full(512, 0xA1), last(100, 0xA3);
    ASSERT_EQ(Feed(channel, Packet(1000, full, kCommMagic, 0, 0, 0)), 0);
    EXPECT_FALSE(channel.ReplyEvent().IsSet());
    ASSERT_EQ(Feed(channel, Packet(1000, std::vector<unsigned char>(512, 0xA2), kCommMagic, 0, 0, 1)), 0);
    EXPECT_FALSE(channel.ReplyEvent().IsSet());
    ASSERT_EQ(Feed(channel, Packet(1000, last, kCommMagic, 0, 0, 2)), 0);
    EXPECT_TRUE(channel.ReplyEvent().IsSet());
    EXPECT_EQ(channel.DisarmReply(), 1124u);
    EXPECT_EQ(request.body[0], 0xA1);
    EXPECT_EQ(request.body[512], 0xA2);
    EXPECT_EQ(request.body[1123], 0xA3);
}

TEST(ChannelBase, Pieced1000OutOfRangeIndexAnswersResult1)
{
    ChannelBase channel;
    ArmedRequest request(channel, 11 * 512);
    ASSERT_EQ(Feed(channel, Packet(1000, {1}, kCommMagic, 0, 0, 11)), 0);
    EXPECT_TRUE(channel.ReplyEvent().IsSet());
    EXPECT_EQ(request.Head().result, 1u);
    EXPECT_EQ(channel.DisarmReply(), 0u);
}

TEST(ChannelBase, Pieced1042ByOffsetAndOverrunGives107)
{
    ChannelBase channel;
    {
        ArmedRequest request(channel, 2048);
        ASSERT_EQ(Feed(channel, Packet(1042, std::vector<unsigned char>(1024, 1), kCommMagic, 0, 1500)), 0);
        EXPECT_FALSE(channel.ReplyEvent().IsSet());
        ASSERT_EQ(Feed(channel, Packet(1042, std::vector<unsigned char>(476, 2), kCommMagic, 1024, 1500)), 0);
        EXPECT_TRUE(channel.ReplyEvent().IsSet());
        EXPECT_EQ(channel.DisarmReply(), 1500u);
        EXPECT_EQ(request.body[1024], 2);
    }
    {
        ArmedRequest request(channel, 1000);
        ASSERT_EQ(Feed(channel, Packet(1042, std::vector<unsigned char>(100, 3), kCommMagic, 950, 1050)), 0);
        EXPECT_TRUE(channel.ReplyEvent().IsSet());
        EXPECT_EQ(request.Head().result, 107u);
    }
    {
        // An offset beyond the buffer must not wrap the room check.
        ArmedRequest request(channel, 1000);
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
    channel.SetOwner(&owner);
    ArmedRequest request(channel, 300);
    ASSERT_EQ(Feed(channel, Packet(0, std::vector<unsigned char>(268, 0))), 0);
    EXPECT_TRUE(channel.MediaHeadOn());
    std::vector<unsigned char> media(32, 0);
    PutWord(media.data(), 0, kCommMagic);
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
    EXPECT_EQ(login.commands.size(), 7u);
}

}  // namespace
