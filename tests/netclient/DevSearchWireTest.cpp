/*
 * Pins the timing rule of a device search and the exact bytes of its requests, replies and device
 * blocks, with no socket and no real clock. Time is passed in as a number, and wire data is either
 * compared literally or crossed with commwire: commwire unpacks what BuildSearchRequest wrote and
 * builds, through the Reply helper, what ParseSearchReply must read. The block builders write into
 * a caller's buffer, which the refusal cases fill with a marker first to show whether it was
 * touched. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netclient/DevSearchWire.h"
#include "netclient/SearchRecord.h"
#include "tools/commdev/CommWire.h"

namespace {

using namespace devlink;

TEST(DevSearchCollector, StepsFollowTheTimeOut)
{
    // A search of 1000 ms started at 5000: the half-time request at 5500,
    // delivery at 6000, whatever wakes the collector early.
    struct Case {
        // The repeat request comes before delivery even when the collector wakes too late: at 7000
        // the whole search time is over, yet with sentAgain false the step is still sendAgain.
        bool sentAgain;
        uint64_t now;
        CollectorStep::Kind kind;
        // An absolute time on the same clock as now, not a duration. It is compared for waits
        // alone; the 0 in the other rows is a filler.
        uint64_t until;
    } cases[] = {
        {false, 5000, CollectorStep::wait, 5500},   {false, 5499, CollectorStep::wait, 5500},
        {false, 5500, CollectorStep::sendAgain, 0}, {false, 7000, CollectorStep::sendAgain, 0},
        {true, 5500, CollectorStep::wait, 6000},    {true, 5999, CollectorStep::wait, 6000},
        {true, 6000, CollectorStep::deliver, 0},    {true, 9999, CollectorStep::deliver, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sentAgain " << c.sentAgain << " now " << c.now);
        const CollectorStep step = NextCollectorStep(5000, 1000, c.sentAgain, c.now);
        EXPECT_EQ(step.kind, c.kind);
        if (c.kind == CollectorStep::wait) {
            EXPECT_EQ(step.untilMs, c.until);
        }
    }
}

TEST(DevSearchCollector, ShortTimeOutsStillEndAndNeverWaitBackwards)
{
    // Half the time-out is rounded down: 3 ms from 100 gives the repeat at 101 and the end at 103.
    // The last row needs a 64-bit sum, since 100 + 0xFFFFFFFF in 32 bits would wrap to 99, before
    // now.
    struct Case {
        uint32_t timeout;
        bool sentAgain;
        uint64_t now;
        CollectorStep::Kind kind;
        uint64_t until;
    } cases[] = {
        {1, false, 100, CollectorStep::sendAgain, 0},  // half of 1 ms is 0
        {1, true, 100, CollectorStep::wait, 101},
        {1, true, 101, CollectorStep::deliver, 0},
        {3, false, 100, CollectorStep::wait, 101},
        {3, true, 101, CollectorStep::wait, 103},
        {0xFFFFFFFFu, true, 100, CollectorStep::wait, 100 + 0xFFFFFFFFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "timeout " << c.timeout << " now " << c.now);
        const CollectorStep step = NextCollectorStep(100, c.timeout, c.sentAgain, c.now);
        EXPECT_EQ(step.kind, c.kind);
        if (c.kind == CollectorStep::wait) {
            EXPECT_EQ(step.untilMs, c.until);
            // Strictly later than now: a wait that ends at or before now would bring the collector
            // back without any progress.
            EXPECT_GT(step.untilMs, c.now);
        }
    }
}

TEST(DevSearchWire, SearchRequestBytes)
{
    const std::vector<uint8_t> request = BuildSearchRequest({kSearchFind, 0, 0});
    // All numbers go out low byte first, so the port is 0xF4 + 0xE6 * 256 = 59124. The 28-byte
    // head carries the command 5 at +4 and the body length at +24; the body opens with the same
    // magic as the head.
    const std::vector<uint8_t> expected = {
        0x67, 0x45, 0, 0, 5,  0, 0, 0, 0,  0, 0, 0, 0,    0,    0,    0,
        0,    0,    0, 0, 0,  0, 0, 0, 20, 0, 0, 0,                          // head, body length 20
        0x67, 0x45, 0, 0, 20, 0, 0, 0, 10, 0, 0, 0, 0xEA, 0xC8, 0xC8, 0xC8,  // reply record
        0xF4, 0xE6, 0, 0};                                                   // port 59124
    EXPECT_EQ(request, expected);
}

TEST(DevSearchWire, StopAndKeepAliveCarryDeviceAndChannel)
{
    const uint32_t device = 0x0200E80A;  // 10.232.0.2 in network order
    for (uint32_t command : {uint32_t(kSearchStopStream), uint32_t(kSearchKeepAlive)}) {
        const std::vector<uint8_t> request = BuildSearchRequest({command, device, 3});
        // 28 bytes of head and 20 of body. An assertion, because the lines below read at fixed
        // offsets and must not run on a shorter packet.
        ASSERT_EQ(request.size(), 48u);
        const commwire::Head head = commwire::unpackHead(request.data());
        EXPECT_EQ(head.command, command);
        // Compared as raw bytes, which shows that the address keeps its network order on the wire
        // instead of being turned round.
        EXPECT_EQ(std::vector<uint8_t>(request.begin() + 8, request.begin() + 12),
                  (std::vector<uint8_t>{10, 232, 0, 2}));
        EXPECT_EQ(head.param, 3u);
        EXPECT_EQ(head.length, 20u);
    }
}

std::vector<uint8_t> Reply(uint32_t command, uint32_t result, size_t bodyLength, size_t prefix = 0)
{
    commwire::Head head;
    head.command = command;
    // Sequence, version and param each hold their own byte offset in the head, so a parser that
    // mixes up two words returns a visibly wrong number.
    head.sequence = 8;
    head.version = 12;
    head.param = 16;
    head.result = result;
    std::vector<uint8_t> body(bodyLength, 0x5A);
    std::vector<uint8_t> packet = commwire::makePacket(head, body);
    // The prefix stands in front of the finished packet and is not counted in the head's body
    // length; the parser is told separately how much to skip.
    packet.insert(packet.begin(), prefix, 0);
    return packet;
}

TEST(DevSearchWire, ReplyParserReadsHeadAndBody)
{
    for (size_t prefix : {size_t(0), size_t(20)}) {
        const std::vector<uint8_t> datagram = Reply(9, 7, 268, prefix);
        SearchReply reply;
        ASSERT_TRUE(ParseSearchReply(datagram.data(), datagram.size(), prefix, reply));
        EXPECT_EQ(reply.command, 9u);
        EXPECT_EQ(reply.word8, 8u);
        EXPECT_EQ(reply.word12, 12u);
        EXPECT_EQ(reply.word16, 16u);
        EXPECT_EQ(reply.result, 7u);
        // The body points into the datagram and is no copy, so a reply can be used just as long as
        // the buffer it was parsed from.
        EXPECT_EQ(reply.body, datagram.data() + prefix + 28);
        EXPECT_EQ(reply.bodyLength, 268u);
    }
}

TEST(DevSearchWire, ReplyParserRefusesBrokenDatagrams)
{
    // 20 + 28 + 144 = 192 bytes, so the cuts from 0 to 191 end inside the prefix, the head and the
    // body in turn.
    const std::vector<uint8_t> whole = Reply(5, 0, 144, 20);
    SearchReply reply;
    // Every cut of a prefixed reply short of its announced body.
    for (size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_FALSE(ParseSearchReply(whole.data(), cut, 20, reply)) << "cut at " << cut;

    std::vector<uint8_t> wrongMagic = Reply(5, 0, 0);
    wrongMagic[0] = 0x68;  // 0x4568
    EXPECT_FALSE(ParseSearchReply(wrongMagic.data(), wrongMagic.size(), 0, reply));

    std::vector<uint8_t> hugeLength = Reply(5, 0, 4);
    // Overwrites the body length at +24. Added to the 28 of the head in 32 bits it would wrap to
    // 12 and seem to fit this 32-byte datagram.
    commwire::putLe32(hugeLength.data() + 24, 0xFFFFFFF0u);
    EXPECT_FALSE(ParseSearchReply(hugeLength.data(), hugeLength.size(), 0, reply));

    const std::vector<uint8_t> headOnly = Reply(5, 0, 0);
    // One byte short of a head is refused, while exactly 28 bytes with an announced length of 0 is
    // a whole reply.
    EXPECT_FALSE(ParseSearchReply(headOnly.data(), 27, 0, reply));
    EXPECT_TRUE(ParseSearchReply(headOnly.data(), 28, 0, reply));
    // Unsigned 28 - 29 would wrap to a huge remainder, so the skip has to be checked before it is
    // subtracted.
    EXPECT_FALSE(ParseSearchReply(headOnly.data(), 28, 29, reply));  // the skip beyond the datagram
}

TEST(DevSearchWire, ConfigBlockRefusesAddressTexts)
{
    const uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    ConfigFields fields;
    fields.user = "admin";
    fields.password = "12345";
    fields.mac = mac;
    fields.idText = "cam";
    const char* good = "192.168.0.9";
    // Pointers to the five address fields let the loop break one at a time while the other four
    // stay valid, so a refusal can be laid to that one slot.
    const char** slots[] = {&fields.address, &fields.second, &fields.third, &fields.fourth, &fields.fifth};
    for (size_t broken = 0; broken < 5; ++broken) {
        // The cast gives the list a single element type; with a bare nullptr it could not be
        // deduced.
        for (const char* bad : {"300.1.1.1", "1.2.3", "", static_cast<const char*>(nullptr)}) {
            SCOPED_TRACE(testing::Message() << "slot " << broken << " text " << (bad ? bad : "(null)"));
            for (size_t i = 0; i < 5; ++i)
                *slots[i] = i == broken ? bad : good;
            uint8_t block[kDeviceBlockSize];
            std::memset(block, 0xEE, sizeof block);
            EXPECT_FALSE(BuildConfigBlock(fields, Scrambler::B, block));
            // The user text belongs at offset 0, so this byte would change if the builder started
            // writing before it had checked the addresses.
            EXPECT_EQ(block[0], 0xEE);  // nothing written
        }
    }
    // The loop leaves the fifth slot null; without this the missing MAC would not be the sole
    // reason for the next refusal.
    for (const char** slot : slots)
        *slot = good;
    ConfigFields noMac = fields;
    noMac.mac = nullptr;
    uint8_t block[kDeviceBlockSize];
    EXPECT_FALSE(BuildConfigBlock(noMac, Scrambler::B, block));
    EXPECT_TRUE(BuildConfigBlock(fields, Scrambler::B, block));
}

TEST(DevSearchWire, ConfigBlockLayoutAsTheDeviceReadsIt)
{
    const uint8_t mac[6] = {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5};
    ConfigFields f;
    f.user = "a-user-of-twenty-chars";  // cut to 16
    f.password = "pw";
    f.mac = mac;
    f.address = "192.168.0.1";
    f.idText = "camera-7";
    f.second = "10.0.0.2";
    f.third = "10.0.0.3";
    f.fourth = "10.0.0.4";
    f.fifth = "10.0.0.5";
    f.firstPort = 0x12345;  // low 16 bits go out
    f.secondPort = 80;
    f.thirdPort = 554;
    for (Scrambler key : {Scrambler::A, Scrambler::B}) {
        uint8_t b[kDeviceBlockSize];
        ASSERT_TRUE(BuildConfigBlock(f, key, b));
        const std::string k = key == Scrambler::A ? commwire::kDefaultKeyA : commwire::kDefaultKeyB;
        // A text slot of 17 bytes holds 16 characters and a terminator. Reading with the key of
        // this round also proves that the block was scrambled with the key asked for.
        EXPECT_EQ(commwire::readText(b, 0, 17, k), "a-user-of-twenty");
        EXPECT_EQ(commwire::readText(b, 17, 17, k), "pw");
        EXPECT_EQ(commwire::readText(b, 40, 64, k), "camera-7");
        EXPECT_EQ(std::vector<uint8_t>(b + 104, b + 108), (std::vector<uint8_t>{1, 0, 168, 192}));
        EXPECT_EQ(0, std::memcmp(b + 108, mac, 6));
        EXPECT_EQ(b[114] | b[115] << 8, 0x2345);
        EXPECT_EQ(b[116] | b[117] << 8, 80);
        EXPECT_EQ(commwire::getLe32(b + 120), 0x0A000002u);
        EXPECT_EQ(commwire::getLe32(b + 132), 0x0A000005u);
        EXPECT_EQ(b[136] | b[137] << 8, 554);
    }
}

TEST(DevSearchWire, RawConfigDataLimit)
{
    const uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    std::vector<uint8_t> data(1500, 0x77);
    std::vector<uint8_t> block(kRawConfigBlockSize, 0xEE);
    // A null pointer is accepted with length 0 but not with 1. The length 0xFFFF exceeds the 1500
    // bytes behind the pointer, so it must be refused before any data is read.
    struct Case {
        size_t length;
        const uint8_t* data;
        bool ok;
    } cases[] = {{0, nullptr, true},
                 {1, nullptr, false},
                 {1380, data.data(), true},
                 {1381, data.data(), false},
                 {0xFFFF, data.data(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Refilled for each case, or bytes from an earlier accepted block would spoil the check
        // that a refusal writes nothing.
        std::fill(block.begin(), block.end(), 0xEE);
        EXPECT_EQ(BuildRawConfigBlock("u", "p", mac, 9, c.data, c.length, block.data()), c.ok);
        if (!c.ok) {
            EXPECT_EQ(block[0], 0xEE);
            continue;
        }
        EXPECT_EQ(commwire::getLe32(block.data() + 64), 9u);
        EXPECT_EQ(0, std::memcmp(block.data() + 68, mac, 6));
        EXPECT_EQ(commwire::getLe32(block.data() + 76), c.length);
        if (c.length == 1380) {
            EXPECT_EQ(block[kRawConfigBlockSize - 1], 0x77);  // the data ends at the block's end
        }
    }
}

TEST(DevSearchWire, StreamBlockLayout)
{
    uint8_t b[kStreamBlockSize];
    // 0x10001 does not fit in 16 bits, so reading it back at +112 shows that the full 32-bit value
    // is stored, not a cut one like the config block's ports.
    BuildStreamBlock(0x0200E80A, 9000, "cam", "admin", "12345", 0x10001, Scrambler::B, b);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{10, 232, 0, 2}));
    EXPECT_EQ(commwire::getLe32(b + 4), 9000u);
    EXPECT_EQ(commwire::readText(b, 12, 64, commwire::kDefaultKeyB), "cam");
    EXPECT_EQ(commwire::readText(b, 76, 17, commwire::kDefaultKeyB), "admin");
    EXPECT_EQ(commwire::readText(b, 93, 17, commwire::kDefaultKeyB), "12345");
    EXPECT_EQ(commwire::getLe32(b + 112), 0x10001u);
}

}  // namespace
