// The stream's port over real sockets, for a UDP preview and for a
// center-mode stream of a device that connected in: a second stream from
// another port of the device's address beside the device's never reaches
// the data callback, and the device's sender moving to another socket
// mid-stream (its numbering going on, or starting again at a key frame)
// takes the stream with it. Keep-alives and (center mode) resend requests
// go to the right port. The library's clock is a fake one: the device's
// port falls silent for the quiet time only when the test moves it on.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "netclient/ClientUDP.h"
#include "netclient/NetLog.h"
#include "netclient/ServerTCP.h"
#include "netclient/StreamSource.h"
#include "netclient/UdpPreview.h"
#include "netclient/base/NetClock.h"
#include "tests/netclient/ChannelFixture.h"
#include "tests/netclient/OtherPort.h"
#include "tests/netclient/TwoSenders.h"
#include "tests/netclient/UdpPreviewSupport.h"
#include "tools/commdev/CommCenter.h"
#include "tools/commdev/CommUdpDevice.h"

using namespace twosenders;

namespace {

struct Case {
    const char* name;
    Plan plan;
};

// Sends a datagram of a round from the socket it names; a lost one is
// offered to its socket for the resend requests instead.
Send SendFrom(CommUdpDevice& first, CommUdpDevice& moved, const OtherPort& other, uint16_t local)
{
    return [&first, &moved, &other, local](const Datagram& datagram) {
        CommUdpDevice& device = datagram.sender == kMovedSocket ? moved : first;
        if (datagram.sender == kOtherSender)
            return other.SendTo(local, datagram.bytes);
        if (datagram.lost) {
            device.Offer(datagram.bytes);
            return true;
        }
        return device.SendToClient(datagram.bytes);
    };
}

std::string Describe(const std::vector<uint32_t>& ids)
{
    std::string out;
    for (uint32_t id : ids)
        out += id == kForeign ? "foreign " : std::to_string(id) + " ";
    return out;
}

// The lines of the log that name a UDP stream, and how many say what.
struct StreamLines {
    size_t found = 0, dropped = 0;
    std::vector<std::string> moves;
};

StreamLines ReadStreamLines(const std::string& path)
{
    StreamLines out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.find("UDP stream of 127.0.0.1") == std::string::npos)
            continue;
        out.found += line.find(": its port is ") != std::string::npos ? 1 : 0;
        out.dropped +=
            line.find("datagrams of other ports dropped, the last from port") != std::string::npos ? 1 : 0;
        const size_t moved = line.find("moved from port ");
        if (moved != std::string::npos)
            out.moves.push_back(line.substr(moved, line.find_last_not_of("\r") + 1 - moved));
    }
    return out;
}

class UdpStreamPortTest : public ChannelFixture {
protected:
    UdpStreamPortTest() : ChannelFixture(udppreview::OnNotice) {}
    void SetUp() override
    {
        ChannelFixture::SetUp();
        char pattern[] = "/tmp/devlink-port-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        setenv("DEVLINK_DRIVE_C", (folder_ + "/c").c_str(), 1);
    }
    void TearDown() override
    {
        SetLogSettings(LogSettings());
        unsetenv("DEVLINK_DRIVE_C");
        std::system(("rm -rf " + folder_).c_str());
        ChannelFixture::TearDown();
    }
    void Forget() override
    {
        twosenders::Forget();
        udppreview::Forget();
    }
    // A log of its own for each case.
    std::string StartLog(const std::string& name)
    {
        LogSettings log;
        log.on = 1;
        log.lowestLevel = 0;
        log.reread = 0;
        log.logName = "c:\\" + name + ".log";
        SetLogSettings(log);
        return folder_ + "/c/" + name + ".log";
    }

    std::string folder_;
};

}  // namespace

// Over UDP the stream's port is the one that answered the open; keep-alives
// go there whatever port the stream moved to. The log tells the port found
// and each move once, and the drops of other ports once a second at most
// (the clock moves less than that while they come) and once more at the
// end.
TEST_F(UdpStreamPortTest, OnlyTheDevicesStreamGoesOnAndItMovesWithTheDevicesSender)
{
    const Case cases[] = {
        {"a second stream beside the device's", {40, 0, 0, false, 0, 0, 11}},
        {"the device's sender moves, its numbering going on", {40, 0, 23, false, 0, 0, 12}},
        {"the device's sender moves, its numbering starting again at a key frame",
         {40, 0, 23, true, 0, 0, 13}},
    };
    int logs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        const std::string logPath = StartLog("case" + std::to_string(++logs));
        CFakeNetClock clock(100000);
        CScopedNetClock scoped(&clock);
        CommUdpDevice device{CommUdpDevice::Script()};
        CommUdpDevice moved{CommUdpDevice::Script()};
        ASSERT_TRUE(device.Start(kLoopback));
        ASSERT_TRUE(moved.Start(kLoopback));
        void* handle = nullptr;
        ASSERT_EQ(
            udppreview::OpenUdpPreview(device.Port(), _OPEN_PREVIEW_INFO_S{}, "12345", false, handle, OnItem),
            0);
        const uint16_t local = udppreview::PreviewLocalPort(handle);
        moved.SetClient(kLoopback, local);
        const OtherPort other;
        const std::vector<Round> rounds = Streams(c.plan);
        EXPECT_TRUE(RunStreams(rounds, c.plan, SendFrom(device, moved, other, local), true, {},
                               [&] { clock.Advance(devlink::StreamSource::kQuietMs); }));
        const Got expected = Expected(rounds);
        EXPECT_TRUE(WaitForItems(expected.frames.size(), expected.sounds.size()));

        clock.Advance(8000);
        ASSERT_TRUE(WakeFromAnotherHost(local));
        EXPECT_TRUE(device.WaitFor(1, 1));
        EXPECT_EQ(moved.CountOf(1), 0u);
        EXPECT_EQ(other.Received(), 0u);
        {
            HandleRef object = CheckHandle(ObjectKind::preview, handle);
            ASSERT_TRUE(object);
            const ClientUDP* channel = object.As<CUdpPreview>()->UdpChannel();
            EXPECT_EQ(channel->StreamPort(), c.plan.moveAt != 0 ? moved.Port() : device.Port());
            EXPECT_GT(channel->OtherPortDropped(), 0u);
        }
        udppreview::ClosePreview(handle);
        const Got got = GotSoFar();
        EXPECT_EQ(Describe(got.frames), Describe(expected.frames));
        EXPECT_EQ(Describe(got.sounds), Describe(expected.sounds));
        SetLogSettings(LogSettings());
        const StreamLines lines = ReadStreamLines(logPath);
        EXPECT_EQ(lines.found, 1u);
        EXPECT_GE(lines.dropped, 1u);
        EXPECT_LE(lines.dropped, 2u);
        const std::vector<std::string> moves = {"moved from port " + std::to_string(device.Port()) +
                                                " to port " + std::to_string(moved.Port())};
        EXPECT_EQ(lines.moves, c.plan.moveAt != 0 ? moves : std::vector<std::string>());
        std::lock_guard<std::mutex> guard(udppreview::g_mutex);
        EXPECT_EQ(udppreview::g_notices, 0);
    }
}

namespace {

class CenterStreamPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        twosenders::Forget();
        ChannelTimes::Set(-1, 2000, 2000);
        server_.reset(new ServerTCP);
        ASSERT_EQ(server_->OpenService(nullptr, 0, 0, kLoopback), 0);
    }
    void TearDown() override
    {
        devices_.clear();
        server_.reset();
        ChannelBase::SetReplyWaitMs(10000);
    }
    CenterDevice& Registered(uint32_t id)
    {
        CenterDevice::Script script;
        script.deviceId = id;
        devices_.emplace_back(new CenterDevice(script));
        CenterDevice& device = *devices_.back();
        EXPECT_TRUE(device.Connect(server_->GetPort()));
        EXPECT_TRUE(device.WaitRegistered());
        return device;
    }

    std::unique_ptr<ServerTCP> server_;
    std::vector<std::unique_ptr<CenterDevice>> devices_;
};

}  // namespace

// Center mode finds the stream's port (the first whose datagrams pass
// probation) and sends keep-alives, resend requests and the bye there: after
// a move, to the device's new socket. The clock moves a frame interval on
// per round, and the rounds of sound alone let the frames waiting leave.
TEST_F(CenterStreamPortTest, OnlyTheDevicesStreamGoesOnAndItsRequestsFollowTheDevicesSender)
{
    const Case cases[] = {
        {"a second stream beside the device's", {40, 60, 0, false, 0, 12, 21}},
        {"the device's sender moves, its numbering going on", {40, 60, 22, false, 60, 84, 22}},
        {"the device's sender moves, its numbering starting again at a key frame",
         {40, 60, 22, true, 60, 84, 23}},
    };
    uint32_t id = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twosenders::Forget();
        CFakeNetClock clock(100000);
        CScopedNetClock scoped(&clock);
        CenterDevice& device = Registered(++id);
        _OPEN_PREVIEW_INFO_S open{};
        open.transport = 1;
        open.callback = OnItem;
        void* handle = nullptr;
        ASSERT_EQ(server_->CS_OpenChannel(id, &open, &handle), 0);
        auto* stream = static_cast<CUdpPreview*>(handle);
        const uint16_t local = stream->UdpChannel()->GetLocalPort();
        CommUdpDevice moved{CommUdpDevice::Script()};
        ASSERT_TRUE(moved.Start(kLoopback));
        moved.SetClient(kLoopback, local);
        const OtherPort other;
        const std::vector<Round> rounds = Streams(c.plan);
        CommUdpDevice& streaming = c.plan.moveAt != 0 ? moved : device.Udp();
        // The piece lost is asked for within the passes of the next rounds
        // (a scan every 50 ms of the clock); from the fifth round after it
        // the clock waits for the device to have read the request, and so
        // sent its answer, before it moves on towards the gap's stall.
        const auto step = [&](size_t round) {
            if (round >= c.plan.lossAt + 5) {
                EXPECT_TRUE(streaming.WaitFor(99, 1));
            }
            clock.Advance(40);
        };
        EXPECT_TRUE(RunStreams(rounds, c.plan, SendFrom(device.Udp(), moved, other, local), false, step,
                               [&] { clock.Advance(devlink::StreamSource::kQuietMs); }));
        const Got expected = Expected(rounds);
        EXPECT_TRUE(WaitForItems(expected.frames.size(), expected.sounds.size()));

        CommUdpDevice& left = c.plan.moveAt != 0 ? device.Udp() : moved;
        EXPECT_GE(streaming.CountOf(99), 1u);
        clock.Advance(8000);
        ASSERT_TRUE(WakeFromAnotherHost(local));
        EXPECT_TRUE(streaming.WaitFor(1, 1));
        EXPECT_EQ(stream->UdpChannel()->StreamPort(),
                  c.plan.moveAt != 0 ? moved.Port() : device.Udp().Port());
        EXPECT_GT(stream->UdpChannel()->OtherPortDropped(), 0u);
        stream->Close();
        EXPECT_TRUE(streaming.WaitFor(11, 1));
        for (uint32_t command : {1u, 11u, 99u})
            EXPECT_EQ(left.CountOf(command), 0u) << command;
        EXPECT_EQ(other.Received(), 0u);
        const Got got = GotSoFar();
        EXPECT_EQ(Describe(got.frames), Describe(expected.frames));
        EXPECT_EQ(Describe(got.sounds), Describe(expected.sounds));
    }
}
