// Every registered class of the area's groups that has no table of its own: its
// golden forms and a round trip through the registry.

#include <gtest/gtest.h>

#include "model/alarm/AlarmQueries.h"
#include "model/alarm/AlarmTypes.h"
#include "model/alarm/MotionAbilities.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

const domaintest::ClassRow kAlarmGroupGoldenFormsRows[] = {ALARM_QUERY_CLASSES(
    DOMAIN_TEST_ROW) ALARM_TYPE_CLASSES(DOMAIN_TEST_ROW) ALARM_MOTION_ABILITY_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(AlarmGroupClasses, AlarmGroupRoundTrip, kAlarmGroupGoldenFormsRows, 5);

}  // namespace
