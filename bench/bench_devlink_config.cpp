// A configuration read round trip of a login session (NET_GetSerCfgMsg's
// work: the 28-byte request, the device's head and block, read by the caller
// while the channel's receive thread lends it the stream) against the simulated
// device, beside a plain blocking client and echo server exchanging the same
// byte counts over loopback.
//
// BM_ConfigReadVsEcho alternates blocks of library reads and plain
// exchanges in one loop, so that both see the same machine load; its counter
// "ratio" is the library's time per read over the plain exchange's, and
// "speed_ratio" its inverse (reads per second over exchanges per second), for
// blocks of 64, 1024 and 12270 bytes, in 5 repetitions.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/Login.h"
#include "tools/commdev/CommDevice.h"
#include "tools/common/SocketIo.h"

namespace {

constexpr uint32_t kType = 7;
constexpr size_t kHead = 28;
constexpr int kBlock = 16;  // exchanges per side and turn

int Connect(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A blocking echo of the device's byte counts: reads a 28-byte request and
// writes 28 + n bytes back in one write, until the client closes.
class Echo {
public:
    explicit Echo(size_t blockBytes) : answer_(kHead + blockBytes, 0x5A)
    {
        listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        if (bind(listenFd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            listen(listenFd_, 1) != 0 ||
            getsockname(listenFd_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
            return;
        port_ = ntohs(local.sin_port);
        server_ = std::thread([this] { Serve(); });
    }
    ~Echo()
    {
        shutdown(listenFd_, SHUT_RDWR);
        if (server_.joinable())
            server_.join();
        close(listenFd_);
    }
    uint16_t Port() const { return port_; }

private:
    void Serve()
    {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        unsigned char request[kHead];
        while (toolwire::readExact(fd, request, sizeof request) &&
               toolwire::writeAll(fd, answer_.data(), answer_.size())) {
        }
        close(fd);
    }

    std::vector<unsigned char> answer_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::thread server_;
};

class Rig {
public:
    explicit Rig(size_t blockBytes) : device_(Script(blockBytes)), echo_(blockBytes), buffer_(blockBytes)
    {
        ChannelTimes::Set(-1, 2000, 2000);
        ChannelBase::SetReplyWaitMs(2000);
        if (!device_.Start() || echo_.Port() == 0)
            return;
        auto* channel = new ClientTCP;
        login_ = new CLogin(channel, nullptr);
        channel->AddRef();
        const int rc = login_->Login("127.0.0.1", device_.Port(), "ID", "admin", "12345", 0, nullptr);
        channel->Release();
        echoFd_ = Connect(echo_.Port());
        request_.assign(kHead, 0);
        answer_.assign(kHead + blockBytes, 0);
        ready = rc == 0 && echoFd_ >= 0;
    }
    ~Rig()
    {
        if (echoFd_ >= 0)
            close(echoFd_);
        if (login_ != nullptr)
            login_->Logout();
        device_.Stop();
    }

    bool LibraryRead()
    {
        uint32_t size = uint32_t(buffer_.size());
        return login_->GetSerCfgMsg(kType, buffer_.data(), &size, nullptr) == 0 && size == buffer_.size();
    }
    bool PlainRead()
    {
        return toolwire::writeAll(echoFd_, request_.data(), request_.size()) &&
               toolwire::readExact(echoFd_, answer_.data(), answer_.size());
    }

    bool ready = false;

private:
    static CommDevice::Script Script(size_t blockBytes)
    {
        CommDevice::Script script;
        script.config[kType].block.assign(blockBytes, 0x5A);
        return script;
    }

    CommDevice device_;
    Echo echo_;
    CLogin* login_ = nullptr;
    int echoFd_ = -1;
    std::vector<unsigned char> buffer_, request_, answer_;
};

template <typename Fn>
double Seconds(Fn fn, bool& ok)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBlock && ok; ++i)
        ok = fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ConfigReadVsEcho(benchmark::State& state)
{
    Rig rig(size_t(state.range(0)));
    if (!rig.ready) {
        state.SkipWithError("no device");
        return;
    }
    double library = 0, plain = 0;
    bool ok = true;
    for (auto _ : state) {
        library += Seconds([&] { return rig.LibraryRead(); }, ok);
        plain += Seconds([&] { return rig.PlainRead(); }, ok);
        if (!ok) {
            state.SkipWithError("exchange failed");
            return;
        }
    }
    const double reads = double(state.iterations()) * kBlock;
    state.counters["library_us"] = library / reads * 1e6;
    state.counters["plain_us"] = plain / reads * 1e6;
    state.counters["ratio"] = plain > 0 ? library / plain : 0;
    // Reads per second over the echo's exchanges per second.
    state.counters["speed_ratio"] = library > 0 ? plain / library : 0;
}
BENCHMARK(BM_ConfigReadVsEcho)->Arg(64)->Arg(1024)->Arg(12270)->UseRealTime()->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
