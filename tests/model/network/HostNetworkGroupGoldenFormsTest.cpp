// Every registered class of the area's groups that has no table of its own: its
// golden forms and a round trip through the registry.

#include <gtest/gtest.h>

#include "model/network/HostNetwork.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

const domaintest::ClassRow kHostNetworkGroupGoldenFormsRows[] = {HOST_NETWORK_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(HostNetworkGroupClasses, HostNetworkGroupRoundTrip,
                                   kHostNetworkGroupGoldenFormsRows, 5);

}  // namespace
