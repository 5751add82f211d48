// Owning-pointer copy and release across threads, with std::shared_ptr as the
// baseline in the same run.
#include <benchmark/benchmark.h>

#include <memory>

#include "base/SafePointer.h"

namespace {

struct Payload {
    virtual ~Payload() = default;
    int value = 0;
};

}  // namespace

SAFE_POINTER_TYPE_NAME(Payload);

namespace {

// Shared by every thread of a run; made once and kept to the end.
SafePointer<Payload>& sharedSafe()
{
    static SafePointer<Payload>* p = new SafePointer<Payload>(new Payload);
    return *p;
}

std::shared_ptr<Payload>& sharedStd()
{
    static std::shared_ptr<Payload>* p = new std::shared_ptr<Payload>(new Payload);
    return *p;
}

// Every thread copies the one shared pointer and releases its copy.
void BM_SafePointer_CopyReleaseShared(benchmark::State& state)
{
    const SafePointer<Payload>& source = sharedSafe();
    for (auto _ : state) {
        SafePointer<Payload> copy(source);
        benchmark::DoNotOptimize(copy.get());
    }
}

void BM_SharedPtr_CopyReleaseShared(benchmark::State& state)
{
    const std::shared_ptr<Payload>& source = sharedStd();
    for (auto _ : state) {
        std::shared_ptr<Payload> copy(source);
        benchmark::DoNotOptimize(copy.get());
    }
}

// Every thread wraps a new object, copies it once and lets both go: the
// registry's record taking and giving back under contention.
void BM_SafePointer_WrapCopyRelease(benchmark::State& state)
{
    for (auto _ : state) {
        SafePointer<Payload> p(new Payload);
        SafePointer<Payload> copy(p);
        benchmark::DoNotOptimize(copy.get());
    }
}

void BM_SharedPtr_WrapCopyRelease(benchmark::State& state)
{
    for (auto _ : state) {
        std::shared_ptr<Payload> p(new Payload);
        std::shared_ptr<Payload> copy(p);
        benchmark::DoNotOptimize(copy.get());
    }
}

}  // namespace

BENCHMARK(BM_SafePointer_CopyReleaseShared)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_SharedPtr_CopyReleaseShared)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_SafePointer_WrapCopyRelease)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(BM_SharedPtr_WrapCopyRelease)->ThreadRange(1, 8)->UseRealTime();

BENCHMARK_MAIN();
