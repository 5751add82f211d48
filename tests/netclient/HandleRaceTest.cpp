#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "netclient/ChannelOpen.h"
#include "netclient/ClientTCP.h"
#include "netclient/Login.h"
#include "netclient/ObjectBase.h"
#include "tools/commdev/CommDevice.h"

namespace {

class LoginOwner : public CObjectBase {
public:
    bool IsKindOf(ObjectKind kind) const override { return kind == ObjectKind::login; }
};

// A holder keeps the channel, and so the owner, alive past the connection's
// own reference; the owner leaves with the holder's release.
TEST(HandleRaceTest, HolderOutlivesTheConnectionsReference)
{
    auto* owner = new LoginOwner;
    auto* channel = new ClientTCP;
    channel->Bind(owner);
    channel->AddRef();
    HandleRef held = CheckHandle(ObjectKind::login, owner);
    ASSERT_TRUE(held);
    channel->Release();  // the connection ends while the call runs
    EXPECT_TRUE(owner->IsAlive());
    EXPECT_EQ(owner->GetChannel(), channel);
    EXPECT_EQ(CheckHandle(ObjectKind::login, owner).get(), owner);  // still a handle
    held.Reset();
    EXPECT_FALSE(owner->IsAlive());
    EXPECT_EQ(CheckHandle(ObjectKind::login, owner).get(), nullptr);
}

// Close versus call: one thread takes the session's handle and reads it
// while another closes the session. Every call either finds the object
// whole or is refused; after the close the handle stays refused. Run under
// AddressSanitizer and ThreadSanitizer.
TEST(HandleRaceTest, CloseWhileCallsTakeTheHandle)
{
    ChannelTimes::Set(-1, 2000, 2000);
    ChannelBase::SetReplyWaitMs(3000);
    CommDevice device{CommDevice::Script()};
    ASSERT_TRUE(device.Start());
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        auto* channel = new ClientTCP;
        auto* login = new CLogin(channel, nullptr);
        channel->AddRef();
        ASSERT_EQ(login->Login("127.0.0.1", device.Port(), "ID", "admin", "12345", 7, nullptr), 0);
        channel->Release();

        // The caller runs until it is refused; how long the close takes
        // depends on the machine's load, so the bound is only a safety net.
        constexpr int kMostCalls = 50000000;
        std::atomic<bool> started{false};
        std::atomic<bool> closed{false};
        int calls = 0;
        std::thread caller([&] {
            for (; calls < kMostCalls; ++calls) {
                const bool afterClose = closed.load();
                HandleRef held = CheckHandle(ObjectKind::login, login);
                started = true;
                if (!held)
                    return;
                if (afterClose) {
                    ADD_FAILURE() << "the handle was given out after the close returned";
                    return;
                }
                if (held.As<CLogin>()->ServerInfo().userValue != 7)
                    ADD_FAILURE() << "a torn session";
            }
        });
        std::thread closer([&] {
            for (int spin = 0; spin < 1000000 && !started.load(); ++spin)
                std::this_thread::yield();
            if (HandleRef held = CheckHandle(ObjectKind::login, login))
                held.As<CLogin>()->Logout();
            closed = true;
        });
        closer.join();
        caller.join();
        EXPECT_LT(calls, kMostCalls) << "the close never reached the caller";
        EXPECT_EQ(CheckHandle(ObjectKind::login, login).get(), nullptr);
    }
    ChannelBase::SetReplyWaitMs(10000);
}

}  // namespace
