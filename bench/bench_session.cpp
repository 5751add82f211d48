// Request/answer round trips per second through a device session against the
// simulated device, beside a raw TCP echo of the same request bytes over
// loopback (the baseline: the cost of the transport alone). The ratio of the
// two rates is printed at the end.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/ByteBuffer.h"
#include "model/registry/domains/AllDomains.h"
#include "protocol/CommandHeadParser.h"
#include "protocol/CommandProtocolParser.h"
#include "protocol/EtSessionBodies.h"
#include "protocol/HoldNew.h"
#include "protocol/Login.h"
#include "protocol/SDKSession.h"
#include "protocol/TransferFactoryMap.h"
#include "tools/simdevice/SimDevice.h"

namespace {

constexpr int kKeepAlive = 11007;

double sessionRate = 0;
double echoRate = 0;

CommandBodyList keepAliveBody()
{
    EtSessionId id;
    id.setSessionId(7001);
    CommandBodyList body;
    addBodyObject(body, id);
    return body;
}

// The bytes of one keep-alive request, as the session frames it.
std::string requestFrame()
{
    SDKCommandHeadInfo head;
    head.setCommandId(kKeepAlive);
    head.setRequestId(7001);
    auto command = std::make_unique<SDKCommandParam>();
    command->setHead(head);
    command->setBody(keepAliveBody());
    SafePointer<CommandParam> held = holdNew<CommandParam>(std::move(command));
    SDKCommandParser parser;
    ByteBuffer frame;
    parser.createCommand(held, frame);
    return std::string(reinterpret_cast<const char*>(frame.getReadPosition()), frame.getLength());
}

bool readExact(int fd, char* into, size_t n)
{
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::recv(fd, into + done, n - done, 0);
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const char* data, size_t n)
{
    size_t done = 0;
    while (done < n) {
        ssize_t sent = ::send(fd, data + done, n - done, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        done += static_cast<size_t>(sent);
    }
    return true;
}

double perSecond(int64_t count, std::chrono::steady_clock::duration elapsed)
{
    double seconds = std::chrono::duration<double>(elapsed).count();
    return seconds > 0 ? count / seconds : 0;
}

void BM_SessionRoundTrip(benchmark::State& state)
{
    registerTCPTransferFactory();
    simdevice::Options options;
    options.recordRequests = false;
    simdevice::SimDevice device(options);
    if (!device.start()) {
        state.SkipWithError("device did not start");
        return;
    }
    DeviceInfoEx info;
    InetAddr addr;
    addr.setIP(device.host());
    addr.setPORT(device.port());
    addr.setIPProtoVer(1);
    info.setDeviceAddr(addr);
    SafePointer<ITransfer> transfer;
    if (connectTransfer(info, kTcpTransferKind, transfer, 2000) != 0) {
        state.SkipWithError("connect failed");
        return;
    }
    transfer->setHeadParser(
        holdNew<ICommandHeadParser>(std::unique_ptr<ICommandHeadParser>(createCommandHeadParser(1))));
    SDKSession session;
    session.setDeviceInfo(info);
    session.setTransfer(transfer);
    CommandBodyList body = keepAliveBody();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        CommandBodyList answer;
        if (session.request(kKeepAlive, body, answer) != 0) {
            state.SkipWithError("request failed");
            break;
        }
    }
    sessionRate = perSecond(state.iterations(), std::chrono::steady_clock::now() - start);
    state.SetItemsProcessed(state.iterations());
}

void BM_RawEchoRoundTrip(benchmark::State& state)
{
    std::string request = requestFrame();
    if (request.empty()) {
        state.SkipWithError("request could not be framed");
        return;
    }
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread echo([listener, size = request.size()] {
        int fd = ::accept(listener, nullptr, nullptr);
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::vector<char> buffer(size);
        while (readExact(fd, buffer.data(), size) && writeAll(fd, buffer.data(), size)) {
        }
        ::close(fd);
    });
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(client, reinterpret_cast<sockaddr*>(&address), length);
    std::vector<char> answer(request.size());
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!writeAll(client, request.data(), request.size()) || !readExact(client, answer.data(), answer.size())) {
            state.SkipWithError("echo failed");
            break;
        }
    }
    echoRate = perSecond(state.iterations(), std::chrono::steady_clock::now() - start);
    state.SetItemsProcessed(state.iterations());
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
    echo.join();
    ::close(listener);
}

// The session's own work per round trip without any I/O: framing the request
// and parsing the device's answer. Shows how much of the gap to the echo is
// the command codec.
void BM_SessionCodecOnly(benchmark::State& state)
{
    SDKCommandHeadInfo head;
    head.setCommandId(kKeepAlive);
    auto command = std::make_unique<SDKCommandParam>();
    command->setHead(head);
    command->setBody(keepAliveBody());
    SafePointer<CommandParam> held = holdNew<CommandParam>(std::move(command));
    simdevice::WireHead answerHead;
    answerHead.commandId = 10000;
    std::string answer = simdevice::makeFrame(answerHead, simdevice::makeXmlBody({"<Result Code=\"0\" />"}));
    ByteBuffer in;
    in.reserve(static_cast<int>(answer.size()));
    in.append(answer.data(), static_cast<unsigned>(answer.size()));
    SDKCommandParser parser;
    for (auto _ : state) {
        ByteBuffer out;
        SafePointer<CommandParam> parsed;
        if (!parser.createCommand(held, out) || !parser.parseCommand(in, parsed)) {
            state.SkipWithError("codec failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RawEchoRoundTrip)->UseRealTime();
BENCHMARK(BM_SessionCodecOnly);
BENCHMARK(BM_SessionRoundTrip)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    registerAllDomains();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (echoRate > 0 && sessionRate > 0)
        std::printf("session/echo round-trip rate: %.0f/%.0f per second = %.2f (target >= 0.80)\n", sessionRate,
                    echoRate, sessionRate / echoRate);
    return 0;
}
