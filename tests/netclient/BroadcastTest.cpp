// Voice broadcast against simulated devices of several audio selectors.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/Broadcast.h"
#include "netclient/ChannelBase.h"
#include "netclient/ChannelOpen.h"
#include "netclient/Notice.h"
#include "netclient/ObjectBase.h"
#include "tests/netclient/ChannelFixture.h"
#include "tools/commdev/CommDevice.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Guards g_notices, which OnNotice fills and the tests read; g_changed wakes WaitForNotices. They
// are globals because the callback is a plain function that gets no context of its own.
std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<std::pair<int, _BROADCAST_DEV_INFO_S>> g_notices;

// Copies the record by value, so a test can still look at it once the callback has returned. Only
// codes 6 (a failed open) and 7 (a lost device) are taken, since the cast to _BROADCAST_DEV_INFO_S
// is made for those records alone.
int OnNotice(int code, void* record)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (code == 6 || code == 7)
        g_notices.emplace_back(code, *static_cast<_BROADCAST_DEV_INFO_S*>(record));
    g_changed.notify_all();
    return 0;
}

// Waits at most five seconds. The count is tested under the lock before sleeping, so notices that
// came before the call are included and a spurious wake-up does not end the wait.
bool WaitForNotices(size_t count)
{
    std::unique_lock<std::mutex> guard(g_mutex);
    return g_changed.wait_for(guard, std::chrono::seconds(5), [&] { return g_notices.size() >= count; });
}

// Returns a copy, so the caller can walk through it without the lock even if another notice is
// appended meanwhile.
std::vector<std::pair<int, _BROADCAST_DEV_INFO_S>> Notices()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_notices;
}

// The packets a device read on its broadcast connections.
std::vector<CommDevice::Packet> BroadcastPackets(CommDevice& device)
{
    std::vector<CommDevice::Packet> packets;
    for (const CommDevice::Packet& packet : device.Packets()) {
        if (packet.openCommand == commwire::kOpenTalk)
            packets.push_back(packet);
    }
    return packets;
}

// Add sends "12345" unless told otherwise, so a device made with another password refuses the
// open. The device type 7 comes back later in record132.
std::unique_ptr<CommDevice> Device(uint32_t selector, const std::string& password = "12345")
{
    CommDevice::Script script;
    script.audioSelector = selector;
    script.deviceType = 7;
    script.password = password;
    auto device = std::make_unique<CommDevice>(script);
    EXPECT_TRUE(device->Start());
    return device;
}

TEST(BroadcastSelector, EverySelectorAlsoReachesSelectorZero)
{
    // Selector 0xFFFF reaches devices of 0xFFFF and of 0, but it is no wildcard: 5 is not reached.
    // The other selectors listed reach only their equal, so 5 does not reach 0, and 0xFFFE gets no
    // special treatment.
    struct Row {
        uint32_t selector, audioSelector;
        bool reaches;
    } rows[] = {
        {0xFFFF, 0, true},  {0xFFFF, 0xFFFF, true}, {0xFFFF, 5, false}, {0, 0, true},
        {0, 0xFFFF, false}, {5, 5, true},           {5, 0, false},      {0xFFFE, 0, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(BroadcastManager::SelectorReaches(row.selector, row.audioSelector), row.reaches)
            << row.selector << " " << row.audioSelector;
}

// The manager is one instance shared by the whole process, so each test starts it in SetUp and
// closes it in TearDown; otherwise devices would carry over into the next test.
class BroadcastTest : public ChannelFixture {
protected:
    BroadcastTest() : ChannelFixture(OnNotice, 300) {}
    void SetUp() override
    {
        ChannelFixture::SetUp();
        manager.Start(nullptr);
    }
    void Forget() override
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_notices.clear();
    }
    void TearDown() override
    {
        // An open may still be running when Close returns. It has to end before the base fixture
        // is taken down, hence the wait between the two.
        manager.Close();
        EXPECT_TRUE(manager.WaitForOpens(5000));
        ChannelFixture::TearDown();
    }
    // A result of 0 means the device was listed, not that it opened: even a device that refuses
    // the password gets a handle. Call WaitForOpens before relying on the connection.
    void* Add(CommDevice& device, const char* id = "ID", const char* password = "12345")
    {
        void* handle = nullptr;
        EXPECT_EQ(manager.Add("127.0.0.1", device.Port(), id, "admin", password, &handle), 0);
        return handle;
    }
    // A bare cast without the check that CheckHandle makes, so use it only for a device the
    // manager still lists.
    static CVoiceBroadcast* Of(void* handle) { return static_cast<CVoiceBroadcast*>(handle); }
    BroadcastManager& manager = BroadcastManager::Instance();
};

TEST_F(BroadcastTest, ABlockReachesTheOpenDevicesOfItsSelector)
{
    auto zero = Device(0), every = Device(0xFFFF), five = Device(5);
    Add(*zero);
    Add(*every);
    void* fiveHandle = Add(*five);
    ASSERT_TRUE(manager.WaitForOpens(5000));
    EXPECT_TRUE(Of(fiveHandle)->IsOpen());
    EXPECT_EQ(Of(fiveHandle)->AudioSelector(), 5u);
    // The request carries the fixed kSelectorBroadcast; the 5 seen above is the selector from the
    // device's own script, not something the caller passed.
    EXPECT_EQ(five->Requests().at(0).texts.selector, commwire::kSelectorBroadcast);

    // One byte more than the largest block accepted. Since 7 is odd, i * 7 takes 256 different
    // values before repeating, so a payload shifted by a few bytes would not compare equal.
    Bytes block(1025);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 7);
    EXPECT_EQ(manager.Send(block.data(), 1024, 0xFFFF), 0);
    // 1024 bytes pass and 1025 are refused with 105, whichever selector is given.
    EXPECT_EQ(manager.Send(block.data(), 1025, 0xFFFF), 105);
    EXPECT_EQ(manager.Send(block.data(), 1025, 5), 105);
    EXPECT_EQ(manager.Send(block.data(), 16, 5), 0);
    EXPECT_EQ(manager.Send(block.data(), 8, 0), 0);
    EXPECT_EQ(manager.Send(nullptr, 8, 0), 0);  // nothing to send
    EXPECT_EQ(manager.Send(block.data(), 0, 0), 0);
    EXPECT_EQ(manager.Send(block.data(), 4, 0xFFFF), 0);

    // What each device read, in order; a block refused or sent to another
    // selector would stand between them.
    struct Expect {
        CommDevice* device;
        std::vector<uint32_t> lengths;
    } expects[] = {{zero.get(), {1024, 8, 4}}, {every.get(), {1024, 4}}, {five.get(), {16}}};
    // The two accepted sends to 0xFFFF bring 1024 and 4 bytes to zero and every, the send to 0
    // brings 8 to zero alone, and the send to 5 brings 16 to five alone.
    for (const Expect& expect : expects) {
        ASSERT_TRUE(expect.device->WaitForPackets(expect.lengths.size()));
        const std::vector<CommDevice::Packet> packets = BroadcastPackets(*expect.device);
        ASSERT_EQ(packets.size(), expect.lengths.size());
        for (size_t i = 0; i < packets.size(); ++i) {
            const commwire::Head& head = packets[i].head;
            EXPECT_EQ(head.magic, commwire::kMagic);
            EXPECT_EQ(head.command, commwire::kTalkData);
            // The OR is zero only if all four fields are zero.
            EXPECT_EQ(head.sequence | head.version | head.param | head.result, 0u);
            ASSERT_EQ(head.length, expect.lengths[i]);
            // The stored bytes include the 28-byte head, so the comparison with the block starts
            // behind it.
            EXPECT_TRUE(std::equal(packets[i].bytes.begin() + 28, packets[i].bytes.end(), block.begin()));
        }
    }
}

TEST_F(BroadcastTest, AddingAnOpenDeviceAgainGivesItsHandleWithoutAnotherOpen)
{
    auto device = Device(0);
    void* first = Add(*device);
    ASSERT_TRUE(manager.WaitForOpens(5000));
    EXPECT_EQ(Add(*device), first);
    EXPECT_NE(Add(*device, "other ID"), first);  // another device text is another device
    ASSERT_TRUE(manager.WaitForOpens(5000));
    // Three calls of Add but two requests: the first and the one for "other ID". The repeated Add
    // sent nothing.
    EXPECT_EQ(device->Requests().size(), 2u);
    EXPECT_EQ(manager.DeviceCount(), 2u);
}

TEST_F(BroadcastTest, AllRecordsAreSizedByTheRecordOfThisBuild)
{
    auto zero = Device(0), five = Device(5);
    void* a = Add(*zero, "first");
    void* b = Add(*five, "second");
    ASSERT_TRUE(manager.WaitForOpens(5000));
    const uint32_t one = sizeof(_BROADCAST_DEV_INFO_S);
    uint32_t size = 0;
    // A null buffer asks for the size only: the call succeeds and reports room for both records.
    EXPECT_EQ(manager.AllInfo(nullptr, size), 0);
    EXPECT_EQ(size, 2 * one);
    _BROADCAST_DEV_INFO_S records[2]{};
    // The size goes in as the room available and comes out as the room needed, even on refusal, so
    // it has to be set again before each call.
    size = 400;
    EXPECT_EQ(manager.AllInfo(records, size), 105);
    EXPECT_EQ(size, 2 * one);
    EXPECT_EQ(records[0].handle, nullptr);  // nothing written
    // One byte short is refused as well; the list is never cut down to the records that fit.
    size = 2 * one - 1;
    EXPECT_EQ(manager.AllInfo(records, size), 105);
    size = 2 * one;
    ASSERT_EQ(manager.AllInfo(records, size), 0);
    // The records come in the order in which the devices were added.
    EXPECT_EQ(records[0].handle, a);
    EXPECT_EQ(records[1].handle, b);
    EXPECT_STREQ(records[1].address, "127.0.0.1");
    EXPECT_EQ(records[1].port, five->Port());
    EXPECT_STREQ(records[1].idText, "second");
    EXPECT_STREQ(records[1].user, "admin");
    EXPECT_STREQ(records[1].password, "");  // never handed back in clear
    EXPECT_EQ(records[1].one, 1u);
    EXPECT_EQ(records[1].record132, 7u);  // the device type of the answer
    EXPECT_EQ(records[1].audioSelector, 5u);
    _BROADCAST_DEV_INFO_S single{};
    ASSERT_EQ(manager.Info(*Of(b), single), 0);
    // memcmp also covers padding and the bytes behind each text's terminator. Both records
    // therefore start zeroed, and Info and AllInfo must fill them alike.
    EXPECT_EQ(std::memcmp(&single, &records[1], sizeof single), 0);
}

TEST_F(BroadcastTest, DeleteSendsTheStopAndClosesWithoutANotice)
{
    auto device = Device(0);
    void* handle = Add(*device);
    ASSERT_TRUE(manager.WaitForOpens(5000));
    {
        // The reference ends with this block, before the wait for the connection to close, so the
        // test does not hold the object itself meanwhile.
        HandleRef held = CheckHandle(ObjectKind::broadcast, handle);
        ASSERT_TRUE(held);
        EXPECT_EQ(manager.Remove(*held.As<CVoiceBroadcast>()), 0);
    }
    ASSERT_TRUE(device->WaitForPeerCloses(1));
    const std::vector<CommDevice::Packet> packets = BroadcastPackets(*device);
    // No talk data was sent, so the stop, a bare head without a body, is the only packet.
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].head.command, commwire::kBroadcastStop);
    EXPECT_EQ(packets[0].head.param, 1u);
    EXPECT_EQ(packets[0].head.length, 0u);
    EXPECT_EQ(manager.DeviceCount(), 0u);
    EXPECT_FALSE(CheckHandle(ObjectKind::broadcast, handle));
    EXPECT_TRUE(Notices().empty());
}

TEST_F(BroadcastTest, CloseAllStopsEveryDeviceAndAddWaitsForTheNextStart)
{
    auto zero = Device(0), five = Device(5);
    Add(*zero);
    Add(*five);
    ASSERT_TRUE(manager.WaitForOpens(5000));
    EXPECT_TRUE(manager.Close());
    for (CommDevice* device : {zero.get(), five.get()}) {
        ASSERT_TRUE(device->WaitForPeerCloses(1));
        ASSERT_EQ(BroadcastPackets(*device).size(), 1u);
        EXPECT_EQ(BroadcastPackets(*device)[0].head.command, commwire::kBroadcastStop);
    }
    // The first Close reports true for a running manager; a second one finds it closed already and
    // reports false.
    EXPECT_FALSE(manager.Close());
    void* handle = nullptr;
    // While the manager is closed, Add and Send both answer 1, and no request reaches the device.
    EXPECT_EQ(manager.Add("127.0.0.1", zero->Port(), "ID", "admin", "12345", &handle), 1);
    EXPECT_EQ(manager.Send("abcd", 4, 0), 1);
    manager.Start(nullptr);
    EXPECT_NE(Add(*zero), nullptr);
    ASSERT_TRUE(manager.WaitForOpens(5000));
    // One request from before the Close and one from after the new Start; the refused Add between
    // them left none.
    EXPECT_EQ(zero->Requests().size(), 2u);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(BroadcastTest, AFailedOpenIsNoticedOnceAndStaysListed)
{
    // The device expects "other" while Add sends "12345", which makes the open fail.
    auto device = Device(0, "other");
    void* handle = Add(*device, "refusing");
    ASSERT_TRUE(manager.WaitForOpens(5000));
    ASSERT_TRUE(WaitForNotices(1));
    const auto notices = Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, 6);
    EXPECT_EQ(notices[0].second.handle, handle);
    EXPECT_STREQ(notices[0].second.idText, "refusing");
    EXPECT_EQ(notices[0].second.port, device->Port());
    EXPECT_EQ(manager.DeviceCount(), 1u);
    EXPECT_NE(Add(*device, "refusing"), handle);  // it never opened: a new entry
    ASSERT_TRUE(manager.WaitForOpens(5000));
    EXPECT_EQ(manager.DeviceCount(), 2u);
}

TEST_F(BroadcastTest, ALostDeviceIsNoticedAndTheNextAddOpensItAgain)
{
    auto device = Device(0);
    // Kept because the replacement device must listen on the same port to count as the same entry.
    const uint16_t port = device->Port();
    void* handle = Add(*device);
    ASSERT_TRUE(manager.WaitForOpens(5000));
    device->Stop();
    ASSERT_TRUE(WaitForNotices(1));
    EXPECT_EQ(Notices()[0].first, 7);
    EXPECT_EQ(Notices()[0].second.handle, handle);
    EXPECT_FALSE(Of(handle)->IsOpen());

    CommDevice::Script script;
    auto again = std::make_unique<CommDevice>(script);
    ASSERT_TRUE(again->Start(port));
    // An entry that was open once is opened again in place and keeps its handle, unlike one whose
    // first open failed, which gets a new entry.
    EXPECT_EQ(Add(*again), handle);
    ASSERT_TRUE(manager.WaitForOpens(5000));
    EXPECT_TRUE(Of(handle)->IsOpen());
    EXPECT_EQ(manager.Send("abcd", 4, 0xFFFF), 0);
    ASSERT_TRUE(again->WaitForPackets(1));
    EXPECT_EQ(BroadcastPackets(*again).at(0).head.length, 4u);
    // Still only the notice of the loss: opening again adds none.
    EXPECT_EQ(Notices().size(), 1u);
    EXPECT_EQ(manager.DeviceCount(), 1u);
}

}  // namespace
