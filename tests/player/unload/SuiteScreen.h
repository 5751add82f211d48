#pragma once

// A virtual X server shared by a test suite's hosts.

#include <xcb/xcb.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/EnvironmentSkip.h"
#include "tests/support/VirtualScreen.h"

namespace loadtest {

// Starts Xvfb once for the suite; a test skips where it is missing. An X
// server resets itself when its last client leaves, and resets the
// connections that come meanwhile: a connection of the suite's own keeps it
// from resetting between one host and the next.
class SuiteScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("AV_LOG_FORCE_NOCOLOR", "1", 1);
        if (!testsupport::onPath("Xvfb"))
            return;
        screen_ = new testsupport::VirtualScreen;
        if (!screen_->display().empty())
            keeper_ = xcb_connect(screen_->display().c_str(), nullptr);
    }
    static void TearDownTestSuite()
    {
        if (keeper_ != nullptr)
            xcb_disconnect(keeper_);
        keeper_ = nullptr;
        delete screen_;
        screen_ = nullptr;
    }
    void SetUp() override
    {
        if (screen_ == nullptr)
            SUITE_ENVIRONMENT_SKIP() << "Xvfb is missing; no screen test here";
        ASSERT_FALSE(screen_->display().empty()) << "Xvfb did not start";
    }
    // Whether SetUp let the test go on: a derived SetUp returns when not.
    static bool ScreenReady() { return !IsSkipped() && !HasFatalFailure(); }

    static inline testsupport::VirtualScreen* screen_ = nullptr;
    static inline xcb_connection_t* keeper_ = nullptr;
};

}  // namespace loadtest
