#include <gtest/gtest.h>

#include "tests/protocol/session/SessionFixtures.h"

namespace {

// Alone in its program: the handle counter starts with the process.
using LoginHandleTest = LoginFixture;

TEST_F(LoginHandleTest, FirstLoginOfTheProcessGetsHandleOne)
{
    int refused = 0;
    EXPECT_EQ(loginDevice(deviceInfoFor(device, "nobody", "x"), 2000, &refused), -502);
    int handle = 0;
    ASSERT_EQ(login(&handle), 0);
    EXPECT_EQ(handle, 1);
    ASSERT_EQ(login(&handle), 0);
    EXPECT_EQ(handle, 2);
    EXPECT_EQ(logoutDevice(1), 0);
    EXPECT_EQ(logoutDevice(2), 0);
}

}  // namespace
