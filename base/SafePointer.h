#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/QKMutex.h"
#include "base/QKRuntimeError.h"

// ---------------------------------------------------------------------------
// Type names in owning-pointer reports
//
// Every failure report of a SafePointer<T> names its pointee the way the
// system's own reports do, e.g. "SafePointer Report:class ITransfer Use NULL
// pointer ->". The name comes from SafePointerTypeName<T>, which each pointee
// type declares once, at global scope, right after the type (or after a
// forward declaration of it) in the header that declares it:
//
//     class ITransfer { ... };
//     SAFE_POINTER_TYPE_NAME(ITransfer);
//     SAFE_POINTER_TYPE_NAME(function_obj_base<int>);  // "class function_obj_base<int>"
//
// The name is "class " followed by the type exactly as written in the macro
// (template arguments included). A SafePointer<T> whose T has no declared name
// does not compile, so every translation unit sees the same name.
// ---------------------------------------------------------------------------
template <class T>
struct SafePointerTypeName;  // declared per type with SAFE_POINTER_TYPE_NAME

#define SAFE_POINTER_TYPE_NAME(...)                                 \
    template <>                                                     \
    struct SafePointerTypeName<__VA_ARGS__> {                       \
        static constexpr const char* value = "class " #__VA_ARGS__; \
    }

// The counting record of one held object. Records are made by the registry,
// never freed, and reused for later objects. The count and the held address
// are atomic, so copies and releases on different threads take no lock.
class SafePointerRecord {
public:
    explicit SafePointerRecord(uint32_t slotIndex);
    SafePointerRecord(const SafePointerRecord&) = delete;
    SafePointerRecord& operator=(const SafePointerRecord&) = delete;

    // The record's own lock, for callers that must hold the record still;
    // lock returns 0 when held, non-zero when the lock is not live.
    int lock() { return lock_.lock(); }
    int unlock() { return lock_.unlock(); }
    // Count plus one, unless the count is 0: the new count, or 0 when it was 0.
    int increment();
    // Count minus one: the new count.
    int decrement();
    void* rawPointer() const { return raw_.load(std::memory_order_acquire); }
    uint32_t slotIndex() const { return slot_; }
    int count() const { return count_.load(std::memory_order_acquire); }

private:
    friend class SafePointerRegistry;

    OSMutex lock_;
    std::atomic<int32_t> count_{0};
    uint32_t slot_;
    std::atomic<void*> raw_{nullptr};
};

// The process-wide pool of counting records: 128 records at first, 128 more
// whenever all are taken, and no growth once more than 20000 exist, so at most
// 20096 objects are held at a time. Created on first use, never destroyed.
//
// Taking and giving back a record takes no lock: the free records are bits
// of a table of atomic words, claimed and cleared by atomic operations. Only
// growth (once per 128 records) is serialised.
class SafePointerRegistry {
public:
    static constexpr uint32_t kGrowth = 128;
    static constexpr uint32_t kGrowthLimit = 20000;

    static SafePointerRegistry& instance();

    // Takes a free record and makes it count `raw` with a count of 1. Throws
    // QKRuntimeError("too much safe poniter") when no record is free and the
    // table may not grow. `typeName` is not used.
    SafePointerRecord* registerPointer(void* raw, const char* typeName);
    // Gives `record` back; it is the first record the next registerPointer
    // of the same thread looks at. Throws QKRuntimeError("double free poniter(0x...)") when the
    // record is free already. `typeName` is not used.
    void unregisterPointer(SafePointerRecord* record, const char* typeName);

    // Diagnostics: records in the table, records taken.
    size_t recordCount();
    size_t usedCount();

private:
    static constexpr uint32_t kMaxRecords = ((kGrowthLimit / kGrowth) + 2) * kGrowth;
    static constexpr uint32_t kWords = kMaxRecords / 32;

    SafePointerRegistry();
    // Adds kGrowth records with the first one already taken; its slot, or
    // false when the table may not grow. Caller holds growLock_.
    bool growTakingFirst(uint32_t* slot);
    bool claimFreeSlot(uint32_t* slot);
    bool claimInWord(uint32_t word, uint32_t* slot);

    SafePointerRecord* records_[kMaxRecords] = {};
    std::atomic<uint32_t> used_[kWords] = {};
    std::atomic<uint32_t> recordCount_{0};
    OSMutex growLock_;
};
// Base of every owning pointer.
class BaseSafePointer {
public:
    virtual ~BaseSafePointer() = default;
};

namespace safe_pointer_detail {
// Writes the text of a release failure to standard output; never throws.
void printReleaseFailure(const char* text) noexcept;
// Prints "SafePointer Report:<type> <message>" and throws it as QKRuntimeError.
[[noreturn]] void report(const char* typeName, const char* message);
}  // namespace safe_pointer_detail

// A counted owning pointer. Copies share one object; the copy whose release
// brings the count to zero deletes it. The count lives in a record of the
// SafePointerRegistry, guarded by the record's own lock, so copies may live and
// die on different threads; one SafePointer object itself must not be changed
// by two threads at once.
//
// Misuse is reported: the text "SafePointer Report:class T <message>" is
// written to standard output and thrown as QKRuntimeError. A raw object is
// wrapped exactly once and shared afterwards only by copying.
//
// Releasing never throws out of the destructor: a destructor that finds its
// record holding another object (or given back twice) prints the failure text
// to standard output, leaves the object alone and returns. The same failures
// throw QKRuntimeError from an assignment.
template <class T>
class SafePointer : public BaseSafePointer {
public:
    // An empty pointer.
    SafePointer() = default;

    // Takes ownership of `raw`. Reports "Construct from NULL original pointer"
    // for a null `raw`; when no record can be had the registry's exception
    // passes through and `raw` stays the caller's.
    explicit SafePointer(T* raw)
    {
        if (raw == nullptr)
            report("Construct from NULL original pointer");
        record_ = SafePointerRegistry::instance().registerPointer(untyped(raw), typeName());
        raw_ = raw;
    }

    // Shares other's object. Reports "Construct from NULL <T>pointer" when
    // `other` is empty.
    SafePointer(const SafePointer& other) : BaseSafePointer()
    {
        if (other.raw_ == nullptr)
            report("Construct from NULL <T>pointer");
        other.inc_reference();
        raw_ = other.raw_;
        record_ = other.record_;
    }

    // Takes over other's share without counting; `other` becomes empty. Moving
    // an empty pointer gives an empty pointer.
    SafePointer(SafePointer&& other) noexcept : BaseSafePointer(), raw_(other.raw_), record_(other.record_)
    {
        other.raw_ = nullptr;
        other.record_ = nullptr;
    }

    // Shares other's object and releases the one held before (which may delete
    // it). Assignment to itself does nothing. Reports "Assigned NULL <T>pointer"
    // when `other` is empty.
    SafePointer& operator=(const SafePointer& other)
    {
        if (this == &other)
            return *this;
        if (other.raw_ == nullptr)
            report("Assigned NULL <T>pointer");
        // Count the new object before releasing the old one: the old object may
        // be what keeps `other` alive.
        other.inc_reference();
        T* oldRaw = raw_;
        SafePointerRecord* oldRecord = record_;
        raw_ = other.raw_;
        record_ = other.record_;
        if (oldRaw != nullptr)
            release(oldRaw, oldRecord);
        return *this;
    }

    // Takes over other's share (other becomes empty) and releases the object
    // held before. Moving an empty pointer in makes this pointer empty.
    SafePointer& operator=(SafePointer&& other)
    {
        if (this == &other)
            return *this;
        T* oldRaw = raw_;
        SafePointerRecord* oldRecord = record_;
        raw_ = other.raw_;
        record_ = other.record_;
        other.raw_ = nullptr;
        other.record_ = nullptr;
        if (oldRaw != nullptr)
            release(oldRaw, oldRecord);
        return *this;
    }

    ~SafePointer() override
    {
        if (raw_ == nullptr)
            return;
        try {
            release(raw_, record_);
        } catch (const QKRuntimeError& e) {
            safe_pointer_detail::printReleaseFailure(e.what());
        }
    }

    // The object; reports "Use NULL pointer ->" when empty.
    T* operator->() const
    {
        if (raw_ == nullptr)
            report("Use NULL pointer ->");
        return raw_;
    }
    // The object; reports "Use NULL pointer *" when empty.
    T& operator*() const
    {
        if (raw_ == nullptr)
            report("Use NULL pointer *");
        return *raw_;
    }

    // The raw pointer without any check; null when empty. Valid while this
    // pointer holds the object.
    T* get() const { return raw_; }
    bool isNull() const { return raw_ == nullptr; }
    explicit operator bool() const { return raw_ != nullptr; }
    // The counting record; null for a pointer that never held an object.
    SafePointerRecord* record() const { return record_; }

    static const char* typeName() { return SafePointerTypeName<T>::value; }

private:
    static void* untyped(T* raw) { return const_cast<void*>(static_cast<const void*>(raw)); }

    [[noreturn]] static void report(const char* message) { safe_pointer_detail::report(typeName(), message); }

    // One more share of this pointer's object. The share held by this
    // pointer keeps the record's object in place, so the check of the address
    // and the atomic count need no lock.
    void inc_reference() const
    {
        if (record_ == nullptr)
            report("Already destructed 1");
        if (record_->rawPointer() != untyped(raw_))
            throw QKRuntimeError("not valid pointer in inc_reference ");
        if (record_->increment() == 0)
            report("Already destructed 3");
    }

    // One share less of `raw`; the last share deletes it and gives the record back.
    static void release(T* raw, SafePointerRecord* record)
    {
        if (record->rawPointer() != untyped(raw))
            throw QKRuntimeError("not valid pointer in dec_reference");
        if (record->decrement() == 0) {
            // The last share: no other pointer uses this record any more.
            delete raw;
            SafePointerRegistry::instance().unregisterPointer(record, typeName());
        }
    }

    T* raw_ = nullptr;
    SafePointerRecord* record_ = nullptr;
};
