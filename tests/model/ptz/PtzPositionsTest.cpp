// PTZ positions: the attribute names as spelt on the wire, reads that reset
// what is missing, and the list made from "PTZPointParamV2List".

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/DomainImpl.h"
#include "model/ModelDomains.h"
#include "model/ptz/PtzPositions.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/BodyXmlTestUtil.h"
#include "tests/support/ClassRoundTrip.h"

namespace {

using bodytest::readFrom;
using bodytest::written;

// Runs the position classes through the shared round trip, then pins the unusual spelling of two
// attributes and the naming of the position list. The spelling is part of the format, so changing
// it in the mapping would make existing XML read as zero.
const domaintest::ClassRow kPositionRows[] = {PTZ_POSITION_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(PtzPositionClasses, PtzPositionRoundTrip, kPositionRows, 5);

TEST(PTZPointParamXml, NamesAreSpeltAsOnTheWireAndMissingOnesReadZero)
{
    PTZPointParam start;
    start.setPanPosion(10);
    start.setTiltPosion(20);
    start.setDayFocusValue(30);
    // PanPosition and TiltPosition are spelt with an extra "it" that the mapping does not know.
    // They are ignored, and Pan and Tilt drop from 10 and 20 to 0, while ZoomValue is read as 3.
    PTZPointParam back = readFrom<PTZPointParamXml>(
        "<PTZPointParam PanPosition=\"1\" TiltPosition=\"2\" ZoomValue=\"3\" />", start);
    EXPECT_EQ(
        "<PTZPointParam PanPosion=\"0\" TiltPosion=\"0\" ZoomValue=\"3\" DZoomValue=\"0\" "
        "DayFocusValue=\"0\" NightFocusValue=\"0\" />\n",
        written<PTZPointParamXml>("PTZPointParam", back));

    ASSERT_TRUE(registerModelDomains());
    std::unique_ptr<BaseDomain> list(DomainFactory::createDomainByName("PTZPointParamV2List"));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(247, static_cast<DomainContainer&>(*list).getElementTypeId());
    std::string name;
    EXPECT_TRUE(DomainFactory::domainNameOf(*list, name));
    // The list is made from a V2 name but reports itself without the V2.
    EXPECT_EQ("PTZPointParamList", name);
}

}  // namespace
