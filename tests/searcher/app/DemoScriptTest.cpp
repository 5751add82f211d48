// Runs the demo of scripts/run.sh --demo (scripts/demo.sh) on the test's
// build under a virtual X server, opens a message box in its Lanscout and
// stops the demo with a signal: Ctrl-C (SIGINT to the whole process group,
// as a terminal sends it) and SIGTERM to the script alone; and once with a
// display no server answers, where Lanscout ends by itself. The demo ends
// and leaves no process, no namespace and no veth behind.
//
// The script runs in the test's first namespace, so that its veth's host
// end and Lanscout's searches stay out of the machine's own network, with a
// /sys of that namespace (Lanscout reads its cards there) mounted in a mount
// namespace of its own whose other mounts stay shared: the demo's namespace
// is a named one of the machine, as for a user, and the test sees it.

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "searcher/app/Resource.h"
#include "tests/searcher/NetnsFixture.h"
#include "tests/searcher/app/ProgramTrace.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EnvironmentSkip.h"

namespace {

using testsupport::Box;
using testsupport::onPath;
using testsupport::Trace;
using Child = testsupport::ChildProcess;

// The demo ends after the signal once Lanscout has closed, the devices have
// stopped and the veth pair and the namespace are deleted. Only a demo that
// does not end at all misses this bound: it says nothing of speed, since a
// loaded sanitizer build may take seconds to close Lanscout.
constexpr int kDemoEndBoundMs = 60000;
// A wait for what the demo says it did (its start, Lanscout's dialog on the
// screen) ends when it says so, or when the demo ends. Its bound is CTest's
// time-out for the whole test program: a loaded sanitizer build took most of
// a minute to show Lanscout's dialog, and only a demo that never gets there
// reaches this.
constexpr int kDemoBoundMs = 600000;

class DemoScriptTest : public NetnsFixture {
protected:
    void SetUp() override
    {
        for (const char* program : {"Xvfb", "xdotool", "nsenter", "unshare"})
            if (!onPath(program))
                SUITE_ENVIRONMENT_SKIP() << program << " is missing; no demo test here";
        NetnsFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(
            xserver.start({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, 3));
        ASSERT_TRUE(xserver.readUntil("\n", 20000)) << "the virtual X server did not start";
        display = ":" + xserver.text.substr(0, xserver.text.find('\n'));
    }

    // Starts the demo in a process group of its own, with two simulated
    // devices and one older one, its Lanscout on the display `on`.
    bool startDemo(Child& demo, const std::string& on)
    {
        demo.ownGroup = true;
        // nsenter, unshare, sh and env each run the next program in their
        // own process: the script's process id is the child's.
        return demo.start(
            {"nsenter", "--net=/run/netns/" + nsA(), "unshare", "--mount", "--propagation", "unchanged", "sh",
             "-c", "mount --make-rprivate /sys && mount -t sysfs sysfs /sys && exec \"$@\"", "sh", "env",
             "DISPLAY=" + on, "LANSCOUT_TRACE=1", "ASAN_OPTIONS=detect_leaks=0", "DEMO_SDK=2", "DEMO_OLD=1",
             "bash", std::string(SOURCE_DIR) + "/scripts/demo.sh", BUILD_DIR},
            1);
    }

    // Opens a message box in the demo's Lanscout: Modify with the form's
    // address empty says so.
    void openMessageBox(Trace& trace)
    {
        ASSERT_FALSE(
            trace.waitFor("trace: shown " + std::to_string(IDD_SCOUTDEMO_DIALOG), kDemoBoundMs).empty())
            << "Lanscout did not come up: " << trace.all();
        const Box modify = trace.control(IDD_SCOUTDEMO_DIALOG, IDC_MOTIFY);
        ASSERT_GT(modify.w, 0) << trace.all();
        Child input;
        ASSERT_TRUE(
            input.start({"env", "DISPLAY=" + display, "xdotool", "mousemove", std::to_string(modify.midX()),
                         std::to_string(modify.midY()), "click", "1"}));
        ASSERT_EQ(input.wait(10000), 0) << "xdotool did not finish";
        ASSERT_FALSE(trace.waitFor("trace: message shown", 10000).empty()) << "no box: " << trace.all();
    }

    // Checks that the ended demo, whose script ran as process `script`, left
    // no process, no namespace and no veth, then removes what a failed check
    // left, so that the machine stays clean.
    void expectNothingLeft(Child& demo, pid_t script)
    {
        const std::string pid = std::to_string(script);
        const std::string ns = "lanscout-demo-" + pid;
        const std::string hostCard = ("lsdemo" + pid + "a").substr(0, 15);
        // Every process of the demo wrote to the same pipe: its end means
        // that none is left.
        EXPECT_TRUE(demo.readAll(kDemoEndBoundMs)) << "a process of the demo is still running";
        struct stat info {};
        EXPECT_NE(stat(("/run/netns/" + ns).c_str(), &info), 0) << "the namespace " << ns << " is left";
        EXPECT_FALSE(netns::runQuiet("ip -n " + nsA() + " link show " + hostCard))
            << "the veth " << hostCard << " is left";
        demo.signalGroup(SIGKILL);
        netns::runQuiet("ip netns del " + ns);
    }

    Child xserver;
    std::string display;
};

TEST_F(DemoScriptTest, EachSignalEndsTheDemoAndLeavesNothingBehind)
{
    struct Case {
        const char* name;
        int signal;
        bool wholeGroup;  // Ctrl-C reaches every process of the terminal's group
        int status;       // the script's exit status
    };
    const Case cases[] = {
        {"Ctrl-C", SIGINT, true, 130},
        {"SIGTERM to the script", SIGTERM, false, 143},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Child demo;
        ASSERT_TRUE(startDemo(demo, display));
        const pid_t script = demo.id();
        const std::string ns = "lanscout-demo-" + std::to_string(script);
        Trace trace(demo);
        ASSERT_FALSE(trace.waitFor("demo: ", kDemoBoundMs).empty())
            << "the demo did not start: " << trace.all();
        struct stat info {};
        ASSERT_EQ(stat(("/run/netns/" + ns).c_str(), &info), 0) << "no namespace " << ns;
        openMessageBox(trace);
        if (HasFatalFailure())
            return;

        if (c.wholeGroup)
            demo.signalGroup(c.signal);
        else
            demo.signal(c.signal);
        // The status the script's trap ends with (-1: still running at the
        // bound).
        EXPECT_EQ(demo.wait(kDemoEndBoundMs), c.status) << trace.all();
        expectNothingLeft(demo, script);
        EXPECT_NE(trace.all().find("trace: message closed"), std::string::npos)
            << "Lanscout did not close its box: " << trace.all();
    }
}

// A Lanscout that cannot open its display ends at once with 2; the demo
// ends with that status, not with its cleanup's, and still removes what it
// made.
TEST_F(DemoScriptTest, ALanscoutThatCannotOpenItsDisplayEndsTheDemoWithItsStatus)
{
    Child demo;
    // Lanscout runs in the test's namespace, where nothing listens on the
    // first display's TCP port (the virtual X server listens on no port).
    ASSERT_TRUE(startDemo(demo, "127.0.0.1:0"));
    const pid_t script = demo.id();
    Trace trace(demo);
    // Past the script's own checks (no root ends it with 2 as well).
    ASSERT_FALSE(trace.waitFor("demo: ", kDemoBoundMs).empty()) << "the demo did not start: " << trace.all();
    EXPECT_EQ(demo.wait(kDemoEndBoundMs), 2) << trace.all();
    expectNothingLeft(demo, script);
}

}  // namespace
