// The found-device listener hands every device to the dialog's list however
// long the window's thread takes nothing: the searches report a device once,
// so one the list did not take would be missing for good. What waits for the
// window is bounded.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mfc/Messages.h"
#include "searcher/app/ExampleDeviceInfoListener.h"
#include "searcher/app/ScoutdemoDlg.h"
#include "tests/searcher/app/AppTestSupport.h"

namespace {

DeviceSummaryInfo summary(const std::string& id, const std::string& model = "IPC")
{
    DeviceSummaryInfo s;
    s.setDeviceId(id);
    s.setDeviceIP("10.2.0.1");
    s.setDevicePort(30001);
    s.setProductModel(model);
    s.setSoftWareInfo("V3.1");
    return s;
}

class DeviceHandOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setGuiThread();
        pumpMessages();
        dialog = std::make_unique<CScoutdemoDlg>(std::make_unique<FakeDeviceAccess>());
        dialog->setConfigFilePath(config.path);
        ASSERT_TRUE(dialog->Create(nullptr));
    }
    void TearDown() override
    {
        dialog.reset();
        pumpMessages();
    }

    // The listener reports each device from a search thread of its own and
    // returns when the thread has ended; the window takes nothing meanwhile.
    static void reportFromASearch(ExampleDeviceInfoListener& listener, const std::vector<std::string>& ids)
    {
        std::thread search([&] {
            for (const std::string& id : ids)
                listener.onDeviceFound(summary(id));
        });
        search.join();
    }
    void aim(ExampleDeviceInfoListener& listener)
    {
        listener.setTargetWindow(dialog->GetSafeHwnd());
        listener.setMessageId(WM_DEVICE_FOUND);
    }
    std::vector<std::string> listedIds() const
    {
        std::vector<std::string> ids;
        for (int r = 0; r < dialog->getDeviceList().GetItemCount(); ++r)
            ids.push_back(dialog->getDeviceList().GetItemText(r, 0) + ":" +
                          dialog->getDeviceList().GetItemText(r, 1));
        return ids;
    }

    TempConfig config{sampleConfig()};
    std::unique_ptr<CScoutdemoDlg> dialog;
};

// The window's thread is busy (at start-up, an X server that keeps it
// waiting) for longer than a hand-over used to wait: each device then was
// dropped after 1 s, marked as reported by its search all the same.
TEST_F(DeviceHandOverTest, DevicesFoundWhileTheWindowIsBusyAreAllListedWhenItComesBack)
{
    {
        ExampleDeviceInfoListener listener;
        aim(listener);
        reportFromASearch(listener, {"D1", "D2", "D3"});
    }  // the listener may go before the window takes what it handed over
    EXPECT_EQ(pumpMessages(), 3);
    EXPECT_EQ(listedIds(), (std::vector<std::string>{"1:D1", "2:D2", "3:D3"}));
}

// A full queue holds the search thread until the window takes a device: no
// device is dropped while the window keeps taking them.
TEST_F(DeviceHandOverTest, AFullQueueHoldsTheSearchUntilTheWindowTakesADevice)
{
    ExampleDeviceInfoListener listener;
    aim(listener);
    listener.setHandOverLimits(HandOverLimits{1, 1 << 20, 600000});
    std::thread search([&] {
        for (const char* id : {"D1", "D2", "D3"})
            listener.onDeviceFound(summary(id));
    });
    EXPECT_TRUE(pumpMessagesUntil([&] { return dialog->getDeviceList().GetItemCount() == 3; }, 600000));
    search.join();
    EXPECT_EQ(listedIds(), (std::vector<std::string>{"1:D1", "2:D2", "3:D3"}));
}

// When the window takes nothing, what waits for it stays within the limits:
// a device beyond them is dropped once the search thread's wait for room is
// over (no wait here).
TEST_F(DeviceHandOverTest, WhatWaitsForTheWindowStaysWithinTheLimits)
{
    const size_t one = ExampleDeviceInfoListener::handOverBytes(
        ExampleDeviceInfoListener::toSearchDeviceInfo(summary("D1")));
    struct Case {
        const char* name;
        HandOverLimits limits;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"two records", {2, 1 << 20, 0}, {"1:D1", "2:D2"}},
        {"the bytes of two", {100, 2 * one + one / 2, 0}, {"1:D1", "2:D2"}},
        {"a record larger than the bytes alone", {100, one / 2, 0}, {"1:D1"}},
        {"room for all", {3, 3 * one, 0}, {"1:D1", "2:D2", "3:D3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExampleDeviceInfoListener listener;
        aim(listener);
        listener.setHandOverLimits(c.limits);
        reportFromASearch(listener, {"D1", "D2", "D3"});
        pumpMessages();
        EXPECT_EQ(listedIds(), c.listed);
        dialog->OnCleanAll();
    }
}

// Clean All takes the devices still on their way with the list, and gives
// their room back.
TEST_F(DeviceHandOverTest, CleanAllDropsTheDevicesOnTheirWayToTheList)
{
    ExampleDeviceInfoListener listener;
    aim(listener);
    listener.setHandOverLimits(HandOverLimits{2, 1 << 20, 0});
    reportFromASearch(listener, {"D1", "D2"});
    dialog->OnCleanAll();
    EXPECT_EQ(pumpMessages(), 0);
    EXPECT_EQ(dialog->getDeviceList().GetItemCount(), 0);
    reportFromASearch(listener, {"D3", "D4"});
    pumpMessages();
    EXPECT_EQ(listedIds(), (std::vector<std::string>{"1:D3", "2:D4"}));
}

}  // namespace
