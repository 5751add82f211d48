// Every class of the rule geometry and the rule families: the golden forms
// of a default and a filled object, and a round trip through the registry;
// the classes that only their holders write and read (no registered name)
// round-trip through their own entry points. The polygon is not among them:
// a polygon without corners is written as a bare element, which is no
// polygon to read (its own tests show both).

#include <gtest/gtest.h>

#include "model/analytics/LoiterRules.h"
#include "model/analytics/PerimeterRules.h"
#include "model/analytics/RuleBase.h"
#include "model/analytics/SpeedRules.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

// clang-format off
const domaintest::ClassRow kRuleRows[] = {
    ANALYTICS_BASE_CLASSES(DOMAIN_TEST_ROW)
    ANALYTICS_PERIMETER_CLASSES(DOMAIN_TEST_ROW)
    ANALYTICS_LOITER_CLASSES(DOMAIN_TEST_ROW)
    ANALYTICS_SPEED_CLASSES(DOMAIN_TEST_ROW)
};
// clang-format on

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(AnalyticsRuleClasses, AnalyticsRuleRoundTrip, kRuleRows, 5);

// clang-format off
const domaintest::ClassRow kRuleNestedRows[] = {
    DOMAIN_TEST_ROW(IntelligentEvent) DOMAIN_TEST_ROW(PixelToRealSize)
    ANALYTICS_PERIMETER_UNREGISTERED_CLASSES(DOMAIN_TEST_ROW)
    ANALYTICS_LOITER_UNREGISTERED_CLASSES(DOMAIN_TEST_ROW)
    ANALYTICS_SPEED_UNREGISTERED_CLASSES(DOMAIN_TEST_ROW)
};
// clang-format on

class AnalyticsRuleNestedOnlyRoundTrip : public ::testing::TestWithParam<domaintest::ClassRow> {};

TEST_P(AnalyticsRuleNestedOnlyRoundTrip, DefaultAndFilledFormsReadBackToTheSameText)
{
    domaintest::expectNestedOnlyGoldenRoundTrip(GetParam(), 6);
}

INSTANTIATE_TEST_SUITE_P(AnalyticsRuleNestedOnly, AnalyticsRuleNestedOnlyRoundTrip,
                         ::testing::ValuesIn(kRuleNestedRows), domaintest::rowName);

}  // namespace
