// Starts the real Lanscout program under a virtual X server inside a network
// namespace of the test's own, lets a simulated older device announce itself
// from a second namespace, waits for its row, takes a screenshot of the
// screen as a test artifact and closes the program.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/searcher/NetnsFixture.h"
#include "tests/support/ChildProcess.h"

namespace {

constexpr const char* kDeviceId = "E2E-DEV-1";

using testsupport::millisecondsLeft;
using testsupport::onPath;
using Child = testsupport::ChildProcess;

class LanscoutEndToEndTest : public NetnsFixture {
protected:
    void SetUp() override
    {
        for (const char* program : {"Xvfb", "import"})
            if (!onPath(program))
                GTEST_SKIP() << program << " is missing (packages xvfb and imagemagick); no screen test here";
        NetnsFixture::SetUp();
    }

    // Starts the virtual X server; its display number, or "" on failure.
    std::string startDisplay()
    {
        if (!xserver.start({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, 3))
            return "";
        if (!xserver.readUntil("\n", 20000))
            return "";
        return ":" + xserver.text.substr(0, xserver.text.find('\n'));
    }

    Child xserver;
    Child device;
    Child program;
    Child camera;
};

TEST_F(LanscoutEndToEndTest, AnnouncedDeviceIsListedAndShown)
{
    std::string display = startDisplay();
    ASSERT_FALSE(display.empty()) << "the virtual X server did not start";

    ASSERT_TRUE(device.start(
        {"ip", "netns", "exec", nsB(), OLDDEVICE_PROGRAM, netns::NamespacePair::ipB, kDeviceId, "20", "60"}));
    ASSERT_TRUE(program.start({"ip", "netns", "exec", nsA(), "env", "DISPLAY=" + display,
                               "ASAN_OPTIONS=detect_leaks=0", LANSCOUT_PROGRAM, "--search"},
                              1));
    ASSERT_TRUE(program.readUntil(std::string("listed device ") + kDeviceId, 30000))
        << "no row for the device; the program said: " << program.text;
    EXPECT_NE(program.text.find(std::string(kDeviceId) + " at " + netns::NamespacePair::ipB),
              std::string::npos);

    mkdir(ARTIFACT_DIR, 0755);
    std::string shot = std::string(ARTIFACT_DIR) + "/lanscout_e2e.png";
    std::remove(shot.c_str());
    ASSERT_TRUE(camera.start({"import", "-display", display, "-window", "root", shot}));
    EXPECT_EQ(camera.wait(30000), 0);
    struct stat info {};
    ASSERT_EQ(stat(shot.c_str(), &info), 0) << "no screenshot at " << shot;
    EXPECT_GT(info.st_size, 1000);

    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(15000), 0) << "the program did not close cleanly";
}

}  // namespace
