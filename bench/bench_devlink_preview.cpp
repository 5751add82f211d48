// Live preview throughput over loopback: bytes of video frames delivered to
// the data callback of n TCP preview channels, beside n raw sockets reading
// the same byte stream from the same sender. Each frame is 16 pieces of 1024
// bytes behind their 32-byte media heads; one round sends 64 frames on every
// connection and ends when every receiver has all of them. BM_PreviewVsRaw
// runs both sides in alternating blocks of the same run and gives the ratio.
// BM_UdpPreviewToCallback feeds one UDP preview (transport 1) the same frames
// as datagrams, a piece each, a few frames at a time (what the socket buffer
// holds), and gives the process CPU per MB beside the rate.
// BM_FrameBuilderVsCounting feeds the same packets, in memory, to the frame
// builder and to the builder it replaced (kept below as the baseline), and
// the same frames in pieces of 1000 bytes, which the frame builder joins.
// BM_SourceGate gives the stream source rule's cost per datagram beside the
// packet path it guards.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "netclient/ClientTCP.h"
#include "netclient/CommHead.h"
#include "netclient/MediaFrames.h"
#include "netclient/ObjectBase.h"
#include "netclient/Preview.h"
#include "netclient/StreamSource.h"
#include "netclient/UdpPreview.h"

namespace {

constexpr uint32_t kPieces = 16;
constexpr uint32_t kFrames = 64;
constexpr size_t kFrameBytes = size_t(kPieces) * 1024;
constexpr size_t kPayloadPerRound = kFrameBytes * kFrames;

void Put(unsigned char* at, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(word >> (8 * i));
}

// The sender's stream of one round: frame numbers from first on.
void FillRound(std::vector<unsigned char>& out, uint32_t first)
{
    out.resize(size_t(kFrames) * kPieces * (32 + 1024));
    unsigned char* at = out.data();
    for (uint32_t f = 0; f < kFrames; ++f) {
        for (uint32_t i = 0; i < kPieces; ++i) {
            const uint32_t type = (first + f == 1) ? 14u : 11u;
            const uint32_t words[8] = {0x4567, first + f, i, kPieces, type << 24, 0, 0, 1024};
            for (int w = 0; w < 8; ++w)
                Put(at + 4 * w, words[w]);
            std::memset(at + 32, int(f), 1024);
            at += 32 + 1024;
        }
    }
}

bool WriteAll(int fd, const unsigned char* data, size_t length)
{
    for (size_t done = 0; done < length;) {
        const ssize_t n = send(fd, data + done, length - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool ReadAll(int fd, unsigned char* data, size_t length)
{
    for (size_t done = 0; done < length;) {
        const ssize_t n = recv(fd, data + done, length - done, 0);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// One device end per connection: answers the open when asked to, then
// writes one round of the stream every time it is told to.
class Sender {
public:
    explicit Sender(bool answerOpen) : answerOpen_(answerOpen)
    {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listen_, 4);
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~Sender()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (fd_ >= 0)
            shutdown(fd_, SHUT_RDWR);
        shutdown(listen_, SHUT_RDWR);
        thread_.join();
        if (fd_ >= 0)
            close(fd_);
        close(listen_);
    }
    uint16_t Port() const { return port_; }
    void SendRound()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ++rounds_;
        wake_.notify_all();
    }

private:
    void Run()
    {
        fd_ = accept(listen_, nullptr, nullptr);
        if (fd_ < 0)
            return;
        if (answerOpen_) {
            unsigned char request[112];
            if (!ReadAll(fd_, request, sizeof request))
                return;
            unsigned char answer[28 + 268] = {};
            Put(answer, 0x4567);
            Put(answer + 24, 268);
            Put(answer + 28 + 140, 25);
            if (!WriteAll(fd_, answer, sizeof answer))
                return;
        }
        std::vector<unsigned char> round;
        uint32_t next = 1;
        for (;;) {
            {
                std::unique_lock<std::mutex> guard(mutex_);
                wake_.wait(guard, [&] { return stop_ || rounds_ > 0; });
                if (stop_)
                    return;
                --rounds_;
            }
            FillRound(round, next);
            next += kFrames;
            if (!WriteAll(fd_, round.data(), round.size()))
                return;
        }
    }

    bool answerOpen_;
    int listen_ = -1;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int rounds_ = 0;
    bool stop_ = false;
};

std::mutex g_mutex;
std::condition_variable g_delivered;
uint64_t g_frames = 0;
uint64_t g_framesPerWake = kFrames;  // the frames of a round

void OnFrame(void*, const unsigned char*, uintptr_t, uintptr_t, uint32_t, const _STREAM_FORMAT_S*)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (++g_frames % g_framesPerWake == 0)
        g_delivered.notify_all();
}

// n preview channels, each fed by its own device end; a round ends when the
// data callback has had every frame of it.
class PreviewSide {
public:
    explicit PreviewSide(int channels)
    {
        _OPEN_PREVIEW_INFO_S record{};
        record.callback = OnFrame;
        for (int i = 0; i < channels; ++i) {
            senders_.push_back(std::make_unique<Sender>(true));
            auto* channel = new ClientTCP;
            auto* preview = new CPreview(channel, nullptr);
            channel->AddRef();
            const int rc =
                preview->Open("127.0.0.1", senders_.back()->Port(), "ID", "admin", "12345", record, nullptr);
            channel->Release();
            if (rc != 0)
                return;
            previews_.push_back(preview);
        }
        std::lock_guard<std::mutex> guard(g_mutex);
        g_frames = 0;
        ok_ = true;
    }
    ~PreviewSide()
    {
        for (CPreview* preview : previews_) {
            HandleRef object = CheckHandle(ObjectKind::preview, preview);
            if (object)
                object.As<CPreview>()->Close();
        }
    }
    bool Ok() const { return ok_; }
    bool Round()
    {
        expected_ += uint64_t(kFrames) * senders_.size();
        for (auto& sender : senders_)
            sender->SendRound();
        std::unique_lock<std::mutex> guard(g_mutex);
        return g_delivered.wait_for(guard, std::chrono::seconds(30), [&] { return g_frames >= expected_; });
    }

private:
    std::vector<std::unique_ptr<Sender>> senders_;
    std::vector<CPreview*> previews_;
    uint64_t expected_ = 0;
    bool ok_ = false;
};

// n raw sockets reading the same stream, one reader thread per socket, as
// the library has one receive thread per channel; each reads a round when
// told to and reports it.
class RawSide {
public:
    explicit RawSide(int channels)
    {
        for (int i = 0; i < channels; ++i) {
            senders_.push_back(std::make_unique<Sender>(false));
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(senders_.back()->Port());
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                close(fd);
                return;
            }
            sockets_.push_back(fd);
        }
        constexpr size_t kRoundBytes = size_t(kFrames) * kPieces * (32 + 1024);
        for (int fd : sockets_)
            readers_.emplace_back([this, fd] {
                std::vector<unsigned char> buffer(kRoundBytes);
                for (uint64_t round = 1;; ++round) {
                    {
                        std::unique_lock<std::mutex> guard(mutex_);
                        changed_.wait(guard, [&] { return stop_ || asked_ >= round; });
                        if (stop_)
                            return;
                    }
                    const bool ok = ReadAll(fd, buffer.data(), buffer.size());
                    std::lock_guard<std::mutex> guard(mutex_);
                    ++done_;
                    changed_.notify_all();
                    if (!ok)
                        return;
                }
            });
        ok_ = true;
    }
    ~RawSide()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (int fd : sockets_)
            shutdown(fd, SHUT_RDWR);
        for (std::thread& reader : readers_)
            reader.join();
        for (int fd : sockets_)
            close(fd);
    }
    bool Ok() const { return ok_; }
    bool Round()
    {
        expected_ += sockets_.size();
        {
            std::lock_guard<std::mutex> guard(mutex_);
            ++asked_;
        }
        changed_.notify_all();
        for (auto& sender : senders_)
            sender->SendRound();
        std::unique_lock<std::mutex> guard(mutex_);
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return done_ >= expected_; });
    }

private:
    std::vector<std::unique_ptr<Sender>> senders_;
    std::vector<int> sockets_;
    std::vector<std::thread> readers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t asked_ = 0, done_ = 0, expected_ = 0;
    bool stop_ = false;
    bool ok_ = false;
};

void BM_PreviewToCallback(benchmark::State& state)
{
    PreviewSide side(int(state.range(0)));
    if (!side.Ok()) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state) {
        if (!side.Round()) {
            state.SkipWithError("frames missing");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * int64_t(kPayloadPerRound));
}

void BM_RawSocket(benchmark::State& state)
{
    RawSide side(int(state.range(0)));
    if (!side.Ok()) {
        state.SkipWithError("connect failed");
        return;
    }
    for (auto _ : state) {
        if (!side.Round()) {
            state.SkipWithError("bytes missing");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * int64_t(kPayloadPerRound));
}

// CPU seconds of the whole process: the senders do the same work for both
// sides, so the difference is the receivers' own cost, which a machine
// loaded by others does not skew as it skews wall time.
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Both sides in the same run, in alternating blocks of rounds, each going
// first in turn so that neither always meets the other's leftovers (caches,
// a busier machine). ratio = preview bytes/s over raw bytes/s.
void BM_PreviewVsRaw(benchmark::State& state)
{
    const int channels = int(state.range(0));
    constexpr int kRoundsPerBlock = 32;
    PreviewSide preview(channels);
    RawSide raw(channels);
    if (!preview.Ok() || !raw.Ok()) {
        state.SkipWithError("open or connect failed");
        return;
    }
    double previewSeconds = 0, rawSeconds = 0, previewCpu = 0, rawCpu = 0;
    bool previewFirst = true;
    auto block = [&](bool previewSide) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuBefore = ProcessCpuSeconds();
        for (int r = 0; r < kRoundsPerBlock; ++r) {
            if (!(previewSide ? preview.Round() : raw.Round()))
                return false;
        }
        (previewSide ? previewSeconds : rawSeconds) += Seconds(start);
        (previewSide ? previewCpu : rawCpu) += ProcessCpuSeconds() - cpuBefore;
        return true;
    };
    for (auto _ : state) {
        if (!block(previewFirst) || !block(!previewFirst)) {
            state.SkipWithError("bytes missing");
            break;
        }
        previewFirst = !previewFirst;
    }
    const double bytes = double(state.iterations()) * kRoundsPerBlock * channels * double(kPayloadPerRound);
    state.counters["preview_GBps"] = bytes / previewSeconds / 1e9;
    state.counters["raw_GBps"] = bytes / rawSeconds / 1e9;
    state.counters["ratio"] = rawSeconds / previewSeconds;
    // CPU per MB of payload, senders included, and raw over preview (above
    // 1: the preview side spends less).
    const double megabytes = bytes / 1e6;
    state.counters["preview_cpu_us_per_MB"] = previewCpu * 1e6 / megabytes;
    state.counters["raw_cpu_us_per_MB"] = rawCpu * 1e6 / megabytes;
    state.counters["cpu_ratio"] = rawCpu / previewCpu;
}

// The device end of a UDP preview: answers the 140-byte open from the
// address it came from, then sends frames as datagrams (one media packet
// each) when told to.
class UdpSender {
public:
    UdpSender()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~UdpSender()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    uint16_t Port() const { return port_; }
    void Send(uint32_t frames)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        frames_ += frames;
        wake_.notify_all();
    }

private:
    void Run()
    {
        unsigned char request[140];
        sockaddr_in client{};
        socklen_t length = sizeof client;
        if (recvfrom(fd_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&client), &length) != 140)
            return;
        unsigned char answer[28 + 268] = {};
        Put(answer, 0x4567);
        Put(answer + 24, 268);
        Put(answer + 28 + 140, 25);
        sendto(fd_, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&client), sizeof client);
        std::vector<unsigned char> round;
        uint32_t next = 1;
        for (;;) {
            uint32_t frames = 0;
            {
                std::unique_lock<std::mutex> guard(mutex_);
                wake_.wait(guard, [&] { return stop_ || frames_ > 0; });
                if (stop_)
                    return;
                frames = frames_;
                frames_ = 0;
            }
            FillRound(round, next);
            for (size_t at = 0; at < size_t(frames) * kPieces * (32 + 1024); at += 32 + 1024)
                sendto(fd_, round.data() + at, 32 + 1024, 0, reinterpret_cast<sockaddr*>(&client),
                       sizeof client);
            next += frames;
        }
    }

    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    uint32_t frames_ = 0;
    bool stop_ = false;
};

// Four frames (64 datagrams of 1056 bytes) a round: within the preview's
// 200 KiB socket buffer, so that none is lost while the thread catches up.
void BM_UdpPreviewToCallback(benchmark::State& state)
{
    constexpr uint32_t kFramesPerRound = 4;
    UdpSender sender;
    _OPEN_PREVIEW_INFO_S record{};
    record.transport = 1;
    record.callback = OnFrame;
    auto* channel = new ClientUDP;
    auto* preview = new CUdpPreview(channel, nullptr);
    channel->AddRef();
    const int rc = preview->OpenUdp("127.0.0.1", sender.Port(), "ID", "admin", "12345", record, nullptr);
    channel->Release();
    if (rc != 0) {
        state.SkipWithError("open failed");
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_frames = 0;
        g_framesPerWake = kFramesPerRound;
    }
    uint64_t expected = 0;
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state) {
        expected += kFramesPerRound;
        sender.Send(kFramesPerRound);
        std::unique_lock<std::mutex> guard(g_mutex);
        if (!g_delivered.wait_for(guard, std::chrono::seconds(30), [&] { return g_frames >= expected; })) {
            state.SkipWithError("frames missing");
            break;
        }
    }
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_framesPerWake = kFrames;
    }
    {
        HandleRef object = CheckHandle(ObjectKind::preview, preview);
        if (object)
            object.As<CPreview>()->Close();
    }
    const double bytes = double(state.iterations()) * kFramesPerRound * double(kFrameBytes);
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["cpu_us_per_MB"] = cpu * 1e6 / (bytes / 1e6);
}

// The frame builder before marking pieces, as it was: it counted a frame's
// pieces (a copy or a piece past the count completed the frame early), and
// any key frame's first piece ahead restarted the stream. The baseline of
// BM_FrameBuilderVsCounting only; it reads the head in its own file, as the
// library's builder does in its own.
MediaHead ReadHead(const unsigned char* bytes)
{
    return {WordAt(bytes, 0),  WordAt(bytes, 4),  WordAt(bytes, 8),  WordAt(bytes, 12),
            WordAt(bytes, 16), WordAt(bytes, 20), WordAt(bytes, 24), WordAt(bytes, 28)};
}

class CountingBuilder {
public:
    CountingBuilder() : frame_(new unsigned char[size_t(kFrameSlots) * kVideoPieceMax]) {}

    void OnPacket(const unsigned char* packet, uint32_t length, MediaFrameBuilder::Sink& sink)
    {
        if (length < kMediaHeadSize)
            return;
        const MediaHead head = ReadHead(packet);
        if (head.magic != kCommMagic)
            return;
        const bool audio = FrameType(head) == kAudioFrame;
        const uint32_t limit = audio ? kAudioPayloadMax : kVideoPieceMax;
        if (head.payloadSize == 0 || head.payloadSize > limit || (!audio && head.index >= kFrameSlots))
            return;
        if (length - kMediaHeadSize < head.payloadSize)
            return;
        const unsigned char* payload = packet + kMediaHeadSize;
        if (audio) {
            if (head.index == 0 && head.count == 1)
                sink.OnAudio(payload, head.payloadSize);
            return;
        }
        if (FrameType(head) != kKeyFrame && waiting_)
            return;
        waiting_ = false;
        if (current_ == 0)
            current_ = head.frameNumber;
        if (head.frameNumber == current_) {
            Take(head, payload, sink);
            return;
        }
        if (head.frameNumber < current_)
            return;
        if (head.index == 0 && FrameType(head) == kKeyFrame) {
            received_ = 0;
            frameEnd_ = 0;
            current_ = head.frameNumber;
            Take(head, payload, sink);
            return;
        }
        Drop();
    }

private:
    void Drop()
    {
        waiting_ = true;
        received_ = 0;
        current_ = 0;
        frameEnd_ = 0;
    }
    void Take(const MediaHead& head, const unsigned char* payload, MediaFrameBuilder::Sink& sink)
    {
        const uint32_t offset = head.index * kVideoPieceMax;
        std::memcpy(frame_.get() + offset, payload, head.payloadSize);
        if (offset + head.payloadSize > frameEnd_)
            frameEnd_ = offset + head.payloadSize;
        ++received_;
        if (received_ != head.count)
            return;
        if (delivered_ && lastDelivered_ + 1 != current_ && FrameType(head) != kKeyFrame) {
            Drop();
            return;
        }
        sink.OnVideoFrame(frame_.get(), frameEnd_);
        delivered_ = true;
        lastDelivered_ = current_;
        received_ = 0;
        frameEnd_ = 0;
        ++current_;
    }

    std::unique_ptr<unsigned char[]> frame_;
    bool waiting_ = true;
    bool delivered_ = false;
    uint32_t lastDelivered_ = 0;
    uint32_t current_ = 0;
    uint32_t received_ = 0;
    uint32_t frameEnd_ = 0;
};

// Counts the frames and reads a byte of each, as a callback would.
struct CountingSink : MediaFrameBuilder::Sink {
    uint64_t frames = 0;
    uint64_t bytes = 0;
    void OnVideoFrame(const unsigned char* frame, uint32_t length) override
    {
        ++frames;
        bytes += length + frame[length - 1];
    }
    void OnAudio(const unsigned char*, uint32_t) override {}
};

int64_t ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One round's packets (kFrames frames of kPieces pieces of pieceBytes, the
// first a key frame) for each side, its frame numbers moved on before every
// round as a device's go on.
class RoundPackets {
public:
    explicit RoundPackets(uint32_t pieceBytes) : stride_(32 + pieceBytes)
    {
        bytes_.resize(size_t(kFrames) * kPieces * stride_);
        for (uint32_t f = 0; f < kFrames; ++f) {
            for (uint32_t i = 0; i < kPieces; ++i) {
                unsigned char* at = bytes_.data() + (size_t(f) * kPieces + i) * stride_;
                const uint32_t type = f == 0 ? 14u : 11u;
                const uint32_t words[8] = {0x4567, 0, i, kPieces, type << 24, 0, 0, pieceBytes};
                for (int w = 0; w < 8; ++w)
                    Put(at + 4 * w, words[w]);
                std::memset(at + 32, int(f), pieceBytes);
            }
        }
    }
    size_t Stride() const { return stride_; }
    // The packets of the next round.
    const std::vector<unsigned char>& Next()
    {
        for (uint32_t f = 0; f < kFrames; ++f) {
            for (uint32_t i = 0; i < kPieces; ++i)
                Put(bytes_.data() + (size_t(f) * kPieces + i) * stride_ + 4, first_ + f);
        }
        first_ += kFrames;
        return bytes_;
    }

private:
    size_t stride_;
    std::vector<unsigned char> bytes_;
    uint32_t first_ = 1;
};

template <class Builder>
void FeedRound(Builder& builder, RoundPackets& packets, CountingSink& sink)
{
    const std::vector<unsigned char>& bytes = packets.Next();
    const size_t stride = packets.Stride();
    for (size_t at = 0; at < bytes.size(); at += stride)
        builder.OnPacket(bytes.data() + at, uint32_t(stride), sink);
}

// The frame builder against the counting one on the packets of
// BM_UdpPreviewToCallback (frames of 16 pieces of 1024 bytes, in order; with
// argument 1000, pieces of 1000 bytes, which the frame builder joins back
// to back and the counting one left in their 1024-byte slots), in
// alternating blocks of 16 rounds of 64 frames, each side first in turn, on
// the thread's CPU clock. ratio = the counting builder's time over the
// frame builder's (below 1: the frame builder costs more).
void BM_FrameBuilderVsCounting(benchmark::State& state)
{
    constexpr int kRoundsPerBlock = 16;
    MediaFrameBuilder builder(MediaFrameBuilder::kDatagrams);
    CountingBuilder counting;
    RoundPackets builderPackets(uint32_t(state.range(0))), countingPackets(uint32_t(state.range(0)));
    CountingSink builderSink, countingSink;
    int64_t builderNs = 0, countingNs = 0;
    bool builderFirst = true;
    auto block = [&](bool builderSide) {
        const int64_t start = ThreadCpuNs();
        for (int r = 0; r < kRoundsPerBlock; ++r) {
            if (builderSide)
                FeedRound(builder, builderPackets, builderSink);
            else
                FeedRound(counting, countingPackets, countingSink);
        }
        (builderSide ? builderNs : countingNs) += ThreadCpuNs() - start;
    };
    for (auto _ : state) {
        block(builderFirst);
        block(!builderFirst);
        builderFirst = !builderFirst;
    }
    const double frames = double(state.iterations()) * kRoundsPerBlock * kFrames;
    if (builderSink.frames != uint64_t(frames) || countingSink.frames != uint64_t(frames)) {
        state.SkipWithError("frames missing");
        return;
    }
    benchmark::DoNotOptimize(builderSink.bytes + countingSink.bytes);
    state.counters["builder_ns_per_frame"] = double(builderNs) / frames;
    state.counters["counting_ns_per_frame"] = double(countingNs) / frames;
    state.counters["ratio"] = double(countingNs) / double(builderNs);
}

// Counts what the gate hands on and reads a byte of each, as the packet
// collection would.
class TouchSink final : public devlink::ISourceSink {
public:
    bool OnSourceDatagram(const unsigned char* data, uint32_t length) override
    {
        sum += data[length - 1];
        ++count;
        return true;
    }
    uint64_t sum = 0, count = 0;
};

// The stream source rule on every datagram (SourceGate::Offer) against the
// sink it hands on to called directly (the channel's path without the rule),
// (through the interface, as the gate calls it) on 1056-byte media packets,
// in alternating blocks of 124 cycles of 33 datagrams on the thread's CPU
// clock. Argument 0: all of the stream's port.
// Argument 1: another port's run of 32 pieces that follow each other (each
// kept: copied into the ring), then one of the stream's port, which drops
// them and goes on. gate_ns and direct_ns per datagram; extra_ns, their
// difference, is what the rule costs.
void BM_SourceGate(benchmark::State& state)
{
    constexpr uint16_t kStreamPort = 5000, kOtherPort = 6000;
    constexpr int kCycle = 33, kCycles = 124;
    std::vector<std::vector<unsigned char>> datagrams(kCycle);
    std::vector<uint16_t> ports(kCycle);
    for (int i = 0; i < kCycle; ++i) {
        std::vector<unsigned char>& bytes = datagrams[size_t(i)];
        bytes.assign(32 + 1024, uint8_t(i));
        const uint32_t words[8] = {0x4567, 1 + uint32_t(i) / 4, uint32_t(i) % 4, 4, 11u << 24, 0, 0, 1024};
        for (int w = 0; w < 8; ++w)
            Put(bytes.data() + 4 * w, words[w]);
        ports[size_t(i)] = state.range(0) == 0 || i + 1 == kCycle ? kStreamPort : kOtherPort;
    }
    devlink::SourceGate gate;
    gate.Expect(kStreamPort, 0);
    TouchSink gateSink, directSink;
    // Called as the gate calls it, through the interface.
    devlink::ISourceSink* direct = &directSink;
    benchmark::DoNotOptimize(direct);
    int64_t gateNs = 0, directNs = 0;
    bool gateFirst = true;
    auto block = [&](bool gateSide) {
        const int64_t start = ThreadCpuNs();
        for (int c = 0; c < kCycles; ++c) {
            for (int i = 0; i < kCycle; ++i) {
                const std::vector<unsigned char>& bytes = datagrams[size_t(i)];
                if (gateSide)
                    gate.Offer(ports[size_t(i)], bytes.data(), uint32_t(bytes.size()), 0, gateSink);
                else
                    direct->OnSourceDatagram(bytes.data(), uint32_t(bytes.size()));
            }
        }
        (gateSide ? gateNs : directNs) += ThreadCpuNs() - start;
    };
    for (auto _ : state) {
        block(gateFirst);
        block(!gateFirst);
        gateFirst = !gateFirst;
    }
    const double offered = double(state.iterations()) * kCycles * kCycle;
    const uint64_t expected = state.range(0) == 0 ? uint64_t(offered) : uint64_t(offered / kCycle);
    if (directSink.count != uint64_t(offered) || gateSink.count != expected) {
        state.SkipWithError("datagrams handed on not as expected");
        return;
    }
    benchmark::DoNotOptimize(gateSink.sum + directSink.sum);
    state.counters["gate_ns"] = double(gateNs) / offered;
    state.counters["direct_ns"] = double(directNs) / offered;
    state.counters["extra_ns"] = double(gateNs - directNs) / offered;
}

}  // namespace

BENCHMARK(BM_SourceGate)->Arg(0)->Arg(1)->Iterations(400)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameBuilderVsCounting)
    ->Arg(1024)
    ->Arg(1000)
    ->Iterations(64)
    ->Repetitions(9)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UdpPreviewToCallback)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewToCallback)->Arg(1)->Arg(8)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSocket)->Arg(1)->Arg(8)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewVsRaw)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Iterations(16)
    ->Repetitions(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
