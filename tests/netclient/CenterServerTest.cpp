// Center mode on loopback: simulated devices (commdev's center mode) connect
// to a server of the library, register, and answer its requests by opening
// further connections.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/ChannelBase.h"
#include "netclient/Device.h"
#include "netclient/DevlinkApi.h"
#include "netclient/Login.h"
#include "netclient/Preview.h"
#include "netclient/RecordFile.h"
#include "netclient/RecordSearch.h"
#include "netclient/ServerTCP.h"
#include "tests/netclient/MediaBytes.h"
#include "tools/commdev/CommCenter.h"

namespace {

// What the check callback was told, in order.
struct CheckCall {
    // 1 when a device registers and the server asks whether to take it, 0 when a device is told
    // off line. The tests tell the two apart by this field alone.
    int kind;
    uint32_t type, id, param, address, port;
    std::string idText, user, password;
    // Stays empty when the callback got a null pointer, otherwise holds the first three bytes
    // behind it, as many as the one test that looks at them sends.
    std::vector<uint8_t> extra;
};

// Guards g_calls, g_frames and g_verdict, which the server's callbacks and the test bodies both
// touch. It isn't recursive, so a test must let go of it before it calls WaitCalls or Registered,
// which lock it themselves.
std::mutex g_mutex;
// Shared by both callbacks: a wake may be for a check call or for a frame, so each waiter tests
// its own condition again.
std::condition_variable g_changed;
std::vector<CheckCall> g_calls;
// What OnCheck answers to a registration: 0 lets the device in, -1 has the server refuse it. SetUp
// puts it back to 0.
int g_verdict = 0;

// Records the call, wakes the waiters and answers. The texts are copied into strings, so a test
// can compare them after the callback has returned. An off-line call is answered with 0 whatever
// g_verdict says, and the verdict is read while the lock is still held.
int OnCheck(int kind, uint32_t type, uint32_t id, uint32_t param, uint32_t address, uint32_t port,
            const char* idText, const char* user, const char* password, const void* extra)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    CheckCall call{kind, type, id, param, address, port, idText, user, password, {}};
    if (extra != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(extra);
        call.extra.assign(bytes, bytes + 3);
    }
    g_calls.push_back(call);
    g_changed.notify_all();
    return kind == 1 ? g_verdict : 0;
}

// Takes no lock itself: the caller must hold g_mutex, as the wait condition in WaitCalls does.
size_t CallsOf(int kind)
{
    size_t n = 0;
    for (const CheckCall& call : g_calls)
        n += call.kind == kind ? 1 : 0;
    return n;
}

// Waits up to five seconds for a total, not for new calls: `count` includes all calls of that kind
// since SetUp cleared the list, and a total already reached returns at once. To wait for one more,
// count first and pass that plus one, as Registered does.
bool WaitCalls(int kind, size_t count)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_changed.wait_for(lock, std::chrono::seconds(5), [&] { return CallsOf(kind) >= count; });
}

struct Delivery {
    void* handle;
    unsigned char first;
};
std::vector<Delivery> g_frames;

// Keeps the handle and the first byte only, enough to tell which stream delivered and which frame
// it was. It reads data[0] without looking at the length, so a delivery must have at least one
// byte.
void OnFrame(void* handle, const unsigned char* data, uintptr_t, uintptr_t, uint32_t, const _STREAM_FORMAT_S*)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_frames.push_back({handle, data[0]});
    g_changed.notify_all();
}

class CenterServerTest : public ::testing::Test {
protected:
    // Gives a fresh server and empty records. Tests that run a table call it and TearDown by hand
    // for each case, so that the counts of one case don't run into the next.
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> guard(g_mutex);
            g_calls.clear();
            g_frames.clear();
            g_verdict = 0;
        }
        // The reply wait is a static setting that outlives the fixture, so it is saved here before
        // a test changes it and restored in TearDown.
        replyWait_ = ChannelBase::ReplyWaitMs();
        server_.reset(new ServerTCP);
        // The address goes in as host order, hence the ntohl around inet_addr, while the check
        // callback reports a device's address in network order.
        ASSERT_EQ(server_->OpenService(OnCheck, 0, 7, ntohl(inet_addr("127.0.0.1"))), 0);
    }
    void TearDown() override
    {
        // The simulated devices go while the server still exists, and the reply wait is restored
        // last, once no server is left to use it.
        devices_.clear();
        server_.reset();
        ChannelBase::SetReplyWaitMs(replyWait_);
    }

    // Connects a device but doesn't wait for it to register, which suits devices that are to be
    // refused. The fixture owns it through a pointer, so the reference stays good when later
    // devices make the vector grow, until TearDown.
    CenterDevice& Device(CenterDevice::Script script)
    {
        devices_.emplace_back(new CenterDevice(std::move(script)));
        EXPECT_TRUE(devices_.back()->Connect(server_->GetPort()));
        return *devices_.back();
    }
    // Registered once the check callback heard of it.
    CenterDevice& Registered(CenterDevice::Script script)
    {
        // Counted before the device connects, so that its own call can't be missed: with two
        // devices registered this is 2, and the wait below is for 3. The lambda drops the lock
        // before the connect, since OnCheck needs it to record the call.
        const size_t before = [] {
            std::lock_guard<std::mutex> guard(g_mutex);
            return CallsOf(1);
        }();
        CenterDevice& device = Device(std::move(script));
        EXPECT_TRUE(device.WaitRegistered());
        EXPECT_TRUE(WaitCalls(1, before + 1));
        return device;
    }

    std::unique_ptr<ServerTCP> server_;
    std::vector<std::unique_ptr<CenterDevice>> devices_;
    int32_t replyWait_ = 10000;
};

CenterDevice::Script DeviceScript(uint32_t id)
{
    CenterDevice::Script script;
    script.deviceId = id;
    return script;
}

TEST_F(CenterServerTest, ARegisteredDeviceIsAskedWithWhatItSent)
{
    CenterDevice::Script script = DeviceScript(501);
    script.param = 0x77;
    script.extra = {0xA1, 0xA2, 0xA3};
    CenterDevice& device = Registered(script);
    EXPECT_EQ(server_->DeviceCount(), 1u);
    std::lock_guard<std::mutex> guard(g_mutex);
    ASSERT_EQ(g_calls.size(), 1u);
    const CheckCall& call = g_calls[0];
    EXPECT_EQ(call.kind, 1);
    EXPECT_EQ(call.type, 25u);
    EXPECT_EQ(call.id, 501u);
    EXPECT_EQ(call.param, 0x77u);
    EXPECT_EQ(call.address, inet_addr("127.0.0.1"));
    // The device's own port is picked by the system, so only its presence can be checked.
    EXPECT_NE(call.port, 0u);
    EXPECT_EQ(call.idText, "center-dev");
    EXPECT_EQ(call.user, "admin");
    EXPECT_EQ(call.password, "12345");
    EXPECT_EQ(call.extra, (std::vector<uint8_t>{0xA1, 0xA2, 0xA3}));
    (void)device;
}

TEST_F(CenterServerTest, RefusedRegistrationsCloseTheConnection)
{
    struct Case {
        const char* what;
        size_t bodyLength;
        int verdict;
        size_t asked;  // check calls of kind 1
    };
    // 532 bytes is the body length that gets as far as the callback; 531 is refused without
    // asking, so its verdict plays no part.
    const Case cases[] = {
        {"a registration one byte short", 531, 0, 0},
        {"a head alone", 0, 0, 0},
        {"the check callback answers -1", 532, -1, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        {
            std::lock_guard<std::mutex> guard(g_mutex);
            g_verdict = c.verdict;
        }
        CenterDevice::Script script = DeviceScript(600);
        script.bodyLength = c.bodyLength;
        CenterDevice& device = Device(script);
        EXPECT_TRUE(device.WaitMainClosed()) << c.what;
        if (c.asked != 0) {
            // Refused after the registration: it is told off line as well.
            EXPECT_TRUE(WaitCalls(0, 1)) << c.what;
        }
        std::lock_guard<std::mutex> guard(g_mutex);
        EXPECT_EQ(CallsOf(1), c.asked) << c.what;
        TearDown();
    }
    SetUp();
}

TEST_F(CenterServerTest, AnIdOfTheFullFieldReachesTheCallbackCut)
{
    CenterDevice::Script script = DeviceScript(602);
    script.idText = std::string(66, 'N');
    script.password = "secret";
    Registered(script);
    std::lock_guard<std::mutex> guard(g_mutex);
    ASSERT_EQ(g_calls.size(), 1u);
    // Of the 66 characters sent, the callback sees 32, and the password still arrives whole.
    EXPECT_EQ(g_calls[0].idText, std::string(32, 'N'));
    EXPECT_EQ(g_calls[0].password, "secret");
}

TEST_F(CenterServerTest, ADuplicateIdRemovesBothAndTheIdRegistersAgainAfterwards)
{
    CenterDevice& first = Registered(DeviceScript(700));
    // Device, not Registered: the second one never reaches the callback, so waiting for its call
    // would fail.
    CenterDevice& second = Device(DeviceScript(700));
    EXPECT_TRUE(second.WaitMainClosed());
    EXPECT_TRUE(first.WaitMainClosed());
    EXPECT_TRUE(WaitCalls(0, 1));
    EXPECT_EQ(server_->DeviceCount(), 0u);
    Registered(DeviceScript(700));
    EXPECT_EQ(server_->DeviceCount(), 1u);
    std::lock_guard<std::mutex> guard(g_mutex);
    EXPECT_EQ(CallsOf(1), 2u);  // the duplicate was never asked
    // Only the first device had been announced, so only it is told off line, though both
    // connections were closed.
    EXPECT_EQ(CallsOf(0), 1u);
}

TEST_F(CenterServerTest, RequestResultsWithoutAnObject)
{
    void* handle = nullptr;
    EXPECT_EQ(server_->CS_LogonServer(9999, 0, &handle), ERR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(server_->CS_OpenSearchRecInfo(9999, &handle), ERR_DEVICE_NOT_CONNECTED);
    _OPEN_PREVIEW_INFO_S open{};
    EXPECT_EQ(server_->CS_OpenChannel(9999, &open, &handle), ERR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(server_->CS_BroadcastAddClient(9999, &handle), ERR_FAILURE);

    CenterDevice::Script script = DeviceScript(800);
    // Results are keyed by the request's command. Three different nonzero values all come back to
    // the caller as kNoObject, with the handle left null.
    script.results[15] = 3;   // refuses the login
    script.results[105] = 1;  // and the record search
    script.results[17] = 2;   // and talk
    CenterDevice& device = Registered(script);
    EXPECT_EQ(server_->CS_LogonServer(800, 0, &handle), ServerTCP::kNoObject);
    EXPECT_EQ(server_->CS_OpenSearchRecInfo(800, &handle), ServerTCP::kNoObject);
    EXPECT_EQ(server_->CS_TalkRequest(800, nullptr, 0, &handle), ServerTCP::kNoObject);
    EXPECT_EQ(handle, nullptr);
    ASSERT_TRUE(device.WaitRequests(3));
    const std::vector<commwire::Head> asked = device.Requests();
    EXPECT_EQ(asked[0].command, 15u);
    EXPECT_EQ(asked[1].command, 105u);
    EXPECT_EQ(asked[2].command, 17u);
}

TEST_F(CenterServerTest, TheStopOfADatagramStreamNamesItsPortAndChannel)
{
    server_->StopUdpCenterStream(404, 1, 5000);  // nobody registered: nothing sent
    CenterDevice& device = Registered(DeviceScript(840));
    // The port travels in the head's sequence and the stream in its param. 0x0103 is subflow 1
    // over channel 3, packed as the open of channel 2, subflow 1 is sent as 0x0102.
    server_->StopUdpCenterStream(840, 0x0103, 41000);
    ASSERT_TRUE(device.WaitRequests(1));
    const commwire::Head stop = device.Requests()[0];
    EXPECT_EQ(stop.command, 22u);
    EXPECT_EQ(stop.sequence, 41000u);
    EXPECT_EQ(stop.version, 1u);
    EXPECT_EQ(stop.param, 0x0103u);
    EXPECT_EQ(stop.length, 0u);
}

TEST_F(CenterServerTest, ARequestWakesAtOnceWhenTheMainConnectionDrops)
{
    // A reply wait far beyond the test's bound: only the drop can end it.
    ChannelBase::SetReplyWaitMs(600000);
    CenterDevice::Script script = DeviceScript(810);
    script.silent = {15};
    CenterDevice& device = Registered(script);
    // Closes the main connection only after the login request has reached the device, so the drop
    // comes while the request is out and unanswered.
    std::thread dropper([&] {
        device.WaitRequests(1);
        device.CloseMain();
    });
    void* handle = nullptr;
    EXPECT_EQ(server_->CS_LogonServer(810, 0, &handle), ERR_NO_REPLY);
    dropper.join();
    EXPECT_TRUE(WaitCalls(0, 1));
    EXPECT_EQ(server_->DeviceCount(), 0u);
}

TEST_F(CenterServerTest, AnswersThatAreNotTheDevicesAreDroppedUnheard)
{
    struct Case {
        const char* what;
        const char* from;
        uint32_t id;
    };
    const Case cases[] = {
        {"the device's ID from another address", "127.0.0.2", 0},
        {"an ID nobody registered", "127.0.0.1", 12345},
    };
    for (const Case& c : cases) {
        SetUp();
        // Must come after SetUp, which would otherwise save 300 as the value to restore. It is
        // short because each case waits it out in full before ERR_NO_REPLY.
        ChannelBase::SetReplyWaitMs(300);
        CenterDevice::Script script = DeviceScript(820);
        script.answerFrom = c.from;
        script.answerId = c.id;
        CenterDevice& device = Registered(script);
        void* handle = nullptr;
        EXPECT_EQ(server_->CS_LogonServer(820, 0, &handle), ERR_NO_REPLY) << c.what;
        EXPECT_EQ(handle, nullptr) << c.what;
        EXPECT_TRUE(device.WaitAnswerClosed(15)) << c.what;
        {
            DeviceRef registered = server_->QueryDeviceObj(820);
            ASSERT_TRUE(registered) << c.what;
            EXPECT_EQ(registered->Get(CDevice::kLoginSlot), nullptr) << c.what;
        }
        TearDown();
    }
    SetUp();
}

TEST_F(CenterServerTest, AClosedStreamLeavesItsSlotForTheNextOpen)
{
    CenterDevice& device = Registered(DeviceScript(830));
    _OPEN_PREVIEW_INFO_S open{};
    open.channel = 3;
    void* first = nullptr;
    ASSERT_EQ(server_->CS_OpenChannel(830, &open, &first), 0);
    static_cast<CPreview*>(first)->Close();
    // Waits until the device has seen the close, then opens the same channel again. A slot still
    // taken would give kAlreadyOpen instead of 0.
    EXPECT_TRUE(device.WaitAnswerClosed(16));
    void* second = nullptr;
    ASSERT_EQ(server_->CS_OpenChannel(830, &open, &second), 0);
    EXPECT_NE(second, nullptr);
    DeviceRef registered = server_->QueryDeviceObj(830);
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->GetPreview(3, false), second);
    EXPECT_EQ(registered->OpenFailures(3, false), 0u);
}

TEST_F(CenterServerTest, EveryChannelKindIsServed)
{
    CenterDevice::Script script = DeviceScript(900);
    CenterDevice& device = Registered(script);
    void* login = nullptr;
    ASSERT_EQ(server_->CS_LogonServer(900, 0x55, &login), 0);
    ASSERT_NE(login, nullptr);
    const _SERVER_INFO_S info = static_cast<CLogin*>(login)->ServerInfo();
    EXPECT_EQ(info.handle, login);
    EXPECT_STREQ(info.address, "127.0.0.1");
    EXPECT_STREQ(info.deviceName, "center-dev");
    EXPECT_EQ(info.deviceId, 900u);
    EXPECT_EQ(info.userValue, 0x55u);
    void* again = nullptr;
    // A second login gives back the object that is there and sends the device nothing, which is
    // why the stream's open is request 1 below and four requests are all that is waited for.
    EXPECT_EQ(server_->CS_LogonServer(900, 0, &again), 0);
    EXPECT_EQ(again, login);

    _OPEN_PREVIEW_INFO_S open{};
    open.channel = 2;
    open.subflow = 1;
    open.callback = OnFrame;
    void* stream = nullptr;
    ASSERT_EQ(server_->CS_OpenChannel(900, &open, &stream), 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(static_cast<CPreview*>(stream)->Info().channel, 2u);
    ASSERT_TRUE(device.SendOn(16, mediabytes::Frame(mediabytes::kKey, 4, 1500)));
    {
        std::unique_lock<std::mutex> lock(g_mutex);
        ASSERT_TRUE(g_changed.wait_for(lock, std::chrono::seconds(5), [] { return !g_frames.empty(); }));
        EXPECT_EQ(g_frames[0].handle, stream);
        EXPECT_EQ(g_frames[0].first, 4);
    }

    void* search = nullptr;
    ASSERT_EQ(server_->CS_OpenSearchRecInfo(900, &search), 0);
    EXPECT_TRUE(static_cast<CObjectBase*>(search)->IsKindOf(ObjectKind::recordSearch));

    _REC_FILE_OPEN_S file{};
    void* record = nullptr;
    ASSERT_EQ(server_->CS_OpenFile(900, &file, &record), 0);
    EXPECT_TRUE(static_cast<CObjectBase*>(record)->IsKindOf(ObjectKind::recordFile));
    EXPECT_FALSE(static_cast<CRecordFile*>(record)->StreamMode());

    ASSERT_TRUE(device.WaitRequests(4));
    const std::vector<commwire::Head> asked = device.Requests();
    EXPECT_EQ(asked[1].command, 16u);
    EXPECT_EQ(asked[1].param, 0x0102u);
    EXPECT_EQ(asked[1].version, 0u);  // TCP
    for (const CenterDevice::Answer& answer : device.Answers()) {
        if (answer.command == 106) {
            ASSERT_EQ(answer.packets.size(), 1u);
            EXPECT_EQ(answer.packets[0].command, 23u);
            EXPECT_EQ(answer.packets[0].length, 512u);
        }
    }

    // The device goes: every object's connection closes with it.
    device.CloseMain();
    EXPECT_TRUE(WaitCalls(0, 1));
    for (uint32_t command : {15u, 16u, 105u, 106u})
        EXPECT_TRUE(device.WaitAnswerClosed(command)) << command;
}

TEST_F(CenterServerTest, RepeatedOpensOfAnOpenStreamDisconnectTheDevice)
{
    CenterDevice& device = Registered(DeviceScript(910));
    _OPEN_PREVIEW_INFO_S open{};
    open.channel = 1;
    void* stream = nullptr;
    ASSERT_EQ(server_->CS_OpenChannel(910, &open, &stream), 0);
    for (int i = 1; i <= 10; ++i) {
        void* again = nullptr;
        ASSERT_EQ(server_->CS_OpenChannel(910, &open, &again), ServerTCP::kAlreadyOpen) << i;
        EXPECT_EQ(again, stream);
    }
    // Ten repeats are borne. A wait of 0 only looks at the state now. The eleventh repeat returns
    // the same kAlreadyOpen, so the dropped connection is the only sign that the limit was passed.
    EXPECT_FALSE(device.WaitMainClosed(0));
    void* again = nullptr;
    EXPECT_EQ(server_->CS_OpenChannel(910, &open, &again), ServerTCP::kAlreadyOpen);
    EXPECT_TRUE(device.WaitMainClosed());
    EXPECT_TRUE(WaitCalls(0, 1));
}

TEST_F(CenterServerTest, ClosingTheServiceTellsEveryDeviceOffLineOnce)
{
    CenterDevice* devices[] = {&Registered(DeviceScript(1)), &Registered(DeviceScript(2)),
                               &Registered(DeviceScript(3))};
    server_->CloseService();
    for (CenterDevice* device : devices)
        EXPECT_TRUE(device->WaitMainClosed());
    std::lock_guard<std::mutex> guard(g_mutex);
    // Counted without a wait: the off-line calls must have been made by the time CloseService
    // returned and the devices saw their connections close.
    ASSERT_EQ(CallsOf(0), 3u);
    std::vector<uint32_t> ids;
    for (const CheckCall& call : g_calls) {
        if (call.kind == 0)
            ids.push_back(call.id);
    }
    // Sorted because the order in which devices are told is not part of the check; 1, 2, 3 then
    // shows that each was told exactly once.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3}));
}

}  // namespace
