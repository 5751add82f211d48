#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "model/registry/DomainFactory.h"
#include "tests/protocol/session/SessionFixtures.h"

namespace {

// Alone in its program, and nothing here registers a class: the registry has
// to fill itself on first use, and the protocol code has to bring the command
// bodies, or the login cannot build its request.
class UnregisteredStartTest : public LoginFixture {
protected:
    static void SetUpTestSuite() {}
};

TEST_F(UnregisteredStartTest, FirstLookUpsOnManyThreadsAllFindTheModelClasses)
{
    constexpr int kThreads = 8;
    std::atomic<int> waiting{kThreads};
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            // Start together, so that several threads make the first look-up.
            --waiting;
            for (int spin = 0; spin < 100000000 && waiting.load() > 0; ++spin)
                std::this_thread::yield();
            std::unique_ptr<BaseDomain> object(DomainFactory::createDomainByName("HostNetwork"));
            std::unique_ptr<BaseDomain> list(DomainFactory::createDomainByName("HostNetworkList"));
            if (object && list && object->getTypeId() == 410)
                ++found;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(found.load(), kThreads);
}

TEST_F(UnregisteredStartTest, LoginWorksWithoutARegistrationCall)
{
    int handle = 0;
    ASSERT_EQ(login(&handle), 0);
    EXPECT_GT(handle, 0);
    EXPECT_EQ(logoutDevice(handle), 0);
}

}  // namespace
