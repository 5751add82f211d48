// Alarm linkage and action policies: the policy's actions and their id and
// parameter lists, which a read replaces or keeps, and the action kept out of
// the registry.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/DomainImpl.h"
#include "model/alarm/AlarmPolicies.h"
#include "model/registry/DomainFactory.h"
#include "tests/support/ClassRoundTrip.h"
#include "tests/support/ModelTestUtil.h"

namespace {

// Each class named by ALARM_POLICY_CLASSES goes through the shared registered round trip tests,
// and the tests below pin what differs between the policy and its actions. filledAction supplies
// an action whose ids, parameters and flag are all set, so a read over it shows what is kept,
// replaced or reset. modeltest::read returns the text printed during the read, which is why an
// empty string is compared where a missing part must stay silent.
const domaintest::ClassRow kAlarmPoliciesRows[] = {ALARM_POLICY_CLASSES(DOMAIN_TEST_ROW)};

DOMAIN_REGISTERED_ROUND_TRIP_TESTS(AlarmPolicyClasses, AlarmPolicyRoundTrip, kAlarmPoliciesRows, 11);

NVRAlarmAction filledAction()
{
    NVRAlarmAction action;
    action.setActionType(2);
    action.setActiveIdList({4, 5});
    action.setEnableFlag(true);
    QKAttributeList params;
    params.setAttributeSequenceName("seq");
    params.setAttributes({{"k", "v"}});
    action.setNVRAlarmActionParamList(params);
    return action;
}

// The list element is written even without actions, while the ids and the parameters become
// children of each action. The parameter element carries the sequence name itself and wraps the
// pairs in one more element, AttributeSequence.
TEST(AlarmActionPolicyXml, WritesItsActionsAsAChildListAlsoWhenEmpty)
{
    EXPECT_EQ("<P AlarmType=\"0\" AlarmId=\"0\">\n\t<NVRAlarmActionList />\n</P>\n",
              modeltest::write<AlarmActionPolicyXml>(AlarmActionPolicy(), "P"));
    AlarmActionPolicy policy;
    policy.setNVRAlarmActionList({filledAction()});
    EXPECT_EQ(
        "<P AlarmType=\"0\" AlarmId=\"0\">\n\t<NVRAlarmActionList>\n"
        "\t\t<NVRAlarmAction ActionType=\"2\" EnableFlag=\"true\">\n"
        "\t\t\t<ActiveIdList>\n\t\t\t\t<ActiveId ActiveId=\"4\" />\n\t\t\t\t<ActiveId ActiveId=\"5\" />\n"
        "\t\t\t</ActiveIdList>\n"
        "\t\t\t<NVRAlarmActionParamList AttributeSequenceName=\"seq\">\n\t\t\t\t<AttributeSequence>\n"
        "\t\t\t\t\t<Attribute AttributeName=\"k\" AttributeValue=\"v\" />\n\t\t\t\t</AttributeSequence>\n"
        "\t\t\t</NVRAlarmActionParamList>\n\t\t</NVRAlarmAction>\n\t</NVRAlarmActionList>\n</P>\n",
        modeltest::write<AlarmActionPolicyXml>(policy, "P"));
}

// The policy starts with one action, so an empty list afterwards proves that a missing
// NVRAlarmActionList clears it instead of keeping it. Nothing is printed, and the attribute is
// still read.
TEST(AlarmActionPolicyXml, AMissingActionListEmptiesTheActions)
{
    AlarmActionPolicy policy;
    policy.setNVRAlarmActionList({filledAction()});
    EXPECT_EQ("", modeltest::read<AlarmActionPolicyXml>("<P AlarmType=\"3\" />", policy));
    EXPECT_TRUE(policy.getNVRAlarmActionList().empty());
    EXPECT_EQ(3, policy.getAlarmType());
}

// A missing or childless ActiveIdList keeps 4 and 5. Once the list has children it replaces the
// ids, and children without an ActiveId attribute are skipped: 7, none, 8 gives {7, 8}, and two
// unusable children give an empty list. The parameters follow another rule, as an empty element
// already clears both the pairs and the name.
TEST(NVRAlarmActionXml, IdsAndParametersAreKeptOrReplacedByWhatTheElementHolds)
{
    struct Case {
        const char* element;
        std::vector<int> ids;
        std::size_t paramCount;
        const char* sequenceName;
    } const cases[] = {
        {"<A />", {4, 5}, 1, "seq"},
        {"<A><ActiveIdList /></A>", {4, 5}, 1, "seq"},
        {"<A><ActiveIdList><ActiveId /><ActiveId Other=\"1\" /></ActiveIdList></A>", {}, 1, "seq"},
        {"<A><ActiveIdList><ActiveId ActiveId=\"7\" /><ActiveId /><ActiveId ActiveId=\"8\" "
         "/></ActiveIdList></A>",
         {7, 8},
         1,
         "seq"},
        {"<A><NVRAlarmActionParamList /></A>", {4, 5}, 0, ""},
    };
    for (const Case& c : cases) {
        NVRAlarmAction action = filledAction();
        modeltest::read<NVRAlarmActionXml>(c.element, action);
        EXPECT_EQ(c.ids, action.getActiveIdList()) << c.element;
        EXPECT_EQ(c.paramCount, action.getNVRAlarmActionParamList().getAttributes().size()) << c.element;
        EXPECT_EQ(c.sequenceName, action.getNVRAlarmActionParamList().getAttributeSequenceName())
            << c.element;
        // No element carries EnableFlag, so the true set by filledAction must fall back to false
        // even where the children are kept.
        EXPECT_FALSE(action.getEnableFlag()) << c.element;
    }
}

// Both names and the type number must answer null, so adding the action to a registry breaks these
// expectations.
TEST(NVRAlarmActionXml, IsKnownToNoRegistry)
{
    EXPECT_EQ(nullptr, DomainFactory::createDomainByName("NVRAlarmAction"));
    EXPECT_EQ(nullptr, DomainFactory::createDomainByName("NVRAlarmActionList"));
    EXPECT_EQ(nullptr, DomainXmlFactory::createDomainXmlByType(5000));
}

TEST(SendMailActionXml, FlagsReadTrueOnlyFromTheWordInAnyCase)
{
    struct Case {
        const char* element;
        bool mail;
    } const cases[] = {
        {"<M SendMailFlag=\"TRUE\" />", true},
        {"<M SendMailFlag=\"True\" />", true},
        {"<M SendMailFlag=\"1\" />", false},
        {"<M SendMailFlag=\"yes\" />", false},
        {"<M />", false},
    };
    for (const Case& c : cases) {
        SendMailAction action;
        // The flag starts as the opposite of the expected value, so a read that left it alone
        // would fail. For the bare element it starts true and must be reset.
        action.setSendMailFlag(!c.mail);
        modeltest::read<SendMailActionXml>(c.element, action);
        EXPECT_EQ(c.mail, action.getSendMailFlag()) << c.element;
    }
}

}  // namespace
