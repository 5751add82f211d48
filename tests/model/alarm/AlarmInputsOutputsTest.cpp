// Alarm input and output records: written forms, the float frequency, the
// status bytes and the bare input number.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/ModelDomains.h"
#include "model/alarm/AlarmInputsOutputs.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/BodyXmlTestUtil.h"

namespace {

using bodytest::parse;
using bodytest::print;
using bodytest::readFrom;
using bodytest::written;

// These tests write and read the input and output records through their Xml classes and compare
// texts or single members. Numbers are read leniently, and the tables give the result for text
// that is out of range or not a number. The last two tests go through the shared entry points: one
// creates an object by name, which needs the model classes registered first, and the other expects
// a refusal for an object of another class.
TEST(AlarmOutDeviceXml, DefaultObjectWritesEightAttributes)
{
    EXPECT_EQ(
        "<AlarmOutDevice AlarmOutId=\"0\" AlarmOutName=\"\" AlarmValidSignal=\"0\" AlarmMode=\"0\" "
        "AlarmOutFrequency=\"0.000000\" AlarmTime=\"0\" ActivatedStartTime=\"0\" ActivatedEndTime=\"0\" />\n",
        written<AlarmOutDeviceXml>("AlarmOutDevice", AlarmOutDevice()));
}

TEST(AlarmOutDeviceXml, FrequencyReadsAsScanfReadsFloats)
{
    // Exponents are understood, so "1e2" gives 100. Text without a number gives 0 and not the 7
    // set before the read, so bad input overwrites the old value.
    const struct {
        const char* text;
        float expected;
    } cases[] = {{"0.100000", 0.1f}, {"1e2", 100.0f}, {"abc", 0.0f}, {"12.5", 12.5f}};
    for (const auto& c : cases) {
        AlarmOutDevice start;
        start.setAlarmOutFrequency(7.0f);
        AlarmOutDevice out = readFrom<AlarmOutDeviceXml>(
            std::string("<AlarmOutDevice AlarmOutFrequency=\"") + c.text + "\"/>", start);
        EXPECT_EQ(c.expected, out.getAlarmOutFrequency()) << c.text;
    }
    AlarmOutDevice missing = readFrom<AlarmOutDeviceXml>("<AlarmOutDevice/>");
    EXPECT_EQ(0.0f, missing.getAlarmOutFrequency());
    EXPECT_EQ("", missing.getAlarmOutName());
}

TEST(AlarmInStatisticXml, StatusIsWrittenAsANumberAndReadAsItsLowByte)
{
    // Only eight bits are kept: 256 becomes 0 and -1 becomes 255. The status is no flag, so 2
    // stays 2 and the word "true" reads as 0.
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"1", 1}, {"0", 0}, {"256", 0}, {"-1", 255}, {"2", 2}, {"true", 0}};
    for (const auto& c : cases) {
        AlarmInStatistic in = readFrom<AlarmInStatisticXml>(
            std::string("<AlarmInStatistic AlarmInStatus=\"") + c.text + "\"/>");
        EXPECT_EQ(c.expected, in.getAlarmInStatus()) << c.text;
    }
    AlarmInStatistic two;
    two.setAlarmInStatus(2);
    EXPECT_EQ("<AlarmInStatistic AlarmInId=\"0\" AlarmInStatus=\"2\" LastAlarmTime=\"0\" />\n",
              written<AlarmInStatisticXml>("AlarmInStatistic", two));
}

TEST(AlarmInStatisticXml, ListWriteNamesEveryItemAfterTheClass)
{
    std::vector<AlarmInStatistic> list(3);
    for (int i = 0; i < 3; ++i)
        list[i].setAlarmInId(i);
    // The caller names the list node; the item name AlarmInStatistic comes from the Xml class, and
    // the search by that name must find all three.
    SafePointer<DomainXmlNode> node(new DomainXmlNode("AlarmInStatisticList"));
    ASSERT_TRUE(AlarmInStatisticXml().createDomainXmlNodeList(list, node));
    std::vector<SafePointer<DomainXmlNode> > children;
    ASSERT_TRUE(node->getChildNodesByName("AlarmInStatistic", children));
    EXPECT_EQ(3u, children.size());
}

TEST(AlarmInIdXml, TheNameCreatesTheClassAndItsNumberIsTheIdAttribute)
{
    // Registration has to come before the factory is asked for the name. The created object
    // belongs to the caller, here the unique_ptr.
    ASSERT_TRUE(registerModelDomains());
    std::unique_ptr<BaseDomain> object(DomainFactory::createDomain("AlarmInId"));
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(1105, object->getTypeId());
    SafePointer<DomainXmlNode> node = parse("<AlarmInId Id=\"7\"/>");
    std::string name;
    ASSERT_TRUE(parseDomainXml(node, name, object.get()));
    EXPECT_EQ(7, static_cast<AlarmInId&>(*object).getId());
}

TEST(AlarmInfoXml, SameShapeDifferentClassesAreRefused)
{
    // The casts to BaseDomain pick the general entry points, where the class can only be checked
    // at run time. Both directions answer false, and the node gets no attributes.
    AlarmInDeviceInfo in;
    SafePointer<DomainXmlNode> node(new DomainXmlNode("X"));
    EXPECT_FALSE(AlarmOutDeviceInfoXml().createDomainXmlNode(static_cast<const BaseDomain&>(in), node));
    EXPECT_FALSE(AlarmOutDeviceInfoXml().parseDomainXmlNode(node, static_cast<BaseDomain&>(in)));
    EXPECT_EQ("<X />\n", print(node));
}

}  // namespace
