// TCP live preview through libdevlink.so against the simulated device's
// scripted streams: where delivery starts, what a gap drops, what is never
// delivered and what ends the channel.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "netclient/DevlinkApi.h"
#include "tests/netclient/DevlinkLibrary.h"
#include "tests/netclient/MediaBytes.h"
#include "tools/commdev/CommDevice.h"

namespace {

using Step = CommDevice::MediaStep;

struct Delivery {
    unsigned char first;
    uint32_t kind;
    bool whole = true;
};

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<Delivery> g_deliveries;
int g_lost = 0;  // notices 1

// Frames of kCutFrameBytes whose pieces are pieceBytes long and piece i is
// filled with the frame's number + i (as the simulated device fills them):
// frame n in pieces of 1000 bytes when n is a multiple of 3, else of 1024.
constexpr uint32_t kCutFrameBytes = 2500;
uint32_t CutPieceBytes(uint32_t number)
{
    return number % 3 == 0 ? 1000 : 1024;
}

// One-packet items of this many bytes, each filled with its number's low byte.
constexpr uint32_t kOneFillBytes = 320;

// Whether a frame's bytes are all its own: byte at is number + at / pieceBytes.
bool WholeCutFrame(const unsigned char* data)
{
    const unsigned char number = data[0];
    for (uint32_t at = 0; at < kCutFrameBytes; ++at) {
        if (data[at] != uint8_t(number + at / CutPieceBytes(number)))
            return false;
    }
    return true;
}

void OnData(void*, const unsigned char* data, uintptr_t user, uintptr_t, uint32_t kind,
            const _STREAM_FORMAT_S*)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (user == 0x11)
        g_deliveries.push_back({data[0], kind});
    // The frames of a cut-frame test: the first byte, 0 when any other is not the frame's.
    if (user == 0x12)
        g_deliveries.push_back({WholeCutFrame(data) ? data[0] : uint8_t(0), kind});
    // Items of kOneFillBytes of one byte each.
    if (user == 0x13) {
        bool whole = true;
        for (uint32_t at = 1; at < kOneFillBytes; ++at)
            whole = whole && data[at] == data[0];
        g_deliveries.push_back({data[0], kind, whole});
    }
    g_changed.notify_all();
}

int OnNotice(int code, void*)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (code == 1)
        ++g_lost;
    g_changed.notify_all();
    return 0;
}

Step Frame(uint8_t type, uint32_t number, uint32_t size)
{
    return Step::Of(type, number, size);
}

Step Fault(Step step, void (*change)(Step&))
{
    change(step);
    return step;
}

class DevlinkPreviewStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lib.Loaded()) << dlerror();
        ASSERT_EQ(DEVLINK_FN(lib, NET_InitLib)(nullptr, 0x400, 0, 0, 0, nullptr), 0);
        ASSERT_EQ(DEVLINK_FN(lib, NET_SetWorkMode)(0, 300, -1), 0);
        DEVLINK_FN(lib, NET_LibMsgCallback)(OnNotice);
        Reset();
    }
    void TearDown() override
    {
        DEVLINK_FN(lib, NET_LibMsgCallback)(nullptr);
        DEVLINK_FN(lib, NET_SetWorkMode)(0, 10000, -1);
    }
    static void Reset()
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_deliveries.clear();
        g_lost = 0;
    }
    // Opens channel 1 of a device that streams the steps; the handle.
    void* Open(CommDevice& device, uintptr_t userValue = 0x11)
    {
        _OPEN_PREVIEW_INFO_S record{};
        record.userValue = userValue;
        record.channel = 1;
        record.callback = OnData;
        void* handle = nullptr;
        EXPECT_EQ(DEVLINK_FN(lib, NET_OpenPreviewChn)("127.0.0.1", device.Port(), "ID", "admin", "12345",
                                                      &record, &handle, nullptr),
                  0);
        return handle;
    }
    // Waits at most 5 s until the deliveries and notices reach the counts.
    static bool WaitFor(size_t deliveries, int lost)
    {
        std::unique_lock<std::mutex> guard(g_mutex);
        return g_changed.wait_for(guard, std::chrono::seconds(5),
                                  [&] { return g_deliveries.size() >= deliveries && g_lost >= lost; });
    }
    static std::vector<Delivery> Deliveries()
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        return g_deliveries;
    }
    DevlinkLibrary lib;
};

TEST_F(DevlinkPreviewStream, DeliveryStartsAtAKeyFrameAndAGapDropsUpToTheNext)
{
    // Every stream ends with key frame 40, frame 41 and a marker audio block
    // (0x77), so that all before them has been judged when they arrive.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<unsigned char> firsts;  // first payload byte of each delivery, then 40, 41 and 0x77
    } cases[] = {
        {"P frames before the first key frame are dropped",
         {Frame(Step::kP, 1, 100), Frame(Step::kKey, 2, 3000), Frame(Step::kP, 3, 1024),
          Frame(Step::kP, 4, 1)},
         {2, 3, 4}},
        {"a frame missing a piece drops the P frames after it",
         {Frame(Step::kKey, 2, 2048), Fault(Frame(Step::kP, 3, 2048), [](Step& s) { s.leftOut = {1}; }),
          Frame(Step::kP, 4, 10), Frame(Step::kP, 5, 10)},
         {2}},
        {"a frame number left out drops the P frames after it",
         {Frame(Step::kKey, 2, 10), Frame(Step::kP, 4, 10), Frame(Step::kP, 5, 10)},
         {2}},
        {"an older frame's packet is ignored",
         {Frame(Step::kKey, 5, 10), Frame(Step::kP, 3, 10), Frame(Step::kP, 6, 10)},
         {5, 6}},
        {"audio of two pieces is never delivered, of 1400 bytes it is",
         {Frame(Step::kKey, 2, 10),
          Fault(Frame(Step::kAudio, 0x75, 800), [](Step& s) { s.pieceBytes = 400; }),
          Fault(Frame(Step::kAudio, 0x76, 1400), [](Step& s) { s.pieceBytes = 1400; })},
         {2, 0x76}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        CommDevice::Script script;
        script.media = c.steps;
        script.media.push_back(Frame(Step::kKey, 40, 10));
        script.media.push_back(Frame(Step::kP, 41, 10));
        script.media.push_back(Frame(Step::kAudio, 0x77, 320));
        CommDevice device(script);
        ASSERT_TRUE(device.Start());
        void* handle = Open(device);
        ASSERT_NE(handle, nullptr);
        std::vector<unsigned char> expected = c.firsts;
        expected.push_back(40);
        expected.push_back(41);
        expected.push_back(0x77);
        ASSERT_TRUE(WaitFor(expected.size(), 0));
        std::vector<unsigned char> firsts;
        for (const Delivery& delivery : Deliveries())
            firsts.push_back(delivery.first);
        EXPECT_EQ(firsts, expected);
        EXPECT_EQ(DEVLINK_FN(lib, NET_ClosePreviewChn)(handle), 0);
        ASSERT_TRUE(device.WaitForPeerCloses(1));
        std::lock_guard<std::mutex> guard(g_mutex);
        EXPECT_EQ(g_lost, 0);  // a close tells nothing
    }
}

// A connection carries the device's packets alone: a numbering that steps
// by more than one goes on as it comes. Key frames alone numbered 10 apart
// and sound numbered 2 apart, one packet each, in turn: every item goes on,
// whole and in order.
TEST_F(DevlinkPreviewStream, KeyFramesNumberedTenApartAndSoundTwoApartAllGoOn)
{
    CommDevice::Script script;
    std::vector<unsigned char> expected;
    for (uint32_t n = 1; n <= 200; ++n) {
        script.media.push_back(Frame(Step::kKey, 10 * n, kOneFillBytes));
        script.media.push_back(Frame(Step::kAudio, 1001 + 2 * n, kOneFillBytes));
        expected.push_back(uint8_t(10 * n));
        expected.push_back(uint8_t(1001 + 2 * n));
    }
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    void* handle = Open(device, 0x13);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(WaitFor(expected.size(), 0));
    EXPECT_EQ(DEVLINK_FN(lib, NET_ClosePreviewChn)(handle), 0);
    std::vector<unsigned char> firsts;
    int whole = 0;
    for (const Delivery& delivery : Deliveries()) {
        firsts.push_back(delivery.first);
        whole += delivery.whole ? 1 : 0;
    }
    EXPECT_EQ(firsts, expected);
    EXPECT_EQ(whole, int(expected.size()));
}

// Every third frame comes in pieces of 1000 bytes (the last one shorter):
// each frame holds its pieces back to back, and no byte of another frame or
// of nothing.
TEST_F(DevlinkPreviewStream, AFrameOfShortPiecesHoldsOnlyItsOwnBytes)
{
    CommDevice::Script script;
    std::vector<unsigned char> expected;
    for (uint32_t n = 2; n < 32; ++n) {
        script.media.push_back(
            Step::Of(n % 10 == 2 ? Step::kKey : Step::kP, n, kCutFrameBytes, CutPieceBytes(n)));
        expected.push_back(uint8_t(n));
    }
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    void* handle = Open(device, 0x12);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(WaitFor(expected.size(), 0));
    std::vector<unsigned char> firsts;
    for (const Delivery& delivery : Deliveries())
        firsts.push_back(delivery.first);
    EXPECT_EQ(firsts, expected);
    EXPECT_EQ(DEVLINK_FN(lib, NET_ClosePreviewChn)(handle), 0);
}

TEST_F(DevlinkPreviewStream, KindsFollowTheDeviceType)
{
    struct Case {
        uint32_t deviceType, width, height;
        uint32_t videoKind, audioKind;
    } cases[] = {
        {25, 352, 288, 7, 9},        // the device's own kinds
        {5, 352, 288, 2, 256},       // the picture size code; audio 256
        {5, 300, 300, 0xFFFF, 256},  // a size without a code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceType);
        Reset();
        CommDevice::Script script;
        script.deviceType = c.deviceType;
        script.streams[1].videoType = 7;
        script.streams[1].width = c.width;
        script.streams[1].height = c.height;
        script.streams[1].audioType = 9;
        script.media = {Frame(Step::kKey, 2, 1500), Frame(Step::kAudio, 0x55, 320)};
        CommDevice device(script);
        ASSERT_TRUE(device.Start());
        void* handle = Open(device);
        ASSERT_TRUE(WaitFor(2, 0));
        const std::vector<Delivery> deliveries = Deliveries();
        EXPECT_EQ(deliveries[0].kind, c.videoKind);
        EXPECT_EQ(deliveries[1].kind, c.audioKind);
        DEVLINK_FN(lib, NET_ClosePreviewChn)(handle);
    }
}

TEST_F(DevlinkPreviewStream, AMalformedPacketEndsTheChannelWithOneNotice)
{
    struct Case {
        const char* name;
        Step step;
        bool empty = false;  // the step's type and number in one packet of no payload
    } cases[] = {
        {"bad magic", Fault(Frame(Step::kP, 3, 10), [](Step& s) { s.magic = 0x4568; })},
        {"audio of 1401 bytes", Fault(Frame(Step::kAudio, 3, 1401), [](Step& s) { s.pieceBytes = 1401; })},
        {"video piece of 1025 bytes", Fault(Frame(Step::kP, 3, 1025), [](Step& s) { s.pieceBytes = 1025; })},
        {"piece index 1229", Fault(Frame(Step::kP, 3, 10), [](Step& s) { s.firstIndex = 1229; })},
        {"video piece of 0 bytes", Frame(Step::kP, 3, 0), true},
        {"audio of 0 bytes", Frame(Step::kAudio, 3, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        // Sent once the open returned: the notice is the open channel's.
        CommDevice device{CommDevice::Script()};
        ASSERT_TRUE(device.Start());
        ASSERT_NE(Open(device), nullptr);
        if (c.empty) {
            ASSERT_EQ(device.PushMedia({Frame(Step::kKey, 2, 10)}), 1);
            ASSERT_EQ(device.PushBytes(mediabytes::Packet(c.step.type, c.step.number, 0, 1, 0, 0)), 1);
            // The channel may have ended already: then it goes nowhere.
            device.PushMedia({Frame(Step::kKey, 4, 10)});
        } else {
            ASSERT_EQ(device.PushMedia({Frame(Step::kKey, 2, 10), c.step, Frame(Step::kKey, 4, 10)}), 1);
        }
        ASSERT_TRUE(device.WaitForPeerCloses(1));
        ASSERT_TRUE(WaitFor(1, 1));
        std::lock_guard<std::mutex> guard(g_mutex);
        EXPECT_EQ(g_deliveries.size(), 1u);  // nothing after the bad packet
        EXPECT_EQ(g_lost, 1);
    }
}

}  // namespace

namespace {

TEST_F(DevlinkPreviewStream, ALossRightBehindTheAnswerIsToldOnceByTheOpenOrByANotice)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        Reset();
        CommDevice::Script script;
        script.media = {Fault(Frame(Step::kKey, 2, 10), [](Step& s) { s.magic = 1; })};
        CommDevice device(script);
        ASSERT_TRUE(device.Start());
        _OPEN_PREVIEW_INFO_S record{};
        record.userValue = 0x11;
        record.callback = OnData;
        void* handle = nullptr;
        const int rc = DEVLINK_FN(lib, NET_OpenPreviewChn)("127.0.0.1", device.Port(), "ID", "admin", "12345",
                                                           &record, &handle, nullptr);
        ASSERT_TRUE(device.WaitForPeerCloses(1));
        if (rc == 0) {
            ASSERT_TRUE(WaitFor(0, 1));  // the open won: its channel's notice
        } else {
            EXPECT_EQ(rc, 996);  // the loss came first: the open tells, no handle
        }
        EXPECT_EQ(DEVLINK_FN(lib, NET_ClosePreviewChn)(handle), 0);
        std::lock_guard<std::mutex> guard(g_mutex);
        EXPECT_EQ(g_lost, rc == 0 ? 1 : 0);
        EXPECT_TRUE(g_deliveries.empty());
    }
}

}  // namespace
