#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/HoldNew.h"
#include "model/device/DeviceIdentity.h"
#include "protocol/CommandHeadParser.h"
#include "protocol/Login.h"
#include "protocol/SDKSession.h"
#include "protocol/TransferFactoryMap.h"
#include "registration/AllDomains.h"
#include "tools/simdevice/SimDevice.h"

// Receive time-out for the requests that are meant to time out: long enough
// for a loopback answer, short enough to keep the tests fast.
constexpr int kQuickTimeoutMs = 60;

inline DeviceInfoEx deviceInfoFor(const simdevice::SimDevice& device, const std::string& user = "admin",
                                  const std::string& password = "123456")
{
    DeviceInfoEx info;
    InetAddr addr;
    addr.setIP(device.host());
    addr.setPORT(device.port());
    addr.setIPProtoVer(1);
    info.setDeviceAddr(addr);
    info.setUserID(user);
    info.setPassword(password);
    return info;
}

// A simulated device and one session connected to it (not logged in).
class DeviceSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(registerAllDomains()); }

    void SetUp() override
    {
        ASSERT_TRUE(device.start());
        registerTCPTransferFactory();
        ASSERT_EQ(connectTransfer(deviceInfoFor(device), kTcpTransferKind, transfer, 2000), 0);
        transfer->setHeadParser(
            holdNew<ICommandHeadParser>(std::unique_ptr<ICommandHeadParser>(createCommandHeadParser(1))));
        session = holdNew<SDKSession>(std::make_unique<SDKSession>());
        session->setDeviceInfo(deviceInfoFor(device));
        session->setTransfer(transfer);
        session->setTimeout(2000);
    }

    int request(int commandId, CommandBodyList& answer)
    {
        CommandBodyList body;
        return session->request(commandId, body, answer);
    }

    simdevice::SimDevice device;
    SafePointer<ITransfer> transfer;
    SafePointer<SDKSession> session;
};

#include <future>

#include "base/Clock.h"
#include "protocol/DeviceSessionManager.h"

// A simulated device and a fake process clock for tests that log in through
// the process-wide session manager: its keep-alive thread then waits on the
// fake clock and is stopped at the end of the test.
class LoginFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(registerAllDomains()); }

    void SetUp() override { ASSERT_TRUE(device.start()); }

    void TearDown() override
    {
        // stop() waits on the process clock; let the fake one run for it.
        auto stopper =
            std::async(std::launch::async, [] { DeviceSessionManager::instance().stopKeepAlive(); });
        clock.setAutoAdvance(true);
        stopper.get();
    }

    int login(int* handle, int timeoutMs = 2000)
    {
        return loginDevice(deviceInfoFor(device), timeoutMs, handle);
    }

    FakeClock clock{1000};
    ScopedProcessClock useClock{&clock};
    simdevice::SimDevice device;
};
