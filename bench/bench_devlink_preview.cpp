// Live preview throughput over loopback: bytes of video frames delivered to
// the data callback of n TCP preview channels, beside n raw sockets reading
// the same byte stream from the same sender. Each frame is 16 pieces of 1024
// bytes behind their 32-byte media heads; one iteration sends 64 frames on
// every connection and ends when every receiver has all of them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "netclient/ClientTCP.h"
#include "netclient/ObjectBase.h"
#include "netclient/Preview.h"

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

void OnFrame(void*, const unsigned char*, uintptr_t, uintptr_t, uint32_t, const _STREAM_FORMAT_S*)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (++g_frames % kFrames == 0)
        g_delivered.notify_all();
}

void BM_PreviewToCallback(benchmark::State& state)
{
    const int channels = int(state.range(0));
    std::vector<std::unique_ptr<Sender>> senders;
    std::vector<CPreview*> previews;
    _OPEN_PREVIEW_INFO_S record{};
    record.callback = OnFrame;
    for (int i = 0; i < channels; ++i) {
        senders.push_back(std::make_unique<Sender>(true));
        auto* channel = new ClientTCP;
        auto* preview = new CPreview(channel, nullptr);
        channel->AddRef();
        if (preview->Open("127.0.0.1", senders.back()->Port(), "ID", "admin", "12345", record, nullptr) !=
            0) {
            state.SkipWithError("open failed");
            channel->Release();
            return;
        }
        channel->Release();
        previews.push_back(preview);
    }
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_frames = 0;
    }
    uint64_t expected = 0;
    for (auto _ : state) {
        expected += uint64_t(kFrames) * channels;
        for (auto& sender : senders)
            sender->SendRound();
        std::unique_lock<std::mutex> guard(g_mutex);
        if (!g_delivered.wait_for(guard, std::chrono::seconds(30), [&] { return g_frames >= expected; })) {
            state.SkipWithError("frames missing");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * channels * int64_t(kPayloadPerRound));
    for (CPreview* preview : previews) {
        HandleRef object = CheckHandle(ObjectKind::preview, preview);
        if (object)
            object.As<CPreview>()->Close();
    }
}

void BM_RawSocket(benchmark::State& state)
{
    const int channels = int(state.range(0));
    std::vector<std::unique_ptr<Sender>> senders;
    std::vector<int> sockets;
    for (int i = 0; i < channels; ++i) {
        senders.push_back(std::make_unique<Sender>(false));
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(senders.back()->Port());
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            state.SkipWithError("connect failed");
            return;
        }
        sockets.push_back(fd);
    }
    // One reader thread per socket, as the library has one receive thread
    // per channel; each reads a round when told to and reports it.
    const size_t roundBytes = size_t(kFrames) * kPieces * (32 + 1024);
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t asked = 0, done = 0;
    bool stop = false;
    std::vector<std::thread> readers;
    for (int fd : sockets)
        readers.emplace_back([&, fd] {
            std::vector<unsigned char> buffer(roundBytes);
            for (uint64_t round = 1;; ++round) {
                {
                    std::unique_lock<std::mutex> guard(mutex);
                    changed.wait(guard, [&] { return stop || asked >= round; });
                    if (stop)
                        return;
                }
                const bool ok = ReadAll(fd, buffer.data(), buffer.size());
                std::lock_guard<std::mutex> guard(mutex);
                ++done;
                changed.notify_all();
                if (!ok)
                    return;
            }
        });
    uint64_t expected = 0;
    for (auto _ : state) {
        expected += uint64_t(channels);
        {
            std::lock_guard<std::mutex> guard(mutex);
            ++asked;
        }
        changed.notify_all();
        for (auto& sender : senders)
            sender->SendRound();
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait(guard, [&] { return done >= expected; });
    }
    {
        std::lock_guard<std::mutex> guard(mutex);
        stop = true;
    }
    changed.notify_all();
    for (int fd : sockets)
        shutdown(fd, SHUT_RDWR);
    for (std::thread& reader : readers)
        reader.join();
    state.SetBytesProcessed(int64_t(state.iterations()) * channels * int64_t(kPayloadPerRound));
    for (int fd : sockets)
        close(fd);
}

}  // namespace

BENCHMARK(BM_PreviewToCallback)->Arg(1)->Arg(8)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSocket)->Arg(1)->Arg(8)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
