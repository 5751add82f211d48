/*
 * Checks a pointer class that counts its shares in records handed out by a single registry. Most
 * tests build pointers to a type that counts its living objects, then compare that number and the
 * share count in the record with what the copies, moves and assignments should leave. Misuse goes
 * through a helper that returns both the exception text and what was printed. The registry
 * outlives each test, so the table tests measure from the state they find instead of assuming an
 * empty table.
 */
#include "base/SafePointer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Only the default constructor raises the number, so the tests make objects with new and never
// copy one. The counter is atomic because the stress test creates and deletes objects on several
// threads.
struct Tracked {
    static std::atomic<int> alive;
    Tracked() { ++alive; }
    virtual ~Tracked() { --alive; }
    int value = 0;
};
std::atomic<int> Tracked::alive{0};

// A node owns its successor, so deleting one node also releases the share it holds of the next.
struct Node {
    SafePointer<Node> next;
};

template <class X>
struct Box {
    X x{};
};

}  // namespace

// The expected messages carry these names as written here, with "class " in front, although the
// types are structs.
SAFE_POINTER_TYPE_NAME(Tracked);
SAFE_POINTER_TYPE_NAME(Node);
SAFE_POINTER_TYPE_NAME(Box<int>);

namespace {

struct Outcome {
    std::string thrown;
    std::string printed;
};

// Runs one operation and keeps its exception text and its standard output apart, since some
// failures do both and others only throw. The capture ends after the catch, so text printed before
// a throw is kept too.
Outcome run(const std::function<void()>& op)
{
    Outcome out;
    testing::internal::CaptureStdout();
    try {
        op();
        // Reached only when op returns normally; a missing exception then shows up as a readable
        // mismatch.
        out.thrown = "(no exception)";
    } catch (const QKRuntimeError& e) {
        out.thrown = e.what();
    }
    out.printed = testing::internal::GetCapturedStdout();
    return out;
}

class SafePointerTest : public testing::Test {
protected:
    // Starting again from zero keeps a leak in one test from failing the next.
    void SetUp() override { Tracked::alive = 0; }
    // Runs after the locals of the test body are gone, so every share they held has been given
    // back by now.
    void TearDown() override { EXPECT_EQ(0, Tracked::alive); }
};

}  // namespace

TEST_F(SafePointerTest, MisuseIsPrintedThenThrownWithTypeName)
{
    SafePointer<Tracked> empty;
    SafePointer<Tracked> full(new Tracked);
    struct Case {
        const char* what;
        std::function<void()> op;
        std::string text;
    } cases[] = {
        {"wrap null", [] { SafePointer<Tracked> p(nullptr); },
         "SafePointer Report:class Tracked Construct from NULL original pointer"},
        {"copy empty", [&] { SafePointer<Tracked> p(empty); },
         "SafePointer Report:class Tracked Construct from NULL <T>pointer"},
        {"assign empty", [&] { full = empty; }, "SafePointer Report:class Tracked Assigned NULL <T>pointer"},
        {"arrow on empty", [&] { (void)empty->value; },
         "SafePointer Report:class Tracked Use NULL pointer ->"},
        {"star on empty", [&] { (void)(*empty).value; },
         "SafePointer Report:class Tracked Use NULL pointer *"},
        {"template name",
         [] {
             SafePointer<Box<int>> p;
             (void)p->x;
         },
         "SafePointer Report:class Box<int> Use NULL pointer ->"},
    };
    // The cases share empty and full and run in order, so each failure must leave both as they
    // were for the next one.
    for (const Case& c : cases) {
        Outcome out = run(c.op);
        EXPECT_EQ(c.text, out.thrown) << c.what;
        // The printed report is the exception text plus a line end.
        EXPECT_EQ(c.text + "\n", out.printed) << c.what;
    }
    // The failed assignment left the target as it was.
    EXPECT_EQ(1, full.record()->count());
    EXPECT_EQ(1, Tracked::alive);
}

TEST_F(SafePointerTest, CopiesShareOneObjectAndTheLastDeletesIt)
{
    {
        SafePointer<Tracked> a(new Tracked);
        a->value = 5;
        {
            SafePointer<Tracked> b(a);
            SafePointer<Tracked> c;
            c = b;  // assigning into an empty pointer is allowed
            // The three shares are a, b and c; b and c end with the inner block, which brings the
            // count back to 1.
            EXPECT_EQ(3, a.record()->count());
            EXPECT_EQ(5, c->value);
            EXPECT_EQ(a.get(), c.get());
        }
        EXPECT_EQ(1, a.record()->count());
        EXPECT_EQ(1, Tracked::alive);
    }
    EXPECT_EQ(0, Tracked::alive);
    SafePointer<Tracked> never;  // destroying an empty pointer does nothing
}

TEST_F(SafePointerTest, SelfAndSameObjectAssignmentKeepTheCount)
{
    SafePointer<Tracked> a(new Tracked);
    SafePointer<Tracked> b(a);
    SafePointer<Tracked>& alias = a;
    a = alias;
    EXPECT_EQ(2, a.record()->count());
    // Two different pointers to one record: each assignment takes one share and gives one back, so
    // the count stays at 2.
    a = b;
    b = a;
    EXPECT_EQ(2, a.record()->count());
    EXPECT_EQ(1, Tracked::alive);
}

TEST_F(SafePointerTest, AssignmentReleasesTheFormerObject)
{
    SafePointer<Tracked> a(new Tracked);
    SafePointer<Tracked> b(new Tracked);
    EXPECT_EQ(2, Tracked::alive);
    // The first object goes from one share to none and is deleted, while the second goes from 1 to
    // 2.
    a = b;
    EXPECT_EQ(1, Tracked::alive);
    EXPECT_EQ(2, b.record()->count());
}

TEST_F(SafePointerTest, AssigningFromInsideTheReleasedObjectIsSafe)
{
    // head holds the only share of the first node, which holds the only share
    // of the second: moving head along must not lose the second node.
    SafePointer<Node> head(new Node);
    head->next = SafePointer<Node>(new Node);
    // A raw pointer adds no share, so it can identify the second node without keeping it alive.
    Node* second = head->next.get();
    // The source lives inside the node this assignment deletes. The second node's count has to
    // rise from 1 to 2 first; deleting the first node then brings it back to 1. Releasing first
    // would destroy the second node before it was taken over.
    head = head->next;
    EXPECT_EQ(second, head.get());
    EXPECT_EQ(1, head.record()->count());
}

TEST_F(SafePointerTest, MovingTransfersTheShareWithoutCounting)
{
    SafePointer<Tracked> a(new Tracked);
    SafePointer<Tracked> b(std::move(a));
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(1, b.record()->count());
    SafePointer<Tracked> c(new Tracked);
    c = std::move(b);  // releases c's first object
    EXPECT_EQ(1, Tracked::alive);
    // A vector that grows copies its elements unless their move constructor is noexcept, and
    // copying an empty pointer throws. The growth below therefore depends on a move that cannot
    // throw.
    std::vector<SafePointer<Tracked>> list;
    list.resize(3);  // empty pointers survive the vector's growth
    list.push_back(c);
    list.resize(40);
    // The two shares are c and the one list element that is not empty; moving that element during
    // growth adds none.
    EXPECT_EQ(2, c.record()->count());
}

TEST_F(SafePointerTest, TableGrowsBy128WhenFullAndReusesTheSlotGivenBack)
{
    SafePointerRegistry& registry = SafePointerRegistry::instance();
    std::vector<SafePointer<Tracked>> held;
    size_t before = registry.recordCount();
    if (before > SafePointerRegistry::kGrowthLimit)
        GTEST_SKIP() << "the table may not grow any more";
    // Each new object takes one record, so this uses up the free ones without making the table
    // grow.
    while (registry.usedCount() < before)
        held.emplace_back(new Tracked);
    EXPECT_EQ(before, registry.recordCount());
    held.emplace_back(new Tracked);  // one more than the table holds
    EXPECT_EQ(before + SafePointerRegistry::kGrowth, registry.recordCount());
    // Slots count from zero: a table of 128 records has slots 0 to 127, so the first object after
    // growth gets slot 128.
    EXPECT_EQ(before, held.back().record()->slotIndex());

    // Give back a slot in a full word: the next object takes exactly that slot.
    const uint32_t slot = held[3].record()->slotIndex();
    // The new object is registered before the assignment releases the old one, so it cannot get
    // the old slot. That slot becomes free only when the assignment is done.
    held[3] = SafePointer<Tracked>(new Tracked);
    EXPECT_NE(slot, held[3].record()->slotIndex());
    // The grown part of the table still has free slots, yet the one just given back is chosen.
    SafePointer<Tracked> again(new Tracked);
    EXPECT_EQ(slot, again.record()->slotIndex());
}

TEST_F(SafePointerTest, AtMost20096ObjectsAreHeldAndTheRefusedOneIsNotDeleted)
{
    SafePointerRegistry& registry = SafePointerRegistry::instance();
    std::vector<SafePointer<Tracked>> held;
    held.reserve(20096);
    // Owned here because the registry is expected to refuse it; a failed pointer constructor must
    // leave the object to its caller.
    std::unique_ptr<Tracked> refused(new Tracked);
    std::string error;
    // At most 20097 turns: up to 20096 to fill the table and one to be refused. The first error
    // ends the loop.
    for (int i = 0; i <= 20096 && error.empty(); ++i) {
        try {
            if (registry.usedCount() < 20096) {
                held.emplace_back(new Tracked);
            } else {
                SafePointer<Tracked> p(refused.get());
            }
        } catch (const QKRuntimeError& e) {
            error = e.what();
        }
    }
    EXPECT_EQ("too much safe poniter", error);
    EXPECT_EQ(20096u, registry.recordCount());
    EXPECT_EQ(20096u, registry.usedCount());
    EXPECT_EQ(int(held.size()) + 1, Tracked::alive);  // the refused object is still alive
}

TEST_F(SafePointerTest, RecordGivenBackTwiceNamesTheFullPointer)
{
    SafePointerRegistry& registry = SafePointerRegistry::instance();
    // An object on the stack can be registered directly, because giving back a record does not
    // delete the object.
    int object = 0;
    SafePointerRecord* record = registry.registerPointer(&object, "class int");
    registry.unregisterPointer(record, "class int");
    Outcome out = run([&] { registry.unregisterPointer(record, "class int"); });
    // After the first return the record no longer names an object, so the message shows a null
    // address, with all sixteen digits.
    EXPECT_EQ("double free poniter(0x0000000000000000)", out.thrown);
    EXPECT_EQ("", out.printed);
}

TEST_F(SafePointerTest, StaleRecordFailsCopyAndReleaseWithoutReport)
{
    SafePointerRegistry& registry = SafePointerRegistry::instance();
    // Once its record is given back, no pointer can delete this object any more, so the test does
    // so at the end.
    Tracked* first = new Tracked;
    Outcome out;
    {
        SafePointer<Tracked> stale(first);
        // Someone gives the record back behind the pointer's back; a new
        // object takes the same record.
        registry.unregisterPointer(stale.record(), SafePointer<Tracked>::typeName());
        SafePointer<Tracked> fresh(new Tracked);
        // The rest of the test depends on both pointers naming the same record, so it stops here
        // if they do not.
        ASSERT_EQ(stale.record(), fresh.record());

        out = run([&] { SafePointer<Tracked> copy(stale); });
        EXPECT_EQ("not valid pointer in inc_reference ", out.thrown);
        EXPECT_EQ("", out.printed);
        out = run([&] {
            SafePointer<Tracked> target(fresh);
            SafePointer<Tracked> victim(stale.get());
            registry.unregisterPointer(victim.record(), SafePointer<Tracked>::typeName());
            SafePointer<Tracked> other(new Tracked);  // takes victim's record
            other = fresh;
            victim = fresh;  // victim's old record holds another object now
        });
        EXPECT_EQ("not valid pointer in dec_reference", out.thrown);
        // The shares taken by target and other were given back as the exception left the lambda,
        // and the failed assignment left none behind.
        EXPECT_EQ(1, fresh.record()->count());
        // Started inside the block to catch what the destructors print at its end. fresh goes
        // first and frees the record, then stale fails to release it.
        testing::internal::CaptureStdout();
    }
    // The destructor of the stale pointer prints the failure and returns.
    EXPECT_EQ("not valid pointer in dec_reference\n", testing::internal::GetCapturedStdout());
    delete first;
}

TEST_F(SafePointerTest, CopyOfARecordWithCountZeroIsReported)
{
    SafePointer<Tracked> a(new Tracked);
    a.record()->decrement();  // forge a count of 0
    Outcome out = run([&] { SafePointer<Tracked> b(a); });
    EXPECT_EQ("SafePointer Report:class Tracked Already destructed 3", out.thrown);
    EXPECT_EQ(out.thrown + "\n", out.printed);
    // The release finds count -1 and deletes nothing; the test frees the object.
    Tracked* raw = a.get();
    {
        // The move leaves a empty, so the forged record is released just once, at the end of this
        // block and before the delete.
        SafePointer<Tracked> gone(std::move(a));
    }
    delete raw;
}

TEST_F(SafePointerTest, StressCopiesAcrossThreadsDeleteExactlyOnce)
{
    const int kThreads = 4;
    const int kRounds = 2000;
    for (int round = 0; round < 3; ++round) {
        SafePointer<Tracked> shared(new Tracked);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The capture by value gives each thread its own share, taken before the constructor
            // of std::thread returns. The threads therefore never touch the variable that is
            // reassigned below.
            threads.emplace_back([shared] {
                std::vector<SafePointer<Tracked>> mine;
                for (int i = 0; i < kRounds; ++i) {
                    mine.push_back(shared);
                    if (mine.size() > 8)
                        mine.erase(mine.begin());
                    SafePointer<Tracked> own(new Tracked);  // registry traffic beside the copies
                    SafePointer<Tracked> copy(own);
                }
            });
        }
        // The threads' shares keep the first object alive after this; whichever share is released
        // last deletes it.
        shared = SafePointer<Tracked>(new Tracked);  // drop this thread's share early
        for (auto& t : threads)
            t.join();
        // With all threads joined, only the replacement object and its single share may remain.
        EXPECT_EQ(1, shared.record()->count());
        EXPECT_EQ(1, Tracked::alive);
    }
}
