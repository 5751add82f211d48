#include "platform/mfc/Shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

// How the opener ended, filled in by the thread that collects it.
struct OpenerExit {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    bool succeeded = false;
};

}  // namespace

bool spawnOpener(const std::string& target, int verdictMs)
{
    std::string program = "xdg-open";
    char* argv[] = {&program[0], const_cast<char*>(target.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    auto exit = std::make_shared<OpenerExit>();
    // Collect the opener when it ends, so that no zombie stays behind.
    std::thread([child, exit] {
        int status = 0;
        pid_t got = waitpid(child, &status, 0);
        std::lock_guard<std::mutex> lock(exit->mutex);
        exit->ended = true;
        exit->succeeded = got == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        exit->changed.notify_all();
    }).detach();
    // An opener that finds no handler ends at once with a failure; one that
    // is still running has started a handler.
    std::unique_lock<std::mutex> lock(exit->mutex);
    if (!exit->changed.wait_for(lock, std::chrono::milliseconds(verdictMs), [&] { return exit->ended; }))
        return true;
    return exit->succeeded;
}
