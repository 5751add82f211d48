// Login sessions, failed logins and user events: written forms, the 16-bit
// session id, the privilege texts, the nested user and the "CloseVideo"
// items of an event list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/device/LoginSessions.h"
#include "tests/model/device/DeviceReadCapture.h"
#include "tests/support/DomainWalk.h"

namespace {

using devicetest::readCaptured;
using devicetest::writtenAs;

// Checks the XML mappings of login sessions, user events and failed logins by comparing exact text
// and console output. writtenAs turns an object into text, while readCaptured reads text into an
// object and returns the answer together with what was printed. Tests of missing parts start from
// objects that already hold values, so a field that was reset can be told from one that was kept.
// A list takes the same mapping class as its element, passed as a BaseDomain.
TEST(LoginSessionXml, DefaultFormHasBothChildrenInOrder)
{
    EXPECT_EQ(
        "<LoginSession SessionId=\"0\" Time=\"0.000000\">\n"
        "\t<PrivilegesList />\n"
        "\t<LoginUser UserName=\"\" Password=\"\" GroupName=\"\" LockFlag=\"false\" LockTime=\"0\" "
        "MultiLoginFlag=\"false\" Desc=\"\">\n"
        "\t\t<PrivilegeList />\n"
        "\t</LoginUser>\n"
        "</LoginSession>\n",
        writtenAs<LoginSessionXml>("LoginSession", LoginSession()));
}

TEST(LoginSessionXml, SessionIdIsSixteenBitsWide)
{
    LoginSession session;
    session.setSessionId(65535);
    // The top value of the range must come out unsigned; a signed 16-bit field would print -1
    // here.
    EXPECT_NE(std::string::npos,
              writtenAs<LoginSessionXml>("LoginSession", session).find(" SessionId=\"65535\" "));
    // Numbers outside the range wrap modulo 65536 instead of being refused: 70000 - 65536 = 4464,
    // and -1 becomes 65535. Text is read up to the first character that is no digit, so "12abc"
    // gives 12 and "abc" gives 0.
    const struct {
        const char* text;
        unsigned short id;
    } cases[] = {{"70000", 4464}, {"-1", 65535}, {"65535", 65535}, {"12abc", 12}, {"abc", 0}};
    for (const auto& c : cases) {
        LoginSession read;
        const std::string text = std::string("<LoginSession SessionId=\"") + c.text + "\" Time=\"1.5\"/>";
        ASSERT_TRUE(readCaptured<LoginSessionXml>(text, read).answer);
        EXPECT_EQ(c.id, read.getSessionId()) << c.text;
        // 1.5 has an exact binary form, so comparing the double for equality is sound.
        EXPECT_EQ(1.5, read.getTime()) << c.text;
    }
}

TEST(LoginSessionXml, ChildrenReadRules)
{
    // This one filled session is the starting point of every case, and its list and user name are
    // saved as the values a "kept" case must still show.
    LoginSession filled;
    walk::fill(LoginSession::domainDesc(), filled, 3);
    const std::vector<std::string> before = filled.getPrivilegesList();
    const std::string user = filled.getLoginUser().getUserName();
    // The list is replaced only when at least one item has the expected name. Items of that name
    // without the attribute add nothing, so a list holding just such items ends empty, while a
    // list holding only other names leaves the old entries alone. An empty vector here therefore
    // means "emptied", unlike {"="}.
    const struct {
        const char* what;
        const char* text;
        std::vector<std::string> privileges;  // {"="} stands for "kept"
        const char* userName;                 // null: kept
        const char* console;
    } cases[] = {
        {"no children", "<LoginSession/>", {"="}, nullptr, ""},
        {"items of other names or without the attribute",
         "<LoginSession><PrivilegesList><Privileges Privileges=\"b\"/><Privileges/><Other Privileges=\"x\"/>"
         "<Privileges Privileges=\"a\"/></PrivilegesList></LoginSession>",
         {"b", "a"},
         nullptr,
         ""},
        {"no item of the name",
         "<LoginSession><PrivilegesList><Other Privileges=\"x\"/></PrivilegesList></LoginSession>",
         {"="},
         nullptr,
         ""},
        {"items that all lack the attribute",
         "<LoginSession><PrivilegesList><Privileges/></PrivilegesList></LoginSession>",
         {},
         nullptr,
         ""},
        {"a user lacking what it needs",
         "<LoginSession><LoginUser UserName=\"u\" Password=\"p\" GroupName=\"g\" LockFlag=\"true\" "
         "MultiLoginFlag=\"false\"/></LoginSession>",
         {"="},
         "u",
         "PrivilegeUserXml::parseDomainXmlNode get LockTime failed \ngetProperty get Desc failed \n"
         "getConfigNode NODE_PRIVILEGE_LIST failed\nparseDomainXmlNode objPrivilegeList failed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps the changes of one read from leaking into the next.
        LoginSession session = filled;
        const devicetest::ReadOutcome outcome = readCaptured<LoginSessionXml>(c.text, session);
        // The answer is true even for the incomplete user: the nested read prints its four
        // messages, but its failure does not fail the session, and the name "u" is already stored
        // by then.
        EXPECT_TRUE(outcome.answer);
        EXPECT_EQ(c.console, outcome.console);
        const bool kept = c.privileges.size() == 1 && c.privileges[0] == "=";
        EXPECT_EQ(kept ? before : c.privileges, session.getPrivilegesList());
        EXPECT_EQ(c.userName ? std::string(c.userName) : user, session.getLoginUser().getUserName());
        // None of the texts carries a SessionId, so the attribute resets to 0 whether or not the
        // children were kept.
        EXPECT_EQ(0, session.getSessionId());
    }
}

TEST(UserParamEventXml, MissingAttributesAreReportedAndRead)
{
    // A missing attribute is reported on the console and read as empty or 0, yet the read still
    // succeeds. With both missing, the messages follow the order UserName, then EventId.
    const struct {
        const char* text;
        const char* userName;
        int eventId;
        const char* console;
    } cases[] = {
        {"<UserParamEvent UserName=\"u\" EventId=\"4\"/>", "u", 4, ""},
        {"<UserParamEvent UserName=\"u\"/>", "u", 0, "getProperty get EventId failed \n"},
        {"<UserParamEvent/>", "", 0, "getProperty get UserName failed \ngetProperty get EventId failed \n"},
    };
    for (const auto& c : cases) {
        UserParamEvent event;
        // Values that differ from the defaults prove that a missing attribute overwrites the field
        // instead of leaving it.
        event.setUserName("old");
        event.setEventId(9);
        const devicetest::ReadOutcome outcome = readCaptured<UserParamEventXml>(c.text, event);
        EXPECT_TRUE(outcome.answer) << c.text;
        EXPECT_EQ(c.console, outcome.console) << c.text;
        EXPECT_EQ(c.userName, event.getUserName()) << c.text;
        EXPECT_EQ(c.eventId, event.getEventId()) << c.text;
    }
}

TEST(UserParamEventXml, ListItemsAreNamedCloseVideoAndReadBack)
{
    DomainVectorContainer<UserParamEvent> events;
    events.elements.resize(2);
    events.elements[0].setUserName("a");
    events.elements[0].setEventId(1);
    events.elements[1].setUserName("b");
    events.elements[1].setEventId(2);
    // The cast selects the entry point that takes a BaseDomain, which accepts a container as well
    // as a single event. The caller names the outer element; the items get their name "CloseVideo"
    // from the mapping.
    const std::string text =
        writtenAs<UserParamEventXml>("UserParamEventList", static_cast<const BaseDomain&>(events));
    EXPECT_EQ(
        "<UserParamEventList>\n\t<CloseVideo UserName=\"a\" EventId=\"1\" />\n"
        "\t<CloseVideo UserName=\"b\" EventId=\"2\" />\n</UserParamEventList>\n",
        text);
    DomainVectorContainer<UserParamEvent> back;
    // Three old elements against two items in the text: a size of 2 afterwards shows that the list
    // is replaced, since appending would give 5.
    back.elements.resize(3);
    const devicetest::ReadOutcome outcome =
        readCaptured<UserParamEventXml>(text, static_cast<BaseDomain&>(back));
    EXPECT_TRUE(outcome.answer);
    EXPECT_EQ("", outcome.console);
    // A fatal check, because the lines below index element 1.
    ASSERT_EQ(2u, back.elements.size());
    EXPECT_EQ("b", back.elements[1].getUserName());
    EXPECT_EQ(2, back.elements[1].getEventId());
}

TEST(LoginFailedUserXml, MissingAttributesResetSilently)
{
    LoginFailedUser user;
    // Filling first makes the reset visible. Unlike the user events above, the missing name and
    // count go to "" and 0 without a message.
    walk::fill(LoginFailedUser::domainDesc(), user, 2);
    const devicetest::ReadOutcome outcome =
        readCaptured<LoginFailedUserXml>("<LoginFailedUser LoginTime=\"7\"/>", user);
    EXPECT_TRUE(outcome.answer);
    EXPECT_EQ("", outcome.console);
    EXPECT_EQ("", user.getUserName());
    EXPECT_EQ(0, user.getLoginFailedCount());
    EXPECT_EQ(7, user.getLoginTime());
}

}  // namespace
