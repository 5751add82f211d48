/*
 * Opens a picture channel against the simulated device, asks for a capture and checks the request
 * sent, the pictures rebuilt from pieces, the channel's info and the notice at its end. Callbacks
 * copy what they get into globals under one mutex and signal a condition variable; the test waits
 * on that for counts before it looks at the contents.
 */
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
#include "tests/netclient/ChannelFixture.h"
#include "tools/commdev/CommDevice.h"

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<std::vector<unsigned char>> g_pictures;
std::vector<_PICTURE_INFO_S> g_notices;

// Keeps a picture only if both user values come back as given to the open; with wrong ones nothing
// is stored and the wait times out. The bytes are copied so that they can be compared after the
// callback returns.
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

// Both counts are minimums, so exact numbers need a check afterwards. It locks g_mutex itself: a
// caller already holding it would deadlock.
bool WaitFor(size_t pictures, size_t notices)
{
    std::unique_lock<std::mutex> guard(g_mutex);
    return g_changed.wait_for(guard, std::chrono::seconds(5),
                              [&] { return g_pictures.size() >= pictures && g_notices.size() >= notices; });
}

using Step = CommDevice::MediaStep;

// The size is cut into pieces of pieceBytes, numbered from firstIndex: 2058 bytes at 1024 give
// 1024, 1024 and 10.
Step Picture(uint32_t number, uint32_t size, uint32_t pieceBytes = 1024, uint32_t firstIndex = 0)
{
    return Step::Of(Step::kKey, number, size, pieceBytes, firstIndex);
}

class PictureTest : public ChannelFixture {
protected:
    PictureTest() : ChannelFixture(OnNotice) {}
    void Forget() override
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_pictures.clear();
        g_notices.clear();
    }

    // NET_OpenPicChn's steps against the device.
    void* Open(CommDevice& device)
    {
        _OPEN_PICTURE_INFO_S record{};
        record.userValue = 0x31;
        record.channel = 2;
        record.callback = OnPicture;
        record.context = 0x32;
        void* handle = nullptr;
        // The lambda writes to locals by reference, which is sound because open.get() waits for it
        // before Open returns.
        auto open = std::async(std::launch::async, [&] {
            auto* channel = new ClientTCP;
            auto* picture = new CPicFile(channel, nullptr);
            // This extra reference spans the open and is given back below whether it succeeds or
            // fails.
            channel->AddRef();
            const int rc = picture->Open("127.0.0.1", device.Port(), "ID", "admin", "12345", record, nullptr);
            if (rc == 0)
                handle = picture;
            channel->Release();
            return rc;
        });
        EXPECT_EQ(open.get(), 0);
        return handle;
    }
    static int Capture(void* handle)
    {
        // A handle that does not resolve to a picture object gives 100 without a capture.
        HandleRef object = CheckHandle(ObjectKind::picture, handle);
        return object ? object.As<CPicFile>()->Capture() : 100;
    }
};

}  // namespace

TEST_F(PictureTest, ACaptureAsksForAPictureAndItsPiecesComeBackWhole)
{
    CommDevice::Script script;
    script.streams[2].videoType = 3;
    // A stray last piece before any first one, picture 1 in three pieces,
    // then pieces the builder cannot hold (index 1230, 1025 bytes), then a
    // one-piece picture 3.
    script.pictures = {Picture(1, 10, 1024, 2), Picture(1, 2058), Picture(2, 10, 1024, 1230),
                       Picture(2, 1025, 1025), Picture(3, 5)};
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    void* handle = Open(device);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(Capture(handle), 0);
    ASSERT_TRUE(device.WaitForPackets(1));
    const CommDevice::Packet request = device.Packets().at(0);
    EXPECT_EQ(request.openCommand, commwire::kOpenPicture);
    // The capture request is a bare head with command 103 and no body.
    EXPECT_EQ(request.bytes, commwire::makePacket([] {
                  commwire::Head head;
                  head.command = 103;
                  return head;
              }()));
    // Picture 3 is scripted last, so the faulty pieces before it have been handled once it
    // arrives; exactly two pictures then means they produced none.
    ASSERT_TRUE(WaitFor(2, 0));
    {
        // The inner scope frees the mutex before the later WaitFor locks it again.
        std::lock_guard<std::mutex> guard(g_mutex);
        ASSERT_EQ(g_pictures.size(), 2u);
        ASSERT_EQ(g_pictures[0].size(), 2058u);
        // Piece i is filled with the picture number plus i, so picture 1 shows 1, 2 and 3 at
        // offsets 0, 1024 and 2048.
        EXPECT_EQ(g_pictures[0][0], 1);
        EXPECT_EQ(g_pictures[0][1024], 2);
        EXPECT_EQ(g_pictures[0][2048], 3);
        EXPECT_EQ(g_pictures[1], std::vector<unsigned char>(5, 3));
    }
    HandleRef object = CheckHandle(ObjectKind::picture, handle);
    ASSERT_TRUE(object);
    // Taken by value, so the info stays usable after the object reference is dropped.
    const _PICTURE_INFO_S info = object.As<CPicFile>()->Info();
    object.Reset();
    EXPECT_EQ(info.channel, 2u);
    EXPECT_EQ(info.width, 704u);
    EXPECT_EQ(info.height, 576u);
    EXPECT_EQ(info.videoType, 3u);
    // The info leaves the password empty although the channel was opened with one.
    EXPECT_STREQ(info.password, "");
    EXPECT_EQ(info.deviceId, 4711u);

    // The device ends the connection: notice 13, once.
    ASSERT_EQ(device.CloseConnections(), 1);
    // The two pictures are already there, so this waits for the notice alone.
    ASSERT_TRUE(WaitFor(2, 1));
    std::lock_guard<std::mutex> guard(g_mutex);
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].handle, handle);
}
