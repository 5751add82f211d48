/*
 * Checks a set of sockets that is watched in groups of places. Sockets are added first, then
 * select picks one signalled group and returns how many positions it offers, and getSocket reads
 * socket and state at each position. The count runs from the first signalled place to the group's
 * last socket, so it may include quiet sockets. Most tests use local socket pairs and never read
 * the data, so a readable socket stays readable from one select to the next. The set does not
 * close its sockets; the tests do.
 */
#include "base/SocketReadSelect.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Connected pairs of local stream sockets; the set watches the first of each.
class SocketPairs {
public:
    // Stops at the first pair that cannot be made, so a test that needs a certain number checks
    // size() before it uses them.
    explicit SocketPairs(int count)
    {
        for (int i = 0; i < count; ++i) {
            int fds[2] = {-1, -1};
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
                break;
            watched.push_back(fds[0]);
            peers.push_back(fds[1]);
        }
    }
    // A peer closed earlier is marked -1 and skipped, since its number may already belong to
    // another descriptor.
    ~SocketPairs()
    {
        for (int fd : watched)
            close(fd);
        for (int fd : peers)
            if (fd >= 0)
                close(fd);
    }
    // The byte stays unread, so the watched end keeps signalling until its socket is removed.
    void makeReadable(int i) { ASSERT_EQ(1, write(peers[i], "x", 1)); }
    void closePeer(int i)
    {
        close(peers[i]);
        peers[i] = -1;
    }
    size_t size() const { return watched.size(); }

    std::vector<int> watched;
    std::vector<int> peers;
};

TEST(SocketReadSelect, TakesTwoHundredFiftySixSocketsAndRefusesTheNext)
{
    SocketReadSelect set;
    // These are only numbers, not open sockets; that works because nothing is selected here.
    for (int i = 0; i < SocketReadSelect::kCapacity; ++i)
        ASSERT_TRUE(set.addSocket(1000 + i)) << i;
    EXPECT_FALSE(set.addSocket(5000));
}

TEST(SocketReadSelect, AddingAnActiveSocketAgainChangesNothing)
{
    SocketReadSelect set;
    // Fills all places but one, so a repeated socket that took a place would make the next new one
    // fail.
    for (int i = 0; i < SocketReadSelect::kCapacity - 1; ++i)
        ASSERT_TRUE(set.addSocket(1000 + i));
    EXPECT_TRUE(set.addSocket(1000));  // already there: no new place
    EXPECT_TRUE(set.addSocket(5000));  // the last free place
    EXPECT_FALSE(set.addSocket(5001));
}

TEST(SocketReadSelect, EmptySetReturnsAtOnceWithoutWaiting)
{
    SocketReadSelect set;
    // The argument is the time-out; the result -1 means that no socket signalled.
    EXPECT_EQ(-1, set.select(-1));
}

TEST(SocketReadSelect, TimeOutWithNothingPendingGivesMinusOne)
{
    SocketPairs pairs(2);
    SocketReadSelect set;
    for (int fd : pairs.watched)
        set.addSocket(fd);
    EXPECT_EQ(-1, set.select(0));
}

TEST(SocketReadSelect, ReportsThePlacesFromTheFirstSignalledToTheGroupEnd)
{
    SocketPairs pairs(SocketReadSelect::kGroupSize);
    ASSERT_EQ(size_t(SocketReadSelect::kGroupSize), pairs.size());
    SocketReadSelect set;
    for (int fd : pairs.watched)
        ASSERT_TRUE(set.addSocket(fd));
    // The group has places 0 to 63, so a signal at 61 offers 64 - 61 = 3 positions, the last two
    // with nothing pending.
    pairs.makeReadable(61);

    ASSERT_EQ(3, set.select(0));
    int state = -1;
    EXPECT_EQ(pairs.watched[61], set.getSocket(0, state));
    EXPECT_EQ(SocketReadSelect::kReadable, state);
    EXPECT_EQ(pairs.watched[62], set.getSocket(1, state));
    EXPECT_EQ(SocketReadSelect::kNothing, state);
    EXPECT_EQ(pairs.watched[63], set.getSocket(2, state));
    EXPECT_EQ(SocketReadSelect::kNothing, state);
    EXPECT_EQ(-1, set.getSocket(3, state));
    EXPECT_EQ(SocketReadSelect::kNothing, state);
}

TEST(SocketReadSelect, PositionsEndWithTheSignalledGroupsSockets)
{
    // A group that is not full: positions past its last socket give nothing,
    // also after a socket of the group was removed and its place emptied.
    SocketPairs pairs(3);
    SocketReadSelect set;
    for (int fd : pairs.watched)
        ASSERT_TRUE(set.addSocket(fd));
    pairs.makeReadable(0);
    ASSERT_EQ(3, set.select(0));
    int state = -1;
    EXPECT_EQ(-1, set.getSocket(3, state));
    EXPECT_EQ(SocketReadSelect::kNothing, state);

    set.removeSocket(pairs.watched[2]);
    // With the third socket gone the group ends at place 1, so the signal at place 0 offers two
    // positions instead of three.
    ASSERT_EQ(2, set.select(0));
    EXPECT_EQ(pairs.watched[0], set.getSocket(0, state));
    EXPECT_EQ(SocketReadSelect::kReadable, state);
    EXPECT_EQ(-1, set.getSocket(2, state));
    EXPECT_EQ(SocketReadSelect::kNothing, state);
}

TEST(SocketReadSelect, RotatesGroupsSoThatABusyGroupCannotStarveTheOthers)
{
    const int group = SocketReadSelect::kGroupSize;
    // Two more than a group holds: the first 64 sockets fill group 0 and the last two go to places
    // 0 and 1 of group 1.
    SocketPairs pairs(group + 2);
    ASSERT_EQ(size_t(group + 2), pairs.size());
    SocketReadSelect set;
    for (int fd : pairs.watched)
        ASSERT_TRUE(set.addSocket(fd));
    pairs.makeReadable(61);         // group 0, place 61
    pairs.makeReadable(group + 1);  // group 1, place 1

    // The groups after the last signalled one (group 0 at the start) go first.
    int state = -1;
    ASSERT_EQ(1, set.select(0));
    EXPECT_EQ(pairs.watched[group + 1], set.getSocket(0, state));
    EXPECT_EQ(SocketReadSelect::kReadable, state);
    // Group 1 is still readable (nothing was read) but group 0 gets its turn.
    ASSERT_EQ(3, set.select(0));
    EXPECT_EQ(pairs.watched[61], set.getSocket(0, state));
    EXPECT_EQ(SocketReadSelect::kReadable, state);
    // And back to group 1.
    ASSERT_EQ(1, set.select(0));
    EXPECT_EQ(pairs.watched[group + 1], set.getSocket(0, state));
}

TEST(SocketReadSelect, WithTheLastSignalledGroupEmptiedTheOthersAreOnlyPolled)
{
    const int group = SocketReadSelect::kGroupSize;
    SocketPairs pairs(group + 1);
    ASSERT_EQ(size_t(group + 1), pairs.size());
    SocketReadSelect set;
    for (int fd : pairs.watched)
        ASSERT_TRUE(set.addSocket(fd));
    pairs.makeReadable(group);  // the one place of group 1
    int state = -1;
    // This call makes group 1 the one that signalled last, which the rest of the test depends on.
    ASSERT_EQ(1, set.select(0));
    EXPECT_EQ(pairs.watched[group], set.getSocket(0, state));
    set.removeSocket(pairs.watched[group]);
    // Group 1, which signalled last, is empty now: group 0 is only polled,
    // so a long time-out ends at once. Should the wait block, the helper
    // thread makes group 0 readable after a bounded time to end it.
    std::mutex mutex;
    std::condition_variable changed;
    bool returned = false;
    std::thread rescue([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // False only if the five seconds pass before the flag is set, so a select that returns at
        // once leaves group 0 quiet.
        if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return returned; }))
            pairs.makeReadable(0);
    });
    int result = set.select(60000);
    {
        // The flag is set under the lock, so the helper cannot miss it between checking it and
        // going to sleep.
        std::lock_guard<std::mutex> lock(mutex);
        returned = true;
    }
    changed.notify_all();
    // Joined before the result is checked, because the helper uses the locals of this test.
    rescue.join();
    // A select that had blocked would be ended by the helper's byte and return a positive count
    // instead of -1.
    EXPECT_EQ(-1, result) << "the select waited on a group that had not signalled last";
}

TEST(SocketReadSelect, CloseWinsOverPendingDataAndRemovesTheSocket)
{
    SocketPairs pairs(2);
    SocketReadSelect set;
    for (int fd : pairs.watched)
        set.addSocket(fd);
    // The byte has to be written while the peer is still open. The watched end then has both
    // unread data and a closed connection to report.
    pairs.makeReadable(1);
    pairs.closePeer(1);

    ASSERT_EQ(1, set.select(0));
    int state = -1;
    EXPECT_EQ(pairs.watched[1], set.getSocket(0, state));
    EXPECT_EQ(SocketReadSelect::kClosed, state);
    // Removed: the unread data no longer signals.
    EXPECT_EQ(-1, set.select(0));
}

TEST(SocketReadSelect, ReaddingAfterRemovalTakesANewPlace)
{
    const int group = SocketReadSelect::kGroupSize;
    SocketPairs pairs(group);
    ASSERT_EQ(size_t(group), pairs.size());
    SocketReadSelect set;
    for (int fd : pairs.watched)
        ASSERT_TRUE(set.addSocket(fd));
    set.removeSocket(pairs.watched[5]);
    ASSERT_TRUE(set.addSocket(pairs.watched[5]));  // group 0 is still full: group 1
    pairs.makeReadable(5);

    // Had the socket gone back to place 5 of group 0, the result would be 64 - 5 = 59.
    ASSERT_EQ(1, set.select(0));  // group 1, its only place
    int state = -1;
    EXPECT_EQ(pairs.watched[5], set.getSocket(0, state));
    EXPECT_EQ(SocketReadSelect::kReadable, state);
}

TEST(SocketReadSelect, RemovedSocketIsNoLongerReported)
{
    SocketPairs pairs(1);
    SocketReadSelect set;
    set.addSocket(pairs.watched[0]);
    // The data is already pending when the socket is removed, so the silence afterwards comes from
    // the removal.
    pairs.makeReadable(0);
    set.removeSocket(pairs.watched[0]);
    set.removeSocket(12345);  // unknown: ignored
    EXPECT_EQ(-1, set.select(0));
}

TEST(SocketReadSelect, PendingConnectionOnAListeningSocketIsReadable)
{
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // The port stays zero, so bind picks a free one and getsockname reads it back for the client.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    ASSERT_EQ(0, listen(listener, 4));
    socklen_t length = sizeof addr;
    ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length));
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The connection completes without an accept and waits in the listener's queue, which is what
    // makes the listener readable.
    ASSERT_EQ(0, connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr));

    SocketReadSelect set;
    set.addSocket(listener);
    ASSERT_EQ(1, set.select(1000));
    int state = -1;
    EXPECT_EQ(listener, set.getSocket(0, state));
    EXPECT_EQ(SocketReadSelect::kReadable, state);
    close(client);
    close(listener);
}

}  // namespace
