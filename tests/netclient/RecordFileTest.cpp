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
#include "netclient/RecordFile.h"
#include "tests/netclient/MediaBytes.h"
#include "tests/netclient/RawPeer.h"

using Bytes = std::vector<unsigned char>;
using namespace mediabytes;

namespace {

struct Item {
    uint32_t kind, length;
    unsigned char first;
};
std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<Item> g_items;
int g_notices = 0;

void OnStream(void*, const unsigned char* data, uint32_t kind, uint32_t length, uintptr_t user,
              uintptr_t context)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (user == 0x41 && context == 0x42)
        g_items.push_back({kind, length, data[0]});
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

// A packet of the device: head words (magic, command, then the rest) and body.
Bytes DevicePacket(uint32_t command, uint32_t result, const Bytes& body)
{
    Bytes out;
    for (uint32_t word : {0x4567u, command, 0u, 0u, 0u, result, uint32_t(body.size())})
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(uint8_t(word >> shift));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

class RecordFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ChannelTimes::Set(-1, 2000, 2000);
        ChannelBase::SetReplyWaitMs(3000);
        SetNoticeCallback(OnNotice);
        std::lock_guard<std::mutex> guard(g_mutex);
        g_items.clear();
        g_notices = 0;
    }
    void TearDown() override
    {
        SetNoticeCallback(nullptr);
        ChannelBase::SetReplyWaitMs(10000);
    }

    // NET_OpenRecFile's steps; the peer answers the open and the open-file
    // request (with the 20 answer bytes 0xA0...).
    CRecordFile* OpenFile(RawPeer& peer, _REC_FILE_OPEN_S& record)
    {
        CRecordFile* file = nullptr;
        auto open = std::async(std::launch::async, [&] {
            auto* channel = new ClientTCP;
            file = new CRecordFile(channel, nullptr);
            channel->AddRef();
            const int rc = file->OpenFile("127.0.0.1", peer.Port(), "ID", "admin", "12345", record);
            channel->Release();
            return rc;
        });
        EXPECT_TRUE(peer.AcceptOpen());
        EXPECT_TRUE(peer.Answer(0, 0, {}));
        std::vector<uint32_t> words;
        Bytes body;
        if (!peer.ReadPacket(words, body)) {
            ADD_FAILURE() << "no open-file request; open gave " << open.get();
            return file;
        }
        EXPECT_EQ(words[1], 23u);
        EXPECT_EQ(body.size(), 512u);
        Bytes answer(20);
        for (size_t i = 0; i < answer.size(); ++i)
            answer[i] = uint8_t(0xA0 + i);
        EXPECT_TRUE(peer.Answer(23, 0, answer));
        EXPECT_EQ(open.get(), 0);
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
        RawPeer peer;
        _REC_FILE_OPEN_S record{};
        record.waitMs = c.waitMs;
        CRecordFile* file = OpenFile(peer, record);
        EXPECT_EQ(file->WaitMs(), c.used) << c.waitMs;
        EXPECT_EQ(record.answer[0], 0xA0);
        EXPECT_EQ(record.answer[19], 0xB3);
        // The device goes first: the close's request then ends at once. The
        // close holds a channel reference, as NET_CloseRecFile does.
        HandleRef hold = CheckHandle(ObjectKind::recordFile, file);
        ASSERT_TRUE(hold);
        peer.CloseConnection();
        hold.As<CRecordFile>()->Close();
    }
}

TEST_F(RecordFileTest, FileModeRequestsAndTheirAnswers)
{
    RawPeer peer;
    _REC_FILE_OPEN_S record{};
    CRecordFile* file = OpenFile(peer, record);
    // The calls hold a channel reference, as the exports do.
    HandleRef hold = CheckHandle(ObjectKind::recordFile, file);
    ASSERT_TRUE(hold);
    ASSERT_FALSE(file->StreamMode());
    // Stream requests on a file: 100, nothing sent (the next packet the
    // device reads is the tell).
    EXPECT_EQ(file->SetSpeed(1, 2, 3), 100);
    EXPECT_EQ(file->SetStep(1, 2), 100);
    EXPECT_EQ(file->SeekStream(1, 2), 100);

    struct Case {
        const char* name;
        uint32_t answerCommand, result;
        Bytes answer;
        int expected;
        uint32_t word;
    };
    const Case cases[] = {
        {"tell answered", 28, 0, {7, 1, 0, 0}, 0, 263},
        {"tell answered by another command", 29, 0, {7, 0, 0, 0}, 103, 7},
        {"tell refused by the device", 28, 9, {}, 9, 0},
    };
    for (const Case& c : cases) {
        uint32_t position = 55;
        auto tell = std::async(std::launch::async, [&] { return file->Tell(position); });
        std::vector<uint32_t> words;
        Bytes body;
        ASSERT_TRUE(peer.ReadPacket(words, body)) << c.name;
        EXPECT_EQ(words[1], 28u) << c.name;
        EXPECT_EQ(body.size(), 0u) << c.name;
        ASSERT_TRUE(peer.SendBytes(DevicePacket(c.answerCommand, c.result, c.answer)));
        EXPECT_EQ(tell.get(), c.expected) << c.name;
        EXPECT_EQ(position, c.word) << c.name;
    }

    // A frame fetch answer of 3 bytes: 0 with no frame; of 9 bytes: the
    // value and 5 bytes.
    for (const Bytes& answer : {Bytes{1, 2, 3}, Bytes{0xFE, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5}}) {
        unsigned char frame[16] = {};
        uint32_t length = 77;
        long value = 77;
        auto fetch =
            std::async(std::launch::async, [&] { return file->GetFrame(true, frame, length, value); });
        std::vector<uint32_t> words;
        Bytes body;
        ASSERT_TRUE(peer.ReadPacket(words, body));
        EXPECT_EQ(words[1], 33u);
        ASSERT_TRUE(peer.SendBytes(DevicePacket(33, 0, answer)));
        EXPECT_EQ(fetch.get(), 0);
        EXPECT_EQ(length, answer.size() > 3 ? 5u : 0u);
        EXPECT_EQ(value, answer.size() > 3 ? -2L : 0L);
    }

    // The close tells the device first.
    auto close = std::async(std::launch::async, [&] { file->Close(); });
    std::vector<uint32_t> words;
    Bytes body;
    ASSERT_TRUE(peer.ReadPacket(words, body));
    EXPECT_EQ(words[1], 24u);
    ASSERT_TRUE(peer.SendBytes(DevicePacket(24, 0, {})));
    close.get();
    EXPECT_TRUE(peer.SeesClose());
}

TEST_F(RecordFileTest, StreamModeHandsOnRawDataAndFramesAndEndsOnABadPacket)
{
    RawPeer peer;
    _REC_STREAM_OPEN_S record{};
    record.words[0] = 0x01020304;
    record.userValue = 0x41;
    record.callback = OnStream;
    record.context = 0x42;
    CRecordFile* file = nullptr;
    auto open = std::async(std::launch::async, [&] {
        auto* channel = new ClientTCP;
        file = new CRecordFile(channel, nullptr);
        channel->AddRef();
        const int rc = file->OpenStream("127.0.0.1", peer.Port(), "ID", "admin", "12345", record);
        channel->Release();
        return rc;
    });
    ASSERT_TRUE(peer.AcceptOpen());
    ASSERT_TRUE(peer.Answer(0, 0, {}));
    std::vector<uint32_t> words;
    Bytes body;
    ASSERT_TRUE(peer.ReadPacket(words, body));
    EXPECT_EQ(words[1], 51u);
    EXPECT_EQ(body, (Bytes{4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(peer.Answer(51, 0, {}));
    ASSERT_EQ(open.get(), 0);
    ASSERT_TRUE(file->StreamMode());

    Bytes stream = DevicePacket(56, 0, {0x99, 1, 2});
    for (const Bytes& media :
         {Packet(kP, 1, 0, 1, 10, 1), Packet(kKey, 2, 0, 1, 10, 2), Packet(kAudio, 2, 0, 1, 8, 3),
          Packet(kKey, 3, 0, 1, 10, 4, 0x4568), Packet(kKey, 4, 0, 1, 10, 5)}) {
        const Bytes packet = DevicePacket(55, 0, media);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    ASSERT_TRUE(peer.SendBytes(stream));
    EXPECT_TRUE(peer.SeesClose());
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
