/*
 * Plays a device's UDP side for tests: one thread reads the stream socket, answers opens and
 * resend requests and records what arrived, while the caller's threads send media and wait on the
 * record. An accepted open, or SetClient, names the client that SendToClient and FloodClient send
 * to. With the group option a CommSearchResponder runs beside it on a thread of its own and feeds
 * its group requests into the same record. The mutex guards what these threads share: the record,
 * the client, the last answer and the offered packets. The script is only read once the threads
 * run, so it needs no lock.
 */
#include "tools/commdev/CommUdpDevice.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The two commands the stream port answers; others with the right magic are only recorded.
constexpr uint32_t kCmdOpen = 0, kCmdResend = 99;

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

}  // namespace

CommUdpDevice::CommUdpDevice(Script script) : script_(std::move(script)) {}

CommUdpDevice::~CommUdpDevice()
{
    Stop();
}

// A failed Start leaves the descriptors it opened for Stop, and so the destructor, to close.
bool CommUdpDevice::Start(uint32_t address, uint16_t port, bool group)
{
    address_ = address;
    if (pipe2(stopPipe_, O_CLOEXEC) != 0)
        return false;
    stream_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = AddressOf(address, port);
    if (stream_ < 0 || bind(stream_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return false;
    // Port 0 lets the kernel choose, so the bound port has to be read back for Port().
    socklen_t size = sizeof local;
    getsockname(stream_, reinterpret_cast<sockaddr*>(&local), &size);
    port_ = ntohs(local.sin_port);
    // Sends SendToGroup's datagrams out on this address's interface; otherwise the routing table
    // would choose one.
    const in_addr interfaceAddress{htonl(address)};
    setsockopt(stream_, IPPROTO_IP, IP_MULTICAST_IF, &interfaceAddress, sizeof interfaceAddress);
    // Comes before the stream thread starts, so a failure here returns with no reader running.
    if (group && !StartGroup(address))
        return false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

// The group control goes to the device's responder; what it reads on the
// group port is recorded here as well.
bool CommUdpDevice::StartGroup(uint32_t address)
{
    CommSearchResponder::Script script;
    script.user = script_.user;
    script.password = script_.password;
    script.keyA = script_.keyA;
    script.keyB = script_.keyB;
    script.acceptKeyB = script_.acceptKeyB;
    script.answerUnicast = !script_.silent;
    script.answerGroup = !script_.silent;
    script.streamWords[0] = script_.answerA;
    script.streamWords[1] = script_.answerB;
    script.streamWords[2] = script_.answerC;
    // The same record an accepted unicast open carries, so both ways of opening describe one
    // device.
    script.streamRecord = DeviceRecord();
    group_ = std::make_unique<CommSearchResponder>(script);
    // Runs on the responder's thread, which is why Record takes the mutex. Requests heard on the
    // broadcast port are left out.
    group_->SetObserver([this](const CommSearchResponder::Seen& seen) {
        if (seen.viaGroup)
            Record(seen.bytes.data(), seen.bytes.size(), seen.source, seen.sourcePort);
    });
    return group_->Start(address);
}

// May be called repeatedly: a joined thread is no longer joinable and closed descriptors become
// -1. The record stays readable afterwards.
void CommUdpDevice::Stop()
{
    // The responder's observer calls Record on this object, so it is stopped first.
    if (group_ != nullptr)
        group_->Stop();
    if (thread_.joinable()) {
        // Run polls without a timeout; this byte is what wakes it. The descriptors are closed only
        // after the join, so Run never polls a closed one.
        const char byte = 1;
        if (write(stopPipe_[1], &byte, 1) != 1) {
        }
        thread_.join();
    }
    for (int* fd : {&stream_, &stopPipe_[0], &stopPipe_[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

void CommUdpDevice::Run()
{
    // Larger than the biggest UDP payload, so no datagram is cut.
    uint8_t buffer[65536];
    for (;;) {
        pollfd fds[2] = {{stopPipe_[0], POLLIN, 0}, {stream_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        // Checked before the stream, so datagrams still queued at a stop stay unread.
        if (fds[0].revents != 0)
            return;
        if ((fds[1].revents & POLLIN) == 0)
            continue;
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t got =
            recvfrom(stream_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        // A failed read (-1) and anything under 28 bytes are dropped here; the head and the words
        // read later rely on that length.
        if (got >= ssize_t(commwire::kHeadSize))
            OnDatagram(stream_, buffer, size_t(got), ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
    }
}

void CommUdpDevice::Record(const uint8_t* data, size_t length, uint32_t source, uint16_t sourcePort)
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Seen seen;
        seen.command = commwire::unpackHead(data).command;
        seen.word8 = commwire::getLe32(data + 8);
        seen.word12 = commwire::getLe32(data + 12);
        seen.word16 = commwire::getLe32(data + 16);
        seen.source = source;
        seen.sourcePort = sourcePort;
        seen.bytes.assign(data, data + length);
        seen_.push_back(std::move(seen));
    }
    // Notifies after the lock is released, so a woken waiter need not block on it again.
    changed_.notify_all();
}

void CommUdpDevice::OnDatagram(int fd, const uint8_t* data, size_t length, uint32_t source,
                               uint16_t sourcePort)
{
    const commwire::Head head = commwire::unpackHead(data);
    if (head.magic != commwire::kMagic)
        return;
    // Answered before it is recorded: a test that waits for a request to be
    // seen may send next on the same socket, and its packets must not
    // overtake the answer.
    if (head.command == kCmdOpen)
        AnswerOpen(fd, data, length, source, sourcePort);
    else if (head.command == kCmdResend)
        AnswerResend(fd, commwire::getLe32(data + 8), commwire::getLe32(data + 12), source, sourcePort);
    Record(data, length, source, sourcePort);
}

bool CommUdpDevice::Matches(const std::string& user, const std::string& password) const
{
    return user == script_.user && password == script_.password;
}

commwire::DeviceRecord CommUdpDevice::DeviceRecord() const
{
    commwire::DeviceRecord record;
    record.name = script_.name;
    record.deviceId = script_.deviceId;
    record.deviceType = script_.deviceType;
    // The record wants network order: on a little-endian host 0xEF0A0A0A becomes 0x0A0A0AEF, which
    // putLe32 writes as EF 0A 0A 0A, that is 239.10.10.10. The port stays in host order and goes
    // out as a little-endian word.
    record.multicastGroup = htonl(script_.streamGroup);
    record.multicastPort = script_.streamBasePort;
    return record;
}

void CommUdpDevice::AnswerOpen(int fd, const uint8_t* data, size_t length, uint32_t source,
                               uint16_t sourcePort)
{
    // 28 + 112 = 140 bytes; a shorter open gets no answer but is still recorded by OnDatagram.
    if (length < commwire::kHeadSize + commwire::kOpenRequestSize)
        return;
    for (const std::vector<uint8_t>& early : script_.beforeAnswer)
        SendDatagram(fd, early, source, sourcePort);
    if (script_.silent)
        return;
    // Sleeps on the reading thread, so later datagrams wait in the socket's queue until the answer
    // is out.
    if (script_.answerDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(script_.answerDelayMs));
    const uint8_t* request = data + commwire::kHeadSize;
    // The request does not say which key scrambled it, so it is read with both and either match is
    // enough.
    const commwire::OpenTexts byB = commwire::readOpenRequest(request, script_.keyB);
    const commwire::OpenTexts byA = commwire::readOpenRequest(request, script_.keyA);
    const bool ok =
        (script_.acceptKeyB && Matches(byB.user, byB.password)) || Matches(byA.user, byA.password);
    commwire::Head head;
    head.command = kCmdOpen;
    head.result = ok ? 0 : 10;
    // A refusal is the bare 28-byte head with result 10; an acceptance is 28 + 268 = 296 bytes.
    std::vector<uint8_t> body;
    if (ok) {
        body.resize(commwire::kDeviceInfoSize);
        commwire::packDeviceInfo(DeviceRecord(), body.data());
    }
    const std::vector<uint8_t> answer = commwire::makePacket(head, body);
    {
        // Stored before sending, so whoever has received the answer already finds the client and
        // LastAnswer set. A refused open keeps the earlier client.
        std::lock_guard<std::mutex> guard(mutex_);
        if (ok) {
            client_ = source;
            clientPort_ = sourcePort;
        }
        lastAnswer_ = answer;
    }
    SendDatagram(fd, answer, source, sourcePort);
}

std::vector<uint8_t> CommUdpDevice::LastAnswer()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return lastAnswer_;
}

void CommUdpDevice::AnswerResend(int fd, uint32_t frame, uint32_t index, uint32_t source, uint16_t sourcePort)
{
    std::vector<uint8_t> packet;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A packet never offered gets no reply. A found one stays in the map, so asking again gets
        // it again.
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
    // Keyed by the media head's number and piece: a packet with number 7, piece 2 answers a resend
    // whose words at +8 and +12 are 7 and 2. Offering the same pair again replaces the packet.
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
    // Port 0 means no client is known yet, and the call returns false.
    return port != 0 && SendDatagram(stream_, bytes, client, port);
}

size_t CommUdpDevice::FloodClient(const std::vector<uint8_t>& bytes, size_t count)
{
    sockaddr_in to{};
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (clientPort_ == 0)
            return 0;
        to = AddressOf(client_, clientPort_);
    }
    // Batches of one system call each: the socket sends faster than one
    // datagram per call would.
    constexpr size_t kBatch = 64;
    // sendmmsg takes a non-const pointer but only reads the bytes. All 64 messages share this one
    // buffer and address.
    iovec data{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    mmsghdr messages[kBatch] = {};
    for (mmsghdr& message : messages) {
        message.msg_hdr.msg_name = &to;
        message.msg_hdr.msg_namelen = sizeof to;
        message.msg_hdr.msg_iov = &data;
        message.msg_hdr.msg_iovlen = 1;
    }
    size_t sent = 0;
    while (sent < count) {
        // A count of 150 goes out as 64, 64 and 22 when each call takes its whole batch.
        const unsigned int batch = unsigned(count - sent < kBatch ? count - sent : kBatch);
        const int n = sendmmsg(stream_, messages, batch, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        // The kernel may take fewer than asked; as the messages are identical, the next call
        // simply starts from the first again.
        sent += size_t(n);
    }
    return sent;
}

// A later accepted open replaces this client; port 0 clears it.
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

// Counts everything recorded since construction, from the stream and group ports alike, so waiting
// for a second request needs count 2. At the timeout the result is a last check of the count.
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
