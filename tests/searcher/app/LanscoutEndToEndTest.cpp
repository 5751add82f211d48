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

extern char** environ;

namespace {

constexpr const char* kDeviceId = "E2E-DEV-1";

int64_t millisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : left.count();
}

// True when program is found on the PATH.
bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path == nullptr ? "/usr/bin:/bin" : path;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        std::string folder =
            folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// A child process started without a shell, optionally with its standard
// output (or another descriptor) on a pipe that the test reads.
class Child {
public:
    ~Child() { stop(); }

    // Starts argv; the child's descriptor childFd (1 for standard output,
    // -1 for none) goes to a pipe the test reads.
    bool start(const std::vector<std::string>& argv, int childFd = -1)
    {
        int pipeFds[2] = {-1, -1};
        if (childFd >= 0 && pipe2(pipeFds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (childFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, pipeFds[1], childFd);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (childFd >= 0) {
            close(pipeFds[1]);
            output = pipeFds[0];
        }
        if (rc != 0) {
            pid = -1;
            return false;
        }
        pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        return true;
    }

    // Reads the pipe until text holds needle or the time is up.
    bool readUntil(const std::string& needle, int timeoutMs)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (text.find(needle) == std::string::npos) {
            pollfd p{output, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(millisecondsLeft(deadline))) <= 0)
                return false;
            char buffer[512];
            ssize_t n = read(output, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            text.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    // Waits up to timeoutMs for the child's end; its exit status, or -1.
    int wait(int timeoutMs)
    {
        if (pid <= 0)
            return -1;
        if (pidFd >= 0) {
            pollfd p{pidFd, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0)
                return -1;
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid)
            return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void signal(int number)
    {
        if (pid > 0)
            kill(pid, number);
    }

    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            if (wait(5000) < 0 && pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                pid = -1;
            }
        }
        if (output >= 0)
            close(output);
        if (pidFd >= 0)
            close(pidFd);
        output = pidFd = -1;
    }

    std::string text;

private:
    pid_t pid = -1;
    int pidFd = -1;
    int output = -1;
};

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
