// Starts the real Tallyset program under a virtual X server against the
// simulated netsdk device on 127.0.0.1 and keeps screenshots of its login
// dialog and its main dialog as test artifacts; and closes it with SIGTERM
// and SIGINT whatever is open, a message box included.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "channeltool/Resource.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EnvironmentSkip.h"

namespace {

using testsupport::ChildProcess;

// A close signal ends the program through its close path: the pipe its
// handlers write to wakes whatever loop runs. This bound only catches a
// program that does not end at all; it says nothing of speed, since a loaded
// sanitizer build may take seconds to tear the toolkit down.
constexpr int kEndBoundMs = 60000;
// A wait for what the program says is on the screen ends when it says so,
// or when the program ends. Its bound is CTest's time-out for the whole test
// program: a loaded sanitizer build took over 20 s to show a dialog, and
// only a program that never gets there reaches this.
constexpr int kProgramBoundMs = 600000;

// What the program's screen trace says once a dialog, or a message box, is
// on the screen and its loop runs.
std::string shown(int templateId)
{
    return "trace: shown " + std::to_string(templateId);
}
const char kMessageShown[] = "trace: message shown";

class TallysetScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : {"Xvfb", "import", "xwininfo"})
            if (!testsupport::onPath(program))
                SUITE_ENVIRONMENT_SKIP()
                    << program << " is missing (packages xvfb, imagemagick, x11-utils); no screen test";
        // The display number is chosen away from the low numbers that other
        // tests' servers take first; a server that cannot take it or cannot
        // be reached is started anew on the next one. The server must not
        // reset when the probing client leaves, or the program could meet it
        // in the middle of the reset.
        int first = 200 + static_cast<int>(getpid() % 400);
        for (int number = first; number < first + 5 && display.empty(); ++number) {
            xserver.stop();
            xserver.text.clear();
            std::string candidate = ":" + std::to_string(number);
            ASSERT_TRUE(xserver.start({"Xvfb", candidate, "-displayfd", "3", "-screen", "0", "1024x768x24",
                                       "-nolisten", "tcp", "-noreset"},
                                      3, true));
            if (!xserver.readUntil("\n", 20000))
                continue;
            if (query({"xwininfo", "-display", candidate, "-root"}).find("Map State") != std::string::npos)
                display = candidate;
        }
        ASSERT_FALSE(display.empty()) << "no virtual X server could be reached";
        ASSERT_TRUE(device.start({NETSDK_DEVICE_PROGRAM, "--port", "0"}, 1));
        ASSERT_TRUE(device.readUntil("\n", 20000)) << device.text;
        port = device.text.substr(device.text.rfind(':') + 1);
        port = port.substr(0, port.find_first_not_of("0123456789"));
    }

    // Starts the program with its screen trace on the pipe the test reads.
    bool startTool(ChildProcess& tool, const std::vector<std::string>& options)
    {
        std::vector<std::string> argv = {"env", "DISPLAY=" + display, "TALLYSET_TRACE=1",
                                         "ASAN_OPTIONS=detect_leaks=0", TALLYSET_PROGRAM};
        argv.insert(argv.end(), options.begin(), options.end());
        return tool.start(argv, 1);
    }

    // What a helper program printed (standard output), run to its end.
    static std::string query(const std::vector<std::string>& argv)
    {
        ChildProcess helper;
        if (!helper.start(argv, 1, true))
            return std::string();
        helper.readAll(20000);
        helper.wait(20000);
        return helper.text;
    }

    void screenshot(const std::string& file)
    {
        mkdir(ARTIFACT_DIR, 0755);
        std::string shot = std::string(ARTIFACT_DIR) + "/" + file;
        std::remove(shot.c_str());
        // A window on the screen may not be painted yet: an empty screen
        // compresses to a few hundred bytes, so the picture is taken again
        // until it shows something.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        struct stat info {};
        for (int attempt = 0; attempt < 300 && testsupport::millisecondsLeft(deadline) > 0; ++attempt) {
            ChildProcess camera;
            ASSERT_TRUE(camera.start({"import", "-display", display, "-window", "root", shot}));
            EXPECT_EQ(camera.wait(30000), 0);
            if (stat(shot.c_str(), &info) == 0 && info.st_size > 1000)
                break;
        }
        ASSERT_EQ(stat(shot.c_str(), &info), 0) << "no screenshot at " << shot;
        EXPECT_GT(info.st_size, 1000) << "the screen stayed empty";
    }

    ChildProcess xserver;
    ChildProcess device;
    std::string display;
    std::string port;
};

TEST_F(TallysetScreenTest, WithoutAnAddressTheLoginDialogIsShown)
{
    ChildProcess tool;
    ASSERT_TRUE(startTool(tool, {"/Uadmin", "/T" + port}));
    ASSERT_TRUE(tool.readUntil(shown(IDD_LOGIN), kProgramBoundMs)) << "no login dialog: " << tool.text;
    screenshot("tallyset_login.png");
    tool.signal(SIGTERM);
    EXPECT_EQ(tool.wait(kEndBoundMs), 0) << "the program did not close cleanly";
}

TEST_F(TallysetScreenTest, WithACommandLineTheMainDialogShowsTheDevicesSettings)
{
    ChildProcess tool;
    ASSERT_TRUE(startTool(tool, {"/A127.0.0.1", "/Uadmin", "/P9735", "/T" + port}));
    ASSERT_TRUE(tool.readUntil(shown(IDD_TALLYSET_DIALOG), kProgramBoundMs))
        << "no main dialog: " << tool.text;
    screenshot("tallyset_main.png");
    tool.signal(SIGTERM);
    EXPECT_EQ(tool.wait(kEndBoundMs), 0) << "the program did not close cleanly";
}

// A signal closes the program as its close box does, whatever is open: the
// box "Fail to login!!" (shown while the main dialog starts, before any
// loop of a dialog runs), the login dialog, the main dialog. The program
// ends by itself with 0, having cleaned up as on a normal close.
TEST_F(TallysetScreenTest, EachCloseSignalEndsTheProgramWhateverIsOpen)
{
    struct Situation {
        const char* name;
        std::vector<std::string> options;
        std::string onScreen;  // the trace line that says it is on the screen
    };
    const Situation situations[] = {
        {"the box \"Fail to login!!\"", {"/A127.0.0.1", "/Uadmin", "/Pwrong", "/T" + port}, kMessageShown},
        {"the login dialog", {"/Uadmin", "/T" + port}, shown(IDD_LOGIN)},
        {"the main dialog", {"/A127.0.0.1", "/Uadmin", "/P9735", "/T" + port}, shown(IDD_TALLYSET_DIALOG)},
    };
    for (const Situation& situation : situations)
        for (int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(situation.name) + ", signal " + std::to_string(signal));
            ChildProcess tool;
            ASSERT_TRUE(startTool(tool, situation.options));
            ASSERT_TRUE(tool.readUntil(situation.onScreen, kProgramBoundMs))
                << "nothing on the screen: " << tool.text;
            tool.signal(signal);
            // 0 only through the close path: the signal's own action would
            // end it with 128 + the signal's number.
            EXPECT_EQ(tool.wait(kEndBoundMs), 0)
                << "the program did not end through its close path (-1: still running at the bound)";
        }
}

}  // namespace
