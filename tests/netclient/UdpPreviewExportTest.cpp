/*
 * Drives a preview through the library's exported functions against a scripted UDP device: init,
 * open, one frame, close. The frame reaches OnData, which records its first byte under g_mutex and
 * signals g_changed; the test waits on that pair before it compares.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "netclient/DevlinkApi.h"
#include "tests/netclient/DevlinkLibrary.h"
#include "tests/netclient/MediaBytes.h"
#include "tools/commdev/CommUdpDevice.h"

using namespace mediabytes;

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<unsigned char> g_firstBytes;

void OnData(void*, const unsigned char* data, uintptr_t, uintptr_t, uint32_t, const _STREAM_FORMAT_S*)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_firstBytes.push_back(data[0]);
    g_changed.notify_all();
}

}  // namespace

// The export carries transport 1 on a datagram channel: the open, a frame,
// and the close's bye, as a caller of libdevlink.so sees them.
TEST(UdpPreviewExportTest, TransportOneOpensFramesAndSaysBye)
{
    DevlinkLibrary lib;
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    ASSERT_EQ(DEVLINK_FN(lib, NET_InitLib)(nullptr, 0x400, 0, 0, 0, nullptr), 0);
    CommUdpDevice device{CommUdpDevice::Script()};
    ASSERT_TRUE(device.Start(0x7F000001u));
    _OPEN_PREVIEW_INFO_S record{};
    record.channel = 1;
    record.transport = 1;
    record.callback = OnData;
    void* handle = nullptr;
    ASSERT_EQ(DEVLINK_FN(lib, NET_OpenPreviewChn)("127.0.0.1", device.Port(), "ID", "admin", "12345", &record,
                                                  &handle, nullptr),
              0);
    ASSERT_NE(handle, nullptr);
    _PREVIEW_CHN_INFO_S info{};
    ASSERT_EQ(DEVLINK_FN(lib, NET_ReadPreviewChnInfo)(handle, &info), 0);
    EXPECT_EQ(info.transport, 1u);
    EXPECT_EQ(info.deviceId, 4711u);
    // Piece 0 of 1, so this one datagram completes frame 7; its payload is filled with 0x5C, the
    // byte OnData records.
    ASSERT_TRUE(device.SendToClient(Packet(kKey, 7, 0, 1, 16, 0x5C)));
    {
        std::unique_lock<std::mutex> guard(g_mutex);
        // The predicate also catches a frame delivered before the wait began, and a timeout ends
        // the test before the empty vector is indexed.
        ASSERT_TRUE(g_changed.wait_for(guard, std::chrono::seconds(5), [] { return !g_firstBytes.empty(); }));
        EXPECT_EQ(g_firstBytes[0], 0x5C);
    }
    EXPECT_EQ(DEVLINK_FN(lib, NET_ClosePreviewChn)(handle), 0);
    // Waits for one datagram with command 11, the bye, to be recorded by the device.
    EXPECT_TRUE(device.WaitFor(11, 1));
    // The closed handle fails from now on.
    EXPECT_EQ(DEVLINK_FN(lib, NET_ReadPreviewChnInfo)(handle, &info), 100);
}
