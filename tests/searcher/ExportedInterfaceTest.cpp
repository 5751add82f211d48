// liblanscout.so exports the members of its four interface classes and
// nothing else, and a program linked against it alone finds a device.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "tests/searcher/NetnsFixture.h"
#include "tools/olddevice/OldDevice.h"

namespace {

// The output lines of a shell command and its exit status.
bool runCommand(const std::string& command, std::vector<std::string>& lines, int& status)
{
    // Only standard output is captured; popen leaves standard error going to the test's own.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        lines.push_back(text);
    }
    // This is the raw wait status, not the exit code: a command that exits with 1 gives 256 here.
    // Comparing with 0 is right either way. It keeps the caller's value when popen fails.
    status = pclose(pipe);
    return true;
}

// "0000000000012345 T Name::member(args)" -> "Name::member(args)".
std::string symbolOf(const std::string& line)
{
    // Cuts after the second space only, because demangled names hold spaces themselves, as in
    // "operator==(DeviceNetwork const&) const". A line with fewer than two spaces comes back whole
    // and then fails the caller's prefix check.
    size_t first = line.find(' ');
    if (first == std::string::npos)
        return line;
    size_t second = line.find(' ', first + 1);
    return second == std::string::npos ? line : line.substr(second + 1);
}

}  // namespace

// Checks both directions: each symbol the library defines must start with one of the four class
// prefixes, and each name in the expected list must be there. The prefix has to stand at the very
// start, so a "vtable for ..." or "typeinfo for ..." line counts as a stray export too. The
// expected list is a selection; a further member of the four classes passes without being named.
TEST(ExportedInterfaceTest, OnlyTheFourClassesAreExported)
{
    std::vector<std::string> lines;
    int status = -1;
    ASSERT_TRUE(runCommand(std::string("nm -DC --defined-only ") + LANSCOUT_LIBRARY, lines, status));
    ASSERT_EQ(status, 0) << "nm failed";
    const char* classes[] = {
        "CMSDeviceSearcherTool::", "CMSOldDeviceModifyer::", "DeviceNetwork::", "IPTool::"};
    std::set<std::string> symbols;
    for (const std::string& line : lines) {
        std::string symbol = symbolOf(line);
        bool ours = false;
        for (const char* prefix : classes)
            ours = ours || symbol.compare(0, std::strlen(prefix), prefix) == 0;
        EXPECT_TRUE(ours) << "exported by mistake: " << line;
        // A set, because the two symbols a compiler may emit for one constructor or destructor
        // demangle to the same text and must count once.
        symbols.insert(symbol);
    }
    const char* expected[] = {
        "CMSDeviceSearcherTool::CMSDeviceSearcherTool()",
        "CMSDeviceSearcherTool::~CMSDeviceSearcherTool()",
        "CMSDeviceSearcherTool::setDeviceSearcherListener(IDeviceDiscoveryListener*)",
        "CMSDeviceSearcherTool::setDeviceFilterFlag(bool)",
        "CMSDeviceSearcherTool::addSearchDeviceIPRange(char const*, char const*)",
        "CMSDeviceSearcherTool::start()",
        "CMSDeviceSearcherTool::stop()",
        "CMSOldDeviceModifyer::CMSOldDeviceModifyer()",
        "CMSOldDeviceModifyer::setHostNetwork(InetAddr&, DeviceNetwork&)",
        "CMSOldDeviceModifyer::setHostNetwork(InetAddr&, DeviceNetwork&, char const*)",
        "CMSOldDeviceModifyer::recvResponeCommand(ITransfer*)",
        "CMSOldDeviceModifyer::initIPv6Socket(char*, unsigned short, InetAddr const&, unsigned int&)",
        "CMSOldDeviceModifyer::closeMultiTransfer(ITransfer*&)",
        "DeviceNetwork::DeviceNetwork(DeviceNetwork const&)",
        "DeviceNetwork::operator=(DeviceNetwork const&)",
        "DeviceNetwork::operator==(DeviceNetwork const&) const",
        "DeviceNetwork::reset()",
        "DeviceNetwork::setSpareDNSIp(char const*)",
        "DeviceNetwork::getAdapterType() const",
        "IPTool::IPTool()",
        "IPTool::operator=(IPTool const&)",
        "IPTool::enumIPList(int)",
        "IPTool::getEnumIP(int, char*)",
    };
    // The names have to match the demangler's spelling exactly, such as "char const*" for const
    // char*.
    for (const char* name : expected)
        EXPECT_EQ(symbols.count(name), 1u) << "not exported: " << name;
}

class ExportedInterfaceNetnsTest : public NetnsFixture {};

// Runs the separate program in the first namespace while a simulated old device announces itself
// from the second, then reads the result from the program's output. The announcements repeat
// because the program may not be listening yet when the first ones go out.
TEST_F(ExportedInterfaceNetnsTest, ProgramLinkedAgainstTheLibraryFindsAnAnnouncingDevice)
{
    olddevice::Identity id;
    id.ip = netns::NamespacePair::ipB;
    id.deviceId = "FOUND-BY-PROGRAM";
    olddevice::OldDevice device(id);
    runIn(nsB(), [&] { ASSERT_TRUE(device.openAnnouncer(netns::NamespacePair::ipB)); });

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::vector<std::string> lines;
    int status = -1;
    // Needs a thread of its own, since runCommand() blocks until the program closes its output.
    // Only done is shared under the mutex; lines and status are written here without it and may be
    // read only after join().
    std::thread program([&] {
        runIn(nsA(), [&] {
            runCommand(std::string(LANSCOUT_FIND_PROGRAM) + " " + netns::NamespacePair::cardA + " 10", lines,
                       status);
        });
        std::lock_guard<std::mutex> lock(mutex);
        // Set even when the namespace could not be entered, so the announcing loop ends; status is
        // then still -1 and the test fails.
        done = true;
        finished.notify_all();
    });
    // Announce until the program has ended (it waits at most 10 s itself).
    {
        std::unique_lock<std::mutex> lock(mutex);
        // 200 rounds of 100 ms are about 20 seconds, twice the program's own limit, so the loop is
        // bounded even if done is never set.
        for (int i = 0; i < 200 && !done; ++i) {
            // Released while announcing so that the program's thread can set done meanwhile;
            // wait_for() needs it held again.
            lock.unlock();
            device.announce(16);
            lock.lock();
            finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
        }
    }
    program.join();
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "found FOUND-BY-PROGRAM 10.231.0.2 V1.2");
}
