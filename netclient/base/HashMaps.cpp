/*
 * Keys are hashed, reduced modulo the bucket count and looked up by walking that bucket's chain.
 * The bucket array may not exist before the first insertion, so the lookup, removal and iteration
 * paths accept a null one. Each node stores its bucket index, which lets iteration go on from a
 * node alone. A walk keeps its place either in a caller's position, which is a node address, or in
 * the map's single cursor, which all users of the map share.
 */
#include "netclient/base/HashMaps.h"

#include <new>

uint32_t StrHash(const char* text)
{
    uint32_t h = 0;
    // Null hashes to 0, like empty text, and overflow wraps modulo 2^32. "ab" gives 97 * 33 + 98 =
    // 3299, which is bucket 1 of 17.
    for (const char* p = text; p != nullptr && *p != '\0'; ++p)
        h = h * 33u + uint32_t(int32_t(static_cast<signed char>(*p)));
    return h;
}

namespace {

uint32_t HashOf(const std::string& key)
{
    // Hashing stops at an embedded NUL, but Find compares whole strings, so such keys share a
    // bucket and stay distinct.
    return StrHash(key.c_str());
}

uint32_t HashOf(uint32_t key)
{
    // The low four bits are dropped: keys 32 to 47 all hash to 2.
    return IntHash(key);
}

}  // namespace

template <typename Key>
uint32_t CHashMapBase<Key>::BucketOf(const Key& key) const
{
    return HashOf(key) % bucketCount_;
}

template <typename Key>
void CHashMapBase<Key>::Reset(uint32_t bucketCount, bool allocate)
{
    // Must precede the new count, since it walks the old array by the old one.
    RemoveAll();
    bucketCount_ = bucketCount == 0 ? 1 : bucketCount;
    if (allocate)
        buckets_ = new Node*[bucketCount_]();
}

template <typename Key>
typename CHashMapBase<Key>::Node* CHashMapBase<Key>::Find(const Key& key, uint32_t& bucketOut) const
{
    // Set even without an array, because operator[] inserts with it.
    bucketOut = BucketOf(key);
    if (buckets_ == nullptr)
        return nullptr;
    for (Node* node = buckets_[bucketOut]; node != nullptr; node = node->next) {
        if (node->key == key)
            return node;
    }
    return nullptr;
}

template <typename Key>
bool CHashMapBase<Key>::Lookup(const Key& key, void*& value) const
{
    uint32_t bucket;
    Node* node = Find(key, bucket);
    if (node == nullptr)
        return false;
    value = node->value;
    return true;
}

template <typename Key>
void*& CHashMapBase<Key>::operator[](const Key& key)
{
    uint32_t bucket;
    if (Node* node = Find(key, bucket))
        return node->value;
    if (buckets_ == nullptr)
        buckets_ = new Node*[bucketCount_]();
    Node* node = new Node{buckets_[bucket], bucket, key, nullptr};
    buckets_[bucket] = node;
    ++count_;
    return node->value;
}

template <typename Key>
bool CHashMapBase<Key>::Remove(const Key& key)
{
    if (buckets_ == nullptr)
        return false;
    const uint32_t bucket = BucketOf(key);
    // Holding the pointer that leads to the node makes unlinking a chain's head and its middle
    // alike.
    for (Node** link = &buckets_[bucket]; *link != nullptr; link = &(*link)->next) {
        Node* node = *link;
        if (!(node->key == key))
            continue;
        *link = node->next;
        // The cursor must not outlive its node; a cursor walk ends here.
        if (current_ == node)
            current_ = nullptr;
        delete node;
        --count_;
        return true;
    }
    return false;
}

template <typename Key>
void CHashMapBase<Key>::RemoveAll()
{
    if (buckets_ != nullptr) {
        for (uint32_t i = 0; i < bucketCount_; ++i) {
            for (Node* node = buckets_[i]; node != nullptr;) {
                Node* next = node->next;
                delete node;
                node = next;
            }
        }
        delete[] buckets_;
    }
    buckets_ = nullptr;
    current_ = nullptr;
    count_ = 0;
}

template <typename Key>
typename CHashMapBase<Key>::Node* CHashMapBase<Key>::FirstFrom(uint32_t bucket) const
{
    if (buckets_ == nullptr)
        return nullptr;
    for (uint32_t i = bucket; i < bucketCount_; ++i) {
        if (buckets_[i] != nullptr)
            return buckets_[i];
    }
    return nullptr;
}

template <typename Key>
typename CHashMapBase<Key>::Node* CHashMapBase<Key>::After(const Node* node) const
{
    if (node->next != nullptr)
        return node->next;
    // From the last bucket the search starts past the end and gives null.
    return FirstFrom(node->bucket + 1);
}

template <typename Key>
void CHashMapBase<Key>::NextEntry(HashPosition& position, Key& key, void*& value) const
{
    const Node* node = nullptr;
    if (position == kBeforeFirst)
        node = count_ != 0 ? FirstFrom(0) : nullptr;
    else
        node = reinterpret_cast<const Node*>(position);
    if (node == nullptr) {
        position = 0;
        return;
    }
    key = node->key;
    value = node->value;
    // Position already names the following node, so the entry just returned may be removed, but
    // not that one.
    const Node* next = After(node);
    position = reinterpret_cast<HashPosition>(next);
}

template <typename Key>
typename CHashMapBase<Key>::Node* CHashMapBase<Key>::SeekKey(const Key& key)
{
    uint32_t bucket;
    current_ = Find(key, bucket);
    return current_;
}

template <typename Key>
void CHashMapBase<Key>::MoveFirst()
{
    current_ = count_ != 0 ? FirstFrom(0) : nullptr;
}

template <typename Key>
void CHashMapBase<Key>::MoveNext()
{
    if (current_ != nullptr)
        current_ = After(current_);
}

// The member bodies are visible only here, so another key type needs its own HashOf and
// instantiation.
template class CHashMapBase<std::string>;
template class CHashMapBase<uint32_t>;
