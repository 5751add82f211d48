// Every registered class of the area's groups that has no table of its own: its
// golden forms and a round trip through the registry.

#include <gtest/gtest.h>

#include "model/image_audio/AudioAbilities.h"
#include "model/image_audio/AudioFormats.h"
#include "model/image_audio/ImageFormatInfrared.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

const domaintest::ClassRow kRows[] = { AUDIO_ABILITY_CLASSES(DOMAIN_TEST_ROW) AUDIO_FORMAT_CLASSES(DOMAIN_TEST_ROW) IMAGE_FORMAT_IR_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(ImageAudioGroupClasses, ImageAudioGroupRoundTrip, kRows, 5);

}  // namespace
