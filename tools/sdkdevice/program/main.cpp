// Runs a set of simulated devices on one card of the current network
// namespace, for trying Lanscout without cameras (scripts/run.sh --demo):
// devices of the device command protocol (discovery, unicast search,
// multicast configuration and a TCP session each) and older devices
// (announcements and the older configuration command). Each device has its
// own address, which must already be on the card. A network change a device
// takes moves it: the new address is put on the card, and the device's
// unicast search answers and its session come from there (its discovery
// answers carry it). Runs until SIGINT or SIGTERM.
//
//   sdkdevice_run --card NAME --first-ip A.B.C.D [--sdk N] [--old M]
//                 [--user U] [--password P]

#include <arpa/inet.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/olddevice/OldDevice.h"
#include "tools/sdkdevice/SdkDevice.h"
#include "tools/simdevice/SimDevice.h"

namespace {

std::atomic<bool> stopRequested{false};

// Runs a program (no shell) and waits for it; its output is dropped.
void runIp(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

void onStop(int)
{
    stopRequested = true;
}

struct Settings {
    std::string card;
    std::string firstIp;
    int sdkCount = 20;
    int oldCount = 5;
    std::string user = "admin";
    std::string password = "quorv";
};

bool parse(int argc, char** argv, Settings& out)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        std::string value = argv[i + 1];
        if (key == "--card")
            out.card = value;
        else if (key == "--first-ip")
            out.firstIp = value;
        else if (key == "--sdk")
            out.sdkCount = std::atoi(value.c_str());
        else if (key == "--old")
            out.oldCount = std::atoi(value.c_str());
        else if (key == "--user")
            out.user = value;
        else if (key == "--password")
            out.password = value;
        else
            return false;
    }
    in_addr probe{};
    return argc % 2 == 1 && !out.card.empty() && inet_pton(AF_INET, out.firstIp.c_str(), &probe) == 1 &&
           out.sdkCount >= 0 && out.sdkCount <= 200 && out.oldCount >= 0 && out.oldCount <= 200;
}

// The address count places after first.
std::string addressAfter(const std::string& first, int count)
{
    in_addr address{};
    inet_pton(AF_INET, first.c_str(), &address);
    address.s_addr = htonl(ntohl(address.s_addr) + uint32_t(count));
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::string numbered(const char* prefix, int n)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%02d", prefix, n);
    return text;
}

// One device of the command protocol: searches and configuration over UDP,
// the session over TCP, both at its own address.
struct SdkUnit {
    sdkdevice::Summary summary;
    sdkdevice::SdkDevice udp;
    std::unique_ptr<simdevice::SimDevice> tcp;
    std::string address;
    size_t configuresSeen = 0;

    bool start(const Settings& s, const std::string& ip, int n, std::string& why)
    {
        address = ip;
        summary.deviceId = numbered("DEMO-SDK-", n);
        summary.deviceName = "demo camera " + std::to_string(n);
        summary.deviceIP = ip;
        summary.productModel = "DEMO-IPC";
        summary.softWareInfo = "V3.1.0";
        summary.sn = numbered("SN-DEMO-", n);
        sdkdevice::Options options;
        options.card = s.card;
        options.summary = summary;
        options.unicast = {sdkdevice::UnicastIdentity{ip, summary}};
        options.userName = s.user;
        options.password = s.password;
        if (!udp.start(options, why))
            return false;
        simdevice::Options session;
        session.host = ip;
        session.port = summary.devicePort;
        session.user = s.user;
        session.password = s.password;
        session.recordRequests = false;
        tcp.reset(new simdevice::SimDevice(session));
        if (!tcp->start()) {
            why = "no TCP session port at " + ip;
            return false;
        }
        publish(ip);
        return true;
    }

    // Moves the device to ip after a network change it took: the address is
    // put on the card (as /32, beside the card's own), the unicast search
    // answers come from there and the session listens there. The address
    // came from the network, so it must read as an IPv4 address before it
    // goes to "ip", which is started without a shell.
    void move(const Settings& s, const std::string& ip)
    {
        in_addr parsed{};
        if (inet_pton(AF_INET, ip.c_str(), &parsed) != 1) {
            std::printf("sdkdevice_run: %s keeps %s: %s is no IPv4 address\n", summary.deviceId.c_str(),
                        address.c_str(), ip.c_str());
            return;
        }
        runIp({"ip", "addr", "add", ip + "/32", "dev", s.card});
        std::string why;
        if (!udp.moveUnicast(address, ip, why))
            std::printf("sdkdevice_run: %s answers the unicast search at %s still: %s\n",
                        summary.deviceId.c_str(), address.c_str(), why.c_str());
        simdevice::Options session;
        session.host = ip;
        session.port = summary.devicePort;
        session.user = s.user;
        session.password = s.password;
        session.recordRequests = false;
        std::unique_ptr<simdevice::SimDevice> moved(new simdevice::SimDevice(session));
        if (moved->start()) {
            tcp->stop();
            tcp = std::move(moved);
        }
        publish(ip);
    }

    void publish(const std::string& ip)
    {
        simdevice::HostNetworkEntry entry;
        entry.netId = 1;
        entry.localIp = ip;
        entry.localSubnetMask = "255.255.255.0";
        entry.gateway = addressAfter(ip, 0).substr(0, ip.rfind('.')) + ".1";
        tcp->setHostNetworks({entry});
        summary.deviceIP = ip;
        udp.setSummary(summary);
        address = ip;
    }

    // A change taken by the multicast command or through the session shows
    // in the next discovery answer.
    void follow(const Settings& settings)
    {
        // Every configuration command is told, taken or refused, so that
        // whoever watches can tell that none came.
        for (size_t count = udp.configureRequests().size(); configuresSeen < count; ++configuresSeen)
            std::printf("sdkdevice_run: %s got a configuration command\n", summary.deviceId.c_str());
        auto taken = udp.hostNetwork();
        auto found = taken.find("LocalIp");
        if (found != taken.end() && !found->second.empty() && found->second != address) {
            std::printf("sdkdevice_run: %s now at %s\n", summary.deviceId.c_str(), found->second.c_str());
            move(settings, found->second);
            return;
        }
        auto networks = tcp->hostNetworks();
        if (!networks.empty() && !networks[0].localIp.empty() && networks[0].localIp != address) {
            std::printf("sdkdevice_run: %s now at %s\n", summary.deviceId.c_str(),
                        networks[0].localIp.c_str());
            move(settings, networks[0].localIp);
        }
    }
};

struct OldUnit {
    std::unique_ptr<olddevice::OldDevice> device;
    size_t seen = 0;

    bool start(const std::string& ip, int n)
    {
        olddevice::Identity identity;
        identity.deviceId = numbered("DEMO-OLD-", n);
        identity.ip = ip;
        device.reset(new olddevice::OldDevice(identity));
        return device->openAnnouncer(ip) && device->startConfigListener(ip);
    }

    // The newest configure command for this device moves its address.
    void follow()
    {
        auto configures = device->configures();
        for (; seen < configures.size(); ++seen) {
            const olddevice::ReceivedConfigure& c = configures[seen];
            if (c.recordDeviceId != device->identity.deviceId || c.localIp.empty())
                continue;
            std::printf("sdkdevice_run: %s now at %s\n", device->identity.deviceId.c_str(),
                        c.localIp.c_str());
            device->identity.ip = c.localIp;
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (!parse(argc, argv, settings)) {
        std::fprintf(
            stderr,
            "usage: %s --card NAME --first-ip A.B.C.D [--sdk N] [--old M] [--user U] [--password P]\n",
            argv[0]);
        return 2;
    }
    std::signal(SIGINT, onStop);
    std::signal(SIGTERM, onStop);
    std::vector<std::unique_ptr<SdkUnit>> sdk;
    for (int i = 0; i < settings.sdkCount; ++i) {
        sdk.emplace_back(new SdkUnit());
        std::string why;
        const std::string ip = addressAfter(settings.firstIp, i);
        if (!sdk.back()->start(settings, ip, i + 1, why)) {
            std::fprintf(stderr, "sdkdevice_run: device %d at %s: %s\n", i + 1, ip.c_str(), why.c_str());
            return 1;
        }
    }
    std::vector<OldUnit> old(static_cast<size_t>(settings.oldCount));
    for (int i = 0; i < settings.oldCount; ++i) {
        const std::string ip = addressAfter(settings.firstIp, settings.sdkCount + i);
        if (!old[i].start(ip, i + 1)) {
            std::fprintf(stderr, "sdkdevice_run: older device %d at %s: cannot open its sockets\n", i + 1,
                         ip.c_str());
            return 1;
        }
    }
    std::printf("sdkdevice_run: %d devices and %d older devices from %s on %s\n", settings.sdkCount,
                settings.oldCount, settings.firstIp.c_str(), settings.card.c_str());
    std::fflush(stdout);
    // Older devices announce every two seconds; changes are looked for five
    // times a second.
    for (int tick = 0; !stopRequested; ++tick) {
        for (auto& unit : sdk)
            unit->follow(settings);
        for (OldUnit& unit : old) {
            unit.follow();
            if (tick % 10 == 0)
                unit.device->announce(20);
        }
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return 0;
}
