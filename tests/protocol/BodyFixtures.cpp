#include "tests/protocol/BodyFixtures.h"

DOMAIN_CLASS_IMPL(FixtureResult)
DOMAIN_CLASS_IMPL(FixtureStrict)

namespace {

// The fixtures must take rows 801 and 806 before anything fills the registry
// with the model's own classes, and a test's members can fill it as they are
// built (a body parser looks names up), before the test's SetUp runs. So they
// register as the program starts, whichever tests it is asked to run.
[[maybe_unused]] const bool kFixturesRegistered = registerFixtureDomains();

}  // namespace
