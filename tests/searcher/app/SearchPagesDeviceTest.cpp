// Both search pages of the main dialog find a simulated device between two
// network namespaces of the test's own, and the row reaches the list through
// the listener's hand-over to the dialog's thread.

#include <gtest/gtest.h>

#include "platform/mfc/Messages.h"
#include "searcher/app/Resource.h"
#include "searcher/app/ScoutdemoDlg.h"
#include "tests/searcher/NetnsFixture.h"
#include "tests/searcher/SearcherListenerFixture.h"
#include "tests/searcher/app/AppTestSupport.h"
#include "tools/olddevice/OldDevice.h"
#include "tools/sdkdevice/SdkDevice.h"

namespace {

// The simulated device runs in one namespace and the dialog in the other, so a row in the list has
// crossed the link between them. The device is a member and so outlives the lambda in which a test
// runs its dialog.
class SearchPagesDeviceTest : public NetnsFixture {
protected:
    void startDevice(const std::string& id)
    {
        // The device's ID and address go into the general summary first, because the unicast
        // identity takes a copy of that summary; set later, they would be missing from the unicast
        // answers.
        sdkdevice::Options options;
        options.card = netns::NamespacePair::cardB;
        options.summary.deviceId = id;
        options.summary.deviceIP = netns::NamespacePair::ipB;
        sdkdevice::UnicastIdentity unicast;
        unicast.address = netns::NamespacePair::ipB;
        unicast.summary = options.summary;
        options.unicast.push_back(unicast);
        std::string why;
        bool started = false;
        // The result is carried out of the lambda and asserted outside it, because an ASSERT
        // returns only from the function or lambda it stands in. For the same reason a failed
        // start ends startDevice but not the test that called it.
        runIn(nsB(), [&] { started = device.start(options, why); });
        ASSERT_TRUE(started) << why;
    }
    // The first row's device ID once a row is listed, "" after 20 s.
    static std::string waitForRow(CScoutdemoDlg& dialog)
    {
        ListCtrlEx& list = dialog.getDeviceList();
        // The wait has to pump messages and not just sleep, as the row is added on this same
        // thread. A timeout is not reported here; the caller's comparison with the expected ID
        // then fails on "".
        pumpMessagesUntil([&] { return list.GetItemCount() > 0; }, 20000);
        return list.GetItemText(0, 1);
    }

    TempConfig config{sampleConfig()};
    sdkdevice::SdkDevice device;
};

TEST_F(SearchPagesDeviceTest, MulticastPageListsTheDeviceAndStops)
{
    startDevice("SIM-M");
    runIn(nsA(), [&] {
        // Done inside the lambda, so that the thread marked is the one that goes on to create the
        // dialog and pump its messages.
        setGuiThread();
        CScoutdemoDlg dialog;
        dialog.setConfigFilePath(config.path);
        dialog.Create(nullptr);
        MuticastSearch1& page = dialog.getMulticastPage();
        page.clickButton(IDC_MC_START);
        EXPECT_FALSE(page.GetDlgItem(IDC_MC_START)->IsWindowEnabled());
        EXPECT_EQ(waitForRow(dialog), "SIM-M");
        EXPECT_EQ(dialog.getDeviceList().GetItemText(0, 3), netns::NamespacePair::ipB);
        page.clickButton(IDC_MC_STOP);
        EXPECT_TRUE(page.GetDlgItem(IDC_MC_START)->IsWindowEnabled());
        EXPECT_FALSE(page.GetDlgItem(IDC_MC_STOP)->IsWindowEnabled());
    });
}

TEST_F(SearchPagesDeviceTest, ActivePageAsksItsRangeAndStops)
{
    startDevice("SIM-U");
    runIn(nsA(), [&] {
        setGuiThread();
        CScoutdemoDlg dialog;
        dialog.setConfigFilePath(config.path);
        dialog.Create(nullptr);
        // The active page is the second tab, index 1.
        dialog.getTab().userSelect(1);
        ActiveSearch2& page = dialog.getActivePage();
        // Equal begin and end addresses make a range of one address, so the search asks the device
        // alone.
        page.SetDlgItemText(IDC_AS_BEGIN_IP, netns::NamespacePair::ipB);
        page.SetDlgItemText(IDC_AS_END_IP, netns::NamespacePair::ipB);
        page.clickButton(IDC_AS_ADD);
        page.clickButton(IDC_AS_START);
        // Ranges cannot be added while a search runs; the button comes back after the stop below.
        EXPECT_FALSE(page.GetDlgItem(IDC_AS_ADD)->IsWindowEnabled());
        EXPECT_EQ(waitForRow(dialog), "SIM-U");
        page.clickButton(IDC_AS_STOP);
        EXPECT_TRUE(page.GetDlgItem(IDC_AS_START)->IsWindowEnabled());
        EXPECT_TRUE(page.GetDlgItem(IDC_AS_ADD)->IsWindowEnabled());
    });
    // The row alone would not prove that the page asked the device directly. The device's own
    // count of unicast requests does.
    EXPECT_GE(device.unicastRequests(), 1u);
}

// Works on the page without the dialog around it, so each test can put its own listeners on the
// two kinds of report.
class ActivePageRangesTest : public NetnsFixture {
protected:
    // Drops the answers to the page's own search, so that only announcements are recorded and
    // counted.
    struct IgnoringListener : IDeviceSearcherListener {
        void onDeviceFound(const SearchDeviceInfo&) override {}
    };
    // Clears before adding, so that exactly this range is in force and none from an earlier search
    // remains beside it.
    void setRange(ActiveSearch2& page, const std::string& first, const std::string& last)
    {
        page.clickButton(IDC_AS_CLEAR);
        page.SetDlgItemText(IDC_AS_BEGIN_IP, first);
        page.SetDlgItemText(IDC_AS_END_IP, last);
        page.clickButton(IDC_AS_ADD);
    }
};

TEST_F(ActivePageRangesTest, NewStartFiltersAnnouncementsByTheCurrentRangesOnly)
{
    olddevice::Identity identity;
    identity.ip = netns::NamespacePair::ipB;
    olddevice::OldDevice device(identity);
    runIn(nsB(), [&] { ASSERT_TRUE(device.openAnnouncer(netns::NamespacePair::ipB)); });
    const std::string otherIp = "10.231.0.50";
    RecordingListener announced;
    IgnoringListener answered;
    runIn(nsA(), [&] {
        setGuiThread();
        ActiveSearch2 page;
        page.Create(nullptr);
        page.loadTexts(UITexts(), true);
        page.setSearcherListener(&answered);
        page.setDiscoveryListener(&announced);
        // The first search covers the device's real address and the second does not. If ranges of
        // the first outlived the stop, the device's own announcement would still be reported.
        setRange(page, netns::NamespacePair::ipB, netns::NamespacePair::ipB);
        page.clickButton(IDC_AS_START);
        page.clickButton(IDC_AS_STOP);
        setRange(page, otherIp, otherIp);
        page.clickButton(IDC_AS_START);
        // The device outside the current range first, then one inside it,
        // on the same socket: the second report comes after the first was
        // filtered or reported.
        ASSERT_TRUE(device.announce(16));
        // This announcement names otherIp although it leaves from the device's real address. It is
        // still expected in the list, so the filter goes by the address in the announcement and
        // not by the sender's.
        olddevice::Identity inside = identity;
        inside.deviceId = "INSIDE";
        inside.ip = otherIp;
        ASSERT_TRUE(device.sendRaw(olddevice::announcementDatagram(inside, 16)));
        ASSERT_TRUE(announced.waitFor(1));
        page.clickButton(IDC_AS_STOP);
    });
    // An announcement let through wrongly would stand first or make the count 2, so both are
    // checked.
    auto found = announced.devices();
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].getDeviceId(), "INSIDE");
    EXPECT_EQ(found.size(), 1u);
}

}  // namespace
