#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "netclient/DevSearch.h"
#include "netclient/DevlinkApi.h"
#include "tests/netclient/DevlinkLibrary.h"
#include "tests/netclient/base/NamespacePair.h"
#include "tools/commdev/CommSearch.h"

// The device search between two namespaces the test makes: the library on
// 10.232.0.1, a simulated device on 10.232.0.2 that answers by unicast and
// by the group.

namespace {

using devlink::CDevSearch;
using devlink::ConfigFields;
using devlink::SearchSettings;

// What the search callback was handed; the callback takes no context, so one
// search at a time writes here.
struct Found {
    uint32_t deviceWord, deviceValue, count;
    std::string id, address, second, third, fourth, fifth;
    std::vector<uint8_t> mac, extension;
    uint16_t firstPort, secondPort, thirdPort;
};

struct Calls {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Found> found;
    bool ended = false;  // the last device (or the empty call) was handed over
};

Calls* g_calls = nullptr;

std::string Text(const char* text)
{
    return text != nullptr ? text : "(null)";
}

void OnFound(uint32_t deviceWord, const char* id, const char* address, const unsigned char* mac,
             uint16_t firstPort, uint16_t secondPort, const char* second, const char* third,
             const char* fourth, const char* fifth, uint16_t thirdPort, uint32_t deviceValue, uint32_t count,
             const unsigned char* extension)
{
    std::lock_guard<std::mutex> guard(g_calls->mutex);
    Found f{deviceWord,   deviceValue, count,        Text(id),    Text(address),
            Text(second), Text(third), Text(fourth), Text(fifth), std::vector<uint8_t>(mac, mac + 6),
            {},           firstPort,   secondPort,   thirdPort};
    if (extension != nullptr)
        f.extension.assign(extension, extension + 256);
    g_calls->found.push_back(f);
    if (g_calls->found.size() >= count)
        g_calls->ended = true;
    g_calls->changed.notify_all();
}

// A callback of a search that must never be called.
std::atomic<int> g_staleCalls{0};
void OnStale(uint32_t, const char*, const char*, const unsigned char*, uint16_t, uint16_t, const char*,
             const char*, const char*, const char*, uint16_t, uint32_t, uint32_t, const unsigned char*)
{
    ++g_staleCalls;
}

uint32_t Network(const char* text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

class DevSearchNetns : public NamespacePairTest {
protected:
    void SetUp() override
    {
        NamespacePairTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        g_calls = &calls;
    }
    void TearDown() override
    {
        search.reset();
        device.reset();
        g_calls = nullptr;
        NamespacePairTest::TearDown();
    }

    void StartDevice(CommSearchResponder::Script script = {})
    {
        script.streamRecord.multicastGroup = Network("239.1.2.3");
        script.streamRecord.multicastPort = 40000;
        device = std::make_unique<CommSearchResponder>(script);
        RunIn(nsB, [&] { ASSERT_TRUE(device->Start(ntohl(Network(kIpB)))); });
    }
    static SearchSettings Settings(int32_t replyWaitMs)
    {
        SearchSettings settings;
        settings.interfaces = {Network(kIpA)};
        settings.defaultAddress = Network(kIpA);
        settings.replyWaitMs = replyWaitMs;
        return settings;
    }
    void StartSearch(int32_t replyWaitMs = 5000) { StartSearch(Settings(replyWaitMs)); }
    void StartSearch(const SearchSettings& settings)
    {
        RunIn(nsA, [&] {
            search = std::make_unique<CDevSearch>(settings);
            ASSERT_TRUE(search->Ok());
            ASSERT_TRUE(search->StartReceive());
        });
    }
    bool WaitEnded(int realTimeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(calls.mutex);
        return calls.changed.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                                      [&] { return calls.ended; });
    }
    ConfigFields Fields()
    {
        ConfigFields f;
        f.user = "admin";
        f.password = "12345";
        f.mac = mac;
        f.address = "10.232.0.9";
        f.idText = "renamed";
        f.second = f.third = f.fourth = f.fifth = "10.232.0.254";
        f.firstPort = 9000;
        return f;
    }

    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    Calls calls;
    std::unique_ptr<CommSearchResponder> device;
    std::unique_ptr<CDevSearch> search;
};

TEST_F(DevSearchNetns, SearchFindsTheDeviceOnceWithItsFields)
{
    StartDevice();
    StartSearch();
    ASSERT_EQ(search->Search(1000, &OnFound), 0);
    EXPECT_EQ(search->Search(1000, &OnFound), 1);  // one search at a time
    ASSERT_TRUE(WaitEnded());
    std::lock_guard<std::mutex> guard(calls.mutex);
    // Answered by unicast and by the group, to both requests and to the
    // half-time request: one record for the address and MAC.
    ASSERT_EQ(calls.found.size(), 1u);
    const Found& f = calls.found[0];
    EXPECT_EQ(f.count, 1u);
    EXPECT_EQ(f.address, "10.232.0.2");  // the source, not the block's word
    EXPECT_EQ(f.mac, std::vector<uint8_t>(mac, mac + 6));
    EXPECT_EQ(f.id, "commdev");
    EXPECT_EQ(f.deviceWord, 0x11223344u);
    EXPECT_EQ(f.deviceValue, 0x55667788u);
    EXPECT_EQ(f.firstPort, 8200);
    EXPECT_EQ(f.secondPort, 8201);
    EXPECT_EQ(f.thirdPort, 8202);
    EXPECT_EQ(f.second, "10.10.10.1");
    EXPECT_EQ(f.third, "10.10.10.2");
    EXPECT_EQ(f.fourth, "10.10.10.3");
    EXPECT_EQ(f.fifth, "10.10.10.4");

    // The device heard the broadcast and the group request, and both again at half time.
    ASSERT_TRUE(device->WaitForRequests(5, 4));
    int broadcast = 0, group = 0;
    for (const auto& seen : device->Requests()) {
        if (seen.head.command != 5)
            continue;
        (seen.viaGroup ? group : broadcast) += 1;
        EXPECT_EQ(seen.bytes.size(), 48u);
    }
    EXPECT_EQ(broadcast, 2);
    EXPECT_EQ(group, 2);
}

TEST_F(DevSearchNetns, NoDeviceGivesOneEmptyCall)
{
    StartSearch();
    ASSERT_EQ(search->Search(300, &OnFound), 0);
    ASSERT_TRUE(WaitEnded());
    std::lock_guard<std::mutex> guard(calls.mutex);
    ASSERT_EQ(calls.found.size(), 1u);
    EXPECT_EQ(calls.found[0].count, 0u);
    EXPECT_EQ(calls.found[0].mac, std::vector<uint8_t>(6, 0));
    EXPECT_EQ(calls.found[0].address, "(null)");
}

TEST_F(DevSearchNetns, NewSearchEndsTheRunningCollectorWithoutItsCallback)
{
    StartDevice();
    StartSearch();
    g_staleCalls = 0;
    ASSERT_EQ(search->Search(60000, &OnStale), 0);
    ASSERT_TRUE(device->WaitForRequests(5, 1));
    search->StopReceive();  // what the next NET_FindDevOnLine does first
    RunIn(nsA, [&] { ASSERT_TRUE(search->StartReceive()); });
    ASSERT_EQ(search->Search(1000, &OnFound), 0);
    ASSERT_TRUE(WaitEnded());
    search.reset();  // every thread of the search has ended
    EXPECT_EQ(g_staleCalls.load(), 0);
    std::lock_guard<std::mutex> guard(calls.mutex);
    ASSERT_EQ(calls.found.size(), 1u);
}

CDevSearch* g_reentrant = nullptr;
std::atomic<int> g_reentrantResult{-1};

// A program's callback that starts the next search, on the collector thread.
void SearchAgainFromCallback(uint32_t, const char*, const char*, const unsigned char*, uint16_t, uint16_t,
                             const char*, const char*, const char*, const char*, uint16_t, uint32_t, uint32_t,
                             const unsigned char*)
{
    g_reentrant->StopReceive();
    g_reentrant->StartReceive();
    g_reentrantResult = g_reentrant->Search(1000, &OnFound);
}

TEST_F(DevSearchNetns, CallbackStartsTheNextSearch)
{
    StartDevice();
    StartSearch();
    g_reentrant = search.get();
    g_reentrantResult = -1;
    // Started inside the namespace: the collector thread, and the receivers
    // its callback opens again, belong to it.
    RunIn(nsA, [&] { ASSERT_EQ(search->Search(300, &SearchAgainFromCallback), 0); });
    ASSERT_TRUE(WaitEnded());
    EXPECT_EQ(g_reentrantResult.load(), 0);
    std::lock_guard<std::mutex> guard(calls.mutex);
    ASSERT_EQ(calls.found.size(), 1u);
    EXPECT_EQ(calls.found[0].address, "10.232.0.2");
}

TEST_F(DevSearchNetns, EveryAddressIsServedBeyondFifty)
{
    // Sixty more addresses on the client's card: 61 interfaces in the list.
    SearchSettings settings = Settings(5000);
    for (int i = 0; i < 60; ++i) {
        const std::string address = "10.232.0." + std::to_string(100 + i);
        ASSERT_EQ(std::system(("ip -n " + nsA + " addr add " + address + "/24 dev dla0").c_str()), 0);
        settings.interfaces.push_back(Network(address.c_str()));
    }
    StartDevice();
    StartSearch(settings);
    ASSERT_EQ(search->Search(1000, &OnFound), 0);
    ASSERT_TRUE(WaitEnded());
    {
        std::lock_guard<std::mutex> guard(calls.mutex);
        ASSERT_EQ(calls.found.size(), 1u);  // one device, however many ways it answered
    }
    ASSERT_TRUE(device->WaitForRequests(5, 2 * 61 + 2));  // group requests from each, twice; the broadcasts
    std::set<uint32_t> sources;
    for (const auto& seen : device->Requests()) {
        if (seen.head.command == 5 && seen.viaGroup)
            sources.insert(seen.source);
    }
    EXPECT_EQ(sources.size(), 61u);
}

TEST_F(DevSearchNetns, ConfigurationByMacRetriesWithScramblerAAfterRefusal)
{
    CommSearchResponder::Script script;
    script.configResults = {10};
    StartDevice(script);
    StartSearch();
    EXPECT_EQ(search->ConfigDevice(Fields()), 0);
    std::vector<CommSearchResponder::Seen> configs;
    for (const auto& seen : device->Requests()) {
        if (seen.head.command == 6 && !seen.copy)
            configs.push_back(seen);
    }
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0].key, CommSearchResponder::Key::B);
    EXPECT_EQ(configs[1].key, CommSearchResponder::Key::A);
    for (const auto& c : configs) {
        EXPECT_EQ(c.idText, "renamed");
        EXPECT_EQ(c.head.param, 1u);
        EXPECT_EQ(c.bytes.size(), 192u);
    }
}

TEST_F(DevSearchNetns, ConfigurationResults)
{
    CommSearchResponder::Script script;
    script.configResults = {7};
    StartDevice(script);
    StartSearch();
    // A text that is no address: refused before anything is sent, so the
    // first request the device sees is the next one.
    ConfigFields bad = Fields();
    bad.third = "300.1.1.1";
    EXPECT_EQ(search->ConfigDevice(bad), 100);
    EXPECT_EQ(search->ConfigDevice(Fields()), 7);  // the device's own result
    ASSERT_TRUE(device->WaitForRequests(6, 1));
    EXPECT_EQ(device->Requests().front().head.command, 6u);

    // Another device's MAC: nobody answers.
    const uint8_t other[6] = {9, 9, 9, 9, 9, 9};
    ConfigFields f = Fields();
    f.mac = other;
    search->SetSettings(Settings(300));
    EXPECT_EQ(search->ConfigDevice(f), 1);
    search->SetSettings(Settings(5000));
    EXPECT_EQ(search->ConfigDevice(Fields()), 0);  // the credentials decide now
}

TEST_F(DevSearchNetns, RawConfigurationGoesToTheGroupWithinItsBlock)
{
    StartDevice();
    StartSearch();
    std::vector<uint8_t> data(1381, 0x42);
    EXPECT_EQ(search->ConfigDeviceRaw("admin", "12345", mac, 3, data.data(), data.size()), 100);
    EXPECT_EQ(search->ConfigDeviceRaw("admin", "12345", mac, 3, data.data(), 1380), 0);
    ASSERT_TRUE(device->WaitForRequests(110, 1));
    const auto seen = device->Requests();
    ASSERT_EQ(seen.size(), 1u);  // the refused one never left
    EXPECT_TRUE(seen[0].viaGroup);
    ASSERT_EQ(seen[0].bytes.size(), 1508u);
    const uint8_t* block = seen[0].bytes.data() + 48;
    EXPECT_EQ(commwire::getLe32(block + 64), 3u);
    EXPECT_EQ(0, std::memcmp(block + 68, mac, 6));
    EXPECT_EQ(commwire::getLe32(block + 76), 1380u);
    EXPECT_EQ(commwire::readText(block, 0, 32, commwire::kDefaultKeyB), "admin");
}

TEST_F(DevSearchNetns, MulticastStreamOpenStopAndKeepAlive)
{
    CommSearchResponder::Script script;
    script.streamResults = {10};
    StartDevice(script);
    StartSearch();
    uint8_t record[268] = {};
    uint32_t a = 0, b = 0, c = 0;
    const uint32_t device_ = Network(kIpB);
    ASSERT_EQ(
        search->OpenMulticastStream(device_, 8200, "commdev", "admin", "12345", 0x10000, record, &a, &b, &c),
        0);
    EXPECT_EQ(commwire::getLe32(record + 148), Network("239.1.2.3"));
    EXPECT_EQ(commwire::getLe32(record + 152), 40000u);
    EXPECT_EQ(a, 0x0101u);
    EXPECT_EQ(b, 0x0202u);
    EXPECT_EQ(c, 0x0303u);

    // As root the raw IP copy goes out too; keep-alive and stop go out either way.
    EXPECT_TRUE(search->RawCopyOpen());
    EXPECT_EQ(search->SendKeepAlive(device_, 2), 48);
    EXPECT_EQ(search->StopMulticastStream(device_, 2), 1);
    ASSERT_TRUE(device->WaitForRequests(10, 1));
    ASSERT_TRUE(device->WaitForRequests(1, 1));
    std::vector<CommSearchResponder::Seen> opens, control;
    for (const auto& seen : device->Requests()) {
        if (seen.head.command == 9)
            opens.push_back(seen);
        else
            control.push_back(seen);
    }
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].key, CommSearchResponder::Key::B);
    EXPECT_EQ(opens[1].key, CommSearchResponder::Key::A);
    EXPECT_EQ(opens[1].idText, "commdev");
    EXPECT_EQ(commwire::getLe32(opens[1].bytes.data() + 48 + 112), 0x10000u);  // the selector
    ASSERT_EQ(control.size(), 2u);
    for (const auto& seen : control) {
        EXPECT_TRUE(seen.viaGroup);
        EXPECT_EQ(seen.bytes.size(), 48u);
        EXPECT_EQ(std::vector<uint8_t>(seen.bytes.begin() + 8, seen.bytes.begin() + 12),
                  (std::vector<uint8_t>{10, 232, 0, 2}));
        EXPECT_EQ(seen.head.param, 2u);
    }
}

// Drops CAP_NET_RAW from the calling thread's effective set (capabilities
// are per thread), as for a program that runs without it.
bool DropRawCapability()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

TEST_F(DevSearchNetns, WithoutRawSocketStopAndKeepAliveStillGoOut)
{
    StartDevice();
    RunIn(nsA, [&] {
        ASSERT_TRUE(DropRawCapability());
        search = std::make_unique<CDevSearch>(Settings(5000));
        ASSERT_TRUE(search->StartReceive());
    });
    EXPECT_FALSE(search->RawCopyOpen());
    const uint32_t address = Network(kIpB);
    EXPECT_EQ(search->StopMulticastStream(address, 1), 1);
    EXPECT_EQ(search->SendKeepAlive(address, 1), 48);
    ASSERT_TRUE(device->WaitForRequests(10, 1));
    ASSERT_TRUE(device->WaitForRequests(1, 1));
    // A search still hands its devices over.
    ASSERT_EQ(search->Search(1000, &OnFound), 0);
    ASSERT_TRUE(WaitEnded());
    std::lock_guard<std::mutex> guard(calls.mutex);
    ASSERT_EQ(calls.found.size(), 1u);
    EXPECT_EQ(calls.found[0].count, 1u);
}

TEST_F(DevSearchNetns, StreamAnswerFromAnotherAddressIsNotTaken)
{
    StartDevice();
    StartSearch(300);
    uint8_t record[268] = {};
    // The request names a device the responder is not: its answer comes from 10.232.0.2.
    EXPECT_EQ(search->OpenMulticastStream(Network("10.232.0.77"), 8200, "commdev", "admin", "12345", 0,
                                          record, nullptr, nullptr, nullptr),
              1);
}

// The exports as a program uses them, inside the client namespace: the
// library starts over the namespace's addresses, searches and configures.
TEST_F(DevSearchNetns, ExportsSearchAndConfigure)
{
    DevlinkLibrary lib;
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    StartDevice();
    RunIn(nsA, [&] {
        ASSERT_EQ(DEVLINK_FN(lib, NET_InitLib)(nullptr, 0x400, 0, 0, 0, nullptr), 0);
        ASSERT_EQ(DEVLINK_FN(lib, NET_FindDevOnLine)(1000, &OnFound), 0);
        ASSERT_TRUE(WaitEnded());
        EXPECT_EQ(
            DEVLINK_FN(lib, NET_ConfigDev)(mac, "admin", "12345", "10.232.0.9", "renamed", "10.232.0.254",
                                           "10.232.0.254", "10.232.0.254", "10.232.0.254", 9000, 0, 0),
            0);
    });
    DEVLINK_FN(lib, NET_ReleaseLib)();
    {
        std::lock_guard<std::mutex> guard(calls.mutex);
        ASSERT_EQ(calls.found.size(), 1u);
        EXPECT_EQ(calls.found[0].address, "10.232.0.2");
    }
    bool configured = false;
    for (const auto& seen : device->Requests())
        configured = configured || (seen.head.command == 6 && seen.key == CommSearchResponder::Key::B);
    EXPECT_TRUE(configured);
}

}  // namespace
