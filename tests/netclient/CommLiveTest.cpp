// The simulated device's live picture and its record file: the pacing rule
// as a table, the stream a plain socket client reads from a stream
// connection, the record file's layout, and the file requests served from it.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "netclient/DevlinkApi.h"
#include "tests/netclient/CommClient.h"
#include "tests/netclient/DevlinkLibrary.h"
#include "tools/commdev/CommDevice.h"
#include "tools/commdev/CommLive.h"
#include "tools/common/SocketIo.h"

namespace {

using commwire::Head;
using Bytes = std::vector<uint8_t>;

uint32_t Le32(const uint8_t* p)
{
    return commwire::getLe32(p);
}

TEST(CommLivePace, SendsOnTheFrameClockAndSkipsABacklogToTheNextKeyFrame)
{
    const struct {
        const char* what;
        uint64_t sent;  // frames sent before
        int64_t now;    // ms after the start
        uint64_t next;  // the frame to send next
        int64_t due;    // when it is due
    } cases[] = {
        {"the first frame is due at once", 0, 0, 0, 0},
        {"the next frame 40 ms after the one before", 3, 100, 3, 120},
        {"a sender late by a second sends the backlog", 3, 1120, 3, 120},
        {"later still it goes on at the next key frame, due now", 3, 1121, 25, 1121},
        {"on a key frame it stays there", 50, 3001, 50, 3001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        commlive::Pace pace(0);
        for (uint64_t i = 0; i < c.sent; ++i)
            pace.Sent();
        pace.CatchUp(c.now);
        EXPECT_EQ(pace.Next(), c.next);
        EXPECT_EQ(pace.DueAt(), c.due);
    }
}

// A plain client of the device's stream connections; reads wait up to 10 s
// and take answers of up to 2 MiB.
class Client : public commtest::CommClient {
public:
    explicit Client(uint16_t port) : CommClient(port, 10, 1u << 21) {}
    // Sends the open request of the command; whether it was answered with 0.
    bool Opened(uint32_t command) { return Open(command) == 0; }
    bool Ask(uint32_t command, const Bytes& body, Head& head, Bytes& answer)
    {
        Head question;
        question.command = command;
        return Send(commwire::makePacket(question, body)) && Read(head, answer);
    }
    // One media piece: its head and payload.
    bool ReadPiece(commwire::MediaHead& head, Bytes& payload)
    {
        uint8_t bytes[commwire::kMediaHeadSize];
        if (!toolwire::readExact(Fd(), bytes, sizeof bytes))
            return false;
        head = commwire::unpackMediaHead(bytes);
        payload.resize(head.length);
        return head.length <= 1400 && toolwire::readExact(Fd(), payload.data(), payload.size());
    }
};

// One item (a frame or a block of sound) put together from its pieces.
struct Item {
    uint8_t type = 0;
    uint32_t number = 0;
    Bytes bytes;
};

bool ReadItem(Client& client, Item& item)
{
    commwire::MediaHead head;
    Bytes payload;
    item = Item{};
    do {
        if (!client.ReadPiece(head, payload) || head.magic != commwire::kMagic)
            return false;
        if (item.bytes.empty()) {
            item.type = uint8_t(head.type >> 24);
            item.number = head.number;
        }
        if (head.piece * 1024 != item.bytes.size() || head.number != item.number)
            return false;
        item.bytes.insert(item.bytes.end(), payload.begin(), payload.end());
    } while (head.piece + 1 < head.pieces);
    return true;
}

TEST(CommLiveStream, AStreamCarriesH264FramesAndSoundInStreamPacketsUntilThePeerLeaves)
{
    ASSERT_FALSE(commlive::Loop().empty()) << "libx264 through libavcodec is needed";
    CommDevice::Script script;
    script.liveStream = true;
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    Client client(device.Port());
    ASSERT_TRUE(client.Opened(commwire::kOpenStream));
    // Two seconds of stream and a frame: every frame is followed by its sound.
    for (uint32_t n = 1; n <= 51; ++n) {
        SCOPED_TRACE(n);
        Item frame, sound;
        ASSERT_TRUE(ReadItem(client, frame));
        ASSERT_TRUE(ReadItem(client, sound));
        const bool key = (n - 1) % 25 == 0;
        EXPECT_EQ(frame.type, key ? CommDevice::MediaStep::kKey : CommDevice::MediaStep::kP);
        EXPECT_EQ(frame.number, n);
        // A stream packet whose length says where it ends, the coded header
        // (H.264, 352 x 288, the time), then the access unit.
        ASSERT_GT(frame.bytes.size(), 48u);
        EXPECT_EQ(Bytes(frame.bytes.begin(), frame.bytes.begin() + 4),
                  (Bytes{0, 0, 1, uint8_t(key ? 0x0E : 0x0B)}));
        EXPECT_EQ(Le32(&frame.bytes[4]) + 12, frame.bytes.size());
        EXPECT_EQ(Le32(&frame.bytes[8]), n - 1);
        EXPECT_EQ(Le32(&frame.bytes[12]), 0x06070809u);
        EXPECT_EQ(Le32(&frame.bytes[20]), uint32_t(commlive::kWidth) << 16 | commlive::kCodecH264);
        EXPECT_EQ(frame.bytes[24] | frame.bytes[25] << 8, commlive::kHeight);
        EXPECT_EQ(Le32(&frame.bytes[36]), (n - 1) * 40);
        EXPECT_EQ(Bytes(frame.bytes.begin() + 44, frame.bytes.begin() + 47), (Bytes{0, 0, 0}));
        EXPECT_EQ(sound.type, CommDevice::MediaStep::kAudio);
        EXPECT_EQ(sound.bytes.size(), 12u + 32 + commlive::kSoundSamples);
        EXPECT_EQ(sound.bytes[3], 0x0D);
    }
    // The peer leaves: the sender ends with the connection.
    client.Close();
    EXPECT_TRUE(device.WaitForPeerCloses(1, 10000));
}

TEST(CommLiveStream, AStreamWithoutTheLivePictureCarriesOnlyItsScriptedFrames)
{
    CommDevice::Script script;
    script.media = {CommDevice::MediaStep::Of(CommDevice::MediaStep::kKey, 7, 100)};
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    Client client(device.Port());
    ASSERT_TRUE(client.Opened(commwire::kOpenStream));
    Item frame;
    ASSERT_TRUE(ReadItem(client, frame));
    EXPECT_EQ(frame.number, 7u);
    // Nothing follows: the device closes when stopped, with no byte more.
    device.Stop();
    commwire::MediaHead head;
    Bytes payload;
    EXPECT_FALSE(client.ReadPiece(head, payload));
}

// The pictures libavcodec's H.264 decoder makes of the loop's access units
// from the index `from` on, each checked for its size.
int DecodedPictures(size_t from)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int pictures = 0;
    context->thread_count = 1;
    auto take = [&] {
        while (avcodec_receive_frame(context, frame) == 0)
            pictures += frame->width == commlive::kWidth && frame->height == commlive::kHeight ? 1 : -1000;
    };
    if (avcodec_open2(context, codec, nullptr) == 0) {
        const std::vector<commlive::Coded>& loop = commlive::Loop();
        for (size_t i = from; i < loop.size(); ++i) {
            Bytes bytes = loop[i].bytes;
            bytes.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            packet->data = bytes.data();
            packet->size = int(loop[i].bytes.size());
            if (avcodec_send_packet(context, packet) == 0)
                take();
        }
        avcodec_send_packet(context, nullptr);
        take();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return pictures;
}

TEST(CommLiveStream, EveryFrameDecodesAndAViewerCanStartAtEitherKeyFrame)
{
    ASSERT_EQ(commlive::Loop().size(), size_t(commlive::kLoopFrames))
        << "libx264 through libavcodec is needed";
    EXPECT_EQ(DecodedPictures(0), 50);
    // The second key frame carries its parameter sets again.
    EXPECT_EQ(DecodedPictures(25), 25);
}

TEST(CommLiveRecord, TheRecordFileIsIndexedWithAKeyFrameEverySecond)
{
    ASSERT_FALSE(commlive::Loop().empty()) << "libx264 through libavcodec is needed";
    const Bytes file = commlive::RecordFile(50);
    ASSERT_GT(file.size(), 80u + 50 * 8);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "HHDV");
    EXPECT_EQ(file[4], commlive::kRecordVideoCode);
    EXPECT_EQ(Le32(&file[16]), 0xA0B0C0D0u);
    EXPECT_EQ(Le32(&file[20]), 0x2001u);
    EXPECT_EQ(Le32(&file[32]), 50u);  // frames
    EXPECT_EQ(Le32(&file[36]), 2u);   // key frames
    EXPECT_EQ(Le32(&file[44]), 50u);  // index entries
    EXPECT_EQ(Le32(&file[48]), 2000u);
    const uint32_t indexAt = Le32(&file[56]);
    EXPECT_EQ(Le32(&file[64]), file.size());
    ASSERT_EQ(indexAt + 50 * 8, file.size());
    uint32_t largest = 0;
    for (uint32_t i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        const uint32_t at = Le32(&file[indexAt + 8 * i]);
        const uint32_t information = Le32(&file[indexAt + 8 * i + 4]);
        ASSERT_LT(at + 12, indexAt);
        EXPECT_EQ(information >> 31, i % 25 == 0 ? 1u : 0u);
        EXPECT_EQ(information & 0x1FFFFF, Le32(&file[at + 4]) + 12);
        EXPECT_EQ(file[at + 3], i % 25 == 0 ? 0x0E : 0x0B);
        EXPECT_EQ(Le32(&file[at + 8]), i);  // the frame's number in the stamp
        largest = std::max(largest, information & 0x1FFFFF);
    }
    EXPECT_EQ(Le32(&file[40]), largest);
}

TEST(CommLiveRecord, FileRequestsAreServedFromTheNamedFile)
{
    CommDevice::Script script;
    Bytes bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    script.recordFiles["cam/01_00_00.264"] = bytes;
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    Client client(device.Port());
    ASSERT_TRUE(client.Opened(commwire::kOpenRecord));
    auto words = [](std::initializer_list<uint32_t> values) {
        Bytes body;
        for (uint32_t v : values) {
            body.resize(body.size() + 4);
            commwire::putLe32(body.data() + body.size() - 4, v);
        }
        return body;
    };
    auto named = [](const std::string& name) {
        Bytes record(commwire::kFileRecordSize, 0);
        std::copy(name.begin(), name.end(), record.begin());
        return record;
    };
    const struct {
        const char* what;
        uint32_t command;
        Bytes body;
        uint32_t result;
        Bytes answer;
    } cases[] = {
        {"an unknown name is refused", 23, named("cam/02_00_00.264"), CommDevice::kNoSuchFile, {}},
        {"a known one opens", 23, named("cam/01_00_00.264"), 0, Bytes(20, 0)},
        {"a read of 2 x 1000 bytes", 25, words({2, 1000}), 0, Bytes(bytes.begin(), bytes.begin() + 2000)},
        {"tell", 28, {}, 0, words({2000})},
        {"not at the end yet", 29, {}, 0, words({0})},
        {"a read past the end gives the rest", 25, words({1, 5000}), 0,
         Bytes(bytes.begin() + 2000, bytes.end())},
        {"at the end", 29, {}, 0, words({1})},
        {"a read at the end gives nothing", 25, words({1, 10}), 0, {}},
        {"seek from the end", 27, words({uint32_t(-10), 2}), 0, {}},
        {"the last ten bytes", 25, words({1, 100}), 0, Bytes(bytes.end() - 10, bytes.end())},
        {"seek to the start", 27, words({0, 0}), 0, {}},
        {"tell again", 28, {}, 0, words({0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Head head;
        Bytes answer;
        ASSERT_TRUE(client.Ask(c.command, c.body, head, answer));
        EXPECT_EQ(head.command, c.command);
        EXPECT_EQ(head.result, c.result);
        EXPECT_EQ(answer, c.answer);
    }
}

// What a preview of the live picture hands to its callback: the first 12
// bytes of each item and its kind.
struct Seen {
    Bytes head;
    uint32_t kind;
};
std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<Seen> g_seen;

void OnLive(void*, const unsigned char* data, uintptr_t user, uintptr_t, uint32_t kind,
            const _STREAM_FORMAT_S*)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (user == 0x5A)
        g_seen.push_back({Bytes(data, data + 12), kind});
    g_changed.notify_all();
}

TEST(CommLiveDevlink, APreviewOfTheLivePictureGetsWholeFramesAndSoundFromAKeyFrameOn)
{
    ASSERT_FALSE(commlive::Loop().empty()) << "libx264 through libavcodec is needed";
    DevlinkLibrary lib;
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    ASSERT_EQ(DEVLINK_FN(lib, NET_InitLib)(nullptr, 0x400, 0, 0, 0, nullptr), 0);
    CommDevice::Script script;
    script.liveStream = true;
    script.streams[0].videoType = commlive::kRecordVideoCode;
    script.streams[0].audioType = commlive::kSoundALaw;
    CommDevice device(script);
    ASSERT_TRUE(device.Start());
    _OPEN_PREVIEW_INFO_S record{};
    record.userValue = 0x5A;
    record.callback = OnLive;
    void* handle = nullptr;
    ASSERT_EQ(DEVLINK_FN(lib, NET_OpenPreviewChn)("127.0.0.1", device.Port(), "", "admin", "12345", &record,
                                                  &handle, nullptr),
              0);
    std::vector<Seen> seen;
    {
        std::unique_lock<std::mutex> guard(g_mutex);
        EXPECT_TRUE(g_changed.wait_for(guard, std::chrono::seconds(20), [] { return g_seen.size() >= 20; }));
        seen = g_seen;
    }
    EXPECT_EQ(DEVLINK_FN(lib, NET_ClosePreviewChn)(handle), 0);
    EXPECT_TRUE(device.WaitForPeerCloses(1, 10000));
    ASSERT_GE(seen.size(), 20u);
    // Delivery starts at the first key frame; every item is a stream packet,
    // frames of the video kind, sound of the audio kind.
    EXPECT_EQ(seen[0].head[3], 0x0E);
    size_t frames = 0;
    for (const Seen& item : seen) {
        EXPECT_EQ(Bytes(item.head.begin(), item.head.begin() + 3), (Bytes{0, 0, 1}));
        const bool sound = item.head[3] == 0x0D;
        frames += sound ? 0 : 1;
        EXPECT_EQ(item.kind, sound ? commlive::kSoundALaw : commlive::kRecordVideoCode);
    }
    EXPECT_GE(frames, 10u);
}

}  // namespace
