// Every command body of the session and device groups, written through the
// registry's element bridge and read back: default values, changed values in
// every field, and a list object of two bodies.

#include <gtest/gtest.h>

#include "protocol/bodies_xml/EtDeviceBodies.h"
#include "protocol/bodies_xml/EtSessionBodies.h"
#include "tests/protocol/bodies_xml/EtBodyRoundTrip.h"

namespace {

using etbodytest::BodyRow;
using etbodytest::rowName;

const BodyRow kRows[] = {ET_SESSION_BODY_CLASSES(ET_BODY_ROW) ET_DEVICE_BODY_CLASSES(ET_BODY_ROW)};

class SessionAndDeviceBodiesRoundTrip : public etbodytest::EtBodyRoundTrip {};
ET_BODY_ROUND_TRIP_TESTS(SessionAndDeviceBodiesRoundTrip)

TEST_P(SessionAndDeviceBodiesRoundTrip, MappingRefusesAnotherClassAndItsList)
{
    expectMappingRefusesOthers<EtResult, EtSessionId, EtResult>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(SessionAndDeviceBodies, SessionAndDeviceBodiesRoundTrip, ::testing::ValuesIn(kRows),
                         rowName);

}  // namespace
