// The encoder abilities, scalable coding, stream and stream request groups:
// golden forms and a round trip through the registry; the classes that only
// their holders write and read (no registered name) round-trip through their
// own entry points, default and filled, and the registry makes none of them.

#include <gtest/gtest.h>

#include <memory>

#include "model/ModelDomains.h"
#include "model/registry/DomainFactory.h"
#include "model/video/AVAbilities.h"
#include "model/video/EncoderAbilities.h"
#include "model/video/EncoderParameters.h"
#include "model/video/Fisheye.h"
#include "model/video/RegionOfInterest.h"
#include "model/video/ScalableCoding.h"
#include "model/video/StreamParameters.h"
#include "model/video/StreamRequests.h"
#include "model/video/UserVideo.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

const domaintest::ClassRow kRows[] = {
    VIDEO_ENCODER_ABILITY_CLASSES(DOMAIN_TEST_ROW) VIDEO_SVC_CLASSES(DOMAIN_TEST_ROW)
        VIDEO_STREAM_CLASSES(DOMAIN_TEST_ROW) VIDEO_STREAM_REQUEST_CLASSES(DOMAIN_TEST_ROW)
            VIDEO_ROI_CLASSES(DOMAIN_TEST_ROW) VIDEO_USER_CLASSES(DOMAIN_TEST_ROW)
                VIDEO_AV_ABILITY_CLASSES(DOMAIN_TEST_ROW) VIDEO_FISHEYE_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(VideoStreamGroupClasses, VideoStreamGroupRoundTrip, kRows, 7);

const domaintest::ClassRow kNestedOnly[] = {
    VIDEO_ENCODER_UNREGISTERED_CLASSES(DOMAIN_TEST_ROW)
        VIDEO_ENCODER_ABILITY_UNREGISTERED_CLASSES(DOMAIN_TEST_ROW)
            VIDEO_SVC_UNREGISTERED_CLASSES(DOMAIN_TEST_ROW) VIDEO_USER_UNREGISTERED_CLASSES(DOMAIN_TEST_ROW)
                VIDEO_AV_ABILITY_UNREGISTERED_CLASSES(DOMAIN_TEST_ROW)};

class VideoNestedOnlyRoundTrip : public ::testing::TestWithParam<domaintest::ClassRow> {};

// Written by the class's entry point, read into a fresh object and written
// again: the same text, for a default object and a filled one. The registry
// makes nothing of the class's name.
TEST_P(VideoNestedOnlyRoundTrip, DefaultAndFilledFormsReadBackToTheSameText)
{
    const domaintest::ClassRow& row = GetParam();
    ASSERT_TRUE(registerModelDomains());
    EXPECT_EQ(nullptr, std::unique_ptr<BaseDomain>(DomainFactory::createDomainByName(row.name)));
    domaintest::expectNestedOnlyGoldenRoundTrip(row, 6);
}

INSTANTIATE_TEST_SUITE_P(VideoNestedOnly, VideoNestedOnlyRoundTrip, ::testing::ValuesIn(kNestedOnly),
                         domaintest::rowName);

}  // namespace
