/*
 * Drives the active search page as a user would, by filling its fields and clicking its buttons,
 * and checks the range list, the enabled state of the buttons and the message texts that follow.
 * Each page test gets a newly created page, so ranges and the last good port do not carry over.
 * Messages land in the memory backend, where they pile up, so a test that counts them clears them
 * first. The last test needs no page: it calls the list's static text functions, which decide sort
 * order and what counts as an IPv4 address.
 */
#include "searcher/app/SearchPages.h"

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "platform/mfc/Backend.h"
#include "platform/mfc/Messages.h"
#include "searcher/app/Resource.h"

namespace {

class ActiveSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setGuiThread();
        page.Create(nullptr);
        // An empty set of texts leaves the page with its built-in words, which the tests below
        // compare against.
        UITexts texts;
        page.loadTexts(texts, true);
    }
    // Fills all three fields and clicks Add, but reports nothing: whether the range was taken
    // shows only in the list and in the recorded messages.
    void add(const std::string& first, const std::string& last, const std::string& port = "30001")
    {
        page.SetDlgItemText(IDC_AS_BEGIN_IP, first);
        page.SetDlgItemText(IDC_AS_END_IP, last);
        page.SetDlgItemText(IDC_AS_PORT, port);
        page.clickButton(IDC_AS_ADD);
    }
    ActiveSearch2 page;
};

TEST_F(ActiveSearchTest, StartsWithItsOwnWordsAndPresets)
{
    EXPECT_EQ(page.GetDlgItemText(IDC_AS_START), "Start");
    EXPECT_EQ(page.getRangeList().GetColumnTitle(0), "BeginIP");
    EXPECT_EQ(page.GetDlgItemText(IDC_AS_BEGIN_IP), "192.168.0.1");
    EXPECT_EQ(page.GetDlgItemText(IDC_AS_END_IP), "192.168.255.255");
    EXPECT_EQ(page.GetDlgItemText(IDC_AS_PORT), "30001");
}

// Four adds leave two rows, as the duplicate and the reversed range are dropped. The fourth
// therefore becomes row 1, and its equal ends show that a range of one address is valid.
TEST_F(ActiveSearchTest, RangesAreAddedOnceAndInOrder)
{
    add("10.0.0.1", "10.0.0.9");
    add("10.0.0.1", "10.0.0.9");  // duplicate
    add("10.0.0.9", "10.0.0.1");  // reversed
    add("10.0.1.1", "10.0.1.1", "4000");
    ListCtrlEx& list = page.getRangeList();
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(1, 0), "10.0.1.1");
    EXPECT_EQ(list.GetItemText(1, 2), "4000");
}

TEST_F(ActiveSearchTest, RangeRowsSortAndDelete)
{
    add("10.0.0.20", "10.0.0.30");
    add("10.0.0.3", "10.0.0.4");
    ListCtrlEx& list = page.getRangeList();
    list.userColumnClick(0);  // descending
    list.userColumnClick(0);  // ascending
    EXPECT_EQ(list.GetItemText(0, 0), "10.0.0.3");
    list.SetItemSelected(0, true);
    page.clickButton(IDC_AS_DELETE);
    ASSERT_EQ(list.GetItemCount(), 1);
    EXPECT_EQ(list.GetItemText(0, 0), "10.0.0.20");
    page.clickButton(IDC_AS_CLEAR);
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(ActiveSearchTest, StartWithoutRangesDoesNothing)
{
    page.clickButton(IDC_AS_START);
    EXPECT_TRUE(page.GetDlgItem(IDC_AS_START)->IsWindowEnabled());
    EXPECT_TRUE(page.GetDlgItem(IDC_AS_ADD)->IsWindowEnabled());
}

// A port that cannot be read as an integer does not block the add. The message appears, and the
// row is still added with the last good port, here the preset 30001. A number outside the port
// range is treated differently: it adds no row.
TEST_F(ActiveSearchTest, PortThatIsNoIntegerKeepsThePreviousValue)
{
    memoryBackend()->messages.clear();
    add("10.0.0.1", "10.0.0.2", "3000x");
    ASSERT_EQ(page.getRangeList().GetItemCount(), 1);
    EXPECT_EQ(page.getRangeList().GetItemText(0, 2), "30001");
    ASSERT_EQ(memoryBackend()->messages.size(), 1u);
    EXPECT_EQ(memoryBackend()->messages[0].text, "Please enter an integer.");
}

TEST_F(ActiveSearchTest, RangesTheSearchWouldRefuseAreNotAddedAndSayWhy)
{
    struct Case {
        const char* first;
        const char* last;
        const char* words;  // part of the message; null: the row is added
    };
    const Case cases[] = {
        {"abc", "abc", "first address \"abc\""}, {"10.0.0.1", "10.0.0.x", "last address \"10.0.0.x\""},
        {"10.0.0.9", "10.0.0.1", "lies below"},  {"10.0.0.0", "10.1.0.0", "more than 65536"},
        {"10.0.0.0", "10.0.255.255", nullptr},
    };
    for (const Case& c : cases) {
        memoryBackend()->messages.clear();
        // Each case starts from an empty list, so the row counts do not depend on the order of the
        // cases.
        page.clickButton(IDC_AS_CLEAR);
        add(c.first, c.last);
        if (c.words == nullptr) {
            EXPECT_EQ(page.getRangeList().GetItemCount(), 1) << c.first;
            EXPECT_TRUE(memoryBackend()->messages.empty()) << c.first;
            continue;
        }
        EXPECT_EQ(page.getRangeList().GetItemCount(), 0) << c.first;
        ASSERT_EQ(memoryBackend()->messages.size(), 1u) << c.first;
        EXPECT_NE(memoryBackend()->messages[0].text.find(c.words), std::string::npos)
            << memoryBackend()->messages[0].text;
    }
}

TEST_F(ActiveSearchTest, APortOutsideTheRangeIsRefusedWithAMessage)
{
    // All four read as integers, so the message is about the range and not about the format. 0 and
    // 65536 lie just outside the limits, and 65535 below is the highest port accepted.
    const char* const refused[] = {"99999", "0", "-1", "65536"};
    for (const char* port : refused) {
        memoryBackend()->messages.clear();
        add("10.0.0.1", "10.0.0.2", port);
        EXPECT_EQ(page.getRangeList().GetItemCount(), 0) << port;
        ASSERT_EQ(memoryBackend()->messages.size(), 1u) << port;
        EXPECT_EQ(memoryBackend()->messages[0].text, "The port must be a number from 1 to 65535.") << port;
    }
    add("10.0.0.1", "10.0.0.2", "65535");
    ASSERT_EQ(page.getRangeList().GetItemCount(), 1);
    // The search asks at the Port field's port when Start is pressed: one
    // outside the range by then is refused there too, not ignored.
    page.SetDlgItemText(IDC_AS_PORT, "99999");
    memoryBackend()->messages.clear();
    // The list holds a valid range at this point, so it is the port that stops the search and not
    // an empty list. Start stays enabled because no search began.
    page.clickButton(IDC_AS_START);
    ASSERT_EQ(memoryBackend()->messages.size(), 1u);
    EXPECT_EQ(memoryBackend()->messages[0].text, "The port must be a number from 1 to 65535.");
    EXPECT_TRUE(page.GetDlgItem(IDC_AS_START)->IsWindowEnabled());
}

TEST_F(ActiveSearchTest, SearchThatDoesNotStartSaysSo)
{
    // A standing clock keeps the first search in its answer window.
    FakeClock clock(1000);
    ScopedProcessClock installed(&clock);
    UITexts texts;
    texts.values.push_back({"msg_searchStartFail", "no search"});
    page.loadTexts(texts, false);
    // The loopback range keeps the requests on this host.
    add("127.0.0.1", "127.0.0.1", "30999");
    page.OnStart();
    EXPECT_FALSE(page.GetDlgItem(IDC_AS_START)->IsWindowEnabled());
    memoryBackend()->messages.clear();
    // The handler is called directly, since the Start button is disabled while the first search
    // runs.
    page.OnStart();  // the unicast search runs already
    ASSERT_EQ(memoryBackend()->messages.size(), 1u);
    EXPECT_EQ(memoryBackend()->messages[0].text, "no search");
    // Time has to move again before the stop, so that waits on the fake clock can run out. The
    // stop itself must come before the clock goes out of scope, because the page outlives it.
    clock.setAutoAdvance(true);
    page.OnStop();
}

TEST(ListCtrlExCompare, AddressesAndNumbersByNumberOtherTextsByByte)
{
    EXPECT_LT(ListCtrlEx::compareTexts("192.168.1.9", "192.168.1.10"), 0);
    // Row numbers and ports sort by number.
    EXPECT_GT(ListCtrlEx::compareTexts("10", "9"), 0);
    EXPECT_LT(ListCtrlEx::compareTexts("2", "11"), 0);
    EXPECT_EQ(ListCtrlEx::compareTexts("007", "7"), 0);
    EXPECT_LT(ListCtrlEx::compareTexts("99999999999999999999", "100000000000000000000"), 0);
    EXPECT_LT(ListCtrlEx::compareTexts("10", "9a"), 0);  // not both numbers: by byte
    EXPECT_EQ(ListCtrlEx::compareTexts("abc", "abc"), 0);
    EXPECT_GT(ListCtrlEx::compareTexts("abd", "abc"), 0);
    EXPECT_LT(ListCtrlEx::compareTexts("ab", "abc"), 0);
    struct Case {
        const char* text;
        bool ipv4;
    } cases[] = {
        {"1.2.3.4", true},         {"255.255.255.255", false}, {"1.2.3", false},   {".1.2.3.4", false},
        {"1..2.3", false},         {"1.2.3.4.", false},        {"1.2.3.a", false}, {"", false},
        {"192.168.100.200", true}, {"1234.1.1.1", false}};
    for (const Case& c : cases)
        EXPECT_EQ(ListCtrlEx::isIPv4Text(c.text), c.ipv4) << c.text;
}

}  // namespace
