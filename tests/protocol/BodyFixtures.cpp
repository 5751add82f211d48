#include "tests/protocol/BodyFixtures.h"

DOMAIN_CLASS_IMPL(FixtureResult)
DOMAIN_CLASS_IMPL(FixtureStrict)
