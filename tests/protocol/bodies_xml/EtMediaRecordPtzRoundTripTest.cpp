// Every command body of the stream, talk and display, record and playback,
// and PTZ, serial-port and alarm groups: default construction, deep copies,
// and a write through the registry's element bridge read back, with default
// values, changed values in every field, and a list object of two bodies.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "protocol/bodies_xml/EtPtzAlarmBodies.h"
#include "protocol/bodies_xml/EtRecordBodies.h"
#include "protocol/bodies_xml/EtStreamBodies.h"
#include "tests/protocol/bodies_xml/EtBodyRoundTrip.h"

namespace {

using etbodytest::BodyRow;
using etbodytest::rowName;

const BodyRow kRows[] = {ET_STREAM_BODY_CLASSES(ET_BODY_ROW) ET_RECORD_BODY_CLASSES(ET_BODY_ROW)
                             ET_PTZ_ALARM_BODY_CLASSES(ET_BODY_ROW)};

class StreamRecordPtzAlarmBodiesRoundTrip : public etbodytest::EtBodyRoundTrip {};
ET_BODY_ROUND_TRIP_TESTS(StreamRecordPtzAlarmBodiesRoundTrip)

TEST_P(StreamRecordPtzAlarmBodiesRoundTrip, CopiesAreDeepAndKeepTheClassId)
{
    const BodyRow& row = GetParam();
    std::unique_ptr<BaseDomain> object(row.create());
    walk::fill(row.desc(), *object, 4);
    std::unique_ptr<BaseDomain> copy(row.copy(*object));
    std::unique_ptr<BaseDomain> assigned(row.create());
    row.assign(*assigned, *object);
    std::string where;
    EXPECT_TRUE(walk::equal(row.desc(), *object, *copy, &where)) << where;
    EXPECT_TRUE(walk::equal(row.desc(), *object, *assigned, &where)) << where;
    EXPECT_EQ(row.typeId, copy->getTypeId());
    EXPECT_EQ(row.typeId, assigned->getTypeId());

    // Changing the copy leaves the source as it was.
    walk::fill(row.desc(), *copy, 5);
    std::unique_ptr<BaseDomain> again(row.copy(*assigned));
    EXPECT_TRUE(walk::equal(row.desc(), *object, *again, &where)) << where;
    row.assign(*object, *object);
    EXPECT_TRUE(walk::equal(row.desc(), *object, *assigned, &where)) << where;
}

TEST_P(StreamRecordPtzAlarmBodiesRoundTrip, MappingRefusesAnotherClassAndItsList)
{
    expectMappingRefusesOthers<EtCameraId, EtConsumerId, EtConsumerId>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(StreamRecordPtzAlarmBodies, StreamRecordPtzAlarmBodiesRoundTrip,
                         ::testing::ValuesIn(kRows), rowName);

}  // namespace
