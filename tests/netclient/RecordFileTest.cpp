#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netclient/ChannelBase.h"
#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/Notice.h"
#include "netclient/ObjectBase.h"
#include "netclient/RecordFile.h"
#include "netclient/base/NetClock.h"
#include "tests/netclient/ChannelFixture.h"
#include "tests/netclient/MediaBytes.h"
#include "tools/commdev/CommDevice.h"

using Bytes = std::vector<unsigned char>;
using namespace mediabytes;

namespace {

struct Item {
    uint32_t kind, length;
    unsigned char first;
    bool whole;  // every byte is the first's (raw data, and one-packet media of one fill byte)
};
std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<Item> g_items;
int g_notices = 0;

void OnStream(void*, const unsigned char* data, uint32_t kind, uint32_t length, uintptr_t user,
              uintptr_t context)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (user == 0x41 && context == 0x42) {
        const uint32_t bytes = kind == 0 ? length : length - 32;
        bool whole = true;
        for (uint32_t at = 1; at < bytes; ++at)
            whole = whole && data[at] == data[0];
        g_items.push_back({kind, length, data[0], whole});
    }
    g_changed.notify_all();
}

int OnNotice(int code, void*)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (code == 21)
        ++g_notices;
    g_changed.notify_all();
    return 0;
}

bool WaitFor(size_t items, int notices)
{
    std::unique_lock<std::mutex> guard(g_mutex);
    return g_changed.wait_for(guard, std::chrono::seconds(5),
                              [&] { return g_items.size() >= items && g_notices >= notices; });
}

using Reply = CommDevice::Reply;

// A device that answers the open-file request with the 20 bytes 0xA0...
CommDevice::Script FileDevice()
{
    Bytes answer(20);
    for (size_t i = 0; i < answer.size(); ++i)
        answer[i] = uint8_t(0xA0 + i);
    CommDevice::Script script;
    script.fileReplies[23] = {Reply{0, 0, answer}};
    return script;
}

// The commands of the requests the device read, in order.
std::vector<uint32_t> Commands(CommDevice& device)
{
    std::vector<uint32_t> commands;
    for (const CommDevice::Packet& packet : device.Packets())
        commands.push_back(packet.head.command);
    return commands;
}

class RecordFileTest : public ChannelFixture {
protected:
    RecordFileTest() : ChannelFixture(OnNotice) {}
    void Forget() override
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_items.clear();
        g_notices = 0;
    }

    // NET_OpenRecFileEx's steps, its callback recording the items (user
    // 0x41, context 0x42); the open's result in rc.
    static CRecordFile* OpenStream(CommDevice& device, _REC_STREAM_OPEN_S record, int& rc)
    {
        record.userValue = 0x41;
        record.callback = OnStream;
        record.context = 0x42;
        auto* channel = new ClientTCP;
        auto* file = new CRecordFile(channel, nullptr);
        channel->AddRef();
        rc = file->OpenStream("127.0.0.1", device.Port(), "ID", "admin", "12345", record);
        channel->Release();
        return file;
    }

    // NET_OpenRecFile's steps.
    static CRecordFile* OpenFile(CommDevice& device, _REC_FILE_OPEN_S& record)
    {
        auto* channel = new ClientTCP;
        auto* file = new CRecordFile(channel, nullptr);
        channel->AddRef();
        EXPECT_EQ(file->OpenFile("127.0.0.1", device.Port(), "ID", "admin", "12345", record), 0);
        channel->Release();
        EXPECT_TRUE(device.WaitForPackets(1));
        const std::vector<CommDevice::Packet> packets = device.Packets();
        if (!packets.empty()) {
            EXPECT_EQ(packets[0].head.command, 23u);
            EXPECT_EQ(packets[0].head.length, 512u);
        }
        return file;
    }
};

}  // namespace

TEST_F(RecordFileTest, TheFileRecordsWaitIsUsedWithinItsRange)
{
    struct Case {
        uint32_t waitMs;
        int32_t used;
    };
    const Case cases[] = {{0, 3000}, {60000, 3000}, {59999, 59999}, {2500, 2500}};
    for (const Case& c : cases) {
        CommDevice device(FileDevice());
        ASSERT_TRUE(device.Start());
        _REC_FILE_OPEN_S record{};
        record.waitMs = c.waitMs;
        CRecordFile* file = OpenFile(device, record);
        EXPECT_EQ(file->WaitMs(), c.used) << c.waitMs;
        EXPECT_EQ(record.answer[0], 0xA0);
        EXPECT_EQ(record.answer[19], 0xB3);
        // The device goes first: the close's request then ends at once. The
        // close holds a channel reference, as NET_CloseRecFile does.
        HandleRef hold = CheckHandle(ObjectKind::recordFile, file);
        ASSERT_TRUE(hold);
        EXPECT_EQ(device.CloseConnections(), 1);
        hold.As<CRecordFile>()->Close();
    }
}

TEST_F(RecordFileTest, FileModeRequestsAndTheirAnswers)
{
    struct Case {
        const char* name;
        Reply answer;
        int expected;
        uint32_t word;
    };
    const Case cases[] = {
        {"tell answered", {28, 0, {7, 1, 0, 0}}, 0, 263},
        {"tell answered by another command", {29, 0, {7, 0, 0, 0}}, 103, 7},
        {"tell refused by the device", {28, 9, {}}, 9, 0},
    };
    // A frame fetch answer of 3 bytes: 0 with no frame; of 9 bytes: the
    // value (unsigned: 0x80000000 and above stay positive) and 5 bytes.
    struct Fetch {
        Bytes answer;
        long value;
    };
    const Fetch fetches[] = {{{1, 2, 3}, 0L},
                             {{0xFE, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5}, 0xFFFFFFFEL},
                             {{0x00, 0x00, 0x00, 0x80, 1, 2, 3, 4, 5}, 0x80000000L},
                             {{0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5}, 0x7FFFFFFFL}};
    CommDevice::Script script = FileDevice();
    for (const Case& c : cases)
        script.fileReplies[28].push_back(c.answer);
    for (const Fetch& fetch : fetches)
        script.fileReplies[33].push_back(Reply{0, 0, fetch.answer});
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    _REC_FILE_OPEN_S record{};
    CRecordFile* file = OpenFile(device, record);
    // The calls hold a channel reference, as the exports do.
    HandleRef hold = CheckHandle(ObjectKind::recordFile, file);
    ASSERT_TRUE(hold);
    ASSERT_FALSE(file->StreamMode());
    // Stream requests on a file: 100, nothing sent (the packets the device
    // reads next are the tells).
    EXPECT_EQ(file->SetSpeed(1, 2, 3), 100);
    EXPECT_EQ(file->SetStep(1, 2), 100);
    EXPECT_EQ(file->SeekStream(1, 2), 100);

    for (const Case& c : cases) {
        uint32_t position = 55;
        EXPECT_EQ(file->Tell(position), c.expected) << c.name;
        EXPECT_EQ(position, c.word) << c.name;
    }
    for (const Fetch& fetch : fetches) {
        unsigned char frame[16] = {};
        uint32_t length = 77;
        long value = 77;
        EXPECT_EQ(file->GetFrame(true, frame, length, value), 0);
        EXPECT_EQ(length, fetch.answer.size() > 3 ? 5u : 0u);
        EXPECT_EQ(value, fetch.value);
    }

    // The close tells the device first.
    file->Close();
    EXPECT_TRUE(device.WaitForPeerCloses(1));
    EXPECT_EQ(Commands(device), (std::vector<uint32_t>{23, 28, 28, 28, 33, 33, 33, 33, 24}));
    for (const CommDevice::Packet& packet : device.Packets()) {
        if (packet.head.command == 28) {
            EXPECT_EQ(packet.head.length, 0u);
        }
    }
}

TEST_F(RecordFileTest, StreamModeHandsOnRawDataAndFramesAndEndsOnABadPacket)
{
    CommDevice::Script script;
    script.streamData.push_back(Reply{56, 0, {0x99, 1, 2}});
    // Data right behind the answer, and once the open returned a packet
    // of another magic and a frame behind it.
    for (const Bytes& media :
         {Packet(kP, 1, 0, 1, 10, 1), Packet(kKey, 2, 0, 1, 10, 2), Packet(kAudio, 2, 0, 1, 8, 3)})
        script.streamData.push_back(Reply{55, 0, media});
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    _REC_STREAM_OPEN_S record{};
    record.sentFirst = 0x01020304;
    int rc = 0;
    CRecordFile* file = OpenStream(device, record, rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(file->StreamMode());
    ASSERT_TRUE(device.WaitForPackets(1));
    const CommDevice::Packet request = device.Packets().at(0);
    EXPECT_EQ(request.head.command, 51u);
    EXPECT_EQ(Bytes(request.bytes.begin() + 28, request.bytes.end()),
              (Bytes{4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    EXPECT_EQ(device.Push(55, Packet(kKey, 3, 0, 1, 10, 4, 0x4568)), 1);
    device.Push(55, Packet(kKey, 4, 0, 1, 10, 5));
    EXPECT_TRUE(device.WaitForPeerCloses(1));
    ASSERT_TRUE(WaitFor(3, 1));
    std::lock_guard<std::mutex> guard(g_mutex);
    ASSERT_EQ(g_items.size(), 3u);
    EXPECT_EQ(g_items[0].kind, 0u);
    EXPECT_EQ(g_items[0].length, 3u);  // the raw data
    EXPECT_EQ(g_items[0].first, 0x99);
    EXPECT_EQ(g_items[1].kind, 1u);
    EXPECT_EQ(g_items[1].length, 42u);  // the media packet that completed the frame
    EXPECT_EQ(g_items[1].first, 2);
    EXPECT_EQ(g_items[2].first, 3);
    EXPECT_EQ(g_notices, 1);
}

// The device's numbering is followed as it comes: a key frame after a frame
// that lost a piece goes on, between raw data before and after it.
TEST_F(RecordFileTest, AStreamHandsOnTheKeyFrameAfterAGap)
{
    CommDevice::Script script;
    script.streamData.push_back(Reply{56, 0, {0x99, 0x99, 0x99}});
    for (const Bytes& media :
         {Packet(kKey, 2, 0, 1, 10, 2), Packet(kAudio, 1, 0, 1, 8, 0xA1), Packet(kP, 3, 0, 1, 10, 3),
          Packet(kP, 5, 0, 2, 1024, 5), Packet(kKey, 7, 0, 1, 10, 7)})
        script.streamData.push_back(Reply{55, 0, media});
    script.streamData.push_back(Reply{56, 0, {0x98, 0x98}});
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    int rc = 0;
    CRecordFile* file = OpenStream(device, _REC_STREAM_OPEN_S{}, rc);
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(WaitFor(6, 0));
    file->Close();
    std::lock_guard<std::mutex> guard(g_mutex);
    std::vector<std::string> items;
    for (const Item& item : g_items)
        items.push_back(std::to_string(item.kind) + ":" + std::to_string(item.length) + ":" +
                        std::to_string(item.first) + (item.whole ? "" : "!"));
    EXPECT_EQ(items,
              (std::vector<std::string>{"0:3:153", "1:42:2", "1:40:161", "1:42:3", "1:42:7", "0:2:152"}));
    EXPECT_EQ(g_notices, 0);
}

// A device that ends the stream right behind its open answer: the open
// fails with 996 and raises no notice, or it succeeds and the loss raises
// the notice once; never an open handle whose loss went unnoticed.
TEST_F(RecordFileTest, AStreamLostRightBehindItsAnswerIsNeverADeadHandle)
{
    CommDevice::Script script;
    script.streamData.push_back(Reply{55, 0, Packet(kKey, 1, 0, 1, 10, 1, 0x4568)});
    for (int round = 0; round < 10; ++round) {
        {
            std::lock_guard<std::mutex> guard(g_mutex);
            g_notices = 0;
        }
        CommDevice device(script);
        ASSERT_TRUE(device.Start());
        _REC_STREAM_OPEN_S record{};
        record.callback = OnStream;
        auto* channel = new ClientTCP;
        auto* file = new CRecordFile(channel, nullptr);
        channel->AddRef();
        const int rc = file->OpenStream("127.0.0.1", device.Port(), "ID", "admin", "12345", record);
        ASSERT_TRUE(rc == 0 || rc == 996) << rc;
        EXPECT_TRUE(device.WaitForPeerCloses(1));
        // After 996 the loss was already seen, where a notice would come from.
        if (rc == 0) {
            ASSERT_TRUE(WaitFor(0, 1)) << round;
        }
        channel->Release();
        std::lock_guard<std::mutex> guard(g_mutex);
        EXPECT_EQ(g_notices, rc == 0 ? 1 : 0) << round;
    }
}

// A close after a request the device left unanswered tells the device and
// returns without a second reply wait. The waits run on the fake clock, which
// only the test moves: a watchdog moves it past any wait after a minute of
// real time, so that a close that waits fails instead of hanging.
TEST_F(RecordFileTest, ACloseAfterAnUnansweredRequestDoesNotWaitAgain)
{
    CommDevice::Script script = FileDevice();
    Reply silent;
    silent.silent = true;
    script.fileReplies[28] = {silent};
    script.fileReplies[24] = {silent};  // nor the close
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    _REC_FILE_OPEN_S record{};
    CRecordFile* file = OpenFile(device, record);
    HandleRef hold = CheckHandle(ObjectKind::recordFile, file);
    ASSERT_TRUE(hold);

    CFakeNetClock clock(1000);
    CScopedNetClock scoped(&clock);
    uint32_t position = 0;
    std::future<int> tell = std::async(std::launch::async, [&] { return file->Tell(position); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    clock.Advance(uint64_t(file->WaitMs()));
    EXPECT_EQ(tell.get(), 102);

    const uint64_t before = clock.NowMs();
    std::promise<void> closed;
    std::future<void> done = closed.get_future();
    std::thread watchdog([&] {
        if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            clock.Advance(60000);
    });
    file->Close();
    closed.set_value();
    watchdog.join();
    EXPECT_EQ(clock.NowMs(), before) << "the close waited for an answer";
    EXPECT_TRUE(device.WaitForPeerCloses(1));
    EXPECT_TRUE(device.WaitForPackets(3));
    EXPECT_EQ(Commands(device), (std::vector<uint32_t>{23, 28, 24}));
}
