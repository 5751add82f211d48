/*
 * Checks refusedAddressField against a table of address forms: it gives the message key of the
 * field it refuses, or an empty text when the form can be used. Each refused row has just one bad
 * field, so the table does not fix the order of the checks.
 */
#include "searcher/app/AddressCheck.h"

#include <gtest/gtest.h>

namespace {

TEST(AddressCheck, RefusesTextsNoDeviceCouldUse)
{
    struct Case {
        FixedAddressing fields;
        int ipVersion;
        const char* refused;
    } cases[] = {
        {{"192.168.1.20", "255.255.255.0", "192.168.1.1", "8.8.8.8", "8.8.4.4"}, 1, ""},
        {{"192.168.1.20", "255.255.255.0", "", "", ""}, 1, ""},  // gateway and DNS may stay empty
        {{"abc", "255.255.255.0", "", "", ""}, 1, "msg_InvalidDeviceIP"},
        {{"192.168.1", "255.255.255.0", "", "", ""}, 1, "msg_InvalidDeviceIP"},
        {{"192.168.1.256", "255.255.255.0", "", "", ""}, 1, "msg_InvalidDeviceIP"},
        {{" 192.168.1.20", "255.255.255.0", "", "", ""}, 1, "msg_InvalidDeviceIP"},
        {{"fe80::1", "255.255.255.0", "", "", ""}, 1, "msg_InvalidDeviceIP"},  // not of the chosen version
        {{"192.168.1.20", "255.0.255.0", "", "", ""}, 1, "msg_InvalidSubnetMask"},
        {{"192.168.1.20", "255.255.255.1", "", "", ""}, 1, "msg_InvalidSubnetMask"},
        {{"192.168.1.20", "24", "", "", ""}, 1, "msg_InvalidSubnetMask"},
        {{"192.168.1.20", "255.255.255.255", "", "", ""}, 1, ""},
        {{"192.168.1.20", "255.255.255.0", "gw", "", ""}, 1, "msg_InvalidGateway"},
        {{"192.168.1.20", "255.255.255.0", "", "8.8.8", ""}, 1, "msg_InvalidDNS"},
        {{"192.168.1.20", "255.255.255.0", "", "", "x"}, 1, "msg_InvalidDNS"},
        {{"2001:db8::20", "64", "2001:db8::1", "2001:db8::53", ""}, 2, ""},
        {{"2001:db8::20", "ffff:ffff:ffff:ffff::", "", "", ""}, 2, ""},
        {{"2001:db8::20", "ffff:0:ffff::", "", "", ""}, 2, "msg_InvalidSubnetMask"},
        {{"2001:db8::20", "129", "", "", ""}, 2, "msg_InvalidSubnetMask"},
        {{"192.168.1.20", "64", "", "", ""}, 2, "msg_InvalidDeviceIP"},
    };
    // The five texts are printed because the expected key alone would not tell which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(refusedAddressField(c.fields, c.ipVersion), c.refused)
            << c.fields.deviceIp << " / " << c.fields.subnetMask << " / " << c.fields.gateway << " / "
            << c.fields.primaryDns << " / " << c.fields.spareDns;
}

}  // namespace
