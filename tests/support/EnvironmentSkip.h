#pragma once

// Tests that need what a machine may lack (network namespaces, a multicast
// route on the loopback card, a virtual X server) skip with a reason where
// they cannot run, so a developer without root still gets a green run. CI
// runs as root with every package installed, and there such a skip would
// hide that the network and screen proofs did not run: with SUITE_NO_SKIP set
// (to anything but "" or "0") the same line fails the test instead.
//
//   if (!pair.create(why))
//       SUITE_ENVIRONMENT_SKIP() << "network namespaces not available here (" << why << ")";
//
// Like GTEST_SKIP() it returns from the calling function; a fixture whose
// SetUp calls a base SetUp that may skip checks IsSkipped() ||
// HasFatalFailure() before going on.

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace testsupport {

inline bool skipsFail()
{
    const char* value = std::getenv("SUITE_NO_SKIP");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

inline ::testing::TestPartResult::Type environmentSkipResult()
{
    return skipsFail() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

inline const char* environmentSkipPrefix()
{
    return skipsFail() ? "SUITE_NO_SKIP is set, so this test may not skip: " : "";
}

}  // namespace testsupport

#define SUITE_ENVIRONMENT_SKIP()                                                         \
    return GTEST_MESSAGE_AT_(__FILE__, __LINE__, ::testsupport::environmentSkipPrefix(), \
                             ::testsupport::environmentSkipResult())
