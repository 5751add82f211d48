#pragma once

// Two network namespaces that a test makes for itself, joined by one veth
// pair: card "lsa0" with 10.231.0.1/24 in the first, card "lsb0" with
// 10.231.0.2/24 in the second, both up with their loopback. Multicast between
// them is real kernel multicast: joins, IP_MULTICAST_IF, group delivery.
//
// Code runs inside a namespace on a thread of its own (runIn): the thread
// enters the network namespace with setns() and gets a private mount
// namespace with a fresh /sys, so that the card list (getifaddrs and
// /sys/class/net) shows the namespace's cards. Sockets made there stay in the
// namespace whichever thread uses them later, and threads started there stay
// in it too.
//
// Making namespaces needs root (CAP_SYS_ADMIN and CAP_NET_ADMIN) and the
// "ip" program; where either is missing the fixture skips the test with the
// reason. Everything is removed when the fixture ends.
//
// Usage:
//   class MyTest : public NetnsFixture {};
//   TEST_F(MyTest, X) { runIn(nsB(), [&] { device.start(); }); ... }

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/EnvironmentSkip.h"
#include "tests/support/VethReady.h"

namespace netns {

// Runs a shell command quietly; true when it exits with 0.
inline bool runQuiet(const std::string& command)
{
    std::string line = command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
}

// Enters the named namespace on the calling thread: network namespace, then
// a private mount namespace with the namespace's own sysfs on /sys. False
// with the reason in why.
inline bool enterNamespace(const std::string& name, std::string& why)
{
    std::string path = "/run/netns/" + name;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    int rc = setns(fd, CLONE_NEWNET);
    int error = errno;
    close(fd);
    if (rc != 0) {
        why = std::string("setns: ") + std::strerror(error);
        return false;
    }
    if (unshare(CLONE_NEWNS) != 0) {
        why = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        return false;
    }
    if (mount("", "/", nullptr, MS_SLAVE | MS_REC, nullptr) != 0) {
        why = std::string("mount --make-rslave /: ") + std::strerror(errno);
        return false;
    }
    umount2("/sys", MNT_DETACH);
    if (mount(name.c_str(), "/sys", "sysfs", 0, nullptr) != 0) {
        why = std::string("mount sysfs: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// The two namespaces and their veth pair.
class NamespacePair {
public:
    NamespacePair()
    {
        static std::atomic<int> counter{0};
        std::string stem = "lsnt" + std::to_string(getpid()) + "x" + std::to_string(counter++);
        nameA = stem + "a";
        nameB = stem + "b";
    }
    ~NamespacePair() { destroy(); }
    NamespacePair(const NamespacePair&) = delete;
    NamespacePair& operator=(const NamespacePair&) = delete;

    // Makes both namespaces, the veth pair and the addresses. False with the
    // reason in why (anything made so far is removed again).
    bool create(std::string& why)
    {
        if (geteuid() != 0) {
            why = "not running as root";
            return false;
        }
        if (!runQuiet("ip -V")) {
            why = "the ip program is missing";
            return false;
        }
        // A run that was killed leaves its namespaces behind; names carry the
        // process id, so a later process with the same id clears them first.
        runQuiet("ip netns del " + nameA);
        runQuiet("ip netns del " + nameB);
        // Set first, so that a refused second namespace takes the first one
        // away with it.
        made = true;
        if (!runQuiet("ip netns add " + nameA) || !runQuiet("ip netns add " + nameB)) {
            why = "ip netns add refused";
            destroy();
            return false;
        }
        const std::string a = cardA, b = cardB;
        // No duplicate address detection: IPv6 link-local addresses are usable
        // at once instead of after a second or two.
        const std::string noDad =
            " sh -c 'echo 0 > /proc/sys/net/ipv6/conf/all/accept_dad;"
            " echo 0 > /proc/sys/net/ipv6/conf/default/accept_dad'";
        runQuiet(substitute("ip netns exec {A}" + noDad));
        runQuiet(substitute("ip netns exec {B}" + noDad));
        const std::string steps[] = {
            "ip link add " + a + " netns {A} type veth peer name " + b + " netns {B}",
            "ip -n {A} addr add " + std::string(ipA) + "/24 dev " + a,
            "ip -n {B} addr add " + std::string(ipB) + "/24 dev " + b,
            "ip -n {A} link set lo up",
            "ip -n {B} link set lo up",
            "ip -n {A} link set " + a + " up",
            "ip -n {B} link set " + b + " up",
        };
        if (runSteps(steps, why) && queuesAttached(a, b, why))
            return true;
        destroy();
        return false;
    }

    // Adds a second veth pair between the same namespaces: card "lsa1" with
    // 10.231.1.1/24 in the first, "lsb1" with 10.231.1.2/24 in the second.
    bool addSecondLink(std::string& why)
    {
        const std::string a = cardA2, b = cardB2;
        const std::string steps[] = {
            "ip link add " + a + " netns {A} type veth peer name " + b + " netns {B}",
            "ip -n {A} addr add " + std::string(ipA2) + "/24 dev " + a,
            "ip -n {B} addr add " + std::string(ipB2) + "/24 dev " + b,
            "ip -n {A} link set " + a + " up",
            "ip -n {B} link set " + b + " up",
        };
        return runSteps(steps, why) && queuesAttached(a, b, why);
    }

    // Waits until both ends of a veth pair carry datagrams; false with the
    // reason in why.
    bool queuesAttached(const std::string& a, const std::string& b, std::string& why)
    {
        if (testsupport::waitForVethQueue(nameA, a) && testsupport::waitForVethQueue(nameB, b))
            return true;
        why = "cards " + a + " and " + b + " never came up";
        return false;
    }

    // Waits (bounded, real time) until both first cards have a usable IPv6
    // link-local address; the kernel adds them shortly after the link is up.
    bool waitForIPv6(int realTimeoutMs = 5000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
        const std::string a = cardA, b = cardB;
        for (;;) {
            if (hasLinkLocal(nameA, a) && hasLinkLocal(nameB, b))
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Runs the commands of steps in order, names substituted, up to the first
    // that fails; false with that command in why.
    template <std::size_t N>
    bool runSteps(const std::string (&steps)[N], std::string& why)
    {
        for (const std::string& step : steps) {
            std::string command = substitute(step);
            if (!runQuiet(command)) {
                why = "failed: " + command;
                return false;
            }
        }
        return true;
    }

    void destroy()
    {
        if (!made)
            return;
        runQuiet("ip netns del " + nameA);
        runQuiet("ip netns del " + nameB);
        made = false;
    }

    // Runs fn on a new thread inside the namespace and waits for it. False
    // (fn not run) when the thread could not enter the namespace.
    bool runIn(const std::string& name, const std::function<void()>& fn, std::string* why = nullptr)
    {
        bool entered = false;
        std::string reason;
        std::thread worker([&] {
            entered = enterNamespace(name, reason);
            if (entered)
                fn();
        });
        worker.join();
        if (why != nullptr)
            *why = reason;
        return entered;
    }

    std::string nameA;
    std::string nameB;
    static constexpr const char* cardA = "lsa0";
    static constexpr const char* cardB = "lsb0";
    static constexpr const char* ipA = "10.231.0.1";
    static constexpr const char* ipB = "10.231.0.2";
    static constexpr const char* cardA2 = "lsa1";
    static constexpr const char* cardB2 = "lsb1";
    static constexpr const char* ipA2 = "10.231.1.1";
    static constexpr const char* ipB2 = "10.231.1.2";

private:
    static bool hasLinkLocal(const std::string& name, const std::string& card)
    {
        std::string command = "ip -n " + name + " -6 addr show dev " + card + " scope link -tentative";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return false;
        char line[512];
        bool found = false;
        while (std::fgets(line, sizeof line, pipe) != nullptr)
            found = found || std::strstr(line, "inet6 fe80") != nullptr;
        pclose(pipe);
        return found;
    }

    std::string substitute(std::string text) const
    {
        for (size_t at = text.find("{A}"); at != std::string::npos; at = text.find("{A}"))
            text.replace(at, 3, nameA);
        for (size_t at = text.find("{B}"); at != std::string::npos; at = text.find("{B}"))
            text.replace(at, 3, nameB);
        return text;
    }

    bool made = false;
};

}  // namespace netns

// A test fixture over one NamespacePair; skips the test when namespaces
// cannot be made here.
class NetnsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!pair.create(why))
            SUITE_ENVIRONMENT_SKIP() << "network namespaces not available here (" << why
                                     << "); this test needs root and the ip program";
    }

    const std::string& nsA() const { return pair.nameA; }
    const std::string& nsB() const { return pair.nameB; }

    // Runs fn inside namespace name on a thread of its own; fails the test
    // when the namespace cannot be entered.
    void runIn(const std::string& name, const std::function<void()>& fn)
    {
        std::string why;
        ASSERT_TRUE(pair.runIn(name, fn, &why)) << "cannot enter " << name << ": " << why;
    }

    netns::NamespacePair pair;
};
