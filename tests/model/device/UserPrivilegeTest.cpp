/*
 * Checks the XML forms of users, groups, privileges and passwords, and the messages their reads
 * print. The read helper returns the text a read printed, so a case can compare messages and the
 * resulting object from one call. Nested data follows the ownership of the records: a user or
 * group holds privileges, and a privilege holds device names. Several cases load the target with
 * old values first, because the kinds of list differ in whether missing input empties them or
 * leaves them alone.
 */
#include "model/device/UserPrivilege.h"

#include "tests/support/ModelTestUtil.h"

using namespace modeltest;

namespace {

TEST(UserPrivilege, DefaultForms)
{
    // Default objects are written in full: empty texts, flags as the word false, and the wrappers
    // of empty lists. The nested SystemUser element appears even when nobody filled it.
    PrivilegeUser u;
    EXPECT_EQ(
        "<PrivilegeUser UserName=\"\" Password=\"\" GroupName=\"\" LockFlag=\"false\" LockTime=\"0\" "
        "MultiLoginFlag=\"false\" Desc=\"\">\n\t<PrivilegeList />\n</PrivilegeUser>\n",
        (write<PrivilegeUserXml>(u, "PrivilegeUser")));
    Privilege p;
    EXPECT_EQ(
        "<Privilege Privilege=\"\" Desc=\"\" HasDeviceFlag=\"false\" AllDeviceFlag=\"false\">\n"
        "\t<DeviceList />\n</Privilege>\n",
        (write<PrivilegeXml>(p, "Privilege")));
    SystemUserParam s;
    EXPECT_EQ(
        "<SystemUserParam NewPassword=\"\">\n\t<SystemUser UserName=\"\" Password=\"\" />\n"
        "</SystemUserParam>\n",
        (write<SystemUserParamXml>(s, "SystemUserParam")));
    UserPasswordLevel l;
    l.setLevel(2);
    EXPECT_EQ("<UserPasswordLevel UserPasswordLevel=\"2\" />\n",
              (write<UserPasswordLevelXml>(l, "UserPasswordLevel")));
}

TEST(UserPrivilege, MissingPrivilegeListIsReportedAndEmptied)
{
    PrivilegeUser u;
    // Two privileges are put in first so that an empty list afterwards is the work of the read.
    u.setPrivilegeList(std::vector<Privilege>(2));
    std::string out = read<PrivilegeUserXml>(
        "<PrivilegeUser UserName=\"a\" Password=\"\" GroupName=\"g\" LockFlag=\"TRUE\" "
        "MultiLoginFlag=\"1\" Desc=\"d\"/>",
        u);
    // The expected text is exact, including the blank before some line breaks and the class prefix
    // on the LockTime message. Two messages belong to the one missing list: one for the wrapper
    // and one for the list read that failed with it.
    EXPECT_EQ(
        "PrivilegeUserXml::parseDomainXmlNode get LockTime failed \n"
        "getConfigNode NODE_PRIVILEGE_LIST failed\n"
        "parseDomainXmlNode objPrivilegeList failed\n",
        out);
    EXPECT_TRUE(u.getPrivilegeList().empty());
    EXPECT_TRUE(u.getLockFlag());
    // The value 1 is not the word true, so the flag is false. No message appears for it, because
    // messages report absent attributes and not odd values.
    EXPECT_FALSE(u.getMultiLoginFlag());
    EXPECT_EQ(0, u.getLockTime());
    // A wrapper that is present but empty also clears the list, this time without a message.
    u.setPrivilegeList(std::vector<Privilege>(2));
    EXPECT_EQ("", (read<PrivilegeUserXml>(
                      "<PrivilegeUser UserName=\"a\" Password=\"\" GroupName=\"g\" LockFlag=\"false\" "
                      "LockTime=\"3\" MultiLoginFlag=\"true\" Desc=\"d\"><PrivilegeList/></PrivilegeUser>",
                      u)));
    EXPECT_TRUE(u.getPrivilegeList().empty());
}

// The messages come in the order in which the attributes are read, so reordering the reads breaks
// this test even if the values stay right.
TEST(UserPrivilege, EveryMissingAttributeHasItsMessage)
{
    PrivilegeUser u;
    EXPECT_EQ(
        "getProperty get UserName failed \ngetProperty get Password failed \n"
        "getProperty get GroupName failed \ngetProperty get LockFlag failed \n"
        "PrivilegeUserXml::parseDomainXmlNode get LockTime failed \n"
        "getProperty get MultiLoginFlag failed \ngetProperty get Desc failed \n",
        (read<PrivilegeUserXml>("<PrivilegeUser><PrivilegeList/></PrivilegeUser>", u)));
    PrivilegeGroup g;
    EXPECT_EQ(
        "getProperty get GroupName failed \ngetProperty get Desc failed \n"
        "getProperty get SupGroupName failed \ngetConfigNode NODE_PRIVILEGE_LIST failed\n"
        "parseDomainXmlNode objPrivilegeList failed\n",
        (read<PrivilegeGroupXml>("<PrivilegeGroup/>", g)));
    // A privilege without its device list prints nothing about the list, whereas the group above
    // reports its missing privilege list. UserParam below stays silent for missing attributes as
    // well.
    Privilege p;
    EXPECT_EQ(
        "getProperty get Privilege failed \ngetProperty get Desc failed \n"
        "getProperty get HasDeviceFlag failed \ngetProperty get AllDeviceFlag failed \n",
        (read<PrivilegeXml>("<Privilege/>", p)));
    UserParam quiet;
    EXPECT_EQ("", (read<UserParamXml>("<UserParam/>", quiet)));
}

TEST(UserPrivilege, PrivilegesOfAnyNameAndDeviceLists)
{
    PrivilegeGroup g;
    // The two list kinds treat names differently. The element called Any is accepted as the second
    // privilege, but Other is skipped among the devices, which leaves d1 and d2.
    read<PrivilegeGroupXml>(
        "<PrivilegeGroup GroupName=\"g\" Desc=\"\" SupGroupName=\"\"><PrivilegeList>"
        "<Privilege Privilege=\"a\" Desc=\"\" HasDeviceFlag=\"true\" AllDeviceFlag=\"false\">"
        "<DeviceList><Device Device=\"d1\"/><Other Device=\"x\"/><Device Device=\"d2\"/>"
        "</DeviceList></Privilege><Any Privilege=\"b\" Desc=\"\" HasDeviceFlag=\"false\" "
        "AllDeviceFlag=\"false\"/></PrivilegeList></PrivilegeGroup>",
        g);
    ASSERT_EQ(2u, g.getPrivilegeList().size());
    EXPECT_EQ("b", g.getPrivilegeList()[1].getPrivilegeName());
    EXPECT_EQ((std::vector<std::string>{"d1", "d2"}), g.getPrivilegeList()[0].getDeviceList());

    // The old entry shows what each input does. Device items without a value still replace the
    // list and leave it empty, while a wrapper with just foreign items, or no wrapper at all,
    // keeps it.
    struct Case {
        const char* xml;
        std::vector<std::string> devices;
    } cases[] = {
        {"<DeviceList><Device/><Device/></DeviceList>", {}},
        {"<DeviceList><Other Device=\"x\"/></DeviceList>", {"old"}},
        {"", {"old"}},
    };
    for (const Case& c : cases) {
        Privilege p;
        p.setDeviceList({"old"});
        std::string xml = std::string(
                              "<Privilege Privilege=\"\" Desc=\"\" HasDeviceFlag=\"false\" "
                              "AllDeviceFlag=\"false\">") +
                          c.xml + "</Privilege>";
        EXPECT_EQ("", (read<PrivilegeXml>(xml, p)));
        EXPECT_EQ(c.devices, p.getDeviceList()) << c.xml;
    }
}

TEST(UserPrivilege, DeviceOrderAndPasswordsRoundTrip)
{
    Privilege p;
    // The names are deliberately out of alphabetical order, so a container that sorts them would
    // fail the last check.
    p.setDeviceList({"z", "a", "m"});
    PrivilegeUser u;
    u.setPassword("");
    u.setUserName("admin");
    u.setPrivilegeList({p});
    Node n = make("PrivilegeUser");
    PrivilegeUserXml().createDomainXmlNode(u, n);
    PrivilegeUser back;
    // The old password x must give way to the empty one: an attribute that is present but empty is
    // a value, not a missing one.
    back.setPassword("x");
    PrivilegeUserXml().parseDomainXmlNode(n, back);
    EXPECT_EQ("", back.getPassword());
    ASSERT_EQ(1u, back.getPrivilegeList().size());
    EXPECT_EQ((std::vector<std::string>{"z", "a", "m"}), back.getPrivilegeList()[0].getDeviceList());
}

TEST(UserPrivilege, SystemUserParamWithoutUserKeepsTheDefault)
{
    SystemUserParam s;
    // A missing SystemUser element is accepted without a message, and NewPassword is still read.
    EXPECT_EQ("", (read<SystemUserParamXml>("<SystemUserParam NewPassword=\"p\"/>", s)));
    EXPECT_EQ("", s.getSystemUser().getUserName());
    EXPECT_EQ("p", s.getNewPassword());
    read<SystemUserParamXml>("<SystemUserParam><SystemUser UserName=\"u\" Password=\"w\"/></SystemUserParam>",
                             s);
    EXPECT_EQ("w", s.getSystemUser().getPassword());
}

}  // namespace
