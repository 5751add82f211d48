// A get and set cycle of the 340-byte encoding record through libnetsdk.so
// against the simulated device, beside a raw TCP exchange of the same frame
// bytes with the same device (the baseline: the transport and the device
// alone).
//
// BM_NetSdkVsRawTcp alternates blocks of SDK cycles and raw cycles in the
// same loop, so that both see the same machine load; its counter "ratio" is
// the SDK's time per cycle over the raw exchange's. BM_NetSdkCycle and
// BM_RawTcpCycle give each alone.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "platform/netsdk/NetSdk.h"
#include "platform/netsdk/NetSdkWire.h"
#include "tools/netsdk-device/NetSdkDevice.h"

namespace {

// Given to the get and to the set separately, so it does not bound a whole cycle.
constexpr uint32_t kWaitMs = 500;

// TCP may deliver an answer in pieces, so this loops until n bytes have come. An error or a
// connection closed by the peer (0 from recv) both count as failure.
bool readExact(int fd, uint8_t* into, size_t n)
{
    size_t done = 0;
    while (done < n) {
        ssize_t got = recv(fd, into + done, n - done, 0);
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the benchmark. A partial send continues from done.
        ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        done += static_cast<size_t>(sent);
    }
    return true;
}

// One device, one SDK login and one raw connection logged in by hand.
class Rig {
public:
    // Every failing step returns early and leaves ready false, which the benchmarks check before
    // their first cycle. The raw login takes two exchanges: the hello is answered by a nonce, and
    // the proof computed from that nonce goes into the login frame.
    Rig()
    {
        if (!device.start())
            return;
        NetSdk_Init(nullptr, 0);
        std::string user = NetSdkDevice::expectedUser("admin");
        login = NetSdk_Login("127.0.0.1", device.port(), user.c_str(), "9735", nullptr, nullptr);
        record.assign(NetSdkDevice::kRecordSize, 0);
        rawFd = connectRaw();
        std::vector<uint8_t> nonce(netsdk::kHeadSize + netsdk::kNonceSize);
        if (rawFd < 0 || !writeAll(rawFd, netsdk::encodeFrame({netsdk::KindHello, 0, 1, {}})) ||
            !readExact(rawFd, nonce.data(), nonce.size()))
            return;
        std::vector<uint8_t> body;
        // The nonce follows the frame head in the answer, hence the offset.
        netsdk::encodeLoginBody(user, netsdk::loginProof("9735", nonce.data() + netsdk::kHeadSize, user),
                                body);
        netsdk::Frame loginFrame{netsdk::KindLogin, 0, 1, body};
        std::vector<uint8_t> answer(netsdk::kHeadSize + netsdk::kDeviceInfoSize);
        if (!writeAll(rawFd, netsdk::encodeFrame(loginFrame)) ||
            !readExact(rawFd, answer.data(), answer.size()))
            return;
        // The get request is the same in each cycle, so it is encoded once here. The set request
        // carries the record just read and is built in rawCycle.
        getFrame = netsdk::encodeFrame({netsdk::KindGetConfig, 0, 2, netsdk::encodeConfigBody(3, 0)});
        ready = login > 0;
    }
    ~Rig()
    {
        if (rawFd >= 0)
            close(rawFd);
        NetSdk_Cleanup();
    }

    bool sdkCycle()
    {
        uint32_t returned = 0;
        // The set runs only if the get succeeded, and sends back the number of bytes the get
        // reported, so the record is written as it was read.
        return NetSdk_GetConfig(login, 3, 0, record.data(), static_cast<uint32_t>(record.size()), &returned,
                                kWaitMs) != 0 &&
               NetSdk_SetConfig(login, 3, 0, record.data(), returned, kWaitMs) != 0;
    }

    // The same exchange as the SDK's: the get request, its answer, the set
    // request carrying the record and its answer.
    bool rawCycle()
    {
        std::vector<uint8_t> answer(netsdk::kHeadSize + NetSdkDevice::kRecordSize);
        // The whole answer, head and record, has to be read: bytes left in the stream would be
        // taken for the start of the next answer.
        if (!writeAll(rawFd, getFrame) || !readExact(rawFd, answer.data(), answer.size()))
            return false;
        netsdk::Frame set{
            netsdk::KindSetConfig, 0, 3,
            netsdk::encodeConfigBody(3, 0, answer.data() + netsdk::kHeadSize, NetSdkDevice::kRecordSize)};
        return writeAll(rawFd, netsdk::encodeFrame(set)) &&
               readExact(rawFd, answer.data(), netsdk::kHeadSize);
    }

    bool ready = false;

private:
    int connectRaw()
    {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        // Without TCP_NODELAY the kernel could hold back a small request while earlier data is
        // unacknowledged, and the baseline would measure that delay.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(device.port()));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // Declared first and so destroyed last: the destructor closes the raw connection and cleans up
    // the SDK while the device still exists.
    NetSdkDevice device;
    int32_t login = 0;
    int rawFd = -1;
    std::vector<uint8_t> record;
    std::vector<uint8_t> getFrame;
};

void BM_NetSdkCycle(benchmark::State& state)
{
    Rig rig;
    if (!rig.ready) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        if (!rig.sdkCycle()) {
            state.SkipWithError("cycle failed");
            return;
        }
}
// Much of a cycle is spent waiting for the device's answer, which the calling thread's CPU time
// would miss, so wall time is used.
BENCHMARK(BM_NetSdkCycle)->UseRealTime();

void BM_RawTcpCycle(benchmark::State& state)
{
    Rig rig;
    if (!rig.ready) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        if (!rig.rawCycle()) {
            state.SkipWithError("cycle failed");
            return;
        }
}
BENCHMARK(BM_RawTcpCycle)->UseRealTime();

void BM_NetSdkVsRawTcp(benchmark::State& state)
{
    constexpr int kBlock = 50;
    Rig rig;
    if (!rig.ready) {
        state.SkipWithError("no device");
        return;
    }
    using Clock = std::chrono::steady_clock;
    // Kept apart from the benchmark's own time, which covers both blocks of an iteration.
    Clock::duration sdkTime{}, rawTime{};
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kBlock; ++i)
            if (!rig.sdkCycle()) {
                state.SkipWithError("cycle failed");
                return;
            }
        // One reading ends the SDK block and starts the raw block, so no time falls between them.
        auto middle = Clock::now();
        for (int i = 0; i < kBlock; ++i)
            if (!rig.rawCycle()) {
                state.SkipWithError("cycle failed");
                return;
            }
        auto end = Clock::now();
        sdkTime += middle - start;
        rawTime += end - middle;
    }
    // Cycles per side: 10 iterations give 500, so 60 ms of SDK time is 120 us per cycle. If the
    // raw side took 50 ms, the ratio is 1.2. A failed cycle returns earlier and sets no counters.
    double cycles = static_cast<double>(state.iterations()) * kBlock;
    state.counters["ratio"] =
        std::chrono::duration<double>(sdkTime).count() / std::chrono::duration<double>(rawTime).count();
    state.counters["sdk_us"] = std::chrono::duration<double, std::micro>(sdkTime).count() / cycles;
    state.counters["raw_us"] = std::chrono::duration<double, std::micro>(rawTime).count() / cycles;
}
// Each repetition calls the function again and so builds a new Rig with fresh logins; only the
// aggregates over the five are reported.
BENCHMARK(BM_NetSdkVsRawTcp)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
