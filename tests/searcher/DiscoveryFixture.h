#pragma once

// The SDK discovery between two network namespaces: the service on the card
// of the first, a simulated device on the card of the second. The process
// clock is a manual fake clock, starting at startMs of up time: the search
// period and the answer waits pass when the test advances it.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/NetworkCards.h"
#include "searcher/DeviceDiscoveryServiceImpl.h"
#include "tests/searcher/NetnsFixture.h"
#include "tools/sdkdevice/SdkDevice.h"

class DiscoveryFixture : public NetnsFixture {
protected:
    explicit DiscoveryFixture(uint64_t startMs) : clock(startMs), installed(&clock) {}

    void TearDown() override
    {
        clock.setAutoAdvance(true);
        service.stop();
        device.stop();
    }

    // Starts the simulated device, answering as deviceId from the second
    // namespace's address.
    void startDevice(const std::string& deviceId)
    {
        sdkdevice::Options options;
        options.card = pair.cardB;
        options.summary.deviceId = deviceId;
        options.summary.deviceIP = pair.ipB;
        std::string why;
        bool started = false;
        runIn(nsB(), [&] { started = device.start(options, why); });
        ASSERT_TRUE(started) << why;
    }

    // Starts the service (the fixture's unless another is named) on the first
    // namespace's cards; its answer.
    int startService(const SafePointer<IDeviceDiscoveryListener>& listener, bool filter)
    {
        return startService(service, listener, filter);
    }
    int startService(DeviceDiscoveryServiceImpl& target,
                     const SafePointer<IDeviceDiscoveryListener>& listener, bool filter)
    {
        int result = 1;
        runIn(nsA(), [&] {
            std::vector<std::string> cards;
            getNetworkCardNameList(cards);
            target.setNetworkCardNameList(cards);
            target.setDeviceDiscoveryListener(listener);
            target.setDeviceFilterFlag(filter);
            result = target.start();
        });
        return result;
    }

    FakeClock clock;
    ScopedProcessClock installed;
    sdkdevice::SdkDevice device;
    DeviceDiscoveryServiceImpl service;
};
