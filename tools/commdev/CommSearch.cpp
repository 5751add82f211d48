/*
 * Answers search, configuration and stream requests that arrive as UDP datagrams on a broadcast
 * port and a multicast group port. Start opens both sockets and an eventfd for stopping, then runs
 * Loop on a thread, which passes each datagram to Handle. Handle checks it, compares it with
 * earlier requests, records it in seen_ and builds a reply from script_, which Answer sends to the
 * asker, to the group or to both. mutex_ guards seen_, which Requests and WaitForRequests read for
 * other threads; the replies' send and the observer run outside it.
 */
#include "tools/commdev/CommSearch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

using commwire::getLe32;
using commwire::Head;
using commwire::putLe32;

namespace {

constexpr size_t kPrefixSize = 20;
// An accepted request has this many bytes between its head and its body, and head.length counts
// them. The equal kPrefixSize is a separate matter: it goes in front of group answers.
constexpr size_t kReplyRecordSize = 20;

int OpenPort(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1, off = 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Without this Linux would also deliver datagrams of groups that other sockets on the host
    // have joined; viaGroup relies on each socket getting its own traffic.
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &off, sizeof off);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void SendTo(int fd, uint32_t hostAddress, uint16_t port, const std::vector<uint8_t>& bytes)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(hostAddress);
    to.sin_port = htons(port);
    sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

std::string FieldText(const uint8_t* field, size_t width, const std::string& key)
{
    return commwire::readText(field, 0, width, key);
}

}  // namespace

bool CommSearchResponder::Start(uint32_t address)
{
    address_ = address;
    broadcastFd_ = OpenPort(kBroadcastPort);
    groupFd_ = OpenPort(kGroupPort);
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    bool ok = broadcastFd_ >= 0 && groupFd_ >= 0 && stopFd_ >= 0;
    if (ok) {
        ip_mreq request{};
        request.imr_multiaddr.s_addr = htonl(kGroup);
        request.imr_interface.s_addr = htonl(address);
        ok = setsockopt(groupFd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
        in_addr out{};
        out.s_addr = htonl(address);
        // Group answers leave through broadcastFd_, so that socket needs the outgoing interface,
        // while groupFd_ needs the membership.
        setsockopt(broadcastFd_, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out);
    }
    if (!ok) {
        // Stop copes with a half-finished start: it skips descriptors that are still -1 and a
        // thread that never ran.
        Stop();
        return false;
    }
    thread_ = std::thread(&CommSearchResponder::Loop, this);
    return true;
}

// The order matters: signal, join, then close. Closing first would leave the thread polling
// descriptors that the system may already have given to something else.
void CommSearchResponder::Stop()
{
    if (stopFd_ >= 0) {
        const uint64_t one = 1;
        if (write(stopFd_, &one, sizeof one) < 0) {
            // The thread then ends at its next datagram at the latest.
        }
    }
    if (thread_.joinable())
        thread_.join();
    for (int* fd : {&broadcastFd_, &groupFd_, &stopFd_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

void CommSearchResponder::Loop()
{
    pollfd fds[3] = {{stopFd_, POLLIN, 0}, {broadcastFd_, POLLIN, 0}, {groupFd_, POLLIN, 0}};
    uint8_t buffer[4096];
    for (;;) {
        if (poll(fds, 3, -1) < 0)
            continue;
        // Looked at before the sockets, so datagrams still waiting at the stop are dropped. The
        // eventfd is never read and so stays readable.
        if (fds[0].revents != 0)
            return;
        for (int i = 1; i < 3; ++i) {
            if (fds[i].revents == 0)
                continue;
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            // Poll can report a datagram that is gone by the time of the read; a blocking call
            // would then keep the thread from seeing the stop signal.
            ssize_t got = recvfrom(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got <= 0)
                continue;
            Handle(buffer, size_t(got), ntohl(from.sin_addr.s_addr), ntohs(from.sin_port), i == 2);
        }
    }
}

std::vector<uint8_t> CommSearchResponder::Block() const
{
    std::vector<uint8_t> block(kBlockSize);
    uint8_t* b = block.data();
    putLe32(b + 36, script_.deviceWord);
    // At most 63 of the field's 64 bytes are filled, so the text always ends in a zero.
    std::memcpy(b + 40, script_.idText.data(), std::min<size_t>(script_.idText.size(), 63));
    putLe32(b + 104, address_);
    std::memcpy(b + 108, script_.mac.data(), 6);
    // Ports are stored low byte first: 3000 (0x0BB8) becomes B8 0B.
    b[114] = uint8_t(script_.firstPort), b[115] = uint8_t(script_.firstPort >> 8);
    b[116] = uint8_t(script_.secondPort), b[117] = uint8_t(script_.secondPort >> 8);
    putLe32(b + 120, script_.second);
    putLe32(b + 124, script_.third);
    putLe32(b + 128, script_.fourth);
    putLe32(b + 132, script_.fifth);
    b[136] = uint8_t(script_.thirdPort), b[137] = uint8_t(script_.thirdPort >> 8);
    putLe32(b + 140, script_.deviceValue);
    return block;
}

// Tries key B, if accepted, and then key A; user and password must both match under the same key.
// When neither fits, the user as read with key B is still recorded and the password is not.
CommSearchResponder::Key CommSearchResponder::ReadCredentials(const uint8_t* userField, size_t width,
                                                              const uint8_t* passwordField, Seen& seen) const
{
    for (Key key : {Key::B, Key::A}) {
        if (key == Key::B && !script_.acceptKeyB)
            continue;
        const std::string& k = key == Key::B ? script_.keyB : script_.keyA;
        const std::string user = FieldText(userField, width, k),
                          password = FieldText(passwordField, width, k);
        if (user == script_.user && password == script_.password) {
            seen.user = user;
            seen.password = password;
            return key;
        }
    }
    seen.user = FieldText(userField, width, script_.keyB);
    return Key::none;
}

// The caller must hold mutex_. Copies are left out, so a request sent by broadcast and group
// counts once.
size_t CommSearchResponder::CountOf(uint32_t command) const
{
    size_t n = 0;
    for (const Seen& s : seen_)
        n += s.head.command == command && !s.copy ? 1 : 0;
    return n;
}

void CommSearchResponder::Handle(const uint8_t* data, size_t length, uint32_t source, uint16_t port,
                                 bool viaGroup)
{
    if (length < commwire::kHeadSize + kReplyRecordSize)
        return;
    Seen seen;
    seen.head = commwire::unpackHead(data);
    // The earlier length check keeps this subtraction from wrapping. Bytes beyond head.length are
    // tolerated, but a length that reaches past the datagram is not.
    if (seen.head.magic != commwire::kMagic || seen.head.length < kReplyRecordSize ||
        seen.head.length > length - commwire::kHeadSize)
        return;
    seen.bytes.assign(data, data + length);
    seen.source = source;
    seen.sourcePort = port;
    seen.viaGroup = viaGroup;
    const uint8_t* body = data + commwire::kHeadSize + kReplyRecordSize;
    const size_t bodyLength = seen.head.length - kReplyRecordSize;
    std::unique_lock<std::mutex> lock(mutex_);
    // A request comes twice in a row (broadcast and group): both copies are
    // one request with one answer.
    size_t earlier = 0;
    const Seen* last = nullptr;
    for (const Seen& s : seen_) {
        if (s.head.command != seen.head.command)
            continue;
        earlier += s.copy ? 0 : 1;
        last = &s;
    }
    if (last != nullptr && last->bytes == seen.bytes && last->source == seen.source &&
        last->sourcePort == seen.sourcePort) {
        // A copy takes the same scripted result as its first: that one saw earlier as 0, the copy
        // counts 1 and goes back to 0. The comparison is with the latest request of this command,
        // so a different one in between makes a repeat count as new.
        seen.copy = true;
        earlier -= 1;
    }
    Head answer;
    answer.command = seen.head.command;
    std::vector<uint8_t> reply;
    bool group = script_.answerGroup;
    switch (seen.head.command) {
    case 5: reply = Block(); break;
    case 6: {
        if (bodyLength < kBlockSize || std::memcmp(body + 108, script_.mac.data(), 6) != 0)
            break;  // another device's configuration
        seen.key = ReadCredentials(body, 17, body + 17, seen);
        seen.idText = FieldText(body + 40, 64, seen.key == Key::A ? script_.keyA : script_.keyB);
        // Scripted results are used up first, one per distinct request; with two of them, the
        // third request gets 10 or 0 by whether a key matched.
        answer.result = earlier < script_.configResults.size() ? script_.configResults[earlier]
                        : seen.key == Key::none                ? 10
                                                               : 0;
        reply = Block();
        break;
    }
    case 9: {
        if (bodyLength < 116)
            break;
        seen.key = ReadCredentials(body + 76, 17, body + 93, seen);
        seen.idText = FieldText(body + 12, 64, seen.key == Key::A ? script_.keyA : script_.keyB);
        answer.result = earlier < script_.streamResults.size() ? script_.streamResults[earlier]
                        : seen.key == Key::none                ? 10
                                                               : 0;
        answer.sequence = script_.streamWords[0];
        answer.version = script_.streamWords[1];
        answer.param = script_.streamWords[2];
        reply.resize(commwire::kDeviceInfoSize);
        commwire::packDeviceInfo(script_.streamRecord, reply.data());
        // This answer goes to the asker alone, so with answerUnicast off nothing is sent.
        group = false;
        break;
    }
    // An unknown command is still recorded; its empty reply means that no answer goes out.
    default: break;
    }
    seen_.push_back(seen);
    // Released so that the observer can call Requests, which takes the same mutex.
    lock.unlock();
    if (observer_)
        observer_(seen);
    if (!reply.empty())
        Answer(answer, reply, source, port, group);
    lock.lock();
    changed_.notify_all();
}

void CommSearchResponder::Answer(const Head& head, const std::vector<uint8_t>& body, uint32_t source,
                                 uint16_t port, bool group)
{
    const std::vector<uint8_t> packet = commwire::makePacket(head, body);
    if (script_.answerUnicast)
        SendTo(broadcastFd_, source, port, packet);
    if (!group)
        return;
    // The prefix's second word names the host the answer is meant for.
    std::vector<uint8_t> prefixed(kPrefixSize + packet.size());
    putLe32(prefixed.data(), commwire::kMagic);
    // The address goes in network byte order, unlike the little-endian magic before it; the
    // prefix's other 12 bytes stay 0.
    const uint32_t target = htonl(source);
    std::memcpy(prefixed.data() + 4, &target, 4);
    std::memcpy(prefixed.data() + kPrefixSize, packet.data(), packet.size());
    SendTo(broadcastFd_, kGroup, kReplyPort, prefixed);
}

std::vector<CommSearchResponder::Seen> CommSearchResponder::Requests()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return seen_;
}

// Counts all requests recorded so far, not those since the call: to wait for a second one, pass 2.
// Returns false if the time runs out first.
bool CommSearchResponder::WaitForRequests(uint32_t command, size_t count, int realTimeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                             [&] { return CountOf(command) >= count; });
}
