// Writing and reading a large list object through the mappings, against a
// plain TinyXML parse and print of the same text.

#include <benchmark/benchmark.h>
#include <chrono>
#include <string>

#include "base/DomainXmlNode.h"
#include "bench/BenchSupport.h"
#include "model/network/HostNetwork.h"

namespace {

const int kItems = 5000;

void fill(DomainVectorContainer<HostNetwork>& list)
{
    list.elements.resize(kItems);
    for (int i = 0; i < kItems; ++i) {
        HostNetwork& h = list.elements[std::size_t(i)];
        h.setNetId(i);
        h.setWorkingType(i % 3);
        h.setDHCP(i % 2 == 0);
        h.setLocalIp("192.168." + std::to_string(i / 256) + "." + std::to_string(i % 256));
        h.setLocalSubnetMask("255.255.255.0");
        h.setGateway("192.168.0.1");
        h.setPrimaryDNSIp("8.8.8.8");
        h.setSpareDNSIp("8.8.4.4");
        h.setIPProtoVer(1);
    }
}

// The list printed as a command body prints it: through the mapping's text
// entry, which prints straight from the class description.
std::string writeText(const DomainVectorContainer<HostNetwork>& list)
{
    HostNetworkXml xml;
    IDomainXml& entry = xml;
    std::string text;
    entry.appendDomainXmlText(list, "HostNetworkList", 0, text);
    return text;
}

bool readText(const std::string& text, DomainVectorContainer<HostNetwork>& list)
{
    SafePointer<DomainXmlNode> node;
    if (!loadDomainXmlNode(text, node))
        return false;
    HostNetworkXml xml;
    IDomainXml& entry = xml;
    return entry.parseDomainXmlNode(node, list);
}

std::string sampleText()
{
    DomainVectorContainer<HostNetwork> list;
    fill(list);
    return writeText(list);
}

// The mappings: list object -> text, then text -> list object.
void BM_MappingWriteAndRead(benchmark::State& state)
{
    DomainVectorContainer<HostNetwork> list;
    fill(list);
    for (auto _ : state) {
        std::string text = writeText(list);
        DomainVectorContainer<HostNetwork> back;
        if (!readText(text, back) || back.elements.size() != list.elements.size()) {
            state.SkipWithError("round trip lost items");
            break;
        }
        benchmark::DoNotOptimize(back.elements.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_MappingWriteAndRead)->Unit(benchmark::kMillisecond);

// Baseline: TinyXML as the project configures it parses and prints the same
// text.
void BM_TinyXmlParseAndPrint(benchmark::State& state)
{
    const std::string text = sampleText();
    for (auto _ : state)
        benchsupport::tinyXmlAsConfigured(text);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_TinyXmlParseAndPrint)->Unit(benchmark::kMillisecond);

// The mapping round trip (list object -> node -> text -> node -> list
// object) against TinyXML as the project configures it (parse + print of the
// same text), in alternating blocks on the thread's CPU clock: the counter
// "ratio" is mapping time over that baseline's; "pugixml" is pugixml's parse
// and print over the same baseline, the field's fast anchor.
void BM_RatioMappingToTinyXml(benchmark::State& state)
{
    DomainVectorContainer<HostNetwork> list;
    fill(list);
    const std::string text = writeText(list);
    benchsupport::alternate(
        state, 1, "ratio",
        [&] {
            std::string written = writeText(list);
            DomainVectorContainer<HostNetwork> back;
            readText(written, back);
            benchmark::DoNotOptimize(back.elements.data());
        },
        [&] { benchsupport::tinyXmlAsConfigured(text); });
}
BENCHMARK(BM_RatioMappingToTinyXml)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5);

void BM_RatioPugixmlToTinyXml(benchmark::State& state)
{
    const std::string text = sampleText();
    benchsupport::alternate(
        state, 1, "pugixml", [&] { benchsupport::pugixmlParseAndPrint(text); },
        [&] { benchsupport::tinyXmlAsConfigured(text); });
}
BENCHMARK(BM_RatioPugixmlToTinyXml)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5);

// The two halves, for the record.
void BM_MappingWrite(benchmark::State& state)
{
    DomainVectorContainer<HostNetwork> list;
    fill(list);
    for (auto _ : state)
        benchmark::DoNotOptimize(writeText(list));
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_MappingWrite)->Unit(benchmark::kMillisecond);

void BM_MappingRead(benchmark::State& state)
{
    const std::string text = sampleText();
    for (auto _ : state) {
        DomainVectorContainer<HostNetwork> back;
        readText(text, back);
        benchmark::DoNotOptimize(back.elements.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_MappingRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
