// Element names that a command body of the stream, record and alarm groups
// shares with a model class: writing uses the shared name, reading by name
// makes the class the registry finds first.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/image_audio/ImageFormatInfrared.h"
#include "model/registry/DomainFactory.h"
#include "protocol/bodies_xml/EtPtzAlarmBodies.h"
#include "protocol/bodies_xml/EtRecordBodies.h"
#include "protocol/bodies_xml/EtStreamBodies.h"
#include "registration/AllDomains.h"
#include "tests/support/BodyXmlTestUtil.h"

namespace {

// Checks element names that command bodies share with other registered classes. The table is
// walked once to compare the type ids made by name, and two further tests write a body and read
// its XML into the object the name makes. The fixture fills the registry first, because the
// lookups depend on it.
struct SharedName {
    const char* name;
    int bodyId;
    int firstId;  // the class made by name
};

// In five rows the two ids differ, so the name makes another class than the body: RecordPolicy
// gives 411, not 804. AlarmOutId has 1106 twice, so there the name makes the body itself.
const SharedName kShared[] = {
    {"ImageFormat", 1107, 143}, {"RecordState", 1015, 282}, {"ScheduleTime", 805, 414},
    {"AlarmOutId", 1106, 1106}, {"RecordPolicy", 804, 411}, {"RecordTimeSegment", 811, 413},
};

class EtSharedElementNames : public ::testing::Test {
protected:
    // Runs before each test, so registerAllDomains() must also succeed when called again in the
    // same process.
    void SetUp() override { ASSERT_TRUE(registerAllDomains()); }
};

TEST_F(EtSharedElementNames, BodyIsWrittenUnderTheSharedNameAndNamesMakeTheFirstClass)
{
    for (const SharedName& s : kShared) {
        std::string name;
        // The mapping is fetched by type id, since the name may lead to the other class.
        std::unique_ptr<IDomainXml> mapping(DomainXmlFactory::createDomainXmlByType(s.bodyId));
        ASSERT_NE(nullptr, mapping) << s.name;
        std::unique_ptr<BaseDomain> object(DomainFactory::createDomainByName(s.name));
        std::unique_ptr<BaseDomain> list(DomainFactory::createDomainByName(std::string(s.name) + "List"));
        ASSERT_NE(nullptr, object) << s.name;
        EXPECT_EQ(s.firstId, object->getTypeId()) << s.name;
        ASSERT_NE(nullptr, list) << s.name;
        EXPECT_EQ(s.firstId, static_cast<DomainContainer&>(*list).getElementTypeId()) << s.name;
    }
    // The opposite direction: the body still answers with the shared name, although that name
    // makes a different class.
    EtRecordPolicy policy;
    std::string name;
    ASSERT_TRUE(DomainFactory::domainNameOf(policy, name));
    EXPECT_EQ("RecordPolicy", name);
    DomainVectorContainer<EtScheduleTime> times;
    ASSERT_TRUE(DomainFactory::domainNameOf(times, name));
    EXPECT_EQ("ScheduleTimeList", name);
}

TEST_F(EtSharedElementNames, ImageFormatWrittenByTheBodyReadsAsTheModelClass)
{
    EtImageFormat body;
    body.setCameraId(2);
    body.setImageFormatId(5);
    SafePointer<DomainXmlNode> node;
    ASSERT_TRUE(createDomainXml("ImageFormat", &body, node));
    EXPECT_EQ("<ImageFormat CameraId=\"2\" ImageFormatId=\"5\" />\n", bodytest::print(node));

    std::unique_ptr<BaseDomain> object(DomainFactory::createDomainByName("ImageFormat"));
    ASSERT_NE(nullptr, object);
    std::string name;
    ASSERT_TRUE(parseDomainXml(node, name, object.get()));
    // The cast holds only while the name makes the model class. ImageFormatId carries over as 5,
    // and the name, absent from the body's element, is empty.
    const ImageFormat& format = static_cast<const ImageFormat&>(*object);
    EXPECT_EQ(5, format.getImageFormatId());
    EXPECT_EQ("", format.getImageFormatName());
}

TEST_F(EtSharedElementNames, ScheduleTimeWrittenByTheBodyReadsBackWhole)
{
    EtScheduleTime body;
    body.setWeekDay(3);
    body.setStartTime(60);
    body.setEndTime(120);
    SafePointer<DomainXmlNode> node;
    ASSERT_TRUE(createDomainXml("ScheduleTime", &body, node));
    std::unique_ptr<BaseDomain> object(DomainFactory::createDomainByName("ScheduleTime"));
    ASSERT_NE(nullptr, object);
    std::string name;
    ASSERT_TRUE(parseDomainXml(node, name, object.get()));
    // The object is not an EtScheduleTime, so it is written again and the two texts are compared;
    // a lost field would show there.
    SafePointer<DomainXmlNode> again;
    ASSERT_TRUE(createDomainXml("ScheduleTime", object.get(), again));
    EXPECT_EQ(bodytest::print(node), bodytest::print(again));
}

}  // namespace
