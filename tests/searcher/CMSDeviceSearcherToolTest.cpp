// The announcement listener: start-up checks and filters here; the search
// itself between two network namespaces, with a simulated older device.

#include "searcher/CMSDeviceSearcherTool.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/ConsoleSink.h"
#include "searcher/DeviceMulticastRecvThread.h"
#include "tests/searcher/NetnsFixture.h"
#include "tests/searcher/SearcherListenerFixture.h"
#include "tests/support/Bounded.h"
#include "tests/support/ForkedChild.h"
#include "tools/olddevice/OldDevice.h"

namespace {

// Builds a summary with just the fields the filters are tested on, to be passed straight to
// handleCommand without a socket or a thread.
DeviceSummaryInfo summaryOf(const std::string& id, const std::string& ip, const std::string& software)
{
    DeviceSummaryInfo s;
    s.setDeviceId(id);
    s.setDeviceIP(ip);
    s.setSoftWareInfo(software);
    return s;
}

// The event handles of this process whose count is not 0: a wake-up written
// and not read (yet).
std::set<int> signalledEventHandles()
{
    // Goes through the process's open descriptors in /proc and reads the counter of each eventfd
    // from its fdinfo. Looking there leaves the counter as it is, while a read() of the handle
    // would reset it and take the wake-up from the thread it was meant for. If the folder cannot
    // be opened the set is empty.
    std::set<int> handles;
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return handles;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        // readlink() writes no terminating zero, so the buffer starts zeroed and its last byte is
        // held back.
        char target[64] = {};
        const std::string link = "/proc/self/fd/" + name;
        // The entries "." and ".." are no links, so readlink() fails on them and they drop out
        // here; the names that reach std::stoi below are plain descriptor numbers.
        if (readlink(link.c_str(), target, sizeof target - 1) <= 0 ||
            std::string(target) != "anon_inode:[eventfd]")
            continue;
        std::ifstream info("/proc/self/fdinfo/" + name);
        std::string key;
        std::string value;
        // An fdinfo file is made of pairs such as "flags: 02". The kernel prints eventfd-count in
        // hexadecimal, hence base 16: a count of 16 stands there as 10.
        while (info >> key >> value)
            if (key == "eventfd-count:" && std::stoull(value, nullptr, 16) != 0)
                handles.insert(std::stoi(name));
    }
    closedir(folder);
    return handles;
}

// The forked child's main object, destroyed at its exit.
CMSDeviceSearcherTool* g_host = nullptr;

// std::atexit takes a plain function without captures, which is why the object is reached through
// a global. The child has to end through its exit and not by returning through the test, whose
// unique_ptr holds the same object.
void destroyHost()
{
    delete g_host;
}

}  // namespace

TEST(CMSDeviceSearcherToolTest, StartNeedsCardsAndAListener)
{
    RecordingListener listener;
    CMSDeviceSearcherTool noCards;
    noCards.setDeviceSearcherListener(&listener);
    EXPECT_EQ(noCards.start(), -661);
    CMSDeviceSearcherTool noListener;
    noListener.setNetworkCardNameList({"eth0"});
    // Cards without a listener give the same -661 as a listener without cards.
    EXPECT_EQ(noListener.start(), -661);
}

TEST(CMSDeviceSearcherToolTest, CardWithoutIPv4AddressFailsTheStart)
{
    RecordingListener listener;
    DeviceMulticastRecvThread worker;
    worker.setDeviceSearcherListener(&listener);
    worker.setNetworkCardNameList({"nosuchcard0"});
    EXPECT_EQ(worker.start(), -214);
    // A start that fails must leave no socket open behind it.
    EXPECT_EQ(worker.openSocketCount(), 0u);
}

TEST(CMSDeviceSearcherToolTest, AddressRangesAreCheckedBeforeAnythingIsAdded)
{
    struct Case {
        const char* first;
        const char* last;
        bool added;
    };
    const Case cases[] = {
        {"192.168.1.10", "192.168.1.5", false},
        {"192.168.1.5", "192.168.1.10", true},
        {"192.168.1.x", "192.168.1.10", false},
        {"192.168.1.1", "not an address", false},
        {"10.0.0.0", "10.1.0.0", false},
        {"10.0.0.0", "10.0.255.255", true},
        {"255.255.255.250", "255.255.255.255", true},
        {nullptr, "10.0.0.1", false},
    };
    for (const Case& c : cases) {
        DeviceMulticastRecvThread worker;
        EXPECT_EQ(worker.addSearchDeviceIPRange(c.first, c.last), c.added) << (c.first ? c.first : "null");
        // The error text is empty exactly when the range was added, so a caller can tell a refusal
        // by either.
        EXPECT_EQ(worker.lastRangeError().empty(), c.added);
    }
    DeviceMulticastRecvThread worker;
    ASSERT_TRUE(worker.addSearchDeviceIPRange("192.168.1.5", "192.168.1.10"));
    // Addresses are numbers with the first octet in the highest byte: C0 A8 01 07 is 192.168.1.7.
    // The last octet 0B is 11, just past the end of the range.
    EXPECT_TRUE(worker.containsSearchDeviceIP(0xC0A80107));   // .7
    EXPECT_FALSE(worker.containsSearchDeviceIP(0xC0A8010B));  // .11
}

TEST(CMSDeviceSearcherToolTest, AddressFilterDropsDevicesOutsideTheRanges)
{
    RecordingListener listener;
    DeviceMulticastRecvThread worker;
    worker.setDeviceSearcherListener(&listener);
    ASSERT_TRUE(worker.addSearchDeviceIPRange("192.168.1.5", "192.168.1.10"));
    worker.handleCommand(summaryOf("A", "192.168.1.11", "V1"));
    // Once a range is set, a summary whose address cannot be read as one is dropped as well, not
    // let through.
    worker.handleCommand(summaryOf("B", "no address", "V1"));
    worker.handleCommand(summaryOf("C", "192.168.1.7", "V1"));
    // handleCommand reports to the listener before it returns, so no wait is needed here.
    auto found = listener.devices();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].getDeviceId(), "C");
}

TEST(CMSDeviceSearcherToolTest, RepeatFilterReportsNewAndChangedSummariesOnly)
{
    RecordingListener listener;
    DeviceMulticastRecvThread worker;
    worker.setDeviceSearcherListener(&listener);
    worker.setDeviceFilterFlag(true);
    // Reported are the first V1, the change to V2 and the change back to V1, which makes 3. A
    // summary is thus compared with the device's latest one, not with all seen before, or the
    // return to V1 would be dropped.
    worker.handleCommand(summaryOf("A", "10.0.0.1", "V1"));
    worker.handleCommand(summaryOf("A", "10.0.0.1", "V1"));
    worker.handleCommand(summaryOf("A", "10.0.0.1", "V2"));
    worker.handleCommand(summaryOf("A", "10.0.0.1", "V2"));
    worker.handleCommand(summaryOf("A", "10.0.0.1", "V1"));
    EXPECT_EQ(listener.devices().size(), 3u);

    RecordingListener all;
    DeviceMulticastRecvThread unfiltered;
    // The repeat filter is off unless it is set, so both equal summaries are reported.
    unfiltered.setDeviceSearcherListener(&all);
    unfiltered.handleCommand(summaryOf("A", "10.0.0.1", "V1"));
    unfiltered.handleCommand(summaryOf("A", "10.0.0.1", "V1"));
    EXPECT_EQ(all.devices().size(), 2u);
}

// ---- Between two namespaces ------------------------------------------------

class CMSDeviceSearcherToolNetnsTest : public NetnsFixture {
protected:
    void SetUp() override
    {
        NetnsFixture::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone, so it has
        // to be checked here before the namespaces are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        olddevice::Identity id;
        id.ip = netns::NamespacePair::ipB;
        device.reset(new olddevice::OldDevice(id));
        // A socket stays in the network namespace it was created in. Opened once inside B, the
        // announcer can later be used from the test's own thread.
        runIn(nsB(), [&] { ASSERT_TRUE(device->openAnnouncer(netns::NamespacePair::ipB)); });
        tool.setNetworkCardNameList({netns::NamespacePair::cardA});
        tool.setDeviceSearcherListener(&listener);
    }

    // Runs after a skipped SetUp and after tests that stopped the tool themselves, so stop() must
    // also work on a tool that is not running.
    void TearDown() override { tool.stop(); }

    int startTool()
    {
        // Starts at 1, so that a start which was not run cannot pass for success. The call is made
        // inside namespace A, where the card of that name exists.
        int rc = 1;
        runIn(nsA(), [&] { rc = tool.start(); });
        return rc;
    }

    // Declared before the tool, so it is destroyed after it: the tool holds a plain pointer to the
    // listener.
    RecordingListener listener;
    CMSDeviceSearcherTool tool;
    std::unique_ptr<olddevice::OldDevice> device;
};

TEST_F(CMSDeviceSearcherToolNetnsTest, FindsDevicesAnnouncingWithEachCommand)
{
    ASSERT_EQ(startTool(), 0);
    for (int code : {16, 20, 23})
        ASSERT_TRUE(device->announce(code));
    ASSERT_TRUE(listener.waitFor(3));
    // The reports come in the order sent, so found[0] belongs to command 16, found[1] to 20 and
    // found[2] to 23. The loop checks the fields that all three carry, the lines after it those
    // that differ.
    auto found = listener.devices();
    for (const DeviceSummaryInfo& s : found) {
        EXPECT_EQ(s.getDeviceId(), "OLD-0001");
        EXPECT_EQ(s.getDeviceIP(), netns::NamespacePair::ipB);
        EXPECT_EQ(s.getDevicePort(), 30001);
        EXPECT_EQ(s.getSoftWareInfo(), "V1.2");
        EXPECT_EQ(s.getHardWareInfo(), "H1.0");
        EXPECT_EQ(s.getDeviceType(), 1);
    }
    EXPECT_EQ(found[0].getManufacturerName(), "Maker");  // command 16 only
    EXPECT_EQ(found[0].getProductModel(), "");
    EXPECT_EQ(found[1].getProductModel(), "IPC-OLD");
    EXPECT_EQ(found[1].getManufacturerId(), "MF01");  // command 20 only
    EXPECT_EQ(found[2].getProductModel(), "IPC-OLD");
    EXPECT_EQ(found[2].getManufacturerId(), "");
}

TEST_F(CMSDeviceSearcherToolNetnsTest, EachHandledAnnouncementIsTracedOnTheConsole)
{
    ScopedConsoleCapture console;
    ASSERT_EQ(startTool(), 0);
    ASSERT_TRUE(device->announce(16));
    ASSERT_TRUE(listener.waitFor(1));
    // The listener is called from inside handleCommand, before its result is traced. Stopping the
    // search first makes sure that the line is written when the console is read.
    tool.stop();
    EXPECT_NE(console.take().find("RecordTransferThread::run handleCommand, nRet = 0\n"), std::string::npos);
}

TEST_F(CMSDeviceSearcherToolNetnsTest, ForeignDatagramDoesNotDeafenTheCard)
{
    tool.setDeviceFilterFlag(true);
    ASSERT_EQ(startTool(), 0);
    // Neither five bytes of text nor a well-formed datagram with command 17 may end the reading of
    // the socket; the announcement after them must still be heard.
    ASSERT_TRUE(device->sendRaw({'G', 'E', 'T', ' ', '/'}));
    ASSERT_TRUE(device->sendRaw(olddevice::announcementDatagram(device->identity, 17)));
    ASSERT_TRUE(device->announce(16));
    ASSERT_TRUE(listener.waitFor(1));
    EXPECT_EQ(listener.devices()[0].getDeviceId(), "OLD-0001");
}

TEST_F(CMSDeviceSearcherToolNetnsTest, RepeatFilterAndAddressFilterOnTheWire)
{
    tool.setDeviceFilterFlag(true);
    // A range may be a single address, with first and last the same.
    ASSERT_TRUE(tool.addSearchDeviceIPRange("10.231.0.2", "10.231.0.2"));
    ASSERT_EQ(startTool(), 0);
    olddevice::Identity outside = device->identity;
    outside.deviceId = "OUTSIDE";
    outside.ip = "10.231.0.9";
    // Sent from the same socket as the others, with only the address inside the announcement
    // changed: the filter goes by that address, not by the sender's.
    ASSERT_TRUE(device->sendRaw(olddevice::announcementDatagram(outside, 16)));
    ASSERT_TRUE(device->announce(16));
    ASSERT_TRUE(device->announce(16));
    device->identity.softwareVer = "V1.3";
    ASSERT_TRUE(device->announce(16));
    ASSERT_TRUE(listener.waitFor(2));
    // The marker device comes after the repeats on the same socket.
    device->identity.deviceId = "LAST";
    ASSERT_TRUE(device->announce(16));
    ASSERT_TRUE(listener.waitFor(3));
    auto found = listener.devices();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].getSoftWareInfo(), "V1.2");
    EXPECT_EQ(found[1].getSoftWareInfo(), "V1.3");
    EXPECT_EQ(found[2].getDeviceId(), "LAST");
}

TEST_F(CMSDeviceSearcherToolNetnsTest, RestartKeepsOneSocketPerCardAndStillHears)
{
    ASSERT_EQ(startTool(), 0);
    // A second start while the search runs is refused with -11; after stop() the same tool can be
    // started again.
    EXPECT_EQ(startTool(), -11);
    tool.stop();
    ASSERT_EQ(startTool(), 0);
    ASSERT_TRUE(device->announce(23));
    ASSERT_TRUE(listener.waitFor(1));
    tool.stop();
    // Nothing is reported twice through a left-over socket.
    ASSERT_EQ(startTool(), 0);
    device->identity.deviceId = "SECOND";
    ASSERT_TRUE(device->announce(23));
    // The listener counts across restarts, so the second device is report number 2.
    ASSERT_TRUE(listener.waitFor(2));
    auto found = listener.devices();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1].getDeviceId(), "SECOND");
}

TEST_F(CMSDeviceSearcherToolNetnsTest, EachCardHearsOnlyItsOwnAnnouncements)
{
    std::string why;
    ASSERT_TRUE(pair.addSecondLink(why)) << why;
    olddevice::Identity secondId;
    secondId.deviceId = "ON-SECOND-CARD";
    secondId.ip = netns::NamespacePair::ipB2;
    olddevice::OldDevice second(secondId);
    runIn(nsB(), [&] { ASSERT_TRUE(second.openAnnouncer(netns::NamespacePair::ipB2)); });
    // Replaces the list given in SetUp, so the first card has to be named again.
    tool.setNetworkCardNameList({netns::NamespacePair::cardA, netns::NamespacePair::cardA2});
    ASSERT_EQ(startTool(), 0);
    ASSERT_TRUE(device->announce(16));
    ASSERT_TRUE(second.announce(16));
    ASSERT_TRUE(listener.waitFor(2));
    // Sent after both first reports have arrived, so it must come last. The order of those two is
    // open, as they come in on different cards.
    device->identity.deviceId = "LAST";
    ASSERT_TRUE(device->announce(16));
    ASSERT_TRUE(listener.waitFor(3));
    // Without the filter a datagram seen by both sockets would be reported
    // twice; each arrives on one card and is reported once.
    auto found = listener.devices();
    ASSERT_EQ(found.size(), 3u);
    // A multiset keeps equal ids apart, so a device reported twice would show up in the
    // comparison.
    std::multiset<std::string> ids;
    for (const DeviceSummaryInfo& s : found)
        ids.insert(s.getDeviceId());
    EXPECT_EQ(ids, (std::multiset<std::string>{"OLD-0001", "ON-SECOND-CARD", "LAST"}));
    EXPECT_EQ(found[2].getDeviceId(), "LAST");
}

TEST_F(CMSDeviceSearcherToolNetnsTest, StopReturnsAtOnceEvenWhileTheClockStandsStill)
{
    // Nobody advances this clock, so a stop() that waited for process time to pass would not
    // return; the bound turns that into a failure. It is tried once before an announcement was
    // heard and once after.
    FakeClock clock;
    ScopedProcessClock installed(&clock);
    const std::chrono::milliseconds bound(5000);
    ASSERT_EQ(startTool(), 0);
    runWithin(bound, "stop", [&] { tool.stop(); });
    ASSERT_EQ(startTool(), 0);
    ASSERT_TRUE(device->announce(16));
    ASSERT_TRUE(listener.waitFor(1));
    runWithin(bound, "stop", [&] { tool.stop(); });
}

TEST_F(CMSDeviceSearcherToolNetnsTest, ForkedChildEndsWithItsOwnStatusWhileTheSearchRuns)
{
    // On the heap and apart from the fixture's tool, so that the child can delete its own copy at
    // its exit while the parent's goes on searching.
    std::unique_ptr<CMSDeviceSearcherTool> host(new CMSDeviceSearcherTool);
    g_host = host.get();
    host->setNetworkCardNameList({netns::NamespacePair::cardA});
    host->setDeviceSearcherListener(&listener);
    int started = 1;
    runIn(nsA(), [&] { started = host->start(); });
    ASSERT_EQ(started, 0);
    ASSERT_TRUE(device->announce(16));
    // The report proves that the search thread is up and reading before the first fork.
    ASSERT_TRUE(listener.waitFor(1));
    // After a fork both processes share the same eventfd counters, so a wake-up written by the
    // child would show here in the parent. The state before the fork is kept to compare with.
    const std::set<int> signalledBefore = signalledEventHandles();

    constexpr int kChildStatus = 7;
    const std::string namespaceA = nsA();
    struct Case {
        const char* child;
        std::function<int()> body;
    };
    std::vector<Case> cases = {
        {"ends with the tool destroyed at its exit",
         [] {
             std::atexit(destroyHost);
             return kChildStatus;
         }},
    };
    if (testsupport::kForkedChildMayStartThreads)
        cases.push_back({"starts a search of its own and stops it", [&] {
                             std::string why;
                             // The parent entered this namespace just for the start, so the child
                             // has to enter it itself before it opens sockets. Its status tells
                             // the failures apart: 1 for the namespace, 2 for the restart.
                             if (!netns::enterNamespace(namespaceA, why))
                                 return 1;
                             std::atexit(destroyHost);
                             // Must succeed although the copied tool was running at the fork: the
                             // child has no such thread, so the -11 of a second start would be
                             // wrong here.
                             const int restarted = g_host->start();
                             g_host->stop();
                             return restarted == 0 ? kChildStatus : 2;
                         }});
    size_t heard = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        const testsupport::ForkedChildEnd end = testsupport::runForkedChild(c.body);
        EXPECT_TRUE(end.endedInTime) << "the child waited for the search thread it does not have";
        EXPECT_TRUE(end.exited);
        EXPECT_EQ(end.status, kChildStatus);
        EXPECT_EQ(signalledEventHandles(), signalledBefore) << "the child woke the parent's search thread";

        // A new id for each round shows that the report came after this child ended. In the first
        // round heard is 1, the id ends in 1 and the wait below is for 2 reports.
        device->identity.deviceId = std::string("AFTER-THE-CHILD-") + std::to_string(heard);
        ASSERT_TRUE(device->announce(16));
        ASSERT_TRUE(listener.waitFor(++heard)) << "the parent's search still hears";
        EXPECT_EQ(listener.devices().back().getDeviceId(), device->identity.deviceId);
    }
    host->stop();
}
