#include "base/SafePointer.h"

#include <cinttypes>
#include <cstdio>
#include <new>
#include <string>

namespace {

// Holds an OSMutex for one scope; the registry lock is released on every path,
// exceptions included.
class OSMutexHold {
public:
    explicit OSMutexHold(OSMutex& m) : m_(m) { m_.lock(); }
    ~OSMutexHold() { m_.unlock(); }
    OSMutexHold(const OSMutexHold&) = delete;
    OSMutexHold& operator=(const OSMutexHold&) = delete;

private:
    OSMutex& m_;
};

constexpr uint32_t kBitsPerWord = 32;
constexpr uint32_t kFullWord = 0xFFFFFFFFu;

int lowestClearBit(uint32_t word)
{
    return __builtin_ctz(~word);
}

// The record this thread gave back last: the first the thread's next take
// looks at. Kept per thread, so that threads taking and giving back records
// at once do not all write one shared word.
thread_local uint32_t lastFreed = 0;

}  // namespace

namespace safe_pointer_detail {

void printReleaseFailure(const char* text) noexcept
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void report(const char* typeName, const char* message)
{
    std::string text = std::string("SafePointer Report:") + typeName + " " + message;
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    throw QKRuntimeError(text.c_str());
}

}  // namespace safe_pointer_detail

SafePointerRecord::SafePointerRecord(uint32_t slotIndex) : slot_(slotIndex)
{
    lock_.create();
}

int SafePointerRecord::increment()
{
    int32_t current = count_.load(std::memory_order_relaxed);
    do {
        if (current == 0)
            return 0;
    } while (!count_.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel,
                                           std::memory_order_relaxed));
    return current + 1;
}

int SafePointerRecord::decrement()
{
    return count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
}

SafePointerRegistry& SafePointerRegistry::instance()
{
    // Never destroyed: owning pointers in static objects may still be released
    // while the process ends.
    static SafePointerRegistry* registry = new SafePointerRegistry;
    return *registry;
}

SafePointerRegistry::SafePointerRegistry()
{
    growLock_.create();
    for (uint32_t i = 0; i < kGrowth; ++i)
        records_[i] = new SafePointerRecord(i);
    recordCount_.store(kGrowth, std::memory_order_release);
}

bool SafePointerRegistry::claimInWord(uint32_t word, uint32_t* slot)
{
    uint32_t bits = used_[word].load(std::memory_order_relaxed);
    while (bits != kFullWord) {
        const uint32_t bit = 1u << lowestClearBit(bits);
        if (used_[word].compare_exchange_weak(bits, bits | bit, std::memory_order_acq_rel,
                                              std::memory_order_relaxed)) {
            *slot = word * kBitsPerWord + uint32_t(__builtin_ctz(bit));
            return true;
        }
    }
    return false;
}

bool SafePointerRegistry::claimFreeSlot(uint32_t* slot)
{
    const uint32_t words = recordCount_.load(std::memory_order_acquire) / kBitsPerWord;
    const uint32_t hintWord = lastFreed / kBitsPerWord;
    if (hintWord < words && claimInWord(hintWord, slot))
        return true;
    for (uint32_t w = hintWord + 1; w < words; ++w) {
        if (claimInWord(w, slot))
            return true;
    }
    for (uint32_t w = 0; w < hintWord && w < words; ++w) {
        if (claimInWord(w, slot))
            return true;
    }
    return false;
}

bool SafePointerRegistry::growTakingFirst(uint32_t* slot)
{
    const uint32_t first = recordCount_.load(std::memory_order_relaxed);
    if (first > kGrowthLimit || first + kGrowth > kMaxRecords)
        return false;
    for (uint32_t i = 0; i < kGrowth; ++i) {
        if (records_[first + i] == nullptr)
            records_[first + i] = new SafePointerRecord(first + i);
    }
    used_[first / kBitsPerWord].fetch_or(1u, std::memory_order_acq_rel);
    recordCount_.store(first + kGrowth, std::memory_order_release);
    *slot = first;
    return true;
}

SafePointerRecord* SafePointerRegistry::registerPointer(void* raw, const char* /*typeName*/)
{
    uint32_t slot = 0;
    if (!claimFreeSlot(&slot)) {
        OSMutexHold hold(growLock_);
        // Another thread may have grown the table or given a record back.
        if (!claimFreeSlot(&slot) && !growTakingFirst(&slot))
            throw QKRuntimeError("too much safe poniter");
    }
    SafePointerRecord* record = records_[slot];
    record->raw_.store(raw, std::memory_order_relaxed);
    record->count_.store(1, std::memory_order_release);
    return record;
}

void SafePointerRegistry::unregisterPointer(SafePointerRecord* record, const char* /*typeName*/)
{
    const uint32_t slot = record->slot_;
    const uint32_t bit = 1u << (slot % kBitsPerWord);
    const uint32_t word = slot / kBitsPerWord;
    if (word >= kWords || (used_[word].load(std::memory_order_acquire) & bit) == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "double free poniter(0x%016" PRIxPTR ")",
                      reinterpret_cast<uintptr_t>(record->raw_.load()));
        throw QKRuntimeError(text);
    }
    record->raw_.store(nullptr, std::memory_order_release);
    // The record is free from here on; another thread may take it at once.
    if ((used_[word].fetch_and(~bit, std::memory_order_acq_rel) & bit) == 0) {
        throw QKRuntimeError("double free poniter(0x0000000000000000)");
    }
    lastFreed = slot;
}

size_t SafePointerRegistry::recordCount()
{
    return recordCount_.load(std::memory_order_acquire);
}

size_t SafePointerRegistry::usedCount()
{
    // Counted from the table when asked: a counter of its own would be one
    // more word that every thread writes on every take and give-back.
    const uint32_t words = recordCount_.load(std::memory_order_acquire) / kBitsPerWord;
    size_t used = 0;
    for (uint32_t w = 0; w < words; ++w)
        used += size_t(__builtin_popcount(used_[w].load(std::memory_order_acquire)));
    return used;
}
