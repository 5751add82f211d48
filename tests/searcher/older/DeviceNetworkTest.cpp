/*
 * Checks how a DeviceNetwork record stores, refuses, copies and compares its values. Several tests
 * judge by operator==, which has rules of its own: address texts ignore case, while the device ID
 * counts byte by byte, including what lies behind its terminator. A copy therefore has to take
 * over the whole ID field and not just the visible text.
 */
#include "searcher/older/DeviceNetwork.h"

#include <gtest/gtest.h>

#include <string>

TEST(DeviceNetworkTest, DefaultRecordHasVersionOneAdapterOneAndEmptyTexts)
{
    DeviceNetwork n;
    EXPECT_STREQ(n.getDeviceId(), "");
    EXPECT_STREQ(n.getLocalIp(), "");
    EXPECT_STREQ(n.getLocalSubnetMask(), "");
    EXPECT_STREQ(n.getGateway(), "");
    EXPECT_STREQ(n.getPrimaryDNSIp(), "");
    EXPECT_STREQ(n.getSpareDNSIp(), "");
    EXPECT_EQ(n.getNetId(), 0);
    EXPECT_FALSE(n.getAutoGetIpFlag());
    EXPECT_FALSE(n.getAutoGetDNSFlag());
    EXPECT_EQ(n.getControlPort(), 0);
    EXPECT_EQ(n.getRegisterPort(), 0);
    EXPECT_EQ(n.getHttpPort(), 0);
    EXPECT_EQ(n.getIPProtoVer(), 1);
    EXPECT_EQ(n.getAdapterType(), 1);
}

// One table covers all six texts through pointers to their setter and getter. A text of exactly
// the limit, 32 or 48 characters, is accepted, and one character more is refused. The final
// comparison shows that neither the refused text nor the null pointer disturbed the value stored
// before.
TEST(DeviceNetworkTest, TextSettersRefuseTextsThatDoNotFit)
{
    struct Case {
        bool (DeviceNetwork::*set)(const char*);
        const char* (DeviceNetwork::*get)() const;
        size_t limit;
    };
    const Case cases[] = {
        {&DeviceNetwork::setDeviceId, &DeviceNetwork::getDeviceId, 32},
        {&DeviceNetwork::setLocalIp, &DeviceNetwork::getLocalIp, 48},
        {&DeviceNetwork::setLocalSubnetMask, &DeviceNetwork::getLocalSubnetMask, 48},
        {&DeviceNetwork::setGateway, &DeviceNetwork::getGateway, 48},
        {&DeviceNetwork::setPrimaryDNSIp, &DeviceNetwork::getPrimaryDNSIp, 48},
        {&DeviceNetwork::setSpareDNSIp, &DeviceNetwork::getSpareDNSIp, 48},
    };
    for (const Case& c : cases) {
        DeviceNetwork n;
        std::string fits(c.limit, 'x');
        std::string tooLong(c.limit + 1, 'y');
        EXPECT_TRUE((n.*c.set)(fits.c_str()));
        EXPECT_FALSE((n.*c.set)(tooLong.c_str()));
        EXPECT_FALSE((n.*c.set)(nullptr));
        EXPECT_EQ(std::string((n.*c.get)()), fits);
    }
}

TEST(DeviceNetworkTest, AddressTextsCompareWithoutCaseButDeviceIdsExactly)
{
    DeviceNetwork a, b;
    a.setLocalIp("ABC");
    b.setLocalIp("abc");
    EXPECT_TRUE(a == b);
    a.setDeviceId("ABC");
    b.setDeviceId("abc");
    EXPECT_FALSE(a == b);
}

// Writing "AB" over "ABCDEF" leaves old bytes behind the new terminator. Both records read as "AB"
// and still differ.
TEST(DeviceNetworkTest, BytesAfterTheDeviceIdTerminatorCount)
{
    DeviceNetwork used, fresh;
    used.setDeviceId("ABCDEF");
    used.setDeviceId("AB");
    fresh.setDeviceId("AB");
    EXPECT_STREQ(used.getDeviceId(), "AB");
    EXPECT_FALSE(used == fresh);
}

// The target of the assignment already holds "XYZ", so leftovers of its own must be overwritten as
// well for the two to be equal.
TEST(DeviceNetworkTest, CopiesOfAReusedDeviceIdCompareEqual)
{
    DeviceNetwork used;
    used.setDeviceId("ABCDEFGH");
    used.setDeviceId("AB");
    DeviceNetwork copy(used);
    EXPECT_TRUE(copy == used);
    DeviceNetwork assigned;
    assigned.setDeviceId("XYZ");
    assigned = used;
    EXPECT_TRUE(assigned == used);
}

// The fields get values other than their defaults, so one left out of the copy would show up as a
// difference.
TEST(DeviceNetworkTest, CopyAndAssignmentCarryEveryField)
{
    DeviceNetwork n;
    n.setDeviceId("dev-1");
    n.setNetId(3);
    n.setAutoGetIpFlag(true);
    n.setLocalIp("10.0.0.5");
    n.setLocalSubnetMask("255.255.255.0");
    n.setGateway("10.0.0.1");
    n.setAutoGetDNSFlag(true);
    n.setPrimaryDNSIp("8.8.8.8");
    n.setSpareDNSIp("8.8.4.4");
    n.setControlPort(30001);
    n.setRegisterPort(5);
    n.setHttpPort(80);
    n.setIPProtoVer(2);
    n.setAdapterType(7);
    DeviceNetwork copy(n);
    EXPECT_TRUE(copy == n);
    DeviceNetwork assigned;
    assigned = n;
    EXPECT_TRUE(assigned == n);
    // The reference makes this a self-assignment, which must leave the record as it was.
    DeviceNetwork& self = assigned;
    assigned = self;
    EXPECT_TRUE(assigned == n);
    EXPECT_EQ(assigned.getHttpPort(), 80);
    EXPECT_EQ(assigned.getAdapterType(), 7);
}
