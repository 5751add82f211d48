#pragma once

// Two network namespaces that a test makes for itself, joined by one veth
// pair: "dla0" with 10.232.0.1/24 in the first and "dlb0" with 10.232.0.2/24
// in the second, both up, each with a route for 224.0.0.0/4 on its card (as
// a LAN host's default route would give). Code runs inside a namespace on a
// thread of its own; sockets made there stay in it whichever thread uses
// them later. Needs root and the ip program; otherwise the fixture skips
// the test with the reason. Everything is removed when the fixture ends.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/EnvironmentSkip.h"
#include "tests/support/VethReady.h"

class NamespacePairTest : public ::testing::Test {
protected:
    static constexpr const char* kIpA = "10.232.0.1";
    static constexpr const char* kIpB = "10.232.0.2";

    void SetUp() override
    {
        static std::atomic<int> counter{0};
        const std::string stem = "dlnt" + std::to_string(getpid()) + "x" + std::to_string(counter++);
        nsA = stem + "a";
        nsB = stem + "b";
        std::string why;
        if (!Create(why))
            SUITE_ENVIRONMENT_SKIP() << "network namespaces not available here (" << why
                                     << "); this test needs root and the ip program";
    }
    void TearDown() override
    {
        if (!made_)
            return;
        Quiet("ip netns del " + nsA);
        Quiet("ip netns del " + nsB);
    }

    // Runs fn on a new thread inside the named namespace and waits for it.
    void RunIn(const std::string& name, const std::function<void()>& fn)
    {
        std::string why;
        bool entered = false;
        std::thread worker([&] {
            int fd = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                why = std::strerror(errno);
                return;
            }
            entered = setns(fd, CLONE_NEWNET) == 0;
            if (!entered)
                why = std::strerror(errno);
            close(fd);
            if (entered)
                fn();
        });
        worker.join();
        ASSERT_TRUE(entered) << "cannot enter " << name << ": " << why;
    }

    std::string nsA, nsB;

private:
    static bool Quiet(const std::string& command)
    {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }

    bool Create(std::string& why)
    {
        if (geteuid() != 0) {
            why = "not running as root";
            return false;
        }
        if (!Quiet("ip -V")) {
            why = "the ip program is missing";
            return false;
        }
        Quiet("ip netns del " + nsA);
        Quiet("ip netns del " + nsB);
        made_ = true;
        const std::string steps[] = {
            "ip netns add " + nsA,
            "ip netns add " + nsB,
            "ip link add dla0 netns " + nsA + " type veth peer name dlb0 netns " + nsB,
            "ip -n " + nsA + " addr add " + kIpA + "/24 dev dla0",
            "ip -n " + nsB + " addr add " + kIpB + "/24 dev dlb0",
            "ip -n " + nsA + " link set lo up",
            "ip -n " + nsB + " link set lo up",
            "ip -n " + nsA + " link set dla0 up",
            "ip -n " + nsB + " link set dlb0 up",
            "ip -n " + nsA + " route add 224.0.0.0/4 dev dla0",
            "ip -n " + nsB + " route add 224.0.0.0/4 dev dlb0",
        };
        for (const std::string& step : steps) {
            if (!Quiet(step)) {
                why = "failed: " + step;
                return false;
            }
        }
        if (!testsupport::waitForVethQueue(nsA, "dla0") || !testsupport::waitForVethQueue(nsB, "dlb0")) {
            why = "cards dla0 and dlb0 never came up";
            return false;
        }
        return true;
    }

    bool made_ = false;
};
