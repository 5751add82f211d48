// Request/answer round trips per second through a device session against the
// simulated device, beside a raw TCP echo of the same request bytes over
// loopback (the baseline: the cost of the transport alone).
//
// BM_SessionVsEcho alternates blocks of session and echo round trips in the
// same loop, so that both see the same machine load; its counter "ratio" is
// the session's rate over the echo's (target: at least 0.8). The
// separate benchmarks give each rate alone, and BM_SessionCodecOnly the cost
// of framing a request and parsing an answer without any I/O.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/ByteBuffer.h"
#include "base/HoldNew.h"
#include "protocol/CommandHeadParser.h"
#include "protocol/CommandProtocolParser.h"
#include "protocol/Login.h"
#include "protocol/SDKSession.h"
#include "protocol/TransferFactoryMap.h"
#include "protocol/bodies_xml/EtSessionBodies.h"
#include "registration/AllDomains.h"
#include "tools/common/SocketIo.h"
#include "tools/common/WireHead.h"
#include "tools/common/XmlBody.h"
#include "tools/simdevice/SimDevice.h"

namespace {

constexpr int kKeepAlive = 11007;

CommandBodyList keepAliveBody()
{
    EtSessionId id;
    id.setSessionId(7001);
    CommandBodyList body;
    addBodyObject(body, id);
    return body;
}

SafePointer<CommandParam> keepAliveCommand()
{
    SDKCommandHeadInfo head;
    head.setCommandId(kKeepAlive);
    head.setRequestId(7001);
    auto command = std::make_unique<SDKCommandParam>();
    command->setHead(head);
    command->setBody(keepAliveBody());
    return holdNew<CommandParam>(std::move(command));
}

// The bytes of one keep-alive request, as the session frames it.
std::string requestFrame()
{
    SDKCommandParser parser;
    ByteBuffer frame;
    if (!parser.createCommand(keepAliveCommand(), frame))
        return std::string();
    return std::string(reinterpret_cast<const char*>(frame.getReadPosition()), frame.getLength());
}

using toolwire::readExact;
using toolwire::writeAll;

// A session connected to a simulated device.
class SessionRig {
public:
    SessionRig() : device(quietDevice())
    {
        registerTCPTransferFactory();
        if (!device.start())
            return;
        DeviceInfoEx info;
        InetAddr addr;
        addr.setIP(device.host());
        addr.setPORT(device.port());
        addr.setIPProtoVer(1);
        info.setDeviceAddr(addr);
        SafePointer<ITransfer> transfer;
        if (connectTransfer(info, kTcpTransferKind, transfer, 2000) != 0)
            return;
        transfer->setHeadParser(
            holdNew<ICommandHeadParser>(std::unique_ptr<ICommandHeadParser>(createCommandHeadParser(1))));
        session.setDeviceInfo(info);
        session.setTransfer(transfer);
        ready = true;
    }

    bool roundTrip()
    {
        CommandBodyList answer;
        return session.request(kKeepAlive, body, answer) == 0;
    }

    bool ready = false;

private:
    static simdevice::Options quietDevice()
    {
        simdevice::Options options;
        options.recordRequests = false;
        return options;
    }

    simdevice::SimDevice device;
    SDKSession session;
    CommandBodyList body = keepAliveBody();
};

// A raw TCP echo of the request bytes over loopback.
class EchoRig {
public:
    EchoRig() : request(requestFrame()), answer(request.size())
    {
        if (request.empty())
            return;
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        echo = std::thread([this] {
            int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::vector<char> buffer(request.size());
            while (readExact(fd, buffer.data(), buffer.size()) &&
                   writeAll(fd, buffer.data(), buffer.size())) {
            }
            ::close(fd);
        });
        client = ::socket(AF_INET, SOCK_STREAM, 0);
        ready = ::connect(client, reinterpret_cast<sockaddr*>(&address), length) == 0;
    }

    ~EchoRig()
    {
        if (client >= 0) {
            ::shutdown(client, SHUT_RDWR);
            ::close(client);
        }
        if (listener >= 0)
            ::shutdown(listener, SHUT_RDWR);
        if (echo.joinable())
            echo.join();
        if (listener >= 0)
            ::close(listener);
    }

    bool roundTrip()
    {
        return writeAll(client, request.data(), request.size()) &&
               readExact(client, answer.data(), answer.size());
    }

    bool ready = false;

private:
    std::string request;
    std::vector<char> answer;
    int listener = -1;
    int client = -1;
    std::thread echo;
};

void BM_RawEchoRoundTrip(benchmark::State& state)
{
    EchoRig echo;
    if (!echo.ready) {
        state.SkipWithError("echo did not start");
        return;
    }
    for (auto _ : state) {
        if (!echo.roundTrip()) {
            state.SkipWithError("echo failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SessionRoundTrip(benchmark::State& state)
{
    SessionRig session;
    if (!session.ready) {
        state.SkipWithError("session did not start");
        return;
    }
    for (auto _ : state) {
        if (!session.roundTrip()) {
            state.SkipWithError("request failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SessionVsEcho(benchmark::State& state)
{
    SessionRig session;
    EchoRig echo;
    if (!session.ready || !echo.ready) {
        state.SkipWithError("set-up failed");
        return;
    }
    // Blocks of round trips, so that each side runs in its steady state and
    // both share the load of the same moments.
    constexpr int kBlock = 500;
    using Clock = std::chrono::steady_clock;
    Clock::duration sessionTime{};
    Clock::duration echoTime{};
    for (auto _ : state) {
        bool ok = true;
        Clock::time_point start = Clock::now();
        for (int i = 0; i < kBlock && ok; ++i)
            ok = session.roundTrip();
        Clock::time_point middle = Clock::now();
        for (int i = 0; i < kBlock && ok; ++i)
            ok = echo.roundTrip();
        Clock::time_point end = Clock::now();
        if (!ok) {
            state.SkipWithError("round trip failed");
            break;
        }
        sessionTime += middle - start;
        echoTime += end - middle;
    }
    double sessionSeconds = std::chrono::duration<double>(sessionTime).count();
    double echoSeconds = std::chrono::duration<double>(echoTime).count();
    if (sessionSeconds <= 0 || echoSeconds <= 0)
        return;
    double n = static_cast<double>(state.iterations()) * kBlock;
    state.counters["session_per_s"] = n / sessionSeconds;
    state.counters["echo_per_s"] = n / echoSeconds;
    state.counters["ratio"] = echoSeconds / sessionSeconds;
}

// n sessions, each on a thread of its own against its own simulated device,
// against n raw echo pairs on n threads: the same number of round trips on
// each side, the sides in alternating order. The counter "ratio" is the
// sessions' total rate over the echo pairs' total rate (wall time: the point
// is what runs in parallel).
void BM_ConcurrentSessionsVsEcho(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    constexpr int kPerThread = 200;
    std::vector<std::unique_ptr<SessionRig>> sessions;
    std::vector<std::unique_ptr<EchoRig>> echoes;
    for (int i = 0; i < n; ++i) {
        sessions.push_back(std::make_unique<SessionRig>());
        echoes.push_back(std::make_unique<EchoRig>());
        if (!sessions.back()->ready || !echoes.back()->ready) {
            state.SkipWithError("set-up failed");
            return;
        }
    }
    using Clock = std::chrono::steady_clock;
    auto runAll = [](auto& rigs, bool& ok) {
        std::vector<std::thread> threads;
        std::vector<char> results(rigs.size(), 1);
        const Clock::time_point start = Clock::now();
        for (size_t i = 0; i < rigs.size(); ++i) {
            threads.emplace_back([&rigs, &results, i] {
                for (int k = 0; k < kPerThread && results[i]; ++k)
                    results[i] = rigs[i]->roundTrip();
            });
        }
        for (std::thread& t : threads)
            t.join();
        for (char r : results)
            ok = ok && r;
        return Clock::now() - start;
    };
    Clock::duration sessionTime{};
    Clock::duration echoTime{};
    bool sessionsFirst = true;
    for (auto _ : state) {
        bool ok = true;
        if (sessionsFirst) {
            sessionTime += runAll(sessions, ok);
            echoTime += runAll(echoes, ok);
        } else {
            echoTime += runAll(echoes, ok);
            sessionTime += runAll(sessions, ok);
        }
        sessionsFirst = !sessionsFirst;
        if (!ok) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    const double trips = double(state.iterations()) * n * kPerThread;
    const double sessionSeconds = std::chrono::duration<double>(sessionTime).count();
    const double echoSeconds = std::chrono::duration<double>(echoTime).count();
    if (sessionSeconds <= 0 || echoSeconds <= 0)
        return;
    state.counters["session_per_s"] = trips / sessionSeconds;
    state.counters["echo_per_s"] = trips / echoSeconds;
    state.counters["ratio"] = echoSeconds / sessionSeconds;
}

// The session's own work per round trip without any I/O: framing the request
// and parsing the device's answer.
void BM_SessionCodecOnly(benchmark::State& state)
{
    SafePointer<CommandParam> command = keepAliveCommand();
    toolwire::WireHead answerHead;
    answerHead.commandId = 10000;
    std::string answer = toolwire::makeFrame(answerHead, toolxml::makeXmlBody({"<Result Code=\"0\" />"}));
    ByteBuffer in;
    in.reserve(static_cast<int>(answer.size()));
    in.append(answer.data(), static_cast<unsigned>(answer.size()));
    SDKCommandParser parser;
    for (auto _ : state) {
        ByteBuffer out;
        SafePointer<CommandParam> parsed;
        if (!parser.createCommand(command, out) || !parser.parseCommand(in, parsed)) {
            state.SkipWithError("codec failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RawEchoRoundTrip)->UseRealTime();
BENCHMARK(BM_SessionRoundTrip)->UseRealTime();
BENCHMARK(BM_SessionVsEcho)->UseRealTime()->Iterations(60);
BENCHMARK(BM_SessionCodecOnly);
// Ten threads' blocks are short, and one thread put off by the scheduler
// sets a block's time: more blocks and repetitions give their median.
BENCHMARK(BM_ConcurrentSessionsVsEcho)->Arg(10)->UseRealTime()->Iterations(16)->Repetitions(5);
BENCHMARK(BM_ConcurrentSessionsVsEcho)->Arg(100)->UseRealTime()->Iterations(4)->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    registerAllDomains();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
