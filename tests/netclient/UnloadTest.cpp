#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "netclient/DevlinkApi.h"
#include "tools/commdev/CommDevice.h"

namespace {

// SIGUSR2 blocked marks the threads the library makes: a new thread takes
// the signal mask of the thread that makes it (the device's threads come
// from its own accept thread, which does not block it).
constexpr int kMarker = SIGUSR2;

// The threads of this process that block the marker signal and not the
// others.
int MarkedThreads()
{
    int marked = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(std::string("/proc/self/task/") + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigBlk:", 0) != 0)
                continue;
            const unsigned long long blocked = std::strtoull(line.c_str() + 7, nullptr, 16);
            // A thread that blocks every signal (a sanitizer's own) is none
            // of the library's.
            if ((blocked & (1ull << (kMarker - 1))) != 0 && (blocked & (1ull << (SIGUSR1 - 1))) == 0) {
                ++marked;
                std::ifstream syscallLine(std::string("/proc/self/task/") + entry->d_name + "/syscall");
                std::string text;
                std::getline(syscallLine, text);
                std::fprintf(stderr, "left: thread %s, system call %s\n", entry->d_name, text.c_str());
            }
        }
    }
    closedir(tasks);
    return marked;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::_Exit(1);
}

// Loads the library, closes sessions so that their receive threads go back
// to its thread cache, and unloads it at once: by the time dlclose returns
// no thread the library made may be left (it would run unmapped code).
void UnloadWhileThreadsReturn()
{
    CommDevice device{CommDevice::Script()};
    if (!device.Start())
        Fail("the device did not start");
    sigset_t marker;
    sigemptyset(&marker);
    sigaddset(&marker, kMarker);
    pthread_sigmask(SIG_BLOCK, &marker, nullptr);

    void* library = dlopen(DEVLINK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        Fail(dlerror());
    auto init = reinterpret_cast<decltype(&NET_InitLib)>(dlsym(library, "NET_InitLib"));
    auto release = reinterpret_cast<decltype(&NET_ReleaseLib)>(dlsym(library, "NET_ReleaseLib"));
    auto login = reinterpret_cast<decltype(&NET_Login)>(dlsym(library, "NET_Login"));
    auto logout = reinterpret_cast<decltype(&NET_Logout)>(dlsym(library, "NET_Logout"));
    if (!init || !release || !login || !logout)
        Fail("an export is missing");
    if (init(nullptr, 0x400, 0, 0, 0, nullptr) != 0)
        Fail("NET_InitLib failed");
    for (int round = 0; round < 4; ++round) {
        void* handles[16] = {};
        for (void*& handle : handles) {
            if (login("127.0.0.1", device.Port(), "ID", "admin", "12345", 0, &handle, nullptr) != 0)
                Fail("NET_Login failed");
        }
        for (void* handle : handles)
            logout(handle);
    }
    // The sessions' receive threads, let go by the logouts, may still be on
    // their way back when the library goes.
    release();
    if (dlclose(library) != 0)
        Fail(dlerror());
    if (dlopen(DEVLINK_LIBRARY, RTLD_NOW | RTLD_NOLOAD) != nullptr)
        Fail("the library stayed loaded");
    pthread_sigmask(SIG_UNBLOCK, &marker, nullptr);
    const int left = MarkedThreads();
    if (left != 0) {
        std::fprintf(stderr, "%d threads of the library outlived its unload\n", left);
        std::_Exit(1);
    }
    device.Stop();
    std::_Exit(0);
}

// In a process of its own: the other tests keep the library loaded.
TEST(DevlinkUnload, NoThreadOfTheLibraryOutlivesItsUnload)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(UnloadWhileThreadsReturn(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
