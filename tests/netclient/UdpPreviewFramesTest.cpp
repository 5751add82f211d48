// A UDP preview's frames against what the network and other senders on the
// device's address add to its stream: copies of pieces, pieces that belong
// to no frame. Every frame of the device's comes whole, once and in order,
// and nothing else comes.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "netclient/ClientUDP.h"
#include "netclient/ObjectBase.h"
#include "netclient/UdpPreview.h"
#include "tests/netclient/ChannelFixture.h"
#include "tests/netclient/FrameSchedule.h"
#include "tests/netclient/MediaBytes.h"
#include "tests/netclient/UdpPreviewSupport.h"
#include "tools/commdev/CommUdpDevice.h"

using namespace frameschedule;

namespace {

constexpr uint32_t kLoopback = 0x7F000001u;

// A socket on another port of the device's address: a sender beside the
// device on its host.
class OtherPort {
public:
    OtherPort()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(kLoopback);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~OtherPort()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    OtherPort(const OtherPort&) = delete;
    OtherPort& operator=(const OtherPort&) = delete;

    bool SendTo(uint16_t port, const std::vector<unsigned char>& bytes) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(kLoopback);
        to.sin_port = htons(port);
        return fd_ >= 0 && sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                                  sizeof to) == ssize_t(bytes.size());
    }

private:
    int fd_ = -1;
};

class UdpPreviewFramesTest : public ChannelFixture {
protected:
    UdpPreviewFramesTest() : ChannelFixture(udppreview::OnNotice) {}
    void Forget() override
    {
        frameschedule::Forget();
        udppreview::Forget();
    }

    static int Open(const CommUdpDevice& device, bool centerMode, void*& handle)
    {
        return udppreview::OpenUdpPreview(device.Port(), _OPEN_PREVIEW_INFO_S{}, "12345", centerMode, handle,
                                          OnFrame);
    }
    static uint16_t LocalPort(void* handle)
    {
        HandleRef object = CheckHandle(ObjectKind::preview, handle);
        return object ? object.As<CUdpPreview>()->UdpChannel()->GetLocalPort() : 0;
    }
    static void Close(void* handle)
    {
        HandleRef object = CheckHandle(ObjectKind::preview, handle);
        if (object)
            object.As<CPreview>()->Close();
    }
    static int Notices()
    {
        std::lock_guard<std::mutex> guard(udppreview::g_mutex);
        return udppreview::g_notices;
    }

    // Sends a schedule's datagrams from the device or from one of the
    // other ports to the preview, as RunSchedule asks.
    static std::function<bool(const Datagram&)> Sender(CommUdpDevice& device,
                                                       const std::vector<OtherPort>& others, uint16_t local)
    {
        return [&device, &others, local](const Datagram& datagram) {
            if (datagram.sender == 0)
                return device.SendToClient(datagram.bytes);
            return others.at(size_t(datagram.sender - 1)).SendTo(local, datagram.bytes);
        };
    }
};

}  // namespace

TEST_F(UdpPreviewFramesTest, EveryFrameOfTheDeviceComesWholeOnceAndInOrder)
{
    for (const NamedSchedule& c : NetworkFaults()) {
        Forget();
        CommUdpDevice device{CommUdpDevice::Script()};
        ASSERT_TRUE(device.Start(kLoopback)) << c.name;
        void* handle = nullptr;
        ASSERT_EQ(Open(device, false, handle), 0) << c.name;
        const std::vector<OtherPort> others(1);
        const std::vector<Seen> seen = RunSchedule(c.schedule, Sender(device, others, LocalPort(handle)));
        Close(handle);
        EXPECT_EQ(Describe(seen), Describe(c.schedule)) << c.name;
        EXPECT_EQ(Notices(), 0) << c.name;
    }
}
