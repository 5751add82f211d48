// Talkback as a caller of libdevlink.so meets it, against the simulated
// device in both of its talk framings.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/DevlinkApi.h"
#include "netclient/TalkFraming.h"
#include "tests/netclient/DevlinkLibrary.h"
#include "tools/commdev/CommDevice.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The library's callbacks fill these lists while the test waits for them, so every access goes
// through g_mutex. They are globals because OnNotice is given no user value through which a test
// could pass its own object.
std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<Bytes> g_blocks;
std::vector<_TALK_INFO_S> g_lost;  // notices 2
int g_otherNotices = 0;

// Copies the bytes before returning, so the test doesn't depend on how long the library's buffer
// lives.
void OnTalk(void*, const unsigned char* data, uint32_t length, uintptr_t user)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    // 0x77 is the user value that Start hands in. A block that came with another value would not
    // be recorded, and the waiting test would run into its time limit.
    if (user == 0x77)
        g_blocks.emplace_back(data, data + length);
    // Waking the waiters for a block that wasn't recorded does no harm, since they check their
    // count again.
    g_changed.notify_all();
}

// Only the record of code 2 is read as a _TALK_INFO_S; for other codes the pointer is left alone.
// The record is copied, so the test can look at it after the callback has returned.
int OnNotice(int code, void* record)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (code == 2)
        g_lost.push_back(*static_cast<_TALK_INFO_S*>(record));
    else
        ++g_otherNotices;
    g_changed.notify_all();
    return 0;
}

// The count is the total since the list was last cleared, not the number of new blocks. If that
// many are already there it returns at once; after five seconds without them it returns false.
bool WaitForBlocks(size_t count)
{
    std::unique_lock<std::mutex> guard(g_mutex);
    return g_changed.wait_for(guard, std::chrono::seconds(5), [&] { return g_blocks.size() >= count; });
}

// Works like WaitForBlocks. It returns as soon as the count is reached, so a test that wants
// exactly one notice has to check LostCount as well.
bool WaitForLost(size_t count)
{
    std::unique_lock<std::mutex> guard(g_mutex);
    return g_changed.wait_for(guard, std::chrono::seconds(5), [&] { return g_lost.size() >= count; });
}

// Returns a copy, so the caller can compare without holding the lock. It must not be called with
// g_mutex held, because the mutex is not recursive.
std::vector<Bytes> Blocks()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_blocks;
}

size_t LostCount()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_lost.size();
}

// Counts up from the first value and wraps at 256, so within a block of up to 256 bytes each value
// occurs once, and a shifted or badly cut block doesn't compare equal. Pattern(40, 0x90) runs from
// 0x90 to 0xB7.
Bytes Pattern(size_t length, unsigned char first)
{
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(first + i);
    return bytes;
}

// Builds by hand the packet framing that a device may use, for a test that has to place it at an
// exact spot in the byte stream.
Bytes HeadedTalk(const Bytes& body)
{
    commwire::Head head;
    head.command = commwire::kTalkData;
    return commwire::makePacket(head, body);
}

// The talk packets the device read: the bodies of its command-3 packets.
std::vector<Bytes> TalkBodies(CommDevice& device)
{
    // Both the command that opened the connection and the packet's own command must match, so
    // other traffic of the device isn't taken for talk. What is returned starts behind the head.
    std::vector<Bytes> bodies;
    for (const CommDevice::Packet& packet : device.Packets()) {
        if (packet.openCommand == commwire::kOpenTalk && packet.head.command == commwire::kTalkData)
            bodies.emplace_back(packet.bytes.begin() + commwire::kHeadSize, packet.bytes.end());
    }
    return bodies;
}

// A packet head needs both the magic 0x4567 and a length of at most 1024; 1025 already makes it a
// bare block. The magic with its bytes reversed, 0x67450000, doesn't count either.
TEST(TalkFraming, TheFirst28BytesTellABareBlockFromAPacketHead)
{
    struct Row {
        uint32_t magic, length;
        bool bare;
    } rows[] = {
        {0x4567, 0, false},   {0x4567, 92, false},   {0x4567, 1024, false},
        {0x4567, 1025, true}, {0, 12, true},  // magic 0 passes as a packet only where no bare blocks come
        {0x4568, 12, true},   {0x67450000, 0, true},
    };
    for (const Row& row : rows) {
        // All bytes but the three words set below stay 0, so only the magic and the length differ
        // from row to row.
        unsigned char head[28] = {};
        PutWord(head, 0, row.magic);
        PutWord(head, 4, 3);
        PutWord(head, 24, row.length);
        EXPECT_EQ(IsBareTalkBlock(head), row.bare) << std::hex << row.magic << " " << std::dec << row.length;
    }
    // Types 17 to 79 talk in packets and those on either side in bare blocks, so both edges are
    // tried from both sides: 16 and 17, 79 and 80.
    for (uint32_t type : {0u, 5u, 16u, 80u, 0xFFFFFFFFu})
        EXPECT_TRUE(UsesBareTalkBlocks(type)) << type;
    for (uint32_t type : {17u, 20u, 79u})
        EXPECT_FALSE(UsesBareTalkBlocks(type)) << type;
}

// Loads the library for each test and calls it through its exported functions. The recorded blocks
// and notices are cleared before each test, so the counts start at zero.
class DevlinkTalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lib.Loaded()) << dlerror();
        ASSERT_EQ(DEVLINK_FN(lib, NET_InitLib)(nullptr, 0x400, 0, 0, 0, nullptr), 0);
        ASSERT_EQ(DEVLINK_FN(lib, NET_SetWorkMode)(0, 300, -1), 0);
        DEVLINK_FN(lib, NET_LibMsgCallback)(OnNotice);
        // The notice callback is already set at this point, so the lists are cleared under the
        // lock.
        std::lock_guard<std::mutex> guard(g_mutex);
        g_blocks.clear();
        g_lost.clear();
        g_otherNotices = 0;
    }
    void TearDown() override
    {
        // Takes the callback away first, so that later notices don't land in the lists of the next
        // test.
        DEVLINK_FN(lib, NET_LibMsgCallback)(nullptr);
        // Puts 10000 back in place of the 300 that SetUp chose.
        DEVLINK_FN(lib, NET_SetWorkMode)(0, 10000, -1);
    }
    // Returns the library's result, 0 for success. The default password is the one the simulated
    // device accepts; the refusal test passes another.
    int Start(CommDevice& device, void** handle, const char* password = "12345")
    {
        return DEVLINK_FN(lib, NET_StartTalk)("127.0.0.1", device.Port(), "ID", "admin", password, OnTalk,
                                              0x77, handle, nullptr);
    }
    // Takes the length from the block itself, so tests of a null pointer or a length of 0 call the
    // library directly.
    int Send(void* handle, const Bytes& block)
    {
        return DEVLINK_FN(lib, NET_SendTalkData)(handle, block.data(), uint32_t(block.size()));
    }
    DevlinkLibrary lib;
};

// The device types are the edges of the range that talks in packets, plus one from inside each
// kind. What goes out must be the same for all of them; only what comes back differs.
TEST_F(DevlinkTalk, AudioGoesOutAsPacketsAndComesBackInTheDeviceFraming)
{
    // A 40-byte block comes back from a device that sends bare blocks as
    // one block of 120 (the device fills it); from the others as it went.
    struct Row {
        uint32_t deviceType;
        size_t echoed;
    } rows[] = {{5, 120}, {16, 120}, {17, 40}, {20, 40}, {79, 40}, {80, 120}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.deviceType);
        {
            // The lists are cleared once per test, not per row, so without this the waits below
            // would be met by the blocks of the row before.
            std::lock_guard<std::mutex> guard(g_mutex);
            g_blocks.clear();
        }
        CommDevice::Script script;
        script.deviceType = row.deviceType;
        script.echoTalk = true;
        CommDevice device(script);
        ASSERT_TRUE(device.Start());
        void* handle = nullptr;
        ASSERT_EQ(Start(device, &handle), 0);
        const Bytes whole = Pattern(120, 0x11);  // starts with no magic
        const Bytes part = Pattern(40, 0x90);
        ASSERT_EQ(Send(handle, whole), 0);
        // The second block goes out only after the first has come back, which fixes the order of
        // the two echoes.
        ASSERT_TRUE(WaitForBlocks(1));
        ASSERT_EQ(Send(handle, part), 0);
        ASSERT_TRUE(WaitForBlocks(2));
        const std::vector<Bytes> sent = TalkBodies(device);
        // The 40-byte block leaves as a packet of 40 bytes even to a device of bare blocks;
        // nothing is filled up on the way out.
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0], whole);
        EXPECT_EQ(sent[1], part);
        const std::vector<Bytes> heard = Blocks();
        ASSERT_EQ(heard.size(), 2u);
        EXPECT_EQ(heard[0], whole);
        // Has to be an ASSERT: the comparison below reads 40 bytes from this block, so its size
        // must be certain first.
        ASSERT_EQ(heard[1].size(), row.echoed);
        // Compares only the 40 bytes that were sent. For the bare types the other 80 are the
        // device's filling, and their content is left open.
        EXPECT_TRUE(std::equal(part.begin(), part.end(), heard[1].begin()));
        EXPECT_EQ(DEVLINK_FN(lib, NET_StopTalk)(handle), 0);
    }
}

TEST_F(DevlinkTalk, BlocksRightBehindTheOpenAnswerAreCutByTheAnswersDeviceType)
{
    // The answer, a bare block and a packet in one write: the answer must
    // not be cut as a block, and the block must not be read as a head.
    const Bytes bare(120, 0xAB);
    const Bytes small = Pattern(10, 1);
    CommDevice::Script script;
    script.deviceType = 5;
    script.afterTalkAnswer = bare;
    const Bytes headed = HeadedTalk(small);
    // A device of type 5 sends bare blocks, yet the packet behind the block has to be recognised
    // by its head and delivered as its 10-byte body alone.
    script.afterTalkAnswer.insert(script.afterTalkAnswer.end(), headed.begin(), headed.end());
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    void* handle = nullptr;
    ASSERT_EQ(Start(device, &handle), 0);
    ASSERT_TRUE(WaitForBlocks(2));
    EXPECT_EQ(Blocks()[0], bare);
    EXPECT_EQ(Blocks()[1], small);
    // A block sent later, apart from the answer, shows that the cutting is still in step after the
    // mixed bytes.
    ASSERT_EQ(device.PushTalk(Pattern(120, 0x20)), 1);
    ASSERT_TRUE(WaitForBlocks(3));
    EXPECT_EQ(Blocks()[2], Pattern(120, 0x20));
    _TALK_INFO_S info{};
    ASSERT_EQ(DEVLINK_FN(lib, NET_QueryTalkInfo)(handle, &info), 0);
    // The type comes from the device's answer, the same value by which the blocks were cut.
    EXPECT_EQ(info.deviceType, 5u);
    EXPECT_EQ(DEVLINK_FN(lib, NET_StopTalk)(handle), 0);
}

TEST_F(DevlinkTalk, APacketDeviceNeverPassesABareBlockAndItsCloseIsNoticedOnce)
{
    CommDevice::Script script;
    script.deviceType = 20;
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    void* handle = nullptr;
    ASSERT_EQ(Start(device, &handle), 0);
    // The same bytes would be a valid block from a device of type 5. From type 20 a packet head is
    // expected, so the library must give up the connection and not pass them on.
    ASSERT_EQ(device.PushBytes(Bytes(120, 0xAB)), 1);  // no magic: the stream is broken
    ASSERT_TRUE(WaitForLost(1));
    EXPECT_TRUE(Blocks().empty());
    // Waits until the device has seen the library close its end, so the count below is taken after
    // the close and not in the middle of it.
    ASSERT_TRUE(device.WaitForPeerCloses(1));
    EXPECT_EQ(LostCount(), 1u);
    // Taken only now because LostCount locks the same mutex.
    std::lock_guard<std::mutex> guard(g_mutex);
    EXPECT_EQ(g_lost[0].handle, handle);
    EXPECT_EQ(g_lost[0].userValue, 0x77u);
    EXPECT_EQ(g_lost[0].deviceType, 20u);
}

TEST_F(DevlinkTalk, ADeviceThatEndsTheConnectionRaisesNoticeTwoOnce)
{
    CommDevice device{CommDevice::Script()};
    ASSERT_TRUE(device.Start());
    void* handle = nullptr;
    ASSERT_EQ(Start(device, &handle), 0);
    // The device ends the connection while the talk is still open, and no call of the test's has
    // asked for that.
    device.Stop();
    ASSERT_TRUE(WaitForLost(1));
    EXPECT_EQ(LostCount(), 1u);
}

TEST_F(DevlinkTalk, AfterStopNeitherCallbackNorNotice)
{
    CommDevice device{CommDevice::Script()};
    ASSERT_TRUE(device.Start());
    void* handle = nullptr;
    ASSERT_EQ(Start(device, &handle), 0);
    ASSERT_EQ(device.PushTalk(Pattern(30, 3)), 1);
    // The block shows that the callback worked before the stop, so its silence afterwards means
    // something.
    ASSERT_TRUE(WaitForBlocks(1));
    EXPECT_EQ(DEVLINK_FN(lib, NET_StopTalk)(handle), 0);
    // Without this wait the device might still count the connection as open, and the push below
    // could return 1.
    ASSERT_TRUE(device.WaitForPeerCloses(1));  // the device saw the stop
    EXPECT_EQ(device.PushTalk(Pattern(30, 3)), 0);
    device.Stop();
    EXPECT_EQ(Blocks().size(), 1u);
    EXPECT_EQ(LostCount(), 0u);
    // A stopped handle is refused with 100 by each of the three calls, a second stop included, so
    // a caller may not go on using it.
    EXPECT_EQ(DEVLINK_FN(lib, NET_StopTalk)(handle), 100);
    _TALK_INFO_S info{};
    EXPECT_EQ(DEVLINK_FN(lib, NET_QueryTalkInfo)(handle, &info), 100);
    EXPECT_EQ(Send(handle, Bytes(8, 1)), 100);
}

TEST_F(DevlinkTalk, ArgumentsAreCheckedBeforeAnyConnection)
{
    CommDevice device{CommDevice::Script()};
    ASSERT_TRUE(device.Start());
    auto start = DEVLINK_FN(lib, NET_StartTalk);
    // One text of 16 characters for user and password and one of 64 for the id, each long enough
    // to be refused.
    const std::string user16(16, 'u'), id64(64, 'i');
    void* handle = nullptr;
    // Each row has exactly one bad argument and is otherwise a call that would work, so the 100
    // can only come from that argument.
    struct Row {
        const char *address, *id, *user, *password;
        void** out;
    } rows[] = {
        {nullptr, "ID", "admin", "12345", &handle},
        {"127.0.0.1", nullptr, "admin", "12345", &handle},
        {"127.0.0.1", "ID", nullptr, "12345", &handle},
        {"127.0.0.1", "ID", "admin", nullptr, &handle},
        {"127.0.0.1", "ID", user16.c_str(), "12345", &handle},
        {"127.0.0.1", "ID", "admin", user16.c_str(), &handle},
        {"127.0.0.1", id64.c_str(), "admin", "12345", &handle},
        {"127.0.0.1", "ID", "admin", "12345", nullptr},
    };
    for (const Row& row : rows)
        EXPECT_EQ(
            start(row.address, device.Port(), row.id, row.user, row.password, OnTalk, 0x77, row.out, nullptr),
            100);
    // The device is running and listening, so an empty list shows that the refusals came before
    // any request was sent.
    EXPECT_TRUE(device.Requests().empty());
    // A wrong password passes the argument checks and is refused by the device, so the result is
    // 10 and not 100. It also shows that the device could be reached all along.
    EXPECT_EQ(Start(device, &handle, "wrong"), 10);
    EXPECT_EQ(device.Requests().size(), 2u);  // tried with both scramblers
}

TEST_F(DevlinkTalk, SendAndInfoOfAnOpenTalk)
{
    CommDevice::Script script;
    // A type no other test here uses, so the info can match only if it was taken from this
    // device's answer.
    script.deviceType = 33;
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    void* handle = nullptr;
    ASSERT_EQ(Start(device, &handle), 0);
    const Bytes block(8, 1);
    EXPECT_EQ(DEVLINK_FN(lib, NET_SendTalkData)(handle, block.data(), 0), 100);
    EXPECT_EQ(DEVLINK_FN(lib, NET_SendTalkData)(handle, nullptr, 8), 100);
    int garbage = 0;
    // The address of a plain int was never handed out as a handle, and must be refused like a
    // stopped one.
    EXPECT_EQ(Send(&garbage, block), 100);
    // Well above the 1024 that a packet head may announce on the way in; it must leave as one
    // packet of 5000 bytes and not in pieces.
    const Bytes large(5000, 0x42);  // no upper bound on what the caller sends
    EXPECT_EQ(Send(handle, large), 0);
    ASSERT_TRUE(device.WaitForPackets(1));
    const std::vector<CommDevice::Packet> packets = device.Packets();
    ASSERT_EQ(packets.size(), 1u);  // the empty and null blocks sent nothing
    EXPECT_EQ(packets[0].head.length, 5000u);
    // The four fields joined by OR give 0 only if every one of them is 0.
    EXPECT_EQ(
        packets[0].head.sequence | packets[0].head.version | packets[0].head.param | packets[0].head.result,
        0u);
    EXPECT_EQ(device.Requests()[0].texts.selector, commwire::kSelectorTalk);

    _TALK_INFO_S info{};
    // A null record is refused even though the handle is good.
    EXPECT_EQ(DEVLINK_FN(lib, NET_QueryTalkInfo)(handle, nullptr), 100);
    ASSERT_EQ(DEVLINK_FN(lib, NET_QueryTalkInfo)(handle, &info), 0);
    EXPECT_EQ(info.handle, handle);
    EXPECT_STREQ(info.address, "127.0.0.1");
    EXPECT_EQ(info.port, device.Port());
    EXPECT_STREQ(info.deviceText, "commdev");
    EXPECT_STREQ(info.user, "admin");
    EXPECT_STREQ(info.password, "");  // never handed back in clear
    EXPECT_EQ(info.userValue, 0x77u);
    EXPECT_EQ(info.deviceType, 33u);
    EXPECT_EQ(info.one, 1u);
    EXPECT_EQ(DEVLINK_FN(lib, NET_StopTalk)(handle), 0);
}

}  // namespace
