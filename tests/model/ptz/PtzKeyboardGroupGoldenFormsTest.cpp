// Every registered class of the area's groups that has no table of its own: its
// golden forms and a round trip through the registry.

#include <gtest/gtest.h>

#include "model/ptz/PtzKeyboard.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

const domaintest::ClassRow kRows[] = {PTZ_KEYBOARD_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(PtzKeyboardGroupClasses, PtzKeyboardGroupRoundTrip, kRows, 5);

}  // namespace
