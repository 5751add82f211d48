// Monitors and display outputs: lenient attributes, the resolution list
// emptied when missing, and the strict monitor capability with its messages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/display/Monitors.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// MonitorID is read before MonitorName and each is stored at once. So a missing ID leaves both old
// values, 9 and "old", though the name is in the text, while a missing name already has the new ID
// 3 in place.
TEST(MonitorTypeAbilityXml, MissingAttributePrintsItsNameAndFails)
{
    struct Case {
        const char* element;
        bool answer;
        int id;
        const char* name;
        const char* printed;
    } const cases[] = {
        {"<M MonitorName=\"x\" />", false, 9, "old",
         "MonitorTypeAbilityXml::parseDomainXmlNode get MonitorID failed \n"},
        {"<M MonitorID=\"3\" />", false, 3, "old",
         "MonitorTypeAbilityXml::parseDomainXmlNode get MonitorName failed \n"},
        {"<M MonitorID=\"3\" MonitorName=\"VGA\" />", true, 3, "VGA", ""},
    };
    for (const Case& c : cases) {
        MonitorTypeAbility ability;
        ability.setMonitorID(9);
        ability.setMonitorName("old");
        EXPECT_EQ(c.printed, modeltest::read<MonitorTypeAbilityXml>(c.element, ability, c.answer))
            << c.element;
        EXPECT_EQ(c.id, ability.getMonitorID()) << c.element;
        EXPECT_EQ(c.name, ability.getMonitorName()) << c.element;
    }
}

// In contrast to the strict capability above, missing parts reset here: the second read has
// neither list nor MonitorId, and the object ends with an empty list and 0.
TEST(MonitorAbilityXml, ResolutionsOfAnyNameAndEmptiedWhenMissing)
{
    MonitorAbility ability;
    modeltest::read<MonitorAbilityXml>(
        "<A MonitorId=\"1\"><MonitorResolutionList><MonitorResolution Width=\"1920\" /><X Height=\"720\" />"
        "</MonitorResolutionList></A>",
        ability);
    ASSERT_EQ(2u, ability.getMonitorResolutionList().size());
    // The second item is the child named X, so children count as resolutions whatever they are
    // called.
    EXPECT_EQ(720, ability.getMonitorResolutionList()[1].getHeight());
    modeltest::read<MonitorAbilityXml>("<A />", ability);
    EXPECT_TRUE(ability.getMonitorResolutionList().empty());
    EXPECT_EQ(0, ability.getMonitorId());

    MonitorType type;
    // Two different ids meet here: this one is a field, written as the TypeId attribute, while
    // getTypeId answers the class's fixed id, 186, whatever the field holds.
    type.setMonitorTypeId(7);
    EXPECT_EQ(186, type.getTypeId());
    EXPECT_EQ(186, DomainVectorContainer<MonitorType>().getElementTypeId());
    EXPECT_EQ("<T TypeId=\"7\" TypeName=\"\" />\n", modeltest::write<MonitorTypeXml>(type, "T"));

    MonitorParam param;
    param.setMonitorResolutionID(4);
    EXPECT_EQ("<P MonitorId=\"0\" MonitorType=\"0\" MonitorResolutionID=\"4\" />\n",
              modeltest::write<MonitorParamXml>(param, "P"));
}

}  // namespace
