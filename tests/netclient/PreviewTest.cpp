/*
 * Runs previews of channel 1 against a simulated device and checks which media frames and loss
 * notices come back. Two callbacks copy what they receive into mutex-guarded global lists, and a
 * condition variable lets the test body wait for those lists to grow. The usual path is to script
 * and start a device, open a preview through the fixture, push media steps, wait for the expected
 * counts and then compare the lists. The lists are shared by all cases, so a test with several
 * cases calls SetUp again before each one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/ChannelBase.h"
#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/Notice.h"
#include "netclient/ObjectBase.h"
#include "netclient/Preview.h"
#include "tests/netclient/ChannelFixture.h"
#include "tools/commdev/CommDevice.h"

namespace {

// One call of the data callback. Of the data only the first byte is kept: the pushed steps carry
// their number as fill, so 2 here means the frame made with Step::Of(Step::kKey, 2, ...).
struct Delivery {
    void* handle;
    unsigned char first;
    uintptr_t user, context;
    uint32_t kind;
};

// Guards both lists below. It is not recursive, so WaitFor must be called before a test takes its
// own lock_guard.
std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<Delivery> g_deliveries;
std::vector<_PREVIEW_CHN_INFO_S> g_notices;

void OnData(void* handle, const unsigned char* data, uintptr_t user, uintptr_t context, uint32_t kind,
            const _STREAM_FORMAT_S*)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_deliveries.push_back({handle, data[0], user, context, kind});
    g_changed.notify_all();
}

int OnNotice(int code, void* record)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    // The record is cast only for code 1. Another code still wakes the waiter, which then finds
    // its counts unchanged and goes on waiting.
    if (code == 1)
        g_notices.push_back(*static_cast<_PREVIEW_CHN_INFO_S*>(record));
    g_changed.notify_all();
    return 0;
}

// Waits at most 5 s until the deliveries and notices reach the counts.
bool WaitFor(size_t deliveries, size_t notices)
{
    std::unique_lock<std::mutex> guard(g_mutex);
    // The counts are lower bounds, so one item too many also ends the wait. Tests that need an
    // exact number compare the sizes afterwards.
    return g_changed.wait_for(guard, std::chrono::seconds(5), [&] {
        return g_deliveries.size() >= deliveries && g_notices.size() >= notices;
    });
}

using Step = CommDevice::MediaStep;

// The step is taken by value, so only the returned copy carries the changed magic.
Step WithMagic(Step step, uint32_t magic)
{
    step.magic = magic;
    return step;
}

// A device that answers with its name, identity, type and the stream format
// of channel 1, and keeps a refused connection open so that only the
// library can close it.
CommDevice::Script Device(uint32_t deviceType, uint32_t width, uint32_t height)
{
    CommDevice::Script script;
    script.name = "cam";
    script.deviceId = 4711;
    script.deviceType = deviceType;
    script.closeAfterRefusal = false;
    // The key 1 has to match the channel that Open requests.
    commwire::StreamFormat& format = script.streams[1];
    format.videoType = 7;
    format.height = height;
    format.width = width;
    format.audioType = 9;
    return script;
}

class PreviewTest : public ChannelFixture {
protected:
    PreviewTest() : ChannelFixture(OnNotice) {}
    void Forget() override
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_deliveries.clear();
        g_notices.clear();
    }

    // Opens channel 1 against the device.
    void* Open(CommDevice& device)
    {
        _OPEN_PREVIEW_INFO_S record{};
        // The two markers differ, so a callback that got them swapped would fail the checks on
        // user and context.
        record.userValue = 0x11;
        record.channel = 1;
        record.callback = OnData;
        record.context = 0x22;
        void* handle = nullptr;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
        // After a failed open the handle stays null, and the caller's ASSERT_NE stops the test.
        EXPECT_EQ(OpenPreview(device.Port(), record, handle), 0);
        const auto seen = device.Requests();
        EXPECT_EQ(seen.size(), 1u);
        if (!seen.empty()) {
            EXPECT_EQ(seen[0].texts.selector, 1u);  // channel 1, main stream
        }
        return handle;
    }

    // NET_OpenPreviewChn's steps: channel and preview, the export's reference
    // around the open, the handle only on success.
    static int OpenPreview(uint16_t port, const _OPEN_PREVIEW_INFO_S& record, void*& handle)
    {
        auto* channel = new ClientTCP;
        auto* preview = new CPreview(channel, nullptr);
        // This reference is held until after the handle is stored and is released on the failure
        // path too.
        channel->AddRef();
        const int rc = preview->Open("127.0.0.1", port, "ID", "admin", "12345", record, nullptr);
        if (rc == 0)
            handle = preview;
        channel->Release();
        return rc;
    }

    // NET_ReadPreviewChnInfo and NET_ClosePreviewChn through the handle check.
    static bool ReadInfo(void* handle, _PREVIEW_CHN_INFO_S& info)
    {
        // The reference stays in scope while the object is used. A handle that fails the check
        // gives false and leaves info untouched.
        HandleRef object = CheckHandle(ObjectKind::preview, handle);
        if (!object)
            return false;
        info = object.As<CPreview>()->Info();
        return true;
    }
    static void Close(void* handle)
    {
        HandleRef object = CheckHandle(ObjectKind::preview, handle);
        if (object)
            object.As<CPreview>()->Close();
    }
};

}  // namespace

TEST_F(PreviewTest, FramesFromTheFirstKeyFrameCarryTheDevicesKinds)
{
    struct Case {
        const char* name;
        uint32_t deviceType, width, height;
        uint32_t videoKind, audioKind;
    };
    // Type 25 passes on the 7 and 9 of the scripted format. Type 5 replaces both: 352x288 becomes
    // 2, 300x300 becomes 0xFFFF, and audio is 256 whatever the size.
    const Case cases[] = {
        {"type 25 names its own kinds", 25, 352, 288, 7, 9},
        {"type 5: the picture size code", 5, 352, 288, 2, 256},
        {"type 5, a size without a code", 5, 300, 300, 0xFFFF, 256},
    };
    for (const Case& c : cases) {
        SetUp();
        CommDevice device(Device(c.deviceType, c.width, c.height));
        ASSERT_TRUE(device.Start());
        void* handle = Open(device);
        ASSERT_NE(handle, nullptr) << c.name;
        // The audio's number is its fill byte: audio numbers are not frame numbers.
        ASSERT_EQ(device.PushMedia({Step::Of(Step::kP, 1, 100), Step::Of(Step::kKey, 2, 3000),
                                    Step::Of(Step::kP, 3, 500), Step::Of(Step::kAudio, 0x55, 320)}),
                  1);
        ASSERT_TRUE(WaitFor(3, 0)) << c.name;
        {
            // The inner block releases the lock before ReadInfo and Close, so a callback running
            // meanwhile can still take the mutex.
            std::lock_guard<std::mutex> guard(g_mutex);
            ASSERT_EQ(g_deliveries.size(), 3u) << c.name;
            EXPECT_EQ(g_deliveries[0].first, 2) << c.name;
            EXPECT_EQ(g_deliveries[0].kind, c.videoKind) << c.name;
            EXPECT_EQ(g_deliveries[1].first, 3) << c.name;
            EXPECT_EQ(g_deliveries[2].first, 0x55) << c.name;
            EXPECT_EQ(g_deliveries[2].kind, c.audioKind) << c.name;
            EXPECT_EQ(g_deliveries[0].handle, handle);
            EXPECT_EQ(g_deliveries[0].user, 0x11u);
            EXPECT_EQ(g_deliveries[0].context, 0x22u);
        }
        _PREVIEW_CHN_INFO_S info{};
        ASSERT_TRUE(ReadInfo(handle, info));
        EXPECT_EQ(info.handle, handle);
        EXPECT_STREQ(info.address, "127.0.0.1");
        EXPECT_EQ(info.port, device.Port());
        EXPECT_STREQ(info.deviceName, "cam");
        EXPECT_STREQ(info.user, "admin");
        EXPECT_STREQ(info.password, "");  // opened with "12345"
        EXPECT_EQ(info.channel, 1u);
        // The info holds the kind handed to the callback, not the device's raw value: for type 5
        // at 352x288 it is 2, although the device sent 7.
        EXPECT_EQ(info.videoType, c.videoKind) << c.name;
        EXPECT_EQ(info.format.audioType, c.audioKind) << c.name;
        EXPECT_EQ(info.deviceId, 4711u);
        EXPECT_EQ(info.one, 1u);
        // A close raises no notice and ends the connection.
        Close(handle);
        EXPECT_TRUE(device.WaitForPeerCloses(1)) << c.name;
        std::lock_guard<std::mutex> guard(g_mutex);
        EXPECT_TRUE(g_notices.empty()) << c.name;
    }
}

TEST_F(PreviewTest, AMalformedPacketEndsTheChannelWithOneNotice)
{
    struct Case {
        const char* name;
        Step packet;
    };
    // Each packet is malformed in one way: its magic, its audio length, its video piece length or
    // its piece index.
    const Case cases[] = {
        {"bad magic", WithMagic(Step::Of(Step::kKey, 2, 10), 0x4568)},
        {"audio of 1401 bytes", Step::Of(Step::kAudio, 2, 1401, 1401)},
        {"video piece of 1025 bytes", Step::Of(Step::kP, 2, 1025, 1025)},
        {"piece index 1229", Step::Of(Step::kP, 2, 10, 1024, 1229)},
    };
    for (const Case& c : cases) {
        SetUp();
        CommDevice device(Device(25, 352, 288));
        ASSERT_TRUE(device.Start());
        void* handle = Open(device);
        ASSERT_NE(handle, nullptr) << c.name;
        // An older frame's packet is ignored; the bad packet ends the stream.
        ASSERT_EQ(device.PushMedia({Step::Of(Step::kKey, 1, 10), Step::Of(Step::kP, 0, 10), c.packet,
                                    Step::Of(Step::kKey, 3, 10)}),
                  1);
        EXPECT_TRUE(device.WaitForPeerCloses(1)) << c.name;
        ASSERT_TRUE(WaitFor(1, 1)) << c.name;
        std::lock_guard<std::mutex> guard(g_mutex);
        // Exactly one delivery means key frame 1 alone got through: P frame 0 was skipped as
        // older, and key frame 3 came after the stream had ended.
        EXPECT_EQ(g_deliveries.size(), 1u) << c.name;
        ASSERT_EQ(g_notices.size(), 1u) << c.name;
        EXPECT_EQ(g_notices[0].handle, handle) << c.name;
        EXPECT_EQ(g_notices[0].deviceId, 4711u) << c.name;
    }
}

TEST_F(PreviewTest, ARefusedOpenLeavesNoHandle)
{
    CommDevice::Script script = Device(25, 352, 288);
    // The device's result 7 is expected back from Open unchanged, and the single request checked
    // below shows that a refusal is not retried.
    script.results = {7};
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    _OPEN_PREVIEW_INFO_S record{};
    void* handle = nullptr;
    EXPECT_EQ(OpenPreview(device.Port(), record, handle), 7);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(device.Requests().size(), 1u);
    // The script keeps the refused connection open on the device's side, so this wait succeeds
    // only if the client closes it.
    EXPECT_TRUE(device.WaitForPeerCloses(1));
    std::lock_guard<std::mutex> guard(g_mutex);
    EXPECT_TRUE(g_notices.empty());
}
