// Frames built and parsed per second for a typical XML answer (a result and
// the device's two host network entries), against TinyXML's parse and print
// of the same body text as the project configures it. At the end the program
// prints the ratios of the ratio benchmarks, which run both sides in turn (a
// busy machine disturbs them less), against their targets, and the ratio of
// the two plain benchmarks run apart.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/ByteBuffer.h"
#include "bench/BenchSupport.h"
#include "model/network/HostNetwork.h"
#include "protocol/CommandFrameReader.h"
#include "protocol/CommandProtocolParser.h"
#include "protocol/bodies_xml/EtSessionBodies.h"
#include "registration/AllDomains.h"

namespace {

// Host network read answer (command 32505) with its two usual entries.
SafePointer<CommandParam> typicalAnswer()
{
    auto* record = new SDKCommandParam();
    record->getHead().setCommandId(32505);
    record->getHead().setSequence(17);
    record->getHead().setRequestId(0x2A);
    EtResult result;
    result.setCode(0);
    addBodyObject(record->getBody(), result);
    auto* list = new DomainVectorContainer<HostNetwork>();
    for (int i = 0; i < 2; ++i) {
        HostNetwork h;
        h.setNetId(i + 1);
        h.setWorkingType(i);
        h.setDHCP(i == 1);
        h.setLocalIp(i == 0 ? "192.168.1.64" : "10.0.0.7");
        h.setLocalSubnetMask("255.255.255.0");
        h.setGateway(i == 0 ? "192.168.1.1" : "10.0.0.1");
        h.setPrimaryDNSIp("8.8.8.8");
        h.setSpareDNSIp("8.8.4.4");
        h.setIPProtoVer(1);
        list->elements.push_back(h);
    }
    record->getBody().push_back(SafePointer<BaseDomain>(list));
    return SafePointer<CommandParam>(record);
}

ByteBuffer frameOf(const SafePointer<CommandParam>& command)
{
    ByteBuffer frame;
    SDKCommandParser parser;
    if (!parser.createCommand(command, frame))
        std::fprintf(stderr, "bench_framing: the sample frame cannot be built\n");
    return frame;
}

std::string bodyTextOf(const ByteBuffer& frame)
{
    return std::string(reinterpret_cast<const char*>(frame.getReadPosition()) + kCommandHeadLength,
                       frame.getLength() - kCommandHeadLength);
}

// Baseline: the body text parsed and printed again by TinyXML as the
// project configures it, as the framing does once in each direction.
void BM_TinyXmlParseAndPrint(benchmark::State& state)
{
    registerAllDomains();
    const std::string text = bodyTextOf(frameOf(typicalAnswer()));
    for (auto _ : state)
        benchsupport::tinyXmlAsConfigured(text);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TinyXmlParseAndPrint);

// One frame built from the record (mapping, printing, head) and parsed back
// into a record (head checks, parsing, registry, mapping).
void BM_FrameBuildAndParse(benchmark::State& state)
{
    registerAllDomains();
    const SafePointer<CommandParam> command = typicalAnswer();
    SDKCommandParser parser;
    for (auto _ : state) {
        ByteBuffer frame;
        parser.createCommand(command, frame);
        SafePointer<CommandParam> back;
        if (!parser.parseCommand(frame, back))
            state.SkipWithError("the frame does not parse");
        benchmark::DoNotOptimize(back.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameBuildAndParse);

// Framing against TinyXML as the project configures it (parse + print of the
// body text), in alternating blocks of 64 frames on the thread's CPU clock:
// the counter "ratio" is framing time over the baseline's. "pugixml" is
// pugixml's parse and print of the body over the same baseline.
void BM_RatioFramingToTinyXml(benchmark::State& state)
{
    constexpr int kBlock = 64;
    registerAllDomains();
    const SafePointer<CommandParam> command = typicalAnswer();
    const std::string text = bodyTextOf(frameOf(command));
    SDKCommandParser parser;
    benchsupport::alternate(
        state, kBlock, "ratio",
        [&] {
            ByteBuffer frame;
            parser.createCommand(command, frame);
            SafePointer<CommandParam> back;
            if (!parser.parseCommand(frame, back))
                state.SkipWithError("the frame does not parse");
            benchmark::DoNotOptimize(back.get());
        },
        [&] { benchsupport::tinyXmlAsConfigured(text); });
}
BENCHMARK(BM_RatioFramingToTinyXml)->Iterations(400)->Repetitions(5);

void BM_RatioPugixmlToTinyXml(benchmark::State& state)
{
    constexpr int kBlock = 64;
    registerAllDomains();
    const std::string text = bodyTextOf(frameOf(typicalAnswer()));
    benchsupport::alternate(
        state, kBlock, "pugixml", [&] { benchsupport::pugixmlParseAndPrint(text); },
        [&] { benchsupport::tinyXmlAsConfigured(text); });
}
BENCHMARK(BM_RatioPugixmlToTinyXml)->Iterations(400)->Repetitions(5);

// The head decode on the TCP path (the frame reader fed one head of a frame
// without payload, its frame taken) against a raw decode: copy the 24 bytes,
// check lead, end and check byte, swap the payload length. Counter "ratio".
void BM_RatioHeadDecodeToRaw(benchmark::State& state)
{
    constexpr int kBlock = 1024;
    SDKCommandHeadInfo head;
    head.setVersion(1);
    head.setSequence(7);
    head.setCommandId(10000);
    uint8_t bytes[kCommandHeadLength];
    packCommandHead(head, bytes);
    CommandFrameReader reader;
    benchsupport::alternate(
        state, kBlock, "ratio",
        [&] {
            reader.feed(reinterpret_cast<const char*>(bytes), kCommandHeadLength);
            benchmark::DoNotOptimize(reader.head().getPayloadLength());
            reader.nextFrame();
        },
        [&] {
            uint8_t copy[kCommandHeadLength];
            std::memcpy(copy, bytes, sizeof copy);
            benchmark::DoNotOptimize(copy);
            uint8_t check = 0;
            for (unsigned i = 0; i < 22; ++i)
                check ^= copy[i];
            uint32_t length = 0;
            std::memcpy(&length, copy + 16, 4);
            length = __builtin_bswap32(length);
            const bool ok = copy[0] == 0xAF && copy[1] == 0xAF && copy[23] == 0x23 && check == copy[22] &&
                            length <= kMaxCommandPayloadLength;
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(length);
        });
}
BENCHMARK(BM_RatioHeadDecodeToRaw)->Iterations(2000)->Repetitions(5);

// Keeps the time per frame of each benchmark and the "ratio" counter of the
// ratio benchmarks (the medians when repetitions are asked for) to print the
// ratios against their targets at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single =
                run.run_type == Run::RT_Iteration && run.iterations > 0 && !median_.count(name);
            if (!median && !single)
                continue;
            if (median)
                median_[name] = true;
            time_[name] = run.GetAdjustedRealTime();
            const auto ratio = run.counters.find("ratio");
            if (ratio != run.counters.end())
                ratio_[name] = ratio->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        const struct {
            const char* benchmark;
            const char* what;
            double target;
        } lines[] = {
            {"BM_RatioFramingToTinyXml", "framing / TinyXML as configured (parse + print), in turn", 1.15},
            {"BM_RatioHeadDecodeToRaw", "head decode / raw copy, check and byte-swap, in turn", 3.0},
        };
        for (const auto& line : lines) {
            const auto ratio = ratio_.find(line.benchmark);
            if (ratio != ratio_.end())
                std::printf("%s: %.3f (target at most %.2f)\n", line.what, ratio->second, line.target);
        }
        const auto base = time_.find("BM_TinyXmlParseAndPrint");
        const auto framing = time_.find("BM_FrameBuildAndParse");
        if (base == time_.end() || framing == time_.end() || base->second <= 0)
            return;
        std::printf(
            "framing / TinyXML as configured, run apart: %.2f (the load of a busy machine changes between "
            "the two)\n",
            framing->second / base->second);
    }

private:
    std::map<std::string, double> time_;
    std::map<std::string, double> ratio_;
    std::map<std::string, bool> median_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
