#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "netclient/ChannelBase.h"
#include "netclient/ChannelOpen.h"
#include "netclient/Notice.h"

// The library settings a channel test runs under: no connect time-out of
// the library's own, send and thread-stop time-outs of 2 s, the case's reply
// wait and its notice callback (none: notices go nowhere). SetUp also calls
// Forget, where a test drops what its callbacks recorded, so a case that
// calls SetUp once per table row starts each row clean. TearDown puts the
// library's defaults back, so that no setting reaches the next test.
class ChannelFixture : public ::testing::Test {
protected:
    explicit ChannelFixture(NET_MsgCallback notices = nullptr, int32_t replyWaitMs = 3000)
        : notices_(notices), replyWaitMs_(replyWaitMs)
    {
    }

    void SetUp() override
    {
        ChannelTimes::Set(-1, 2000, 2000);
        ChannelBase::SetReplyWaitMs(replyWaitMs_);
        SetNoticeCallback(notices_);
        Forget();
    }
    void TearDown() override
    {
        SetNoticeCallback(nullptr);
        ChannelBase::SetReplyWaitMs(10000);
    }
    virtual void Forget() {}

private:
    NET_MsgCallback notices_;
    int32_t replyWaitMs_;
};
