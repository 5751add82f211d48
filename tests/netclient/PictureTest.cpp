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
#include "netclient/Picture.h"
#include "tests/netclient/MediaBytes.h"
#include "tests/netclient/RawPeer.h"

using namespace mediabytes;

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<std::vector<unsigned char>> g_pictures;
std::vector<_PICTURE_INFO_S> g_notices;

void OnPicture(void*, const unsigned char* data, uint32_t length, uintptr_t user, uintptr_t context)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (user == 0x31 && context == 0x32)
        g_pictures.emplace_back(data, data + length);
    g_changed.notify_all();
}

int OnNotice(int code, void* record)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (code == 13)
        g_notices.push_back(*static_cast<_PICTURE_INFO_S*>(record));
    g_changed.notify_all();
    return 0;
}

bool WaitFor(size_t pictures, size_t notices)
{
    std::unique_lock<std::mutex> guard(g_mutex);
    return g_changed.wait_for(guard, std::chrono::seconds(5),
                              [&] { return g_pictures.size() >= pictures && g_notices.size() >= notices; });
}

std::vector<unsigned char> DeviceInfo()
{
    std::vector<unsigned char> body(268, 0);
    auto put = [&](size_t at, uint32_t word) {
        for (int i = 0; i < 4; ++i)
            body[at + i] = uint8_t(word >> (8 * i));
    };
    put(132, 4711);
    put(156 + 2 * 28 + 0, 3);    // channel 2: video type
    put(156 + 2 * 28 + 4, 576);  // height
    put(156 + 2 * 28 + 8, 704);  // width
    return body;
}

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ChannelTimes::Set(-1, 2000, 2000);
        ChannelBase::SetReplyWaitMs(3000);
        SetNoticeCallback(OnNotice);
        std::lock_guard<std::mutex> guard(g_mutex);
        g_pictures.clear();
        g_notices.clear();
    }
    void TearDown() override
    {
        SetNoticeCallback(nullptr);
        ChannelBase::SetReplyWaitMs(10000);
    }

    // NET_OpenPicChn's steps against the peer, which answers the open.
    void* Open(RawPeer& peer)
    {
        _OPEN_PICTURE_INFO_S record{};
        record.userValue = 0x31;
        record.channel = 2;
        record.callback = OnPicture;
        record.context = 0x32;
        void* handle = nullptr;
        auto open = std::async(std::launch::async, [&] {
            auto* channel = new ClientTCP;
            auto* picture = new CPicFile(channel, nullptr);
            channel->AddRef();
            const int rc = picture->Open("127.0.0.1", peer.Port(), "ID", "admin", nullptr, record, nullptr);
            if (rc == 0)
                handle = picture;
            channel->Release();
            return rc;
        });
        EXPECT_TRUE(peer.AcceptOpen());
        EXPECT_TRUE(peer.Answer(0, 0, DeviceInfo()));
        EXPECT_EQ(open.get(), 0);
        return handle;
    }
    static int Capture(void* handle)
    {
        HandleRef object = CheckHandle(ObjectKind::picture, handle);
        return object ? object.As<CPicFile>()->Capture() : 100;
    }
};

}  // namespace

TEST_F(PictureTest, ACaptureAsksForAPictureAndItsPiecesComeBackWhole)
{
    RawPeer peer;
    void* handle = Open(peer);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Capture(handle), 0);
    std::vector<uint32_t> words;
    ASSERT_TRUE(peer.ReadHead(words));
    EXPECT_EQ(words, (std::vector<uint32_t>{0x4567, 103, 0, 0, 0, 0, 0}));
    std::vector<unsigned char> pieces;
    for (const auto& piece :
         {Packet(kKey, 1, 2, 3, 10, 9), Packet(kKey, 1, 0, 3, 1024, 1), Packet(kKey, 1, 1, 3, 1024, 2),
          Packet(kKey, 1, 2, 3, 10, 3), Packet(kKey, 2, 1230, 1231, 10, 4), Packet(kKey, 2, 0, 1, 5, 5)})
        pieces.insert(pieces.end(), piece.begin(), piece.end());
    ASSERT_TRUE(peer.SendBytes(pieces));
    ASSERT_TRUE(WaitFor(2, 0));
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        ASSERT_EQ(g_pictures[0].size(), 2058u);
        EXPECT_EQ(g_pictures[0][0], 1);
        EXPECT_EQ(g_pictures[0][1024], 2);
        EXPECT_EQ(g_pictures[0][2048], 3);
        EXPECT_EQ(g_pictures[1], std::vector<unsigned char>(5, 5));
    }
    HandleRef object = CheckHandle(ObjectKind::picture, handle);
    ASSERT_TRUE(object);
    const _PICTURE_INFO_S info = object.As<CPicFile>()->Info();
    object.Reset();
    EXPECT_EQ(info.channel, 2u);
    EXPECT_EQ(info.width, 704u);
    EXPECT_EQ(info.height, 576u);
    EXPECT_EQ(info.videoType, 3u);
    EXPECT_STREQ(info.password, "");
    EXPECT_EQ(info.deviceId, 4711u);

    // The device ends the connection: notice 13, once.
    peer.CloseConnection();
    ASSERT_TRUE(WaitFor(2, 1));
    std::lock_guard<std::mutex> guard(g_mutex);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].handle, handle);
}
