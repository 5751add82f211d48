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

int lowestClearBit(uint32_t word) {
    return __builtin_ctz(~word);
}

}  // namespace

namespace safe_pointer_detail {

void printReleaseFailure(const char* text) noexcept {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void report(const char* typeName, const char* message) {
    std::string text = std::string("SafePointer Report:") + typeName + " " + message;
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    throw QKRuntimeError(text.c_str());
}

}  // namespace safe_pointer_detail

SafePointerRecord::SafePointerRecord(uint32_t slotIndex) : slot_(slotIndex) {
    lock_.create();
}

int SafePointerRecord::increment() {
    if (count_ == 0)
        return 0;
    return ++count_;
}

int SafePointerRecord::decrement() {
    return --count_;
}

SafePointerRegistry& SafePointerRegistry::instance() {
    // Never destroyed: owning pointers in static objects may still be released
    // while the process ends.
    static SafePointerRegistry* registry = new SafePointerRegistry;
    return *registry;
}

SafePointerRegistry::SafePointerRegistry() {
    lock_.create();
    grow();
}

void SafePointerRegistry::grow() {
    // Reserve first, so that a failed allocation leaves the table as it was.
    records_.reserve(records_.size() + kGrowth);
    used_.reserve(used_.size() + kGrowth / kBitsPerWord);
    const uint32_t first = uint32_t(records_.size());
    for (uint32_t i = 0; i < kGrowth; ++i) records_.push_back(new SafePointerRecord(first + i));
    used_.resize(used_.size() + kGrowth / kBitsPerWord, 0u);
}

bool SafePointerRegistry::findFreeSlot(uint32_t* slot) const {
    const uint32_t words = uint32_t(used_.size());
    const uint32_t hintWord = hint_ / kBitsPerWord;
    auto take = [&](uint32_t w) {
        *slot = w * kBitsPerWord + uint32_t(lowestClearBit(used_[w]));
        return true;
    };
    if (hintWord < words && used_[hintWord] != kFullWord)
        return take(hintWord);
    for (uint32_t w = hintWord + 1; w < words; ++w) {
        if (used_[w] != kFullWord)
            return take(w);
    }
    for (uint32_t w = 0; w < hintWord && w < words; ++w) {
        if (used_[w] != kFullWord)
            return take(w);
    }
    return false;
}

SafePointerRecord* SafePointerRegistry::registerPointer(void* raw, const char* /*typeName*/) {
    OSMutexHold hold(lock_);
    uint32_t slot = 0;
    if (!findFreeSlot(&slot)) {
        if (records_.size() > kGrowthLimit)
            throw QKRuntimeError("too much safe poniter");
        slot = uint32_t(records_.size());
        grow();
    }
    used_[slot / kBitsPerWord] |= 1u << (slot % kBitsPerWord);
    ++usedCount_;
    SafePointerRecord* record = records_[slot];
    record->raw_ = raw;
    record->count_ = 1;
    return record;
}

void SafePointerRegistry::unregisterPointer(SafePointerRecord* record, const char* /*typeName*/) {
    OSMutexHold hold(lock_);
    const uint32_t slot = record->slot_;
    const uint32_t bit = 1u << (slot % kBitsPerWord);
    if (slot / kBitsPerWord >= used_.size() || (used_[slot / kBitsPerWord] & bit) == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "double free poniter(0x%016" PRIxPTR ")",
                      reinterpret_cast<uintptr_t>(record->raw_));
        throw QKRuntimeError(text);
    }
    used_[slot / kBitsPerWord] &= ~bit;
    --usedCount_;
    record->raw_ = nullptr;
    hint_ = slot;
}

size_t SafePointerRegistry::recordCount() {
    OSMutexHold hold(lock_);
    return records_.size();
}

size_t SafePointerRegistry::usedCount() {
    OSMutexHold hold(lock_);
    return usedCount_;
}
