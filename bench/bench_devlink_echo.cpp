// Request/answer echo as Devlink's channels use the network base: a CTcpClient
// in raw mode (every channel connects raw; the COMM_HEAD collection above it
// is measured by bench_devlink_collect), its bytes handed over by the
// client's receive thread, against a plain blocking client reading its own
// answer. Both talk to the same kind of plain echo server (a device answering
// what it gets). The two sides run in alternating blocks of the same loop
// (their order swapped every iteration), on wall time, since the library's
// answer crosses a thread; "ratio" is the library's round trips per second
// over the plain client's.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "netclient/base/TcpClient.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBlock = 32;  // round trips per side and block

// Counts the answer bytes and lets the sender wait for them.
class WaitingClient : public CTcpClient {
public:
    ~WaitingClient() override { Disconnect(); }
    int OnRawData(const unsigned char*, uint32_t length) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        received_ += length;
        cv_.notify_one();
        return 0;
    }
    bool WaitBytes(uint64_t total)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return received_ >= total; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    uint64_t received_ = 0;
};

bool ReadAll(int fd, unsigned char* into, size_t length)
{
    size_t done = 0;
    while (done < length) {
        ssize_t n = recv(fd, into + done, length - done, 0);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool WriteAll(int fd, const unsigned char* from, size_t length)
{
    size_t done = 0;
    while (done < length) {
        ssize_t n = send(fd, from + done, length - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

void Tune(int fd)
{
    int bytes = 256 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A plain echo server for one connection on a loopback port of its own.
class EchoServer {
public:
    EchoServer()
    {
        listening_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        if (bind(listening_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            listen(listening_, 1) != 0 ||
            getsockname(listening_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
            return;
        port_ = ntohs(local.sin_port);
        thread_ = std::thread([this] {
            int fd = accept(listening_, nullptr, nullptr);
            if (fd < 0)
                return;
            Tune(fd);
            std::vector<unsigned char> buffer(65536);
            for (;;) {
                ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0 || !WriteAll(fd, buffer.data(), size_t(n)))
                    break;
            }
            close(fd);
        });
    }
    ~EchoServer()
    {
        shutdown(listening_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        close(listening_);
    }
    uint16_t Port() const { return port_; }

private:
    int listening_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

int ConnectPlain(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Tune(fd);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void BM_RawEchoLibraryVsPlain(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(0));
    EchoServer forLibrary, forPlain;
    CTcpSocketConfig options("127.0.0.1", forLibrary.Port());
    options.sendBufferBytes = 256 * 1024;
    options.receiveBufferBytes = 256 * 1024;
    options.sendTimeoutMs = 5000;
    WaitingClient library;
    const int plain = ConnectPlain(forPlain.Port());
    if (library.Connect(options, true, 3000) != 0 || plain < 0) {
        state.SkipWithError("a client did not connect");
        if (plain >= 0)
            close(plain);
        return;
    }
    std::vector<unsigned char> request(size, 0x5A), answer(size);
    uint64_t expected = 0;
    auto libraryBlock = [&] {
        for (int i = 0; i < kBlock; ++i) {
            expected += size;
            if (library.Send(request.data(), size) != 0 || !library.WaitBytes(expected))
                return false;
        }
        return true;
    };
    auto plainBlock = [&] {
        for (int i = 0; i < kBlock; ++i) {
            if (!WriteAll(plain, request.data(), size) || !ReadAll(plain, answer.data(), size))
                return false;
        }
        return true;
    };
    double librarySeconds = 0, plainSeconds = 0;
    bool libraryFirst = true;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool libraryNow = (side == 0) == libraryFirst;
            const auto start = Clock::now();
            const bool ok = libraryNow ? libraryBlock() : plainBlock();
            (libraryNow ? librarySeconds : plainSeconds) +=
                std::chrono::duration<double>(Clock::now() - start).count();
            if (!ok) {
                state.SkipWithError("echo failed");
                close(plain);
                return;
            }
        }
        libraryFirst = !libraryFirst;
    }
    close(plain);
    library.Disconnect();
    const double trips = double(state.iterations()) * kBlock;
    state.counters["library_per_s"] = trips / librarySeconds;
    state.counters["plain_per_s"] = trips / plainSeconds;
    state.counters["ratio"] = plainSeconds / librarySeconds;
}

}  // namespace

BENCHMARK(BM_RawEchoLibraryVsPlain)
    ->ArgName("bytes")
    ->Arg(64)
    ->Arg(1024)
    ->Arg(65535)
    ->Iterations(40)
    ->Repetitions(9)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
