/*
 * Tests login and logout against a simulated device, from the request on the wire to the handle
 * the caller gets. A successful login registers a session under a new handle in the process-wide
 * manager; logout looks it up there, tells the device and removes it. Because that register is
 * shared by the tests, they compare handles and counts with earlier values and log out what they
 * logged in. Scripted replies and short timeouts produce the failures.
 */
#include <gtest/gtest.h>

#include "base/Scramble.h"
#include "protocol/DeviceSessionManager.h"
#include "tests/protocol/session/SessionFixtures.h"

namespace {

using simdevice::ReplyKind;

using LoginTest = LoginFixture;

// A refused login must neither write to the caller's handle nor use up a number, so the next
// success gets exactly first + 1.
TEST_F(LoginTest, HandlesCountUpAndFailedLoginsUseNone)
{
    int first = 0;
    ASSERT_EQ(login(&first), 0);
    EXPECT_GT(first, 0);
    int unused = -100;
    EXPECT_EQ(loginDevice(deviceInfoFor(device, "admin", "wrong"), 2000, &unused), -502);
    EXPECT_EQ(unused, -100);
    int second = 0;
    ASSERT_EQ(login(&second), 0);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(logoutDevice(first), 0);
    EXPECT_EQ(logoutDevice(second), 0);
}

TEST_F(LoginTest, LoginSendsScrambledCredentialsWithRequestIdZero)
{
    int handle = 0;
    ASSERT_EQ(login(&handle), 0);
    auto requests = device.requests();
    ASSERT_GE(requests.size(), 1u);
    const simdevice::ReceivedRequest& request = requests[0];
    EXPECT_EQ(request.commandId, 11001u);
    // There is no session id before the login has been answered, so the head carries 0.
    EXPECT_EQ(request.requestId, 0u);
    ASSERT_EQ(request.elements, std::vector<std::string>{"UserParam"});
    std::string user;
    std::string password;
    // The expected texts come from the same scrambling function, so this checks that it is applied
    // to both fields, not what it yields.
    ASSERT_TRUE(scrambleText("admin", user));
    ASSERT_TRUE(scrambleText("123456", password));
    EXPECT_EQ(request.firstAttributes.at("UserName"), user);
    EXPECT_EQ(request.firstAttributes.at("Password"), password);
    EXPECT_EQ(request.firstAttributes.at("Desc"), "");
    EXPECT_EQ(logoutDevice(handle), 0);
}

// The logout request uses the session id the device assigned, 7001, as its request id. The test's
// own pointer keeps the session object alive after it leaves the register, which lets it check
// that the id was reset to 0.
TEST_F(LoginTest, LogoutCarriesTheSessionIdAndASecondLogoutFails)
{
    int handle = 0;
    ASSERT_EQ(login(&handle), 0);
    SafePointer<SDKSession> session;
    ASSERT_TRUE(DeviceSessionManager::instance().findSession(handle, session));
    EXPECT_EQ(session->getSessionId(), 7001);
    EXPECT_EQ(logoutDevice(handle), 0);
    EXPECT_EQ(logoutDevice(handle), -3);
    EXPECT_EQ(session->getSessionId(), 0);
    ASSERT_EQ(device.requestCount(11003), 1u);
    for (const auto& request : device.requests()) {
        if (request.commandId == 11003) {
            EXPECT_EQ(request.requestId, 7001u);
        }
    }
    SafePointer<SDKSession> gone;
    EXPECT_FALSE(DeviceSessionManager::instance().findSession(handle, gone));
}

// Refusals by the device keep their code. A reply without a session id or with the wrong command
// becomes -501, and a closed connection -212.
TEST_F(LoginTest, RefusedLoginsGiveTheirCodes)
{
    struct Case {
        ReplyKind kind;
        int code;
        int expected;
    } cases[] = {
        {ReplyKind::ResultCode, -502, -502}, {ReplyKind::ResultCode, -517, -517},
        {ReplyKind::NoSessionId, 0, -501},   {ReplyKind::WrongCommand, 0, -501},
        {ReplyKind::Close, 0, -212},
    };
    // Compared afterwards to show that failed logins leave no session behind.
    size_t before = DeviceSessionManager::instance().sessionCount();
    for (const Case& c : cases) {
        device.script(11001, c.kind, c.code);
        int handle = -1;
        EXPECT_EQ(login(&handle), c.expected) << int(c.kind);
        EXPECT_EQ(handle, -1);
    }
    EXPECT_EQ(DeviceSessionManager::instance().sessionCount(), before);
}

TEST_F(LoginTest, LoginTimesOutOnASilentDevice)
{
    device.script(11001, ReplyKind::Silent);
    int handle = -1;
    EXPECT_EQ(login(&handle, kQuickTimeoutMs), -213);
}

TEST_F(LoginTest, EmptyCredentialsTravelAsEmptyTexts)
{
    simdevice::Options options;
    options.user = "";
    options.password = "";
    // A second device is needed, because the fixture's own expects other credentials.
    simdevice::SimDevice open(options);
    ASSERT_TRUE(open.start());
    int handle = 0;
    ASSERT_EQ(loginDevice(deviceInfoFor(open, "", ""), 2000, &handle), 0);
    EXPECT_EQ(open.requests()[0].firstAttributes.at("UserName"), "");
    EXPECT_EQ(logoutDevice(handle), 0);
}

// The caller's logout succeeds even if the device never answers: the session is removed all the
// same, so the second logout no longer finds it and gives -3.
TEST_F(LoginTest, LogoutOfASilentDeviceStillSucceeds)
{
    // The login is answered and may take its usual time on a loaded
    // machine; only the logout is meant to time out, and quickly.
    int handle = 0;
    ASSERT_EQ(login(&handle), 0);
    SafePointer<SDKSession> session;
    ASSERT_TRUE(DeviceSessionManager::instance().findSession(handle, session));
    session->setTimeout(kQuickTimeoutMs);
    device.script(11003, ReplyKind::Silent);
    EXPECT_EQ(logoutDevice(handle), 0);
    EXPECT_EQ(logoutDevice(handle), -3);
}

TEST_F(LoginTest, UnreachableDeviceGivesTheConnectError)
{
    // Taken while the device is still running, so the login tries an address where something was
    // listening until just now.
    DeviceInfoEx info = deviceInfoFor(device);
    device.stop();
    int handle = -1;
    EXPECT_EQ(loginDevice(info, 2000, &handle), -204);
    EXPECT_EQ(handle, -1);
}

// The check comes before any login request, as the count of 0 on the device shows; otherwise a
// session could be opened whose handle nobody receives.
TEST_F(LoginTest, MissingHandlePointerIsRefused)
{
    EXPECT_EQ(loginDevice(deviceInfoFor(device), 2000, nullptr), -4);
    EXPECT_EQ(device.requestCount(11001), 0u);
}

// With no factory for kind 3 the call gives -217 and leaves the transfer pointer null.
TEST_F(LoginTest, UnknownTransferKindHasNoFactory)
{
    SafePointer<ITransfer> transfer;
    EXPECT_EQ(connectTransfer(deviceInfoFor(device), 3, transfer, 1000), -217);
    EXPECT_TRUE(transfer.isNull());
}

// The fields are changed in place, and an empty password stays empty without making the call fail.
TEST(ScrambleUserParam, ScramblesBothFields)
{
    UserParam param;
    param.setUserName("admin");
    param.setPassword("");
    ASSERT_TRUE(scrambleUserParam(param));
    std::string user;
    ASSERT_TRUE(scrambleText("admin", user));
    EXPECT_EQ(param.getUserName(), user);
    EXPECT_EQ(param.getPassword(), "");
}

}  // namespace
