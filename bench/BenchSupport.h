#pragma once

// What the ratio benchmarks share: the thread's CPU clock, timing two sides
// in alternating blocks, and the baselines set up the way the project sets up
// its own XML library (pugixml as the field's fast anchor beside them).

#include <benchmark/benchmark.h>
#include <time.h>
#include <pugixml.hpp>

#include <cstdint>
#include <sstream>
#include <string>

#include "base/DomainXmlNode.h"

namespace benchsupport {

// CPU time of the calling thread, in nanoseconds: what one side spent, not
// what other processes of a busy machine took from it.
inline int64_t threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// What alternate timed: each side's CPU time and its calls.
struct Alternated {
    int64_t aNs = 0;
    int64_t bNs = 0;
    int64_t calls = 0;  // of each side
};

// Times a and b in blocks of `block` calls each, their order swapped every
// iteration (a b, b a, ...), so that neither always runs on the heap state
// the other left. Sets the counter `name` to a's time over b's.
template <class A, class B>
Alternated alternate(benchmark::State& state, int block, const char* name, A a, B b)
{
    int64_t timeA = 0;
    int64_t timeB = 0;
    int64_t blocks = 0;
    bool aFirst = true;
    auto timeBlock = [block](auto& call) {
        const int64_t start = threadCpuNs();
        for (int i = 0; i < block; ++i)
            call();
        return threadCpuNs() - start;
    };
    for (auto _ : state) {
        if (aFirst) {
            timeA += timeBlock(a);
            timeB += timeBlock(b);
        } else {
            timeB += timeBlock(b);
            timeA += timeBlock(a);
        }
        aFirst = !aFirst;
        ++blocks;
    }
    state.counters[name] = double(timeA) / double(timeB > 0 ? timeB : 1);
    return Alternated{timeA, timeB, blocks * block};
}

// TinyXML as the project uses it: parsed without row and column tracking
// (tab size 0) and printed by the project's own printer.
inline size_t tinyXmlAsConfigured(const std::string& text)
{
    SafePointer<DomainXmlNode> node;
    if (!loadDomainXmlNode(text, node))
        return 0;
    std::string printed;
    printDomainXmlNode(node, printed);
    benchmark::DoNotOptimize(printed.data());
    return printed.size();
}

// pugixml parse and print of the same text, tab-indented like the others.
inline size_t pugixmlParseAndPrint(const std::string& text)
{
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size()))
        return 0;
    std::ostringstream out;
    document.save(out, "\t", pugi::format_default | pugi::format_no_declaration);
    const std::string printed = out.str();
    benchmark::DoNotOptimize(printed.data());
    return printed.size();
}

}  // namespace benchsupport
