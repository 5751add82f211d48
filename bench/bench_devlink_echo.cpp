// Framed echo through Devlink's CTcpClient and CTcpListener (4-byte
// little-endian prefix, echo from the connection's receive thread) against a
// plain blocking-socket client and echo server of the same frames, in the
// same run. Items are frames echoed (frames per second).

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "netclient/base/TcpClient.h"
#include "netclient/base/TcpConnection.h"
#include "netclient/base/TcpListener.h"

namespace {

class EchoConnection : public CTcpConnection {
public:
    using CTcpConnection::CTcpConnection;
    int OnPacket(const unsigned char* data, uint32_t length) override { return Send(data, length); }
};

class EchoListener : public CTcpListener {
public:
    ~EchoListener() override { Stop(); }
    CTcpConnection* CreateConnection() override { return new EchoConnection(this); }
};

// Counts echoed frames and lets the sender wait for each.
class WaitingClient : public CTcpClient {
public:
    ~WaitingClient() override { Disconnect(); }
    int OnPacket(const unsigned char*, uint32_t length) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        received_ += length;
        ++frames_;
        cv_.notify_one();
        return 0;
    }
    bool WaitFrames(uint64_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return frames_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    uint64_t frames_ = 0;
    uint64_t received_ = 0;
};

CTcpSocketConfig Options(uint16_t port)
{
    CTcpSocketConfig options("127.0.0.1", port);
    options.sendBufferBytes = 256 * 1024;
    options.receiveBufferBytes = 256 * 1024;
    options.sendTimeoutMs = 5000;
    return options;
}

void BM_LibraryFramedEcho(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(0));
    EchoListener listener;
    if (listener.Start(Options(0), false) != 0) {
        state.SkipWithError("listener did not start");
        return;
    }
    WaitingClient client;
    if (client.Connect(Options(listener.GetPort()), false, 3000) != 0) {
        state.SkipWithError("client did not connect");
        return;
    }
    std::vector<unsigned char> frame(size, 0x5A);
    uint64_t sent = 0;
    for (auto _ : state) {
        if (client.Send(frame.data(), size) != 0 || !client.WaitFrames(++sent)) {
            state.SkipWithError("echo failed");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(sent));
    state.SetBytesProcessed(int64_t(sent) * size * 2);
}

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

void SetBuffers(int fd)
{
    int bytes = 256 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

void BM_PlainFramedEcho(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(0));
    int listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listening, reinterpret_cast<sockaddr*>(&local), sizeof local);
    listen(listening, 1);
    socklen_t length = sizeof local;
    getsockname(listening, reinterpret_cast<sockaddr*>(&local), &length);

    std::thread server([listening] {
        int fd = accept(listening, nullptr, nullptr);
        if (fd < 0)
            return;
        SetBuffers(fd);
        std::vector<unsigned char> frame(4 + 65535);
        while (ReadAll(fd, frame.data(), 4)) {
            const uint32_t n = uint32_t(frame[0]) | uint32_t(frame[1]) << 8 | uint32_t(frame[2]) << 16 |
                               uint32_t(frame[3]) << 24;
            if (n > 65535 || !ReadAll(fd, frame.data() + 4, n) || !WriteAll(fd, frame.data(), 4 + n))
                break;
        }
        close(fd);
    });
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    SetBuffers(client);
    connect(client, reinterpret_cast<sockaddr*>(&local), sizeof local);
    std::vector<unsigned char> frame(4 + size, 0x5A), echo(4 + size);
    frame[0] = uint8_t(size);
    frame[1] = uint8_t(size >> 8);
    frame[2] = frame[3] = 0;
    uint64_t sent = 0;
    for (auto _ : state) {
        if (!WriteAll(client, frame.data(), frame.size()) || !ReadAll(client, echo.data(), echo.size())) {
            state.SkipWithError("echo failed");
            break;
        }
        ++sent;
    }
    close(client);
    server.join();
    close(listening);
    state.SetItemsProcessed(int64_t(sent));
    state.SetBytesProcessed(int64_t(sent) * size * 2);
}

}  // namespace

BENCHMARK(BM_LibraryFramedEcho)->Arg(64)->Arg(1024)->Arg(65535)->UseRealTime();
BENCHMARK(BM_PlainFramedEcho)->Arg(64)->Arg(1024)->Arg(65535)->UseRealTime();

BENCHMARK_MAIN();
