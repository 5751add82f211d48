/*
 * Drives the process-wide CNetManager through its settings file, local address, start and release,
 * and checks ResolveAddress beside it. The manager keeps its state from one test to the next, so
 * the fixture gives each test an empty settings folder through DEVLINK_SYSTEM_DIR and puts log
 * settings and channel times back afterwards. CountingSearch takes the place of the device search
 * and counts what a start and a release do with it. Calls whose result depends on the network
 * cards run on a thread with its own network namespace, and their results are checked once that
 * thread has ended.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "netclient/ChannelOpen.h"
#include "netclient/NetLog.h"
#include "netclient/NetManager.h"
#include "netclient/Notice.h"
#include "netclient/Profile.h"
#include "tests/support/EnvironmentSkip.h"

namespace {

// The result is in network byte order, as inet_addr gives it, so it can only be compared with
// addresses kept in that order.
uint32_t Net(const char* dotted)
{
    return inet_addr(dotted);
}

// Runs fn on a thread of its own network namespace (only a loopback card,
// up when asked); false when this process may not make one.
bool InFreshNetwork(bool loopbackUp, const std::function<void()>& fn)
{
    // Written by the worker and read after join(), so it needs no lock.
    bool made = false;
    std::thread worker([&] {
        // unshare moves only the calling thread, so the rest of the test program keeps its normal
        // network.
        if (unshare(CLONE_NEWNET) != 0)
            return;
        made = true;
        if (loopbackUp) {
            int fd = socket(AF_INET, SOCK_DGRAM, 0);
            ifreq request{};
            std::strcpy(request.ifr_name, "lo");
            // The present flags are read first so that the write adds IFF_UP to them instead of
            // clearing the others.
            ioctl(fd, SIOCGIFFLAGS, &request);
            request.ifr_flags = short(request.ifr_flags | IFF_UP);
            ioctl(fd, SIOCSIFFLAGS, &request);
            close(fd);
        }
        // A fatal assertion inside fn would leave only fn, so callers store results in captured
        // variables and assert after the return.
        fn();
    });
    worker.join();
    return made;
}

class NetManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/devlink-manager-XXXXXX";
        // mkdtemp writes the final name over the X's, which is why pattern is a writable array and
        // not a literal pointer.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        setenv("DEVLINK_SYSTEM_DIR", folder.c_str(), 1);
    }
    void TearDown() override
    {
        std::system(("rm -rf " + folder).c_str());
        unsetenv("DEVLINK_SYSTEM_DIR");
        SetLogSettings(LogSettings());
        ChannelTimes::Set(-1, 2000, 30000);
    }
    std::string folder;
};

TEST_F(NetManagerTest, ConfigurationDefaultsWithoutAFile)
{
    // Both times start at 1, so the 2000 and 30000 expected below can only come from the read.
    ChannelTimes::Set(-1, 1, 1);
    CNetManager::Instance().ReadConfiguration();
    EXPECT_EQ(ChannelTimes::SendTimeoutMs(), 2000);
    EXPECT_EQ(ChannelTimes::ThreadStopTimeoutMs(), 30000);
    LogSettings log = GetLogSettings();
    EXPECT_EQ(log.on, 0);
    EXPECT_EQ(log.lowestLevel, 3);
    EXPECT_EQ(log.reread, 1);
    EXPECT_EQ(log.logName, "c:\\Global.log");
    EXPECT_EQ(log.configFile, folder + "/kernnet.ini");
}

TEST_F(NetManagerTest, ConfigurationFromTheFile)
{
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read. Each value differs from its default, for example SEND 750 against
    // 2000.
    std::ofstream(folder + "/kernnet.ini")
        << "[TIMEOUT]\nENDTHREAD=500\nSEND=750\n[DEBUG]\nOPEN=1\nLEVEL=5\nREALTIME=0\nLOGNAME=d:\\net.log\n";
    CNetManager::Instance().ReadConfiguration();
    EXPECT_EQ(ChannelTimes::SendTimeoutMs(), 750);
    EXPECT_EQ(ChannelTimes::ThreadStopTimeoutMs(), 500);
    LogSettings log = GetLogSettings();
    EXPECT_EQ(log.on, 1);
    EXPECT_EQ(log.lowestLevel, 5);
    EXPECT_EQ(log.reread, 0);
    EXPECT_EQ(log.logName, "d:\\net.log");
}

TEST_F(NetManagerTest, LocalAddressTextOf20CharactersIsRefused)
{
    CNetManager& manager = CNetManager::Instance();
    // The two literals join into one text of 19 + 1 = 20 characters.
    EXPECT_FALSE(
        manager.SetLocalAddress("1234567890123456789"
                                "0"));
    EXPECT_TRUE(manager.SetLocalAddress(nullptr));
    EXPECT_TRUE(manager.SetLocalAddress("127.0.0.1"));
    EXPECT_EQ(manager.LocalBindAddress(), Net("127.0.0.1"));
    EXPECT_TRUE(manager.SetLocalAddress("camera-host"));  // not dotted: bind address 0
    EXPECT_EQ(manager.LocalBindAddress(), 0u);
    EXPECT_EQ(manager.LocalAddressText(), "camera-host");
}

// A search service that counts what the library does with it.
struct CountingSearch : DeviceSearchService {
    // Static, so the counts can still be read after the manager has let go of the instance.
    static int made, started, stopped;
    static bool refuse;
    bool Start() override { return ++started > 0; }
    void Stop() override { ++stopped; }
    static std::unique_ptr<DeviceSearchService> Make()
    {
        // A null result plays a search that cannot be made, and it leaves the count untouched.
        if (refuse)
            return nullptr;
        ++made;
        return std::make_unique<CountingSearch>();
    }
};
int CountingSearch::made = 0, CountingSearch::started = 0, CountingSearch::stopped = 0;
bool CountingSearch::refuse = false;

TEST_F(NetManagerTest, StartAndReleaseOfTheLibrary)
{
    CNetManager& manager = CNetManager::Instance();
    CNetManager::SetDeviceSearchFactory(&CountingSearch::Make);
    // Ends a start that an earlier test may have left; the counters are zeroed after it so that
    // its stop is not counted.
    manager.ReleaseLib();
    CountingSearch::made = CountingSearch::started = CountingSearch::stopped = 0;
    // Only the address of this variable is used, as a window handle.
    int window = 0;

    // A refused start keeps what it read before the refusal.
    EXPECT_EQ(manager.InitLib(&window, 0x401, 0, 0, "12345678901234567890"), 1);
    EXPECT_EQ(manager.NoticeWindow(), &window);
    EXPECT_EQ(GetNoticeMessage(), 0x401u);
    EXPECT_FALSE(manager.Started());

    ASSERT_EQ(manager.InitLib(nullptr, 0x400, 5, 1, "127.0.0.1"), 0);
    EXPECT_TRUE(manager.Started());
    EXPECT_TRUE(manager.CenterModeEnabled());
    EXPECT_TRUE(CNetManager::Messages().IsRunning());
    EXPECT_EQ(CountingSearch::made, 1);
    EXPECT_EQ(CountingSearch::started, 1);
    // Kept to show by pointer equality that the second start makes no new search.
    DeviceSearchService* first = manager.DeviceSearch();
    ASSERT_NE(first, nullptr);

    // A second start keeps the running search and takes the new settings.
    ASSERT_EQ(manager.InitLib(nullptr, 0x402, 0, 0, nullptr), 0);
    EXPECT_EQ(manager.DeviceSearch(), first);
    EXPECT_EQ(CountingSearch::made, 1);
    EXPECT_FALSE(manager.CenterModeEnabled());
    EXPECT_EQ(GetNoticeMessage(), 0x402u);

    EXPECT_EQ(manager.ReleaseLib(), 0);
    // One release ends both successful starts: they are not counted against each other.
    EXPECT_EQ(CountingSearch::stopped, 1);
    EXPECT_EQ(manager.DeviceSearch(), nullptr);
    EXPECT_FALSE(manager.Started());
    EXPECT_TRUE(CNetManager::Messages().IsRunning());  // until unload

    // A search that cannot be made fails the start.
    CountingSearch::refuse = true;
    EXPECT_EQ(manager.InitLib(nullptr, 0x400, 0, 0, nullptr), 1);
    EXPECT_EQ(manager.DeviceSearch(), nullptr);
    CountingSearch::refuse = false;
    // Having no factory differs from a factory that returns null: the start succeeds and simply
    // has no search.
    CNetManager::SetDeviceSearchFactory(nullptr);
    EXPECT_EQ(manager.InitLib(nullptr, 0x400, 0, 0, nullptr), 0);
    EXPECT_EQ(manager.DeviceSearch(), nullptr);
    manager.ReleaseLib();
    // Other tests of this program install fake clocks that the running
    // message thread would wait on after they are gone.
    CNetManager::Messages().Stop();
    EXPECT_FALSE(CNetManager::Messages().IsRunning());
}

TEST_F(NetManagerTest, AddressTableOfAComputerWithOnlyLoopback)
{
    CNetManager& manager = CNetManager::Instance();
    // Both start at the opposite of the expected result, so a call that never ran cannot pass.
    bool refreshed = false, refreshedDown = true;
    const bool made = InFreshNetwork(true, [&] {
        manager.SetLocalAddress("10.9.9.9");  // not in the table: replaced by its first entry
        refreshed = manager.RefreshLocalAddresses();
    });
    if (!made)
        SUITE_ENVIRONMENT_SKIP() << "cannot make a network namespace here (needs root)";
    ASSERT_TRUE(refreshed);
    // The table filled inside the namespace stays in the manager, so it can be read here on the
    // main thread.
    ASSERT_EQ(manager.LocalAddresses().size(), 1u);
    EXPECT_EQ(manager.LocalAddresses()[0], Net("127.0.0.1"));
    EXPECT_EQ(manager.LocalBindAddress(), Net("127.0.0.1"));
    InFreshNetwork(false, [&] { refreshedDown = manager.RefreshLocalAddresses(); });
    EXPECT_FALSE(refreshedDown);  // no address at all
}

TEST(ResolveAddress, DottedTextsHostNamesAndFailures)
{
    EXPECT_EQ(ResolveAddress("192.168.0.1"), Net("192.168.0.1"));
    EXPECT_EQ(ResolveAddress("localhost"), Net("127.0.0.1"));
    EXPECT_EQ(ResolveAddress(nullptr), 0u);
    EXPECT_EQ(ResolveAddress(""), 0u);
    // Starts at 1 so that the 0 expected at the end must come from the look-up.
    uint32_t unknown = 1;
    // Without a network the look-up fails at once instead of waiting on DNS.
    if (!InFreshNetwork(true, [&] { unknown = ResolveAddress("no-such-device.invalid"); }))
        SUITE_ENVIRONMENT_SKIP() << "cannot make a network namespace here (needs root)";
    EXPECT_EQ(unknown, 0u);
}

}  // namespace
