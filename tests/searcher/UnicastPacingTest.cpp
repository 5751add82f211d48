#include "searcher/UnicastSearchPacing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "searcher/UnicastSearcher.h"

// How the unicast search paces its requests: the first pass after a range was
// added pauses 30 ms after every 50th request of a batch, every later pass
// pauses 15 ms after every request. First the pure rules with literal times,
// then the search itself on loopback under a manual fake clock, where each
// pause is measured in fake milliseconds.
namespace {

using namespace unicast_pacing;

struct PauseCase {
    int sent;
    bool firstPass;
    uint64_t pauseMs;
};

TEST(UnicastPacing, PauseAfterEachRequest)
{
    const PauseCase cases[] = {
        {1, true, 0},    {49, true, 0},   {50, true, 30},   {51, true, 0},  {100, true, 30},
        {399, true, 0},  {400, true, 30}, {1, false, 15},   {2, false, 15}, {49, false, 15},
        {50, false, 15}, {51, false, 15}, {400, false, 15},
    };
    for (const PauseCase& c : cases)
        EXPECT_EQ(pauseAfterSend(c.sent, c.firstPass), c.pauseMs)
            << "request " << c.sent << (c.firstPass ? " of a first pass" : " of a later pass");
}

TEST(UnicastPacing, SendingTimeOfAFullBatch)
{
    uint64_t first = 0;
    uint64_t later = 0;
    for (int sent = 1; sent <= int(kBatchSize); ++sent) {
        first += pauseAfterSend(sent, true);
        later += pauseAfterSend(sent, false);
    }
    EXPECT_EQ(first, 240u) << "8 pauses of 30 ms";
    EXPECT_EQ(later, 6000u) << "400 pauses of 15 ms";
}

TEST(UnicastPacing, BatchCount)
{
    const struct {
        size_t addresses;
        size_t batches;
    } cases[] = {{0, 0}, {1, 1}, {399, 1}, {400, 1}, {401, 2}, {800, 2}, {801, 3}, {65536, 164}};
    for (const auto& c : cases)
        EXPECT_EQ(batchCount(c.addresses), c.batches) << c.addresses << " addresses";
}

TEST(UnicastPacing, AnswerWindowEndsOnlyAfterThreeSeconds)
{
    const struct {
        uint64_t startMs;
        uint64_t nowMs;
        bool over;
    } cases[] = {
        {1000, 1000, false}, {1000, 3999, false}, {1000, 4000, false}, {1000, 4001, true},
        {0, 3001, true},     {5000, 4000, false},  // a time before the start never ends the window
    };
    for (const auto& c : cases)
        EXPECT_EQ(answerWindowOver(c.startMs, c.nowMs), c.over)
            << "start " << c.startMs << ", now " << c.nowMs;
}

// The search against three silent hosts on loopback: plain UDP sockets of
// the test that count the requests and never answer, so every batch listens
// for its whole window. Each pause of the search thread is measured: the test
// moves the fake clock 1 ms at a time while the thread sleeps, until the
// sleep ends.
constexpr uint16_t kPacingPort = 39417;

struct Pause {
    uint64_t startMs;
    uint64_t lengthMs;
    size_t requestsBefore;  // requests the hosts had received when it began
};

class UnicastPacingSearchTest : public ::testing::Test {
protected:
    UnicastPacingSearchTest() : clock(2000000), installed(&clock) {}
    ~UnicastPacingSearchTest() override
    {
        clock.setAutoAdvance(true);
        search.stopSearch();
        for (const pollfd& host : hosts)
            ::close(host.fd);
    }

    // Opens the three silent hosts prefix.1 to prefix.3 (each test has a
    // prefix of its own, so that tests can run side by side) and sets the
    // search up to ask them.
    void openHosts(const std::string& prefix)
    {
        for (int i = 1; i <= 3; ++i)
            addresses.push_back(prefix + "." + std::to_string(i));
        for (const std::string& address : addresses) {
            const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ASSERT_GE(s, 0) << std::strerror(errno);
            hosts.push_back(pollfd{s, POLLIN, 0});
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_port = htons(kPacingPort);
            inet_pton(AF_INET, address.c_str(), &local.sin_addr);
            ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local), 0)
                << address << ": " << std::strerror(errno);
        }
        ASSERT_TRUE(addAllHosts());
        search.setSearchPort(kPacingPort);
    }

    bool addAllHosts() { return search.addSearchDeviceIPRange(addresses.front(), addresses.back()); }

    // Reads every request that arrived; with atLeast above the count so far,
    // first waits (bounded, on the sockets) until that many came.
    size_t requestsReceived(size_t atLeast = 0)
    {
        char datagram[2048];
        for (int round = 0; round < 100; ++round) {
            for (pollfd& host : hosts)
                while (::recv(host.fd, datagram, sizeof datagram, 0) > 0)
                    ++received;
            if (received >= atLeast)
                break;
            ::poll(hosts.data(), hosts.size(), 20);
        }
        return received;
    }

    // Starts the search and measures every pause until the thread ends.
    // expectRequests(k) names the requests the hosts must have received when
    // the k-th pause (from 1) begins, 0 when the test does not care.
    std::vector<Pause> runAndMeasure(const std::function<size_t(size_t)>& expectRequests)
    {
        std::vector<Pause> pauses;
        const uint64_t begunBefore = clock.sleepsBegun();
        EXPECT_EQ(search.startSearch(), 0);
        for (size_t k = 1; k <= 200; ++k) {
            bool begun = false;
            for (int look = 0; look < 250 && !begun; ++look) {
                begun = clock.waitForSleepsBegun(begunBefore + k, 20);
                if (!begun && !search.isRunning())
                    break;
            }
            if (!begun)
                return pauses;
            Pause pause{clock.nowMs(), 0, requestsReceived(expectRequests(k))};
            // Until this sleep ends: a thread that already began its next
            // sleep (a loaded machine lets the test look only then) ends the
            // count too, or the next pause would be measured into this one.
            auto asleep = [&] { return clock.sleepers() > 0 && clock.sleepsBegun() == begunBefore + k; };
            for (int step = 0; step < 5000 && asleep(); ++step) {
                clock.advance(1);
                ++pause.lengthMs;
            }
            pauses.push_back(pause);
        }
        ADD_FAILURE() << "the search did not end after 200 pauses";
        return pauses;
    }

    static std::vector<uint64_t> lengths(const std::vector<Pause>& pauses)
    {
        std::vector<uint64_t> out;
        for (const Pause& p : pauses)
            out.push_back(p.lengthMs);
        return out;
    }

    // The pauses of one listening window that nothing answers: 200 ms
    // each, until more than 3 seconds have passed.
    static std::vector<uint64_t> silentWindow() { return std::vector<uint64_t>(16, kIdlePauseMs); }

    static std::vector<uint64_t> concat(std::vector<uint64_t> a, const std::vector<uint64_t>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    FakeClock clock;
    ScopedProcessClock installed;
    std::vector<std::string> addresses;
    std::vector<pollfd> hosts;
    size_t received = 0;
    UnicastSearchThread search;
};

const auto anyCount = [](size_t) { return size_t(0); };

TEST_F(UnicastPacingSearchTest, LaterPassPausesFifteenMillisecondsAfterEveryRequest)
{
    ASSERT_NO_FATAL_FAILURE(openHosts("127.0.20"));
    search.setSearchCount(2);
    const std::vector<Pause> pauses = runAndMeasure(anyCount);
    ASSERT_FALSE(search.isRunning());
    EXPECT_EQ(requestsReceived(6), 6u);

    // The first pass sends its three requests without a pause; the second
    // pauses 15 ms after each of them.
    const std::vector<uint64_t> paced(3, kLaterPassPauseMs);
    EXPECT_EQ(lengths(pauses), concat(concat(silentWindow(), paced), silentWindow()));
    ASSERT_EQ(pauses.size(), 35u);
    EXPECT_EQ(pauses[17].startMs, pauses[16].startMs + 15);
    EXPECT_EQ(pauses[18].startMs, pauses[17].startMs + 15);
}

TEST_F(UnicastPacingSearchTest, ARestartKeepsTheLaterPacingUntilARangeIsAdded)
{
    ASSERT_NO_FATAL_FAILURE(openHosts("127.0.21"));
    // First search: the fast first pass.
    std::vector<Pause> pauses = runAndMeasure(anyCount);
    ASSERT_FALSE(search.isRunning());
    EXPECT_EQ(lengths(pauses), silentWindow());
    ASSERT_EQ(requestsReceived(3), 3u);

    // Started again with the same ranges, the pass is a later one: the k-th
    // pause follows the k-th request, before the next one goes out.
    pauses = runAndMeasure([](size_t k) { return k <= 3 ? 3 + k : size_t(0); });
    ASSERT_FALSE(search.isRunning());
    EXPECT_EQ(lengths(pauses), concat(std::vector<uint64_t>(3, kLaterPassPauseMs), silentWindow()));
    ASSERT_GE(pauses.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(pauses[k].requestsBefore, 3 + k + 1) << "pause " << k + 1;

    // Adding a range (even one already held) makes the next pass a first one.
    ASSERT_TRUE(addAllHosts());
    pauses = runAndMeasure(anyCount);
    ASSERT_FALSE(search.isRunning());
    EXPECT_EQ(lengths(pauses), silentWindow());
    EXPECT_EQ(requestsReceived(9), 9u);
}

TEST_F(UnicastPacingSearchTest, SettingsChangedDuringASearchApplyToTheNextOne)
{
    ASSERT_NO_FATAL_FAILURE(openHosts("127.0.22"));
    search.setSearchCount(2);
    const uint64_t begunBefore = clock.sleepsBegun();
    ASSERT_EQ(search.startSearch(), 0);
    // The first pass has sent its requests and listens.
    ASSERT_TRUE(clock.waitForSleepsBegun(begunBefore + 1));
    EXPECT_EQ(requestsReceived(3), 3u);
    // The page sets up the next search while this one runs: other ranges,
    // another port, one pass.
    search.clearSearchDeviceIPRange();
    ASSERT_TRUE(search.addSearchDeviceIPRange("127.0.22.1", "127.0.22.1"));
    search.setSearchPort(kPacingPort + 1);
    search.setSearchCount(1);
    clock.setAutoAdvance(true);
    for (int look = 0; look < 500 && search.isRunning(); ++look)
        requestsReceived(received + 1);
    ASSERT_FALSE(search.isRunning());
    // The running search kept its own ranges, port and count.
    EXPECT_EQ(requestsReceived(6), 6u);
}

}  // namespace
