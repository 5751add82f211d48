// Request/reply round trips of Devlink over loopback: a login and logout
// (connect, the 112-byte open request, the 28-byte head and 268-byte record
// of the reply, close) against the simulated device, beside a plain blocking
// client and server moving the same bytes in the same order, in alternating
// blocks of the same run. The devices run in a child process, so that the
// idle benchmark counts the library's threads only: 200 logged-in sessions
// that receive nothing should cost (almost) no processor time.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/Login.h"
#include "tools/commdev/CommDevice.h"

namespace {

constexpr size_t kRequestBytes = 112;
constexpr size_t kReplyBytes = 28 + 268;

uint16_t g_devicePort = 0;
uint16_t g_echoPort = 0;

bool ReadAll(int fd, unsigned char* into, size_t n)
{
    for (size_t done = 0; done < n;) {
        ssize_t got = recv(fd, into + done, n - done, 0);
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

int ListenLoopback(uint16_t& port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, SOMAXCONN);
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
    return fd;
}

int ConnectLoopback(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The plain side: a thread per connection reads the request, writes the
// reply's bytes and waits for the close, as the simulated device does.
void PlainServer(int listening)
{
    for (;;) {
        int fd = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::thread([fd] {
            unsigned char request[kRequestBytes];
            unsigned char reply[kReplyBytes] = {};
            if (ReadAll(fd, request, sizeof request)) {
                send(fd, reply, sizeof reply, MSG_NOSIGNAL);
                char sink[256];
                while (recv(fd, sink, sizeof sink, 0) > 0) {
                }
            }
            close(fd);
        }).detach();
    }
}

// Forks the device process; it serves until the parent's end of the pipe closes.
pid_t StartDevices(int& keepAlive)
{
    int ports[2], alive[2];
    if (pipe(ports) != 0 || pipe(alive) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        close(ports[0]);
        close(alive[1]);
        CommDevice device{CommDevice::Script()};
        device.Start();
        uint16_t echoPort = 0;
        int listening = ListenLoopback(echoPort);
        std::thread(PlainServer, listening).detach();
        uint16_t both[2] = {device.Port(), echoPort};
        if (write(ports[1], both, sizeof both) != ssize_t(sizeof both))
            _exit(1);
        char byte;
        while (read(alive[0], &byte, 1) > 0) {
        }
        _exit(0);
    }
    close(ports[1]);
    close(alive[0]);
    uint16_t both[2] = {0, 0};
    if (read(ports[0], both, sizeof both) != ssize_t(sizeof both))
        return -1;
    close(ports[0]);
    g_devicePort = both[0];
    g_echoPort = both[1];
    keepAlive = alive[1];
    return child;
}

CLogin* LoginOnce(int& rc)
{
    auto* channel = new ClientTCP;
    auto* login = new CLogin(channel, nullptr);
    channel->AddRef();
    rc = login->Login("127.0.0.1", g_devicePort, "ID", "admin", "12345", 0, nullptr);
    channel->Release();
    return login;
}

bool PlainOnce()
{
    int fd = ConnectLoopback(g_echoPort);
    if (fd < 0)
        return false;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    unsigned char request[kRequestBytes] = {0x67, 0x45};
    unsigned char reply[kReplyBytes];
    const bool ok = send(fd, request, sizeof request, MSG_NOSIGNAL) == ssize_t(sizeof request) &&
                    ReadAll(fd, reply, sizeof reply);
    close(fd);
    return ok;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One iteration: a block of logins and logouts, then a block of plain
// exchanges of the same bytes. Counters: round trips per second of each and
// their ratio (Devlink over plain).
void BM_LoginLogoutVsPlainEcho(benchmark::State& state)
{
    const int block = int(state.range(0));
    double devlinkSeconds = 0, plainSeconds = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < block; ++i) {
            int rc = -1;
            CLogin* login = LoginOnce(rc);
            if (rc != 0) {
                state.SkipWithError("login failed");
                return;
            }
            login->Logout();
        }
        devlinkSeconds += Seconds(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < block; ++i) {
            if (!PlainOnce()) {
                state.SkipWithError("plain exchange failed");
                return;
            }
        }
        plainSeconds += Seconds(start);
        rounds += block;
    }
    state.counters["devlink_per_s"] = double(rounds) / devlinkSeconds;
    state.counters["plain_per_s"] = double(rounds) / plainSeconds;
    state.counters["ratio"] = plainSeconds / devlinkSeconds;
    state.SetItemsProcessed(rounds);
}
BENCHMARK(BM_LoginLogoutVsPlainEcho)->Arg(20)->Iterations(10)->Repetitions(5)->Unit(benchmark::kMillisecond);

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// 200 sessions logged in and idle for the iteration's second: the processor
// time this process spends meanwhile, in percent of one core.
void BM_IdleSessionsCpu(benchmark::State& state)
{
    const int sessions = int(state.range(0));
    std::vector<CLogin*> logins;
    for (int i = 0; i < sessions; ++i) {
        int rc = -1;
        CLogin* login = LoginOnce(rc);
        if (rc != 0) {
            state.SkipWithError("login failed");
            return;
        }
        logins.push_back(login);
    }
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        wall += Seconds(start);
        cpu += ProcessCpuSeconds() - before;
    }
    for (CLogin* login : logins)
        login->Logout();
    state.counters["cpu_pct_of_core"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_IdleSessionsCpu)->Arg(200)->Iterations(2)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    int keepAlive = -1;
    pid_t child = StartDevices(keepAlive);
    if (child <= 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    close(keepAlive);
    int status = 0;
    waitpid(child, &status, 0);
    return 0;
}
