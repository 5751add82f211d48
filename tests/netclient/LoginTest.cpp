#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/Login.h"
#include "netclient/Notice.h"
#include "netclient/base/SyncObjects.h"
#include "tools/commdev/CommDevice.h"

namespace {

// For server messages the tests go back through record after the callback has returned, so they
// rely on the entry still being in place; for a close notice they read info instead.
struct Call {
    int code;
    void* record;
    _SERVER_INFO_S info;  // copied during the call (close notices)
};
std::mutex g_mutex;
std::vector<Call> g_calls;

int Record(int code, void* record)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    Call call{code, record, {}};
    // Only this code's record is read as a _SERVER_INFO_S. Records of other codes have other
    // types, so copying this many bytes from them could read past their end; their info stays
    // zeroed.
    if (code == kNoticeLoginLost)
        std::memcpy(&call.info, record, sizeof call.info);
    g_calls.push_back(call);
    return 0;
}

// Returns a snapshot, so a test can index it without the lock. Later notices do not show in it;
// call again to see them.
std::vector<Call> Calls()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_calls;
}

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ChannelTimes::Set(-1, 2000, 2000);
        // A static setting, not one of this fixture's: TearDown sets 10000 so that 3000 does not
        // carry over to later tests in the process.
        ChannelBase::SetReplyWaitMs(3000);
        SetNoticeCallback(Record);
        std::lock_guard<std::mutex> guard(g_mutex);
        g_calls.clear();
    }
    void TearDown() override
    {
        SetNoticeCallback(nullptr);
        ChannelBase::SetReplyWaitMs(10000);
    }

    // NET_Login's steps: channel and session, the export's reference around the login.
    CLogin* Login(uint16_t port, int& rc)
    {
        auto* channel = new ClientTCP;
        auto* login = new CLogin(channel, nullptr);
        // Keeps the channel there for the Release below even when the login fails. Callers use the
        // returned session only once rc has proved to be 0.
        channel->AddRef();
        rc = login->Login("127.0.0.1", port, "ID", "admin", "12345", 0x5151, nullptr);
        channel->Release();
        return login;
    }
};

TEST_F(LoginTest, LoginFillsTheServerInformation)
{
    CommDevice device{CommDevice::Script()};
    ASSERT_TRUE(device.Start());
    int rc = -1;
    CLogin* login = Login(device.Port(), rc);
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(login->OpenedWithScramblerB());
    _SERVER_INFO_S info = login->ServerInfo();
    EXPECT_EQ(info.handle, login);
    EXPECT_STREQ(info.address, "127.0.0.1");
    EXPECT_EQ(info.port, device.Port());
    EXPECT_STREQ(info.deviceName, "commdev");
    EXPECT_EQ(info.deviceId, 4711u);
    EXPECT_EQ(info.deviceType, 25u);
    EXPECT_STREQ(info.user, "admin");
    EXPECT_STREQ(info.password, "");  // never kept in clear
    EXPECT_EQ(info.userValue, 0x5151u);
    EXPECT_EQ(info.one, 1u);
    EXPECT_EQ(info.replyVersion, 3u);
    EXPECT_EQ(login->GetDeviceId(), 4711u);
    EXPECT_EQ(login->IsReceiving(), 1);
    EXPECT_EQ(CheckHandle(ObjectKind::login, login).get(), login);

    // The device goes away: notice 0 with a copy of the information, once.
    device.Stop();
    // Up to 5000 short waits on an event that nothing sets, ending at the first notice. Running
    // out is not an error here; the size check below catches it.
    for (int i = 0; i < 5000 && Calls().empty(); ++i) {
        CEvent never;
        never.Wait(1);
    }
    auto calls = Calls();
    // Must be an ASSERT: with an empty list, calls[0] below would read out of bounds.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, kNoticeLoginLost);
    EXPECT_EQ(calls[0].info.deviceId, 4711u);
    // The channel lets the session go right after the notice, on its thread.
    for (int i = 0; i < 5000 && CheckHandle(ObjectKind::login, login); ++i) {
        CEvent never;
        never.Wait(1);
    }
    EXPECT_EQ(CheckHandle(ObjectKind::login, login).get(), nullptr);  // parked
}

TEST_F(LoginTest, PushedServerMessagesBecomeNotices)
{
    CommDevice device{CommDevice::Script()};
    ASSERT_TRUE(device.Start());
    int rc = -1;
    CLogin* login = Login(device.Port(), rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(device.Push(8, std::vector<unsigned char>(23, 0x42), 0, 0, 0, 5), 1);  // split heads
    for (int i = 0; i < 5000 && Calls().empty(); ++i) {
        CEvent never;
        never.Wait(1);
    }
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, kNoticeServerMsg8);
    auto* entry = static_cast<_SERVER_MSG_SHORT_S*>(calls[0].record);
    EXPECT_EQ(entry->head.handle, login);
    EXPECT_EQ(entry->head.port, device.Port());
    // Index 22 is the last of the 23 bytes pushed, so the body arrived to its end although the
    // packet was split.
    EXPECT_EQ(entry->body[22], 0x42);
    login->Logout();
}

// Bytes that are no packet end the connection from our side: the caller
// hears of it once, as of any lost login.
TEST_F(LoginTest, ConnectionDroppedForBadInputRaisesOneNotice)
{
    CommDevice device{CommDevice::Script()};
    ASSERT_TRUE(device.Start());
    int rc = -1;
    CLogin* login = Login(device.Port(), rc);
    ASSERT_EQ(rc, 0);
    std::vector<unsigned char> badHead(kCommHeadSize, 0);
    // Low byte first, 0x68 0x45 0 0 reads as 0x4568, one more than the 0x4567 that starts a
    // COMM_HEAD packet.
    badHead[0] = 0x68;  // magic 0x4568
    badHead[1] = 0x45;
    ASSERT_EQ(device.PushBytes(badHead), 1);
    // Waits for the session to go rather than for the notice: the notice comes first, so the list
    // can be read once the handle is no longer found.
    for (int i = 0; i < 5000 && CheckHandle(ObjectKind::login, login).get() != nullptr; ++i) {
        CEvent never;
        never.Wait(1);
    }
    EXPECT_EQ(CheckHandle(ObjectKind::login, login).get(), nullptr);  // closed and parked
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, kNoticeLoginLost);
    EXPECT_EQ(calls[0].info.deviceId, 4711u);
}

TEST_F(LoginTest, LogoutRaisesNoNotice)
{
    CommDevice device{CommDevice::Script()};
    ASSERT_TRUE(device.Start());
    int rc = -1;
    CLogin* login = Login(device.Port(), rc);
    ASSERT_EQ(rc, 0);
    // No polling follows: the handle must no longer be found by the time Logout returns.
    login->Logout();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(CheckHandle(ObjectKind::login, login).get(), nullptr);
}

TEST_F(LoginTest, ArgumentsAndRefusals)
{
    CommDevice::Script script;
    // The device's result 10 has to come back unchanged as Login's return value.
    script.results = {10, 10};
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    int rc = -1;
    Login(device.Port(), rc);
    EXPECT_EQ(rc, 10);
    auto* channel = new ClientTCP;
    auto* login = new CLogin(channel, nullptr);
    // One reference spans the three refused calls, so the channel outlasts each of them.
    channel->AddRef();
    EXPECT_EQ(login->Login(nullptr, 1, "ID", "u", "p", 0, nullptr), 100);
    EXPECT_EQ(login->Login("127.0.0.1", 1, nullptr, "u", "p", 0, nullptr), 100);
    EXPECT_EQ(login->Login(std::string(132, '1').c_str(), 1, "ID", "u", "p", 0, nullptr), 100);
    channel->Release();
}

// Server messages fed straight into the session's channel.
class ServerMessageTest : public LoginTest {
protected:
    void SetUp() override
    {
        LoginTest::SetUp();
        channel = new ClientTCP;
        login = new CLogin(channel, nullptr);
        channel->AddRef();
        // No Login runs in this fixture, so the type and the receiving flag are set by hand; with
        // the flag at 0, message 8 raises no notice.
        channel->SetType(ChannelBase::kLoginSession);
        login->SetReceiving(1);
    }
    void TearDown() override
    {
        channel->Release();
        LoginTest::TearDown();
    }
    // Puts head and body in one buffer and delivers it on the test's own thread, so any notice is
    // in the list when Push returns.
    void Push(uint32_t command, const std::vector<unsigned char>& body, uint32_t sequence = 0,
              uint32_t version = 0, uint32_t param = 0)
    {
        std::vector<unsigned char> packet(kCommHeadSize);
        EncodeCommHead(COMM_HEAD{kCommMagic, command, sequence, version, param, 0, uint32_t(body.size())},
                       packet.data());
        packet.insert(packet.end(), body.begin(), body.end());
        // A failure here leaves only Push; the calling test goes on.
        ASSERT_EQ(channel->OnReceive(packet.data(), uint32_t(packet.size())), 0);
    }

    ClientTCP* channel = nullptr;
    CLogin* login = nullptr;
};

TEST_F(ServerMessageTest, RingsOfFourCarryTheMessages)
{
    for (int i = 0; i < 5; ++i)
        Push(8, std::vector<unsigned char>(30, uint8_t(i)));
    Push(100, {1});
    Push(101, std::vector<unsigned char>(300, 7));
    Push(102, {2});
    Push(21, {3});
    Push(104, {4});
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls[0].code, 3);
    EXPECT_EQ(calls[4].record, calls[0].record);  // the fifth reuses the first entry
    auto* first = static_cast<_SERVER_MSG_SHORT_S*>(calls[4].record);
    // The fifth push has i = 4, and its bytes have replaced those of the first in the shared
    // entry.
    EXPECT_EQ(first->body[22], 4);
    EXPECT_EQ(first->head.handle, login);
    EXPECT_EQ(calls[5].code, 10);
    EXPECT_EQ(calls[6].code, 12);
    EXPECT_EQ(static_cast<_SERVER_MSG_LONG_S*>(calls[6].record)->body[191], 7);
    EXPECT_EQ(calls[7].code, 11);
    EXPECT_EQ(calls[8].code, 9);
    EXPECT_EQ(calls[9].code, 20);
    login->SetReceiving(0);
    Push(8, {9});
    EXPECT_EQ(Calls().size(), 10u);  // not receiving: nothing
}

TEST_F(ServerMessageTest, PiecedDataMessageIsBoundedAndComplete)
{
    // The first piece is 23 + 1001 = 1024 bytes, and its first 23 are not part of the data. Later
    // pieces therefore start 23 lower: piece 1 at 1024 - 23 = 1001, piece 2 at 2048 - 23 = 2025,
    // with 2148 - 23 = 2125 bytes in total.
    std::vector<unsigned char> piece0(23 + 1001, 0xA0), piece1(1024, 0xA1), piece2(100, 0xA2);
    Push(20, piece0, 3, 77, 0);
    Push(20, piece1, 3, 77, 1);
    // Carries the same 77 as the message being gathered, but piece 100 would start at 100 * 1024 -
    // 23 = 102377. It must neither complete the message nor disturb the pieces already held.
    Push(20, std::vector<unsigned char>(1024, 0xEE), 200, 77, 100);  // past the buffer: dropped
    EXPECT_TRUE(Calls().empty());
    Push(20, piece2, 3, 77, 2);
    auto calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, 8);
    auto* entry = static_cast<_SERVER_MSG_DATA_S*>(calls[0].record);
    EXPECT_EQ(entry->totalLength, 2u * 1024 + 100 - 23);
    EXPECT_EQ(entry->word12, 77u);
    EXPECT_EQ(entry->data[0], 0xA0);
    EXPECT_EQ(entry->data[1024 - 23], 0xA1);
    EXPECT_EQ(entry->data[2 * 1024 - 23], 0xA2);
    // An empty body is valid here: the state reported is the head's param, 100.
    Push(2, {}, 0, 0, 100);
    calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].code, 5);
    EXPECT_EQ(static_cast<_UPGRADE_STATE_S*>(calls[1].record)->state, 100);
}

}  // namespace
