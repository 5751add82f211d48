#include "tools/commdev/CommUdpDevice.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

constexpr uint32_t kCmdOpen = 0, kCmdKeepAlive = 1, kCmdStreamOpen = 9, kCmdBye = 11, kCmdResend = 99;
constexpr size_t kReplyRecordSize = 20;

sockaddr_in AddressOf(uint32_t address, uint16_t port)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = htonl(address);
    out.sin_port = htons(port);
    return out;
}

bool SendDatagram(int fd, const std::vector<uint8_t>& bytes, uint32_t address, uint16_t port)
{
    const sockaddr_in to = AddressOf(address, port);
    return fd >= 0 && sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&to), sizeof to) == ssize_t(bytes.size());
}

std::string PlainText(const uint8_t* field, size_t width)
{
    size_t n = 0;
    while (n + 1 < width && field[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

}  // namespace

CommUdpDevice::CommUdpDevice(Script script) : script_(std::move(script)) {}

CommUdpDevice::~CommUdpDevice()
{
    Stop();
}

bool CommUdpDevice::Start(uint32_t address, uint16_t port, bool group)
{
    address_ = address;
    if (pipe2(stopPipe_, O_CLOEXEC) != 0)
        return false;
    stream_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = AddressOf(address, port);
    if (stream_ < 0 || bind(stream_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return false;
    socklen_t size = sizeof local;
    getsockname(stream_, reinterpret_cast<sockaddr*>(&local), &size);
    port_ = ntohs(local.sin_port);
    const in_addr interfaceAddress{htonl(address)};
    setsockopt(stream_, IPPROTO_IP, IP_MULTICAST_IF, &interfaceAddress, sizeof interfaceAddress);
    if (group) {
        control_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(control_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in any = AddressOf(0, kControlPort);
        if (control_ < 0 || bind(control_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0)
            return false;
        ip_mreq join{};
        join.imr_multiaddr.s_addr = htonl(kGroup);
        join.imr_interface.s_addr = htonl(address);
        if (setsockopt(control_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0)
            return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

void CommUdpDevice::Stop()
{
    if (thread_.joinable()) {
        const char byte = 1;
        if (write(stopPipe_[1], &byte, 1) != 1) {
        }
        thread_.join();
    }
    for (int* fd : {&stream_, &control_, &stopPipe_[0], &stopPipe_[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

void CommUdpDevice::Run()
{
    uint8_t buffer[65536];
    for (;;) {
        pollfd fds[3] = {{stopPipe_[0], POLLIN, 0}, {stream_, POLLIN, 0}, {control_, POLLIN, 0}};
        if (poll(fds, control_ >= 0 ? 3 : 2, -1) < 0)
            continue;
        if (fds[0].revents != 0)
            return;
        for (int i = 1; i < 3; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & POLLIN) == 0)
                continue;
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t got =
                recvfrom(fds[i].fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
            if (got >= ssize_t(commwire::kHeadSize))
                OnDatagram(fds[i].fd, buffer, size_t(got), ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
        }
    }
}

void CommUdpDevice::OnDatagram(int fd, const uint8_t* data, size_t length, uint32_t source,
                               uint16_t sourcePort)
{
    const commwire::Head head = commwire::unpackHead(data);
    if (head.magic != commwire::kMagic)
        return;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Seen seen;
        seen.command = head.command;
        seen.word8 = commwire::getLe32(data + 8);
        seen.word12 = commwire::getLe32(data + 12);
        seen.word16 = commwire::getLe32(data + 16);
        seen.source = source;
        seen.sourcePort = sourcePort;
        seen.bytes.assign(data, data + length);
        seen_.push_back(std::move(seen));
    }
    if (head.command == kCmdOpen && fd == stream_)
        AnswerOpen(fd, data, length, source, sourcePort);
    else if (head.command == kCmdStreamOpen && fd == control_)
        AnswerStreamOpen(stream_, data, length, source, sourcePort);
    else if (head.command == kCmdResend && fd == stream_)
        AnswerResend(fd, commwire::getLe32(data + 8), commwire::getLe32(data + 12), source, sourcePort);
    changed_.notify_all();
}

bool CommUdpDevice::Matches(const std::string& user, const std::string& password) const
{
    return user == script_.user && password == script_.password;
}

std::vector<uint8_t> CommUdpDevice::Record() const
{
    commwire::DeviceRecord record;
    record.name = script_.name;
    record.deviceId = script_.deviceId;
    record.deviceType = script_.deviceType;
    record.multicastGroup = htonl(script_.streamGroup);
    record.multicastPort = script_.streamBasePort;
    std::vector<uint8_t> out(commwire::kDeviceInfoSize);
    commwire::packDeviceInfo(record, out.data());
    return out;
}

void CommUdpDevice::AnswerOpen(int fd, const uint8_t* data, size_t length, uint32_t source,
                               uint16_t sourcePort)
{
    if (script_.silent || length < commwire::kHeadSize + commwire::kOpenRequestSize)
        return;
    const uint8_t* request = data + commwire::kHeadSize;
    const commwire::OpenTexts byB = commwire::readOpenRequest(request, script_.keyB);
    const commwire::OpenTexts byA = commwire::readOpenRequest(request, script_.keyA);
    const bool ok =
        (script_.acceptKeyB && Matches(byB.user, byB.password)) || Matches(byA.user, byA.password);
    commwire::Head head;
    head.command = kCmdOpen;
    head.result = ok ? 0 : 10;
    std::vector<uint8_t> body = ok ? Record() : std::vector<uint8_t>();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (ok) {
            client_ = source;
            clientPort_ = sourcePort;
        }
    }
    SendDatagram(fd, commwire::makePacket(head, body), source, sourcePort);
}

void CommUdpDevice::AnswerStreamOpen(int fd, const uint8_t* data, size_t length, uint32_t source,
                                     uint16_t sourcePort)
{
    const size_t blockAt = commwire::kHeadSize + kReplyRecordSize;
    if (script_.silent || length < blockAt + 116)
        return;
    const uint8_t* block = data + blockAt;
    auto texts = [&](const std::string& key) {
        uint8_t user[17], password[17];
        std::memcpy(user, block + 76, 17);
        std::memcpy(password, block + 93, 17);
        user[16] = password[16] = 0;
        commwire::scramble(user, 17, key);
        commwire::scramble(password, 17, key);
        return Matches(PlainText(user, 17), PlainText(password, 17));
    };
    const bool ok = (script_.acceptKeyB && texts(script_.keyB)) || texts(script_.keyA);
    commwire::Head head;
    head.command = kCmdStreamOpen;
    head.sequence = script_.answerA;
    head.version = script_.answerB;
    head.param = script_.answerC;
    head.result = ok ? 0 : 10;
    SendDatagram(fd, commwire::makePacket(head, Record()), source, sourcePort);
}

void CommUdpDevice::AnswerResend(int fd, uint32_t frame, uint32_t index, uint32_t source, uint16_t sourcePort)
{
    std::vector<uint8_t> packet;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = offered_.find({frame, index});
        if (!script_.answerResends || it == offered_.end())
            return;
        packet = it->second;
    }
    SendDatagram(fd, packet, source, sourcePort);
}

void CommUdpDevice::Offer(const std::vector<uint8_t>& packet)
{
    if (packet.size() < commwire::kMediaHeadSize)
        return;
    std::lock_guard<std::mutex> guard(mutex_);
    offered_[{commwire::getLe32(packet.data() + 4), commwire::getLe32(packet.data() + 8)}] = packet;
}

bool CommUdpDevice::SendToClient(const std::vector<uint8_t>& bytes)
{
    uint32_t client = 0;
    uint16_t port = 0;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        client = client_;
        port = clientPort_;
    }
    return port != 0 && SendDatagram(stream_, bytes, client, port);
}

void CommUdpDevice::SetClient(uint32_t address, uint16_t port)
{
    std::lock_guard<std::mutex> guard(mutex_);
    client_ = address;
    clientPort_ = port;
}

bool CommUdpDevice::SendToGroup(const std::vector<uint8_t>& bytes, uint16_t portOffset)
{
    return SendDatagram(stream_, bytes, script_.streamGroup, uint16_t(script_.streamBasePort + portOffset));
}

std::vector<CommUdpDevice::Seen> CommUdpDevice::Received()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return seen_;
}

size_t CommUdpDevice::CountOf(uint32_t command)
{
    std::lock_guard<std::mutex> guard(mutex_);
    size_t n = 0;
    for (const Seen& seen : seen_)
        n += seen.command == command ? 1 : 0;
    return n;
}

bool CommUdpDevice::WaitFor(uint32_t command, size_t count, int realTimeoutMs)
{
    std::unique_lock<std::mutex> guard(mutex_);
    return changed_.wait_for(guard, std::chrono::milliseconds(realTimeoutMs), [&] {
        size_t n = 0;
        for (const Seen& seen : seen_)
            n += seen.command == command ? 1 : 0;
        return n >= count;
    });
}
