// Framed echo (4-byte little-endian prefix, 64 B to 64 KiB frames) through
// the epoll server (accept thread, workers, one delivery thread; handler
// calls serialised across the server, or in parallel per connection) against
// CTcpListener (a receive thread per connection) with the same 200 client
// connections and frames, in alternating blocks of the same run, each server
// going first in turn; then the epoll server alone at 10,000 connections, in
// both delivery modes: frames per second, the delivery latency from the client's send to OnPacket
// (median and 99th percentile, of all frames and apart for the first frame
// of a run, which every connection sends at once, and the frames after it)
// and the process's resident memory per connection (meaningful for the first
// case a process runs: later ones reuse the heap the earlier ones freed).
//
// workers: 0 is the server's default (2 x the processor count); 4 leaves
// the other half of an 8-processor machine to the four client threads.
//
// The clients are four threads, each driving its share of the connections
// through epoll: every connection keeps one frame in flight.

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netclient/base/IocpServer.h"
#include "netclient/base/TcpConnection.h"
#include "netclient/base/TcpListener.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU seconds of the whole process (servers and clients): the clients do the
// same work for both servers, so the difference is the servers' own cost,
// which a machine loaded by others does not skew as it skews wall time.
double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

uint64_t NowNs()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

// Delivery latencies seen by the epoll server's handlers: of the first frame
// each connection sends in a run of rounds (all connections send it at once,
// so it queues behind up to all the others), and of the frames after it (each
// sent when its connection's echo came back).
std::mutex g_latencyLock;
std::vector<uint32_t> g_burstLatencyUs;
std::vector<uint32_t> g_steadyLatencyUs;
std::atomic<bool> g_recordLatency{false};

class IocpEcho : public CIocpConnection {
public:
    using CIocpConnection::CIocpConnection;
    int OnPacket(const unsigned char* data, uint32_t length) override
    {
        if (g_recordLatency && length >= 9) {
            uint64_t sent;
            std::memcpy(&sent, data, 8);
            const uint32_t us = uint32_t((NowNs() - sent) / 1000);
            std::lock_guard<std::mutex> guard(g_latencyLock);
            (data[8] != 0 ? g_burstLatencyUs : g_steadyLatencyUs).push_back(us);
        }
        return Send(data, length);
    }
};

class IocpEchoServer : public CIocpServer {
public:
    ~IocpEchoServer() override { Stop(); }
    CIocpConnection* CreateConnection() override { return new IocpEcho(this); }
};

class ListenerEcho : public CTcpConnection {
public:
    using CTcpConnection::CTcpConnection;
    int OnPacket(const unsigned char* data, uint32_t length) override { return Send(data, length); }
};

class ListenerEchoServer : public CTcpListener {
public:
    ~ListenerEchoServer() override { Stop(); }
    CTcpConnection* CreateConnection() override { return new ListenerEcho(this); }
};

CTcpSocketConfig Options()
{
    CTcpSocketConfig options("127.0.0.1", 0);
    options.sendBufferBytes = 256 * 1024;
    options.receiveBufferBytes = 256 * 1024;
    options.sendTimeoutMs = 5000;
    options.keepAlive = false;
    return options;
}

int Connect(uint16_t port)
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
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

struct Conn {
    int fd = -1;
    uint32_t sent = 0;
    uint32_t got = 0;
    int rounds = 0;
};

// Drives its connections until each has done `rounds` round trips of frames
// of `size` payload bytes (false when a connection failed or the time ran out).
bool Drive(std::vector<Conn>& conns, uint32_t size, int rounds)
{
    const uint32_t frameBytes = size + 4;
    std::vector<unsigned char> frame(frameBytes, 0x5A);
    frame[0] = uint8_t(size);
    frame[1] = uint8_t(size >> 8);
    frame[2] = 0;
    frame[3] = 0;
    std::vector<unsigned char> sink(65540);
    int ep = epoll_create1(EPOLL_CLOEXEC);
    for (size_t i = 0; i < conns.size(); ++i) {
        conns[i].sent = conns[i].got = 0;
        conns[i].rounds = 0;
        epoll_event e{};
        e.events = EPOLLIN | EPOLLOUT;
        e.data.u64 = i;
        epoll_ctl(ep, EPOLL_CTL_ADD, conns[i].fd, &e);
    }
    size_t done = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    std::vector<epoll_event> events(256);
    bool ok = true;
    while (done < conns.size() && ok) {
        if (Clock::now() > deadline) {
            ok = false;
            break;
        }
        int n = epoll_wait(ep, events.data(), int(events.size()), 1000);
        for (int k = 0; k < n; ++k) {
            Conn& c = conns[events[k].data.u64];
            if (c.rounds >= rounds)
                continue;
            if ((events[k].events & EPOLLOUT) && c.sent < frameBytes) {
                if (c.sent == 0 && g_recordLatency && size >= 9) {
                    const uint64_t now = NowNs();
                    std::memcpy(frame.data() + 4, &now, 8);
                    frame[12] = c.rounds == 0 ? 1 : 0;
                }
                ssize_t put =
                    send(c.fd, frame.data() + c.sent, frameBytes - c.sent, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (put > 0)
                    c.sent += uint32_t(put);
                else if (put < 0 && errno != EAGAIN)
                    ok = false;
                if (c.sent == frameBytes) {
                    epoll_event e{};
                    e.events = EPOLLIN;
                    e.data.u64 = events[k].data.u64;
                    epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &e);
                }
            }
            if (events[k].events & EPOLLIN) {
                ssize_t got = recv(c.fd, sink.data(), frameBytes - c.got, MSG_DONTWAIT);
                if (got > 0)
                    c.got += uint32_t(got);
                else if (got == 0 || errno != EAGAIN)
                    ok = false;
                if (c.got == frameBytes) {
                    c.got = 0;
                    c.sent = 0;
                    if (++c.rounds == rounds) {
                        ++done;
                        epoll_ctl(ep, EPOLL_CTL_DEL, c.fd, nullptr);
                        continue;
                    }
                    epoll_event e{};
                    e.events = EPOLLIN | EPOLLOUT;
                    e.data.u64 = events[k].data.u64;
                    epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &e);
                }
            }
        }
    }
    close(ep);
    return ok;
}

// Runs the clients on four threads; the wall seconds, or -1 on failure.
double RunClients(std::vector<Conn>& conns, uint32_t size, int rounds)
{
    constexpr size_t kThreads = 4;
    std::vector<std::vector<Conn>> shares(kThreads);
    for (size_t i = 0; i < conns.size(); ++i)
        shares[i % kThreads].push_back(conns[i]);
    std::atomic<bool> ok{true};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (auto& share : shares)
        threads.emplace_back([&, size, rounds] { ok = Drive(share, size, rounds) && ok; });
    for (auto& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return ok ? seconds : -1;
}

bool ConnectAll(std::vector<Conn>& conns, uint16_t port, size_t count, const std::function<int()>& live)
{
    for (size_t i = 0; i < count; ++i) {
        Conn c;
        c.fd = Connect(port);
        if (c.fd < 0)
            return false;
        conns.push_back(c);
        // Batches, so that the accept queue never overflows into retries.
        if (conns.size() % 500 == 0) {
            for (int wait = 0; wait < 10000 && size_t(live()) < conns.size(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    for (int wait = 0; wait < 10000 && size_t(live()) < conns.size(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return size_t(live()) >= conns.size();
}

void CloseAll(std::vector<Conn>& conns)
{
    for (Conn& c : conns)
        close(c.fd);
    conns.clear();
}

// Argument 2: 0 = handler calls serialised across the server (the default),
// 1 = parallel delivery (each connection's handlers on the worker that read).
void BM_EpollVsListenerAt200(benchmark::State& state)
{
    const uint32_t size = uint32_t(state.range(0));
    const int rounds = size >= 16384 ? 10 : 50;
    IocpEchoServer epollServer;
    ListenerEchoServer listener;
    epollServer.SetParallelDelivery(state.range(1) != 0);
    epollServer.SetWorkerCount(int(state.range(2)));
    if (epollServer.Start(Options(), false) != 0 || listener.Start(Options(), false) != 0) {
        state.SkipWithError("a server did not start");
        return;
    }
    std::vector<Conn> toEpoll, toListener;
    if (!ConnectAll(toEpoll, epollServer.GetPort(), 200, [&] { return epollServer.GetConnectionCount(); }) ||
        !ConnectAll(toListener, listener.GetPort(), 200, [&] { return listener.Count(); })) {
        state.SkipWithError("connect failed");
        return;
    }
    double epollSeconds = 0, listenerSeconds = 0, epollCpu = 0, listenerCpu = 0;
    int64_t frames = 0;
    bool epollFirst = true;
    auto run = [&](std::vector<Conn>& conns, double& cpu) {
        const double before = ProcessCpuSeconds();
        const double seconds = RunClients(conns, size, rounds);
        cpu += ProcessCpuSeconds() - before;
        return seconds;
    };
    for (auto _ : state) {
        // Alternating which server goes first, so that neither always meets
        // the other's leftovers (caches, a busier machine).
        double a, b;
        if (epollFirst) {
            a = run(toEpoll, epollCpu);
            b = run(toListener, listenerCpu);
        } else {
            b = run(toListener, listenerCpu);
            a = run(toEpoll, epollCpu);
        }
        epollFirst = !epollFirst;
        if (a < 0 || b < 0) {
            state.SkipWithError("echo failed");
            break;
        }
        epollSeconds += a;
        listenerSeconds += b;
        frames += 200 * rounds;
    }
    CloseAll(toEpoll);
    CloseAll(toListener);
    state.counters["epoll_frames_per_s"] = double(frames) / epollSeconds;
    state.counters["listener_frames_per_s"] = double(frames) / listenerSeconds;
    state.counters["ratio"] = listenerSeconds / epollSeconds;
    // CPU per frame, clients included, and the listener's over the epoll
    // server's (above 1: the epoll server spends less).
    state.counters["epoll_cpu_us_per_frame"] = epollCpu * 1e6 / double(frames);
    state.counters["listener_cpu_us_per_frame"] = listenerCpu * 1e6 / double(frames);
    state.counters["cpu_ratio"] = listenerCpu / epollCpu;
}
BENCHMARK(BM_EpollVsListenerAt200)
    ->ArgNames({"bytes", "parallel", "workers"})
    ->ArgsProduct({{64, 1024, 16384, 65535}, {0, 1}, {0, 4}})
    ->Iterations(4)
    ->Repetitions(9)
    ->Unit(benchmark::kMillisecond);

long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

void RaiseDescriptorLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

bool ReadWhole(int fd, void* into, size_t n)
{
    auto* p = static_cast<char*>(into);
    for (size_t done = 0; done < n;) {
        ssize_t got = read(fd, p + done, n - done);
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

// Starts the client process: port, connections, command and answer descriptors.
constexpr const char* kClientFlag = "--echo-client";

// The client process: connects `count` sockets, then runs the rounds the
// parent asks for ('R' and a count; 'Q' ends) and answers with the seconds.
[[noreturn]] void ClientProcess(uint16_t port, size_t count, int commands, int answers)
{
    RaiseDescriptorLimit();
    g_recordLatency = true;  // stamps the send time into every frame
    std::vector<Conn> conns;
    for (size_t i = 0; i < count; ++i) {
        Conn c;
        c.fd = Connect(port);
        if (c.fd < 0)
            break;
        conns.push_back(c);
    }
    const uint64_t connected = conns.size();
    if (write(answers, &connected, sizeof connected) != ssize_t(sizeof connected))
        _exit(1);
    char command;
    int rounds;
    while (ReadWhole(commands, &command, 1) && command == 'R' &&
           ReadWhole(commands, &rounds, sizeof rounds)) {
        const double seconds = RunClients(conns, 64, rounds);
        if (write(answers, &seconds, sizeof seconds) != ssize_t(sizeof seconds))
            break;
    }
    _exit(0);
}

// The epoll server alone with 10,000 connections. The clients run in a child
// process (each process has its own descriptor limit); the server's resident
// memory is measured in this process before the connections and after each
// has moved a frame.
void BM_EpollAt10000(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    RaiseDescriptorLimit();
    IocpEchoServer server;
    server.SetWorkerCount(int(state.range(1)));
    server.SetParallelDelivery(state.range(2) != 0);
    if (server.Start(Options(), false) != 0) {
        state.SkipWithError("server did not start");
        return;
    }
    const long before = ResidentBytes();
    int commands[2], answers[2];
    if (pipe(commands) != 0 || pipe(answers) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    // The child starts this program again as the client: a plain fork would
    // share the heap the earlier cases left behind, and every page the
    // server then wrote to would be copied on its first write while the
    // child lives (the later cases of a process measured slower than its
    // first, with the server's threads in page faults).
    const pid_t child = fork();
    if (child == 0) {
        close(commands[1]);
        close(answers[0]);
        const std::string port = std::to_string(server.GetPort()), connections = std::to_string(count),
                          in = std::to_string(commands[0]), out = std::to_string(answers[1]);
        execl("/proc/self/exe", "bench_iocp_echo", kClientFlag, port.c_str(), connections.c_str(), in.c_str(),
              out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(commands[0]);
    close(answers[1]);
    auto rounds = [&](int n) {
        const char command = 'R';
        double seconds = -1;
        if (write(commands[1], &command, 1) != 1 || write(commands[1], &n, sizeof n) != ssize_t(sizeof n) ||
            !ReadWhole(answers[0], &seconds, sizeof seconds))
            return -1.0;
        return seconds;
    };
    uint64_t connected = 0;
    bool ok = ReadWhole(answers[0], &connected, sizeof connected) && connected == count;
    for (int wait = 0; ok && wait < 10000 && size_t(server.GetConnectionCount()) < count; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ok = ok && size_t(server.GetConnectionCount()) == count &&
         rounds(1) > 0;  // every connection moved a frame
    const long after = ResidentBytes();
    g_burstLatencyUs.clear();
    g_steadyLatencyUs.clear();
    g_burstLatencyUs.reserve(count * 2);
    g_steadyLatencyUs.reserve(count * 10);
    g_recordLatency = true;
    double seconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const double s = ok ? rounds(5) : -1;
        if (s < 0) {
            state.SkipWithError("connections or echo failed");
            break;
        }
        seconds += s;
        frames += int64_t(count) * 5;
    }
    g_recordLatency = false;
    close(commands[1]);
    int status = 0;
    waitpid(child, &status, 0);
    close(answers[0]);
    server.Stop();
    std::vector<uint32_t> latency = g_burstLatencyUs;
    latency.insert(latency.end(), g_steadyLatencyUs.begin(), g_steadyLatencyUs.end());
    if (seconds > 0) {
        state.counters["frames_per_s"] = double(frames) / seconds;
        // A burst of one frame per connection cannot be served faster than
        // this: its last frame waits about this long whatever the order.
        state.counters["burst_drain_us"] = double(count) * seconds / double(frames) * 1e6;
    }
    auto percentiles = [&](std::vector<uint32_t>& of, const std::string& name) {
        if (of.empty())
            return;
        std::sort(of.begin(), of.end());
        state.counters[name + "_median_us"] = of[of.size() / 2];
        state.counters[name + "_p99_us"] = of[of.size() * 99 / 100];
    };
    percentiles(latency, "latency");
    percentiles(g_burstLatencyUs, "burst");
    percentiles(g_steadyLatencyUs, "steady");
    state.counters["resident_bytes_per_connection"] = double(after - before) / double(count);
}
BENCHMARK(BM_EpollAt10000)
    ->ArgNames({"connections", "workers", "parallel"})
    ->ArgsProduct({{10000}, {0, 4}, {0, 1}})
    ->Iterations(2)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], kClientFlag) == 0)
        ClientProcess(uint16_t(std::atoi(argv[2])), size_t(std::atol(argv[3])), std::atoi(argv[4]),
                      std::atoi(argv[5]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
