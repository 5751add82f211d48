#include "player/PlayerThreads.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/PlayClock.h"
#include "tests/support/StandardError.h"
#include "tests/support/TemporaryFolder.h"

namespace {

// A clock whose timed waits last at most a short real time; a wait whose
// condition stays false then moves the clock to its deadline.
class JumpClock : public vidplay::PlayClock {
public:
    uint64_t nowMs() override { return now.load(); }
    void sleepMs(uint64_t ms) override { now += ms; }
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadlineMs,
                   const std::function<bool()>& pred) override
    {
        bool met = cv.wait_for(lock, std::chrono::milliseconds(50), pred);
        if (!met && now.load() < deadlineMs)
            now = deadlineMs;
        return met;
    }
    std::atomic<uint64_t> now{0};
};

// Loops that end when told; the decode loop can be made to ignore it or to
// throw.
class TestThreads : public vidplay::PlayerThreads {
public:
    ~TestThreads() override { destroyed->store(true); }

    std::atomic<int> passes[3] = {{0}, {0}, {0}};
    std::atomic<bool> stuck{false};
    std::atomic<bool> throws{false};
    std::shared_ptr<std::atomic<bool>> destroyed = std::make_shared<std::atomic<bool>>(false);
    // Outlives the object: the test opens it after letting go of the object.
    struct Latch {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        void Open()
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                open = true;
            }
            opened.notify_all();
        }
    };
    std::shared_ptr<Latch> latch = std::make_shared<Latch>();

protected:
    void Loop(Which which)
    {
        while (WaitWhileRunning(which, 1))
            ++passes[which];
    }
    void DisplayLoop() override { Loop(kDisplay); }
    void AudioLoop() override { Loop(kAudio); }
    void DecodeLoop() override
    {
        if (throws)
            throw std::runtime_error("decode failed");
        if (stuck) {
            std::shared_ptr<Latch> l = latch;
            std::unique_lock<std::mutex> lock(l->mutex);
            l->opened.wait_for(lock, std::chrono::seconds(20), [&l] { return l->open; });
            return;
        }
        Loop(kDecode);
    }
};

TEST(PlayerThreads, StartStopStartRunsAllThreeAgain)
{
    int detached = vidplay::PlayerThreads::DetachedThreads();
    auto t = std::make_shared<TestThreads>();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(t->StartThreads());
        EXPECT_TRUE(t->ThreadsRunning());
        EXPECT_TRUE(t->StartThreads());  // already running: success
        for (auto which : {TestThreads::kDisplay, TestThreads::kAudio, TestThreads::kDecode})
            EXPECT_TRUE(t->IsRunning(which));
        t->StopThreads();
        EXPECT_FALSE(t->ThreadsRunning());
        for (auto which : {TestThreads::kDisplay, TestThreads::kAudio, TestThreads::kDecode})
            EXPECT_FALSE(t->IsRunning(which));
    }
    EXPECT_EQ(vidplay::PlayerThreads::DetachedThreads(), detached);
}

TEST(PlayerThreads, ABodyThatThrowsEndsOnlyItsThread)
{
    int detached = vidplay::PlayerThreads::DetachedThreads();
    auto t = std::make_shared<TestThreads>();
    t->throws = true;
    ASSERT_TRUE(t->StartThreads());
    t->StopThreads();
    EXPECT_FALSE(t->ThreadsRunning());
    EXPECT_EQ(vidplay::PlayerThreads::DetachedThreads(), detached);
}

TEST(PlayerThreads, AThreadThatDoesNotEndIsLeftRunningWithItsObjectAlive)
{
    JumpClock clock;
    vidplay::PlayClock* former = vidplay::setPlayClock(&clock);
    auto t = std::make_shared<TestThreads>();
    std::shared_ptr<std::atomic<bool>> destroyed = t->destroyed;
    t->stuck = true;
    ASSERT_TRUE(t->StartThreads());
    uint64_t before = clock.nowMs();
    int detachedBefore = vidplay::PlayerThreads::DetachedThreads();
    int runningBefore = vidplay::PlayerThreads::DetachedThreadsRunning();
    int objectsBefore = vidplay::PlayerThreads::Objects();
    t->StopThreads();
    EXPECT_GE(clock.nowMs() - before, vidplay::PlayerThreads::kStopWaitMs);
    // The stuck thread at least; on a loaded machine another one may miss
    // this clock's short real wait too, and is then left to end by itself.
    EXPECT_GE(vidplay::PlayerThreads::DetachedThreads(), detachedBefore + 1);
    EXPECT_GE(vidplay::PlayerThreads::DetachedThreadsRunning(), runningBefore + 1);
    EXPECT_FALSE(vidplay::PlayerThreads::WaitForDetachedThreads(0));
    EXPECT_FALSE(t->ThreadsRunning());
    // While it runs, the threads cannot start again beside it.
    EXPECT_FALSE(t->StartThreads());
    // The caller lets go; the stuck thread still holds the object.
    std::shared_ptr<TestThreads::Latch> latch = t->latch;
    t.reset();
    EXPECT_FALSE(destroyed->load());
    latch->Open();
    // It ends by itself, counts itself out and lets its object go.
    EXPECT_TRUE(vidplay::PlayerThreads::WaitForDetachedThreads(60000));
    EXPECT_EQ(vidplay::PlayerThreads::DetachedThreadsRunning(), 0);
    EXPECT_TRUE(destroyed->load());
    EXPECT_EQ(vidplay::PlayerThreads::Objects(), objectsBefore - 1);
    vidplay::setPlayClock(former);
}

// In a child process of its own: the library's log is the first file
// VIDPLAY_LOG names in a process, and the stuck thread is left behind when
// the child exits. The child is this program started again (not a fork: a
// fork of a process with threads may start no thread under the thread
// sanitizer), which runs only this case, the marker set.
constexpr char kLeftRunningChild[] = "PLAYER_THREADS_LEFT_RUNNING_CHILD";

TEST(PlayerThreads, AThreadLeftRunningIsReportedInTheLibraryLogNotOnStandardError)
{
    if (std::getenv(kLeftRunningChild) != nullptr) {
        JumpClock clock;
        vidplay::setPlayClock(&clock);
        auto t = std::make_shared<TestThreads>();
        t->stuck = true;
        const bool started = t->StartThreads();
        t->StopThreads();
        std::fflush(stderr);
        ::_exit(started && vidplay::PlayerThreads::DetachedThreads() >= 1 ? 0 : 1);
    }
    const testsupport::TemporaryFolder folder("vidplay_log_");
    const std::string logPath = folder.file("log"), errPath = folder.file("stderr");
    const int logFile = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(logFile, 0);
    ::close(logFile);
    const int errFile = ::open(errPath.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(errFile, 0);
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string filter =
        "--gtest_filter=PlayerThreads.AThreadLeftRunningIsReportedInTheLibraryLogNotOnStandardError";
    std::vector<char*> argv = {self, filter.data(), nullptr};
    std::vector<std::string> env = {std::string(kLeftRunningChild) + "=1",
                                    std::string("VIDPLAY_LOG=") + logPath};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "VIDPLAY_LOG=", 12) != 0)
            env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errFile, 2);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, self, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(errFile);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string log = fileText(logPath), err = fileText(errPath);
    EXPECT_EQ(err, "");
    EXPECT_NE(log.find("decode thread still running 1000 ms after its stop; left to end by itself"),
              std::string::npos)
        << log;
}

}  // namespace
