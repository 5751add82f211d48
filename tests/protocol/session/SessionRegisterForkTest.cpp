// A program that forks while one of its threads uses the process-wide
// session register: each child ends as a program does, destroying the
// register at its exit, with its own status.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "base/HoldNew.h"
#include "base/QKThread.h"
#include "protocol/DeviceSessionManager.h"
#include "tests/support/ForkedChild.h"

// The children of these tests skip the leak check at their exit (see
// testsupport::inForkedChild); every other process of the program keeps it.
extern "C" __attribute__((visibility("default"), used)) int __lsan_is_turned_off()
{
    return testsupport::inForkedChild ? 1 : 0;
}

namespace {

constexpr int kForkChildStatus = 7;
constexpr int kForks = 10;
constexpr int kLookedUpHandle = 990001;

// Looks a session up over and over, as the requests of a busy program do,
// holding the register's lock for most of its time.
class RegisterUser : public QKThread {
public:
    RegisterUser() : QKThread("register user") {}
    std::atomic<bool> stopRequested{false};
    std::atomic<uint64_t> lookups{0};

protected:
    int run() override
    {
        releaseStartedGate();
        SafePointer<SDKSession> found;
        while (!stopRequested) {
            DeviceSessionManager::instance().findSession(kLookedUpHandle, found);
            ++lookups;
        }
        return 0;
    }
};

TEST(SessionRegisterFork, EachChildEndsWithItsOwnStatusWhileAThreadOfTheParentUsesTheRegister)
{
    DeviceSessionManager& manager = DeviceSessionManager::instance();
    manager.addSession(kLookedUpHandle, holdNew<SDKSession>(std::make_unique<SDKSession>()));
    RegisterUser user;
    ASSERT_EQ(user.start(), 0);
    // Forks while the user looks sessions up, not before it began.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (user.lookups.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const bool looking = user.lookups.load() > 0;
    int ended = 0;
    for (int fork = 0; looking && fork < kForks; ++fork) {
        const testsupport::ForkedChildEnd end = testsupport::runForkedChild([] { return kForkChildStatus; });
        if (end.exitStatus() != kForkChildStatus) {
            ADD_FAILURE() << "fork " << fork + 1 << ": the child ended with " << end.exitStatus()
                          << " (-1: it still waited at the bound, for the register's lock)";
            break;
        }
        ++ended;
    }
    user.stopRequested = true;
    user.join();
    EXPECT_TRUE(looking) << "the register's user did not begin";
    EXPECT_EQ(ended, kForks);

    SafePointer<SDKSession> found;
    EXPECT_TRUE(manager.findSession(kLookedUpHandle, found)) << "the parent's register still answers";
    manager.removeSession(kLookedUpHandle);
    manager.stopKeepAlive();
}

}  // namespace
