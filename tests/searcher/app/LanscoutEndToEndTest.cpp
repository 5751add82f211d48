// Starts the real Lanscout program under a virtual X server inside a network
// namespace of the test's own, lets a simulated older device announce itself
// from a second namespace, waits for its row, takes a screenshot of the
// screen as a test artifact and closes the program.
//
// The trial test then uses the dialog as a user would, with real X input
// (xdotool) against a dozen simulated devices: it finds the controls and
// reads what the dialog did from the program's screen trace
// (LANSCOUT_TRACE=1), and saves a screenshot of each case.
//
// The stall test stops the virtual X server for a few seconds right as the
// program's search starts and expects every simulated device in the list.
//
// The signal test closes the program with SIGTERM and SIGINT while its
// search runs and a message box is open.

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
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "searcher/app/ConfigFile.h"
#include "searcher/app/Resource.h"
#include "tests/searcher/NetnsFixture.h"
#include "tests/searcher/app/ProgramTrace.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/EnvironmentSkip.h"

namespace {

constexpr const char* kDeviceId = "E2E-DEV-1";
// A wait for what the program says it did (its dialog on the screen, the
// rows of the devices it found) ends when it says so, or when the program
// ends. Its bound is CTest's time-out for the whole test program: a loaded
// sanitizer build took most of a minute to bring the dialog up, and only a
// program that never gets there reaches this.
constexpr int kProgramBoundMs = 600000;
// Only a program that does not end at all misses this bound: the close is
// driven by the signal's pipe, and a loaded sanitizer build may take seconds
// to tear the toolkit down.
constexpr int kEndBoundMs = 60000;

using testsupport::millisecondsLeft;
using testsupport::onPath;
using Child = testsupport::ChildProcess;
using testsupport::Box;
using testsupport::Trace;

class LanscoutEndToEndTest : public NetnsFixture {
protected:
    void SetUp() override
    {
        for (const char* program : {"Xvfb", "import"})
            if (!onPath(program))
                SUITE_ENVIRONMENT_SKIP()
                    << program << " is missing (packages xvfb and imagemagick); no screen test here";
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

    // Saves a screenshot of the whole screen as ARTIFACT_DIR/<name>.png.
    void screenshot(const std::string& display, const std::string& name)
    {
        mkdir(ARTIFACT_DIR, 0755);
        std::string shot = std::string(ARTIFACT_DIR) + "/" + name + ".png";
        std::remove(shot.c_str());
        Child camera;
        ASSERT_TRUE(camera.start({"import", "-display", display, "-window", "root", shot}));
        EXPECT_EQ(camera.wait(30000), 0);
        struct stat info {};
        ASSERT_EQ(stat(shot.c_str(), &info), 0) << "no screenshot at " << shot;
        EXPECT_GT(info.st_size, 1000);
    }

    // Gives the simulated devices' card one address per device, from
    // 10.231.0.10 on, and a route for the discovery group.
    void addDeviceAddresses(int devices)
    {
        const std::string card = netns::NamespacePair::cardB;
        for (int i = 0; i < devices; ++i)
            ASSERT_TRUE(netns::runQuiet("ip -n " + nsB() + " addr add 10.231.0." + std::to_string(10 + i) +
                                        "/24 dev " + card));
        ASSERT_TRUE(netns::runQuiet("ip -n " + nsB() + " route add 224.0.0.0/4 dev " + card));
    }
    // Starts that many simulated devices of the command protocol
    // (DEMO-SDK-01 on) at the addresses addDeviceAddresses gave.
    void startDevices(int devices)
    {
        ASSERT_TRUE(device.start(
            {"ip", "netns", "exec", nsB(), SDKDEVICE_PROGRAM, "--card", netns::NamespacePair::cardB,
             "--first-ip", "10.231.0.10", "--sdk", std::to_string(devices), "--old", "0"},
            1));
        ASSERT_TRUE(device.readUntil(std::to_string(devices) + " devices", 10000)) << device.text;
    }

    Child xserver;
    Child device;
    Child program;
    Child camera;
};

// Keeps the test's own X server stopped while it lives and lets it go on
// when it goes, whatever happens in between.
class StoppedScreen {
public:
    explicit StoppedScreen(Child& server) : pid(server.id()) { stopped = pid > 0 && kill(pid, SIGSTOP) == 0; }
    ~StoppedScreen()
    {
        if (stopped)
            kill(pid, SIGCONT);
    }
    StoppedScreen(const StoppedScreen&) = delete;
    StoppedScreen& operator=(const StoppedScreen&) = delete;
    bool isStopped() const { return stopped; }

private:
    pid_t pid;
    bool stopped = false;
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
    ASSERT_TRUE(program.readUntil(std::string("listed device ") + kDeviceId, kProgramBoundMs))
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
    EXPECT_EQ(program.wait(kEndBoundMs), 0) << "the program did not close cleanly";
}

// The search starts before the dialog is on the screen, and the X server
// may keep the GUI thread waiting then: the devices found meanwhile are all
// listed once it answers again (each used to be dropped after 1 s, and its
// search did not report it again).
TEST_F(LanscoutEndToEndTest, EveryDeviceFoundWhileTheScreenStalledIsListed)
{
    constexpr int kDevices = 12;
    // Three times the old hand-over's wait.
    constexpr int kStallMs = 3000;
    addDeviceAddresses(kDevices);
    if (HasFatalFailure())
        return;
    std::string display = startDisplay();
    ASSERT_FALSE(display.empty()) << "the virtual X server did not start";
    startDevices(kDevices);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(program.start({"ip", "netns", "exec", nsA(), "env", "DISPLAY=" + display, "LANSCOUT_TRACE=1",
                               "ASAN_OPTIONS=detect_leaks=0", LANSCOUT_PROGRAM, "--search"},
                              1));
    Trace trace(program);
    ASSERT_FALSE(
        trace.waitFor("trace: search started " + std::to_string(IDD_MUTICAST_SEARCH), kProgramBoundMs)
            .empty())
        << "the search did not start: " << trace.all();
    {
        StoppedScreen stall(xserver);
        ASSERT_TRUE(stall.isStopped());
        // The stall; the program must live through it.
        ASSERT_EQ(program.wait(kStallMs), -1) << "the program ended while the screen was stopped";
    }
    // After the first row missing, the others are only looked for in what
    // came, so that every missing one is named.
    std::string missing;
    for (int n = 1; n <= kDevices; ++n) {
        char id[32];
        std::snprintf(id, sizeof id, "DEMO-SDK-%02d", n);
        if (!trace.seenOrWait(std::string("listed device ") + id, missing.empty() ? kProgramBoundMs : 0))
            missing += std::string(" ") + id;
    }
    EXPECT_TRUE(missing.empty()) << "no row for" << missing << ": " << trace.all();
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(kEndBoundMs), 0) << "the program did not close cleanly";
}

TEST_F(LanscoutEndToEndTest, UserTrialCasesBehaveOnTheScreen)
{
    if (!onPath("xdotool"))
        SUITE_ENVIRONMENT_SKIP() << "xdotool is missing (package xdotool); no test with real input here";
    constexpr int kDevices = 12;
    addDeviceAddresses(kDevices);
    if (HasFatalFailure())
        return;
    std::string display = startDisplay();
    ASSERT_FALSE(display.empty()) << "the virtual X server did not start";
    startDevices(kDevices);
    if (HasFatalFailure())
        return;
    // Standard error joins the trace, so that the toolkit's complaints show.
    ASSERT_TRUE(program.start(
        {"ip", "netns", "exec", nsA(), "env", "DISPLAY=" + display, "LANSCOUT_TRACE=1",
         "ASAN_OPTIONS=detect_leaks=0", "sh", "-c", "exec \"$0\" \"$@\" 2>&1", LANSCOUT_PROGRAM, "--search"},
        1));
    Trace trace(program);
    ASSERT_FALSE(
        trace.waitFor("trace: shown " + std::to_string(IDD_SCOUTDEMO_DIALOG), kProgramBoundMs).empty())
        << "the dialog did not come up: " << trace.all();
    // The devices in the order they were listed: row number n is listed[n-1].
    std::vector<std::string> listed;
    for (int n = 1; n <= kDevices; ++n) {
        char id[32];
        std::snprintf(id, sizeof id, "DEMO-SDK-%02d", n);
        ASSERT_TRUE(trace.seenOrWait(std::string("listed device ") + id, kProgramBoundMs))
            << "no row for " << id << ": " << trace.all();
    }
    {
        std::istringstream lines(trace.all());
        for (std::string line; std::getline(lines, line);) {
            size_t at = line.find("listed device ");
            if (at != std::string::npos)
                listed.push_back(line.substr(at + 14, line.find(' ', at + 14) - at - 14));
        }
    }
    ASSERT_EQ(listed.size(), static_cast<size_t>(kDevices));
    trace.waitFor("listed device " + listed.back(), 1000);

    std::string language;
    int languageNumber = 1;
    const std::string program_ = LANSCOUT_PROGRAM;
    const std::string ini = program_.substr(0, program_.rfind('/')) + "/config/SearcherToolConfig.ini";
    readLanguage(ini, languageNumber);
    auto text = [&](const char* key) {
        std::string value;
        readUIText(ini, languageNumber, key, value);
        return value;
    };

    auto xdo = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"env", "DISPLAY=" + display, "xdotool"});
        Child input;
        ASSERT_TRUE(input.start(args));
        ASSERT_EQ(input.wait(10000), 0) << "xdotool did not finish";
    };
    auto click = [&](int x, int y) {
        xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    };
    auto clickControl = [&](int dialogId, int controlId) {
        Box b = trace.control(dialogId, controlId);
        ASSERT_GT(b.w, 0) << "no place for control " << controlId;
        click(b.midX(), b.midY());
    };
    // Replaces the text of an edit as a user does: click, select all, type.
    auto typeInto = [&](int dialogId, int controlId, const std::string& value) {
        clickControl(dialogId, controlId);
        xdo({"key", "ctrl+a"});
        xdo({"type", value});
    };
    const Box dialogBox =
        Trace::box(trace.last("trace: dialog " + std::to_string(IDD_SCOUTDEMO_DIALOG) + " "));
    ASSERT_GT(dialogBox.w, 0);
    // A message box shows over the middle of the dialog: its text is read,
    // the screen is shot with it and it is answered with Return.
    auto answerMessage = [&](const std::string& expected, const std::string& shot) {
        std::string line = trace.waitFor("trace: message ", 15000);
        EXPECT_EQ(line, "trace: message " + expected);
        ASSERT_FALSE(trace.waitFor("trace: message shown", 5000).empty());
        screenshot(display, shot);
        xdo({"mousemove", std::to_string(dialogBox.midX()), std::to_string(dialogBox.midY()), "key",
             "Return"});
        ASSERT_FALSE(trace.waitFor("trace: message closed", 5000).empty()) << "the message box stayed open";
    };
    const std::string list = std::to_string(IDD_SCOUTDEMO_DIALOG) + " " + std::to_string(IDC_DEVICE_LIST);
    auto rowBox = [&](int row) {
        Box first = Trace::box(trace.last("trace: rows " + list + " " + std::to_string(kDevices) + " "));
        first.y += row * first.h;
        return first;
    };

    // Sorting "NO": by number, the header marker telling the direction.
    const Box listBox = trace.control(IDD_SCOUTDEMO_DIALOG, IDC_DEVICE_LIST);
    ASSERT_GT(listBox.w, 0);
    // The two clicks are apart by more than a double click's distance, so
    // that the header takes them as two.
    click(listBox.x + 12, listBox.y + 10);
    std::string line = trace.waitFor("trace: sorted column 0 ", 5000);
    EXPECT_EQ(line,
              "trace: sorted column 0 descending title NO\xE2\x96\xBC selected 0 order "
              "12,11,10,9,8,7,6,5,4,3,2,1");
    click(listBox.x + 36, listBox.y + 10);
    line = trace.waitFor("trace: sorted column 0 ", 5000);
    EXPECT_EQ(line,
              "trace: sorted column 0 ascending title NO\xE2\x96\xB2 selected 0 order "
              "1,2,3,4,5,6,7,8,9,10,11,12");
    screenshot(display, "lanscout_trial_sort_no");

    // Arrow keys: the form follows the row seen selected.
    Box row0 = rowBox(0);
    ASSERT_GT(row0.h, 0) << trace.all();
    click(row0.x + 100, row0.midY());
    EXPECT_FALSE(trace.waitFor("trace: form " + listed[0] + " ", 5000).empty()) << trace.all();
    xdo({"key", "Down", "Down"});
    EXPECT_FALSE(trace.waitFor("trace: form " + listed[2] + " ", 5000).empty()) << trace.all();
    // The list shows that one row selected, and no other (the list is
    // redrawn before the form is filled).
    std::vector<std::string> rows = trace.last("trace: rows " + list + " ");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "2") << "not the one row seen selected";
    screenshot(display, "lanscout_trial_arrow_keys");

    // Sorting again keeps that one row selected, now ninth from the top.
    click(listBox.x + 12, listBox.y + 10);
    line = trace.waitFor("trace: sorted column 0 ", 5000);
    EXPECT_EQ(line,
              "trace: sorted column 0 descending title NO\xE2\x96\xBC selected 1 order "
              "12,11,10,9,8,7,6,5,4,3,2,1");
    rows = trace.last("trace: rows " + list + " ");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "9") << "not the one row seen selected after the sort";

    // Modify with a sound address: it reaches the device of the selected
    // row, and the next search shows the row at its new address.
    typeInto(IDD_SCOUTDEMO_DIALOG, IDC_DEVICE_IP, "10.231.0.50");
    clickControl(IDD_SCOUTDEMO_DIALOG, IDC_MOTIFY);
    line = trace.waitFor("trace: modify ", 5000);
    EXPECT_EQ(line.rfind("trace: modify " + listed[2] + " ip 10.231.0.50 mask 255.255.255.0", 0), 0u) << line;
    EXPECT_EQ(trace.waitFor("trace: modify result", 15000), "trace: modify result 0");
    answerMessage(text("msg_motifySuccess"), "lanscout_trial_modify");
    EXPECT_TRUE(device.readUntil(listed[2] + " now at 10.231.0.50", 10000)) << device.text;
    EXPECT_FALSE(trace.waitFor("trace: row " + listed[2] + " at 10.231.0.50", 25000).empty())
        << "the next search did not show the new address";
    screenshot(display, "lanscout_trial_next_search");

    // Modify with "abc" under fixed addressing: refused before sending.
    typeInto(IDD_SCOUTDEMO_DIALOG, IDC_DEVICE_IP, "abc");
    clickControl(IDD_SCOUTDEMO_DIALOG, IDC_MOTIFY);
    answerMessage(text("msg_InvalidDeviceIP"), "lanscout_trial_modify_abc");
    // So is a mask that is not ones followed by zeros.
    typeInto(IDD_SCOUTDEMO_DIALOG, IDC_DEVICE_IP, "10.231.0.51");
    typeInto(IDD_SCOUTDEMO_DIALOG, IDC_SUBNET_MASK, "255.0.255.0");
    clickControl(IDD_SCOUTDEMO_DIALOG, IDC_MOTIFY);
    answerMessage(text("msg_InvalidSubnetMask"), "lanscout_trial_modify_mask");

    // After Clean All, Modify has no target even with a filled form.
    clickControl(IDD_SCOUTDEMO_DIALOG, IDC_CLEAN_ALL);
    EXPECT_FALSE(trace.waitFor("trace: rows " + list + " 0 ", 5000).empty());
    typeInto(IDD_SCOUTDEMO_DIALOG, IDC_DEVICE_IP, "10.231.0.60");
    typeInto(IDD_SCOUTDEMO_DIALOG, IDC_SUBNET_MASK, "255.255.255.0");
    clickControl(IDD_SCOUTDEMO_DIALOG, IDC_MOTIFY);
    answerMessage(text("msg_NoDeviceSelected"), "lanscout_trial_clean_all");
    // The multicast search stops, so that only the Active Search lists
    // devices from here on.
    clickControl(IDD_MUTICAST_SEARCH, IDC_MC_STOP);

    // Active Search: port 99999 is refused when the row is added.
    Box activeTab = Trace::box(trace.last("trace: tab " + std::to_string(IDD_SCOUTDEMO_DIALOG) + " " +
                                          std::to_string(IDC_TAB) + " 1 "));
    ASSERT_GT(activeTab.w, 0);
    click(activeTab.midX(), activeTab.midY());
    // An empty port is no integer: leaving the first address's field says
    // so in a box, and closing the box leaves the toolkit content.
    clickControl(IDD_ACTIVE_SEARCH, IDC_AS_PORT);
    xdo({"key", "ctrl+a", "BackSpace"});
    clickControl(IDD_ACTIVE_SEARCH, IDC_AS_BEGIN_IP);
    clickControl(IDD_ACTIVE_SEARCH, IDC_AS_END_IP);
    answerMessage("Please enter an integer.", "lanscout_trial_no_integer");
    typeInto(IDD_ACTIVE_SEARCH, IDC_AS_BEGIN_IP, "10.231.0.10");
    typeInto(IDD_ACTIVE_SEARCH, IDC_AS_END_IP, "10.231.0.30");
    typeInto(IDD_ACTIVE_SEARCH, IDC_AS_PORT, "99999");
    clickControl(IDD_ACTIVE_SEARCH, IDC_AS_ADD);
    answerMessage(text("msg_InvalidPort"), "lanscout_trial_port_99999");
    EXPECT_EQ(trace.waitFor("trace: ranges ", 5000), "trace: ranges 0");

    // The device that Modify moved answers the unicast search from its new
    // address: the Active Search lists it there (a row's address is where
    // the answer came from).
    typeInto(IDD_ACTIVE_SEARCH, IDC_AS_BEGIN_IP, "10.231.0.50");
    typeInto(IDD_ACTIVE_SEARCH, IDC_AS_END_IP, "10.231.0.50");
    typeInto(IDD_ACTIVE_SEARCH, IDC_AS_PORT, "30001");
    clickControl(IDD_ACTIVE_SEARCH, IDC_AS_ADD);
    EXPECT_EQ(trace.waitFor("trace: ranges ", 5000), "trace: ranges 1");
    clickControl(IDD_ACTIVE_SEARCH, IDC_AS_START);
    EXPECT_FALSE(trace.waitFor("listed device " + listed[2] + " at 10.231.0.50", 20000).empty())
        << "the Active Search did not find the moved device at its new address: " << device.text;
    screenshot(display, "lanscout_trial_active_search_moved");

    // Escape closes the dialog, which ends the program once the searches
    // have stopped.
    // (A click in the list's empty part gives the dialog the keyboard.)
    click(listBox.x + 100, listBox.y + listBox.h - 20);
    xdo({"key", "Escape"});
    EXPECT_TRUE(program.readAll(15000)) << "Escape did not close the program";
    EXPECT_EQ(program.wait(15000), 0) << "the program did not end cleanly";
    EXPECT_EQ(trace.all().find("CRITICAL"), std::string::npos) << trace.all();
    // Only the sound Modify reached a device.
    device.signal(SIGTERM);
    EXPECT_TRUE(device.readAll(10000));
    size_t commands = 0;
    for (size_t at = device.text.find("got a configuration command"); at != std::string::npos;
         at = device.text.find("got a configuration command", at + 1))
        ++commands;
    EXPECT_EQ(commands, 1u) << device.text;
    EXPECT_NE(device.text.find(listed[2] + " got a configuration command"), std::string::npos);
}

// A signal closes the program as Escape does, also while a message box is
// open: the box ends, the dialog closes, its searches stop and the program
// ends by itself with 0. The multicast search runs from the start
// (--search) and a device announces itself meanwhile, so that the searches
// have work when they are stopped (whether the device made it into the list
// does not matter here).
TEST_F(LanscoutEndToEndTest, EachCloseSignalEndsTheProgramWhileAMessageBoxIsOpen)
{
    if (!onPath("xdotool"))
        SUITE_ENVIRONMENT_SKIP() << "xdotool is missing (package xdotool); no signal test on the screen";
    std::string display = startDisplay();
    ASSERT_FALSE(display.empty()) << "the virtual X server did not start";
    ASSERT_TRUE(device.start(
        {"ip", "netns", "exec", nsB(), OLDDEVICE_PROGRAM, netns::NamespacePair::ipB, kDeviceId, "20", "60"}));
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        Child lanscout;
        ASSERT_TRUE(
            lanscout.start({"ip", "netns", "exec", nsA(), "env", "DISPLAY=" + display, "LANSCOUT_TRACE=1",
                            "ASAN_OPTIONS=detect_leaks=0", LANSCOUT_PROGRAM, "--search"},
                           1));
        Trace trace(lanscout);
        ASSERT_FALSE(
            trace.waitFor("trace: shown " + std::to_string(IDD_SCOUTDEMO_DIALOG), kProgramBoundMs).empty())
            << "the dialog did not come up: " << trace.all();
        // Modify with the form's address empty says so in a box.
        const Box modify = trace.control(IDD_SCOUTDEMO_DIALOG, IDC_MOTIFY);
        ASSERT_GT(modify.w, 0) << trace.all();
        Child input;
        ASSERT_TRUE(
            input.start({"env", "DISPLAY=" + display, "xdotool", "mousemove", std::to_string(modify.midX()),
                         std::to_string(modify.midY()), "click", "1"}));
        ASSERT_EQ(input.wait(10000), 0) << "xdotool did not finish";
        ASSERT_FALSE(trace.waitFor("trace: message shown", 10000).empty()) << "no box: " << trace.all();

        lanscout.signal(signal);
        // 0 only through the close path (the signal's own action would end
        // it with 128 + its number), which closed the box.
        EXPECT_EQ(lanscout.wait(kEndBoundMs), 0)
            << "the program did not end through its close path (-1: still running at the bound): "
            << trace.all();
        EXPECT_TRUE(lanscout.readAll(5000));
        EXPECT_NE(trace.all().find("trace: message closed"), std::string::npos) << trace.all();
    }
}

}  // namespace
