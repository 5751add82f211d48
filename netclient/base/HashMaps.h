#pragma once

#include <cstdint>
#include <string>

// Hash maps with chained buckets, a bucket count fixed at construction (they
// never grow) and one pointer-sized value per key. Iteration runs by bucket
// index ascending and, within a bucket, newest insertion first. No lock of
// their own: owners guard them.
//
// Positions for NextEntry: kBeforeFirst starts, 0 means nothing is left.
using HashPosition = uintptr_t;
constexpr HashPosition kBeforeFirst = ~HashPosition(0);

// h = h * 33 + c over the text's bytes taken as signed (0xE0 adds -32).
uint32_t StrHash(const char* text);
inline uint32_t IntHash(uint32_t key)
{
    return key >> 4;
}

template <typename Key>
class CHashMapBase {
public:
    struct Node {
        Node* next;
        uint32_t bucket;
        Key key;
        void* value;
    };

    explicit CHashMapBase(uint32_t bucketCount) : bucketCount_(bucketCount == 0 ? 1 : bucketCount) {}
    virtual ~CHashMapBase() { RemoveAll(); }
    CHashMapBase(const CHashMapBase&) = delete;
    CHashMapBase& operator=(const CHashMapBase&) = delete;

    // Empties the map; allocates a fresh bucket array when asked.
    void Reset(uint32_t bucketCount, bool allocate);
    // The node of key or null; the key's bucket goes to bucketOut.
    Node* Find(const Key& key, uint32_t& bucketOut) const;
    // True and the value when present; value untouched otherwise.
    bool Lookup(const Key& key, void*& value) const;
    // The value slot of key, made (value null, at the head of its chain) when absent.
    void*& operator[](const Key& key);
    bool Remove(const Key& key);
    void RemoveAll();
    // Returns the entry at position (kBeforeFirst: the first) and moves
    // position to the next one, or 0 after the last. A map with no entries
    // sets position to 0 at once.
    void NextEntry(HashPosition& position, Key& key, void*& value) const;

    Node* SeekKey(const Key& key);
    void MoveFirst();
    void MoveNext();
    Node* Current() const { return current_; }

    uint32_t GetCount() const { return count_; }
    uint32_t GetBucketCount() const { return bucketCount_; }
    uint32_t BucketOf(const Key& key) const;

private:
    Node* FirstFrom(uint32_t bucket) const;
    Node* After(const Node* node) const;

    Node** buckets_ = nullptr;
    Node* current_ = nullptr;
    uint32_t bucketCount_;
    uint32_t count_ = 0;
};

class CStrHashMap : public CHashMapBase<std::string> {
public:
    explicit CStrHashMap(uint32_t bucketCount = 17) : CHashMapBase(bucketCount) {}
};

class CIntHashMap : public CHashMapBase<uint32_t> {
public:
    explicit CIntHashMap(uint32_t bucketCount = 17) : CHashMapBase(bucketCount) {}
};

extern template class CHashMapBase<std::string>;
extern template class CHashMapBase<uint32_t>;
