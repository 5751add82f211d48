/*
 * Pins down the exact behaviour of the pointer queue and the two hash maps: return codes,
 * ownership, hash values, bucket numbers and iteration order. The queue tests go through Init,
 * Push, Pop and Uninit, and count live objects to see who deletes them. The map tests work on
 * small bucket counts, so that shared buckets and the order within them can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "netclient/base/HashMaps.h"
#include "netclient/base/PtrQueue.h"

namespace {

// Counts its live objects, which shows whether a queue deleted an item or left it alone.
struct Counted {
    static int alive;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;

TEST(PtrQueue, CodesBeforeAndAfterInit)
{
    CPtrQueue queue;
    int item = 0;
    EXPECT_EQ(queue.Push(&item), -12);
    EXPECT_EQ(queue.Pop(), nullptr);
    ASSERT_EQ(queue.Init(false, true), 0);
    EXPECT_EQ(queue.Init(false, true), -13);
    EXPECT_EQ(queue.Pop(), nullptr);
    // Pop answers null both for an empty queue and for a stored null, so the second item is what
    // proves below that the null took a place of its own.
    EXPECT_EQ(queue.Push(nullptr), 0);
    EXPECT_EQ(queue.Push(&item), 0);
    EXPECT_EQ(queue.Pop(), nullptr);  // null items are stored like others
    EXPECT_EQ(queue.Pop(), &item);
    EXPECT_EQ(queue.SetLockKind(false), 0);
    EXPECT_EQ(queue.Push(&item), 0);
    EXPECT_EQ(queue.Pop(), &item);
}

TEST(PtrQueue, OwningQueueDeletesItsItemsOnUninitAndDestruction)
{
    {
        CTypedPtrQueue<Counted> queue;
        ASSERT_EQ(queue.Init(true, true), 0);
        queue.Push(new Counted);
        queue.Push(new Counted);
        // Uninit deletes both items and also makes a second Init possible, which without it is
        // refused with -13.
        queue.Uninit();
        EXPECT_EQ(Counted::alive, 0);
        ASSERT_EQ(queue.Init(true, false), 0);
        // Left in the queue on purpose: this time the destructor has to delete it.
        queue.Push(new Counted);
    }
    EXPECT_EQ(Counted::alive, 0);
    // Lives outside the queue, which is set up as not owning; a count of 0 at the end would mean
    // that the queue deleted it all the same.
    Counted kept;
    {
        CTypedPtrQueue<Counted> queue;
        ASSERT_EQ(queue.Init(false, true), 0);
        queue.Push(&kept);
    }
    EXPECT_EQ(Counted::alive, 1);
}

TEST(PtrQueue, KeepsFirstInFirstOutOrderForManyItems)
{
    CPtrQueue queue;
    ASSERT_EQ(queue.Init(false, true), 0);
    // Each element's address is its identity, so the vector must not be resized between the pushes
    // and the pops.
    std::vector<char> items(100000);
    for (char& item : items)
        ASSERT_EQ(queue.Push(&item), 0);
    for (char& item : items)
        ASSERT_EQ(queue.Pop(), &item);
    EXPECT_EQ(queue.Pop(), nullptr);
}

TEST(HashMaps, HashesAndBucketsAreExact)
{
    // The hash is multiplied by 33 before each character is added: 97, then 97 * 33 + 98 = 3299,
    // then 3299 * 33 + 99 = 108966. With 17 buckets that leaves 13.
    EXPECT_EQ(StrHash("abc"), 108966u);
    CStrHashMap text(17);
    EXPECT_EQ(text.BucketOf("abc"), 13u);
    // Characters count as signed, so the byte 0xE0 adds -32 and not 224.
    EXPECT_EQ(StrHash("\xE0"), uint32_t(-32));
    EXPECT_EQ(StrHash("a\xE0"), uint32_t(97 * 33 - 32));
    CIntHashMap ints(17);
    // Integer keys drop their low four bits first: 1000 >> 4 is 62, and 62 % 17 is 11.
    EXPECT_EQ(ints.BucketOf(1000), 11u);
    CIntHashMap big(8317);
    EXPECT_EQ(big.BucketOf(0xEFFF0001u), (0xEFFF0001u >> 4) % 8317u);
}

TEST(HashMaps, IndexingMakesOneEntryWithValueZero)
{
    CStrHashMap map(17);
    void*& slot = map["192.168.0.1:8000"];
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(map.GetCount(), 1u);
    int value = 0;
    slot = &value;
    EXPECT_EQ(&map["192.168.0.1:8000"], &slot);
    EXPECT_EQ(map.GetCount(), 1u);
    void* found = nullptr;
    EXPECT_TRUE(map.Lookup("192.168.0.1:8000", found));
    EXPECT_EQ(found, &value);
    // A failed lookup must leave the caller's variable as it was, hence a starting value that is
    // not null.
    void* untouched = &map;
    EXPECT_FALSE(map.Lookup("absent", untouched));
    EXPECT_EQ(untouched, &map);
    EXPECT_TRUE(map.Remove("192.168.0.1:8000"));
    EXPECT_FALSE(map.Remove("192.168.0.1:8000"));
    EXPECT_EQ(map.GetCount(), 0u);
}

TEST(HashMaps, IterationRunsByBucketThenNewestFirst)
{
    CIntHashMap map(17);
    // 16 and 288 share bucket 1 (>> 4 gives 1 and 18); 1000 is in bucket 11.
    for (uint32_t key : {1000u, 16u, 288u, 0u})
        map[key] = reinterpret_cast<void*>(uintptr_t(key + 1));
    std::vector<uint32_t> order;
    // Position 0 means the end, so an empty map has to start there for the loop to be skipped.
    HashPosition position = map.GetCount() != 0 ? kBeforeFirst : 0;
    while (position != 0) {
        uint32_t key = 0;
        void* value = nullptr;
        map.NextEntry(position, key, value);
        EXPECT_EQ(value, reinterpret_cast<void*>(uintptr_t(key + 1)));
        order.push_back(key);
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{0, 288, 16, 1000}));

    std::vector<uint32_t> cursor;
    for (map.MoveFirst(); map.Current() != nullptr; map.MoveNext())
        cursor.push_back(map.Current()->key);
    EXPECT_EQ(cursor, order);
    EXPECT_EQ(map.SeekKey(16)->key, 16u);
    // 17 >> 4 is 1, the same bucket as 16 and 288, so the search has to compare keys and not just
    // find a filled bucket.
    EXPECT_EQ(map.SeekKey(17), nullptr);
}

TEST(HashMaps, RemovingOtherEntriesDuringIterationIsSafe)
{
    CStrHashMap map(17);
    std::set<std::string> keys;
    for (int i = 0; i < 50; ++i) {
        keys.insert("peer" + std::to_string(i));
        map["peer" + std::to_string(i)] = nullptr;
    }
    HashPosition position = kBeforeFirst;
    std::set<std::string> seen;
    while (position != 0) {
        std::string key;
        void* value = nullptr;
        map.NextEntry(position, key, value);
        seen.insert(key);
        map.Remove(key);  // the entry just visited, not the one position names
    }
    EXPECT_EQ(seen, keys);
    EXPECT_EQ(map.GetCount(), 0u);
    // Even on an empty map a walk may start at kBeforeFirst: the call then sets the position to
    // the end and leaves key and value alone.
    position = kBeforeFirst;
    std::string key = "unchanged";
    void* value = nullptr;
    map.NextEntry(position, key, value);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(key, "unchanged");
    map.Reset(8317, true);
    EXPECT_EQ(map.GetBucketCount(), 8317u);
    map["x"];
    map.RemoveAll();
    EXPECT_EQ(map.GetCount(), 0u);
}

}  // namespace
