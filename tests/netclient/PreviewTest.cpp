#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/ChannelBase.h"
#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/Notice.h"
#include "netclient/ObjectBase.h"
#include "netclient/Preview.h"
#include "tests/netclient/MediaBytes.h"
#include "tests/netclient/RawPeer.h"

using namespace mediabytes;

namespace {

struct Delivery {
    void* handle;
    unsigned char first;
    uintptr_t user, context;
    uint32_t kind;
};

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
    if (code == 1)
        g_notices.push_back(*static_cast<_PREVIEW_CHN_INFO_S*>(record));
    g_changed.notify_all();
    return 0;
}

// Waits at most 5 s until the deliveries and notices reach the counts.
bool WaitFor(size_t deliveries, size_t notices)
{
    std::unique_lock<std::mutex> guard(g_mutex);
    return g_changed.wait_for(guard, std::chrono::seconds(5), [&] {
        return g_deliveries.size() >= deliveries && g_notices.size() >= notices;
    });
}

// The device information of an open answer: name, identity, type and the
// stream format of channel 1.
std::vector<unsigned char> DeviceInfo(uint32_t deviceType, uint32_t width, uint32_t height)
{
    std::vector<unsigned char> body(268, 0);
    auto put = [&](size_t at, uint32_t word) {
        for (int i = 0; i < 4; ++i)
            body[at + i] = uint8_t(word >> (8 * i));
    };
    std::memcpy(body.data() + 4, "cam", 3);
    put(132, 4711);
    put(140, deviceType);
    const size_t format = 156 + 28;  // channel 1
    put(format + 0, 7);
    put(format + 4, height);
    put(format + 8, width);
    put(format + 12, 9);
    return body;
}

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ChannelTimes::Set(-1, 2000, 2000);
        ChannelBase::SetReplyWaitMs(3000);
        SetNoticeCallback(OnNotice);
        std::lock_guard<std::mutex> guard(g_mutex);
        g_deliveries.clear();
        g_notices.clear();
    }
    void TearDown() override
    {
        SetNoticeCallback(nullptr);
        ChannelBase::SetReplyWaitMs(10000);
    }

    // Opens channel 1 against the peer, which answers with the record.
    void* Open(RawPeer& peer, const std::vector<unsigned char>& deviceInfo)
    {
        _OPEN_PREVIEW_INFO_S record{};
        record.userValue = 0x11;
        record.channel = 1;
        record.callback = OnData;
        record.context = 0x22;
        void* handle = nullptr;
        auto open = std::async(std::launch::async, [&] { return OpenPreview(peer.Port(), record, handle); });
        EXPECT_TRUE(peer.AcceptOpen());
        EXPECT_TRUE(peer.Answer(0, 0, deviceInfo));
        EXPECT_EQ(open.get(), 0);
        return handle;
    }

    // NET_OpenPreviewChn's steps: channel and preview, the export's reference
    // around the open, the handle only on success.
    static int OpenPreview(uint16_t port, const _OPEN_PREVIEW_INFO_S& record, void*& handle)
    {
        auto* channel = new ClientTCP;
        auto* preview = new CPreview(channel, nullptr);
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
    const Case cases[] = {
        {"type 25 names its own kinds", 25, 352, 288, 7, 9},
        {"type 5: the picture size code", 5, 352, 288, 2, 256},
        {"type 5, a size without a code", 5, 300, 300, 0xFFFF, 256},
    };
    for (const Case& c : cases) {
        SetUp();
        RawPeer peer;
        void* handle = Open(peer, DeviceInfo(c.deviceType, c.width, c.height));
        ASSERT_NE(handle, nullptr) << c.name;
        std::vector<unsigned char> stream = Frame(kP, 1, 100);
        for (const auto& part : {Frame(kKey, 2, 3000), Frame(kP, 3, 500), Packet(kAudio, 3, 0, 1, 320, 0x55)})
            stream.insert(stream.end(), part.begin(), part.end());
        ASSERT_TRUE(peer.SendBytes(stream));
        ASSERT_TRUE(WaitFor(3, 0)) << c.name;
        {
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
        EXPECT_EQ(info.port, peer.Port());
        EXPECT_STREQ(info.deviceName, "cam");
        EXPECT_STREQ(info.user, "admin");
        EXPECT_STREQ(info.password, "");  // opened with "12345"
        EXPECT_EQ(info.channel, 1u);
        EXPECT_EQ(info.videoType, c.videoKind) << c.name;
        EXPECT_EQ(info.format.audioType, c.audioKind) << c.name;
        EXPECT_EQ(info.deviceId, 4711u);
        EXPECT_EQ(info.one, 1u);
        // A close raises no notice and ends the connection.
        Close(handle);
        EXPECT_TRUE(peer.SeesClose()) << c.name;
        std::lock_guard<std::mutex> guard(g_mutex);
        EXPECT_TRUE(g_notices.empty()) << c.name;
    }
}

TEST_F(PreviewTest, AMalformedPacketEndsTheChannelWithOneNotice)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> packet;
    };
    const Case cases[] = {
        {"bad magic", Packet(kKey, 2, 0, 1, 10, 1, 0x4568)},
        {"audio of 1401 bytes", Packet(kAudio, 2, 0, 1, 1401, 1)},
        {"video piece of 1025 bytes", Packet(kP, 2, 0, 1, 1025, 1)},
        {"piece index 1229", Packet(kP, 2, 1229, 1230, 10, 1)},
    };
    for (const Case& c : cases) {
        SetUp();
        RawPeer peer;
        void* handle = Open(peer, DeviceInfo(25, 352, 288));
        ASSERT_NE(handle, nullptr) << c.name;
        // An older frame's packet is ignored; the bad packet ends the stream.
        std::vector<unsigned char> stream = Frame(kKey, 1, 10);
        for (const auto& part : {Packet(kP, 0, 0, 1, 10, 0), c.packet, Frame(kKey, 3, 10)})
            stream.insert(stream.end(), part.begin(), part.end());
        ASSERT_TRUE(peer.SendBytes(stream));
        EXPECT_TRUE(peer.SeesClose()) << c.name;
        ASSERT_TRUE(WaitFor(1, 1)) << c.name;
        std::lock_guard<std::mutex> guard(g_mutex);
        EXPECT_EQ(g_deliveries.size(), 1u) << c.name;
        ASSERT_EQ(g_notices.size(), 1u) << c.name;
        EXPECT_EQ(g_notices[0].handle, handle) << c.name;
        EXPECT_EQ(g_notices[0].deviceId, 4711u) << c.name;
    }
}

TEST_F(PreviewTest, ARefusedOpenLeavesNoHandle)
{
    RawPeer peer;
    _OPEN_PREVIEW_INFO_S record{};
    void* handle = nullptr;
    auto open = std::async(std::launch::async, [&] { return OpenPreview(peer.Port(), record, handle); });
    ASSERT_TRUE(peer.AcceptOpen());
    ASSERT_TRUE(peer.Answer(0, 7, {}));
    EXPECT_EQ(open.get(), 7);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(peer.SeesClose());
    std::lock_guard<std::mutex> guard(g_mutex);
    EXPECT_TRUE(g_notices.empty());
}
