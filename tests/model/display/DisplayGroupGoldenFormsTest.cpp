// Every registered class of the area's groups that has no table of its own: its
// golden forms and a round trip through the registry.

#include <gtest/gtest.h>

#include "model/display/CameraGroups.h"
#include "model/display/DecoderChannels.h"
#include "model/display/DecodingAbilities.h"
#include "model/display/HeterogeneousOutput.h"
#include "model/display/LiveLayouts.h"
#include "model/display/LivePlayerMessages.h"
#include "model/display/Monitors.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

const domaintest::ClassRow kRows[] = {
    DISPLAY_DECODER_CHANNEL_CLASSES(DOMAIN_TEST_ROW) DISPLAY_DECODING_CLASSES(DOMAIN_TEST_ROW)
        DISPLAY_HETEROGENEOUS_OUTPUT_CLASSES(DOMAIN_TEST_ROW) DISPLAY_LAYOUT_CLASSES(DOMAIN_TEST_ROW)
            DISPLAY_MONITOR_CLASSES(DOMAIN_TEST_ROW) DISPLAY_PLAYER_MESSAGE_CLASSES(DOMAIN_TEST_ROW)
                DISPLAY_CAMERA_GROUP_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(DisplayGroupClasses, DisplayGroupRoundTrip, kRows, 5);

}  // namespace
