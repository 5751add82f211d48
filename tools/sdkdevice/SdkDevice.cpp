/*
 * Simulates a device that answers UDP search, discovery and configuration commands, and records
 * what it received so that tests can wait for it and inspect it. start() opens the sockets and
 * then launches one thread, which polls them and passes each datagram through handleDatagram() to
 * the matching answer method. A pipe wakes that thread to stop it or to exchange a unicast socket,
 * because its poll() has no timeout. The mutex guards the records, the queued moves and the
 * summaries that change while serving; answers are sent after it is released.
 */
#include "tools/sdkdevice/SdkDevice.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <tinyxml.h>

#include <chrono>
#include <cstring>

#include "tools/common/Descramble.h"
#include "tools/common/WireHead.h"
#include "tools/common/XmlBody.h"

namespace sdkdevice {

namespace {

// Marks a port that has no entry in options.unicast. Test identity against it before using it as
// an index.
constexpr size_t kMulticast = size_t(-1);
constexpr const char* kGroup = "234.5.6.7";
constexpr uint16_t kDiscoveryPort = 31001;
constexpr uint16_t kAnswerPort = 31002;

std::string element(const char* name, const std::map<std::string, std::string>& attributes)
{
    TiXmlElement e(name);
    for (const auto& a : attributes)
        e.SetAttribute(a.first.c_str(), a.second.c_str());
    TiXmlPrinter printer;
    e.Accept(&printer);
    return printer.CStr();
}

// A code of -507 becomes a Result element with Code="-507" inside the usual root.
std::string resultBody(int code)
{
    return toolxml::wrapBody(element("Result", {{"Code", std::to_string(code)}}));
}

// The caller owns the returned socket; -1 means failure with the reason in why.
int openUdp(const char* address, uint16_t port, std::string& why)
{
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        why = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    const int on = 1;
    // Must come before bind(). On Linux it lets several simulated devices on one host share the
    // discovery port.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    inet_pton(AF_INET, address, &local.sin_addr);
    if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        // The reason is built before close(), which may change errno.
        why = std::string("bind ") + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(s);
        return -1;
    }
    return s;
}

}  // namespace

std::string frame(uint32_t commandId, uint16_t sequence, uint32_t requestId, const std::string& body)
{
    toolwire::WireHead head;
    head.sequence = sequence;
    head.commandId = commandId;
    head.requestId = requestId;
    return toolwire::makeFrame(head, body);
}

// On false the four head values stay as the caller had them.
bool unframe(const std::string& data, uint32_t& commandId, uint16_t& sequence, uint32_t& requestId,
             uint16_t& version, std::string& body)
{
    toolwire::WireHead head;
    if (!toolwire::readFrame(data, head, body))
        return false;
    version = head.version;
    sequence = head.sequence;
    commandId = head.commandId;
    requestId = head.requestId;
    return true;
}

std::string summaryBody(const Summary& s)
{
    TiXmlElement e("DeviceSummaryInfo");
    e.SetAttribute("DeviceId", s.deviceId.c_str());
    e.SetAttribute("DeviceType", s.deviceType);
    e.SetAttribute("DeviceName", s.deviceName.c_str());
    e.SetAttribute("DeviceIP", s.deviceIP.c_str());
    e.SetAttribute("DevicePort", s.devicePort);
    e.SetAttribute("MACAddr", s.macAddr.c_str());
    e.SetAttribute("ManufacturerName", s.manufacturerName.c_str());
    e.SetAttribute("ManufacturerId", s.manufacturerId.c_str());
    e.SetAttribute("ProductModel", s.productModel.c_str());
    e.SetAttribute("SN", s.sn.c_str());
    e.SetAttribute("SoftWareInfo", s.softWareInfo.c_str());
    e.SetAttribute("HardWareInfo", s.hardWareInfo.c_str());
    TiXmlPrinter printer;
    e.Accept(&printer);
    return toolxml::wrapBody(printer.CStr());
}

SdkDevice::~SdkDevice()
{
    // Destroying a std::thread that is still joinable ends the program, so the worker is joined
    // here first.
    stop();
}

bool SdkDevice::start(const Options& given, std::string& why)
{
    // Ends an earlier run first, so that its thread is gone before the options it reads are
    // replaced.
    stop();
    options = given;
    int pipeEnds[2];
    // The read end must not block: serve() reads until the pipe is empty and would otherwise hang
    // there.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        why = "pipe failed";
        return false;
    }
    wakeRead = pipeEnds[0];
    wakeWrite = pipeEnds[1];
    for (size_t i = 0; i < options.unicast.size(); ++i) {
        const int s = openUdp(options.unicast[i].address.c_str(), options.searchPort, why);
        if (s < 0) {
            stop();
            return false;
        }
        // Listed at once, so that stop() closes it if a later step fails. The index ties the
        // socket to its identity.
        ports.push_back(Port{s, i});
    }
    if (!options.card.empty()) {
        cardIndex = int(if_nametoindex(options.card.c_str()));
        // An unknown card has index 0 and opens no socket. The bind is to the wildcard address
        // because on Linux a socket bound to the card's own address would not get datagrams sent
        // to the group.
        const int s = cardIndex == 0 ? -1 : openUdp("0.0.0.0", kDiscoveryPort, why);
        if (s < 0) {
            if (cardIndex == 0)
                why = "no card " + options.card;
            stop();
            return false;
        }
        ports.push_back(Port{s, kMulticast});
        const int off = 0;
        // By default Linux gives a wildcard socket the datagrams of groups joined by other sockets
        // too. Off, it gets only the group joined here, on this card.
        setsockopt(s, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
        ip_mreqn join{};
        inet_pton(AF_INET, kGroup, &join.imr_multiaddr);
        join.imr_ifindex = cardIndex;
        // Makes answers sent to the group leave by this card instead of the one the routing table
        // would choose.
        ip_mreqn outgoing{};
        outgoing.imr_ifindex = cardIndex;
        if (setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0 ||
            setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &outgoing, sizeof outgoing) != 0) {
            why = std::string("joining the group: ") + std::strerror(errno);
            stop();
            return false;
        }
    }
    // Comes after the card is looked up, because the IPv6 join uses cardIndex.
    if (options.ipv6 && !openIPv6Configure(why)) {
        stop();
        return false;
    }
    // Started last: serve() reads the port list without the lock, so the list must be complete by
    // now.
    worker = std::thread([this] { serve(); });
    return true;
}

// Joins ff12::1 on the card at port 31001 for the IPv6 configuration.
bool SdkDevice::openIPv6Configure(std::string& why)
{
    const int s = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        why = std::string("socket6: ") + std::strerror(errno);
        return false;
    }
    // Listed before the remaining steps, so that the caller's stop() closes it when one of them
    // fails.
    ports.push_back(Port{s, kMulticast});
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Keeps this socket off IPv4, where the discovery socket uses the same port number.
    setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    sockaddr_in6 local{};
    local.sin6_family = AF_INET6;
    local.sin6_port = htons(kDiscoveryPort);
    ipv6_mreq join{};
    inet_pton(AF_INET6, "ff12::1", &join.ipv6mr_multiaddr);
    join.ipv6mr_interface = unsigned(cardIndex);
    if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        setsockopt(s, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &join, sizeof join) != 0) {
        why = std::string("IPv6 group: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Does nothing harmful when the device is not running. The thread is joined before any socket is
// closed, so it never polls a closed descriptor. It must not be called from the serving thread,
// which cannot join itself.
void SdkDevice::stop()
{
    if (worker.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set before the wake byte is written. The other way round, the thread could drain the
            // byte, see false and go back to waiting without end.
            stopping = true;
        }
        const char wake = 1;
        (void)!::write(wakeWrite, &wake, 1);
        worker.join();
    }
    for (const Port& p : ports)
        ::close(p.socket);
    ports.clear();
    // Moves the thread had not yet applied still own their new sockets.
    for (const Move& m : moves)
        ::close(m.socket);
    moves.clear();
    // Otherwise the thread of the next start() would return at its first wake-up.
    stopping = false;
    if (wakeRead >= 0)
        ::close(wakeRead);
    if (wakeWrite >= 0)
        ::close(wakeWrite);
    wakeRead = wakeWrite = -1;
}

void SdkDevice::serve()
{
    std::vector<pollfd> entries;
    // Entry 0 is the pipe and entry i + 1 belongs to ports[i]; the receive loop and applyMoves()
    // depend on this order.
    entries.push_back(pollfd{wakeRead, POLLIN, 0});
    for (const Port& p : ports)
        entries.push_back(pollfd{p.socket, POLLIN, 0});
    // Larger than any UDP payload over IPv4, so no datagram is cut short.
    std::vector<char> buffer(65536);
    for (;;) {
        // A signal that interrupts poll() does not end serving; any other failure does.
        if (::poll(entries.data(), entries.size(), -1) < 0 && errno != EINTR)
            return;
        if (entries[0].revents != 0) {
            char drained[64];
            // One pass may cover several wake-ups. The byte values are not looked at: the stopping
            // flag and the move list say what to do.
            while (::read(wakeRead, drained, sizeof drained) > 0) {
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping)
                    return;
            }
            applyMoves(entries);
            // Polls again, because revents was filled in for the sockets as they were before the
            // exchange. Datagrams waiting on sockets that were kept are reported again.
            continue;
        }
        for (size_t i = 1; i < entries.size(); ++i) {
            if (entries[i].revents == 0)
                continue;
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            // poll() can report a socket on which no datagram is left to read. A blocking receive
            // would then stall every other socket, since one thread serves them all.
            const ssize_t n = ::recvfrom(entries[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n <= 0)
                continue;
            char host[INET6_ADDRSTRLEN] = {};
            uint16_t fromPort = 0;
            if (from.ss_family == AF_INET6) {
                const auto& v6 = reinterpret_cast<const sockaddr_in6&>(from);
                inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
                fromPort = ntohs(v6.sin6_port);
            } else {
                const auto& v4 = reinterpret_cast<const sockaddr_in&>(from);
                inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
                fromPort = ntohs(v4.sin_port);
            }
            handleDatagram(ports[i - 1], std::string(buffer.data(), size_t(n)), host, fromPort);
        }
    }
}

void SdkDevice::handleDatagram(const Port& port, const std::string& data, const std::string& sender,
                               uint16_t senderPort)
{
    uint32_t command = 0, requestId = 0;
    uint16_t sequence = 0, version = 0;
    std::string body;
    if (!unframe(data, command, sequence, requestId, version, body))
        return;
    // A command counts only on its own kind of socket: 30541 on a unicast one, 30539 and 32506 on
    // a group one. Anything else is dropped without being recorded.
    if (port.identity != kMulticast && command == 30541) {
        answerUnicast(port, sequence, sender, senderPort);
        return;
    }
    if (port.identity == kMulticast && command == 30539)
        answerDiscovery(port, sender);
    if (port.identity == kMulticast && command == 32506)
        answerConfigure(port, sequence, requestId, body, sender, senderPort);
}

// The request is recorded and waiters are woken before the answer goes out, so whoever has the
// answer finds the request counted. The answer repeats the request's sequence but carries request
// ID 0. With answersPerRequest at 2 the same bytes go out twice; at 0 nothing is sent.
void SdkDevice::answerUnicast(const Port& port, uint16_t sequence, const std::string& sender,
                              uint16_t senderPort)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        sequences.push_back(sequence);
    }
    changed.notify_all();
    Summary summary;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Copied under the lock, because setSummary() can change it from another thread.
        summary = options.unicast[port.identity].summary;
    }
    const std::string body = options.unicastAnswerHasSummary ? summaryBody(summary) : resultBody(0);
    const std::string bytes = frame(options.unicastAnswerCommand, sequence, 0, body);
    for (int i = 0; i < options.answersPerRequest; ++i)
        sendTo(port.socket, bytes, sender, senderPort);
}

// The answer goes to port 31002 whatever port the request came from, and its sequence and request
// ID are both 0.
void SdkDevice::answerDiscovery(const Port& port, const std::string& sender)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++discoveryCount;
    }
    changed.notify_all();
    std::string bytes;
    {
        std::lock_guard<std::mutex> lock(mutex);
        bytes = frame(30540, 0, 0, summaryBody(options.summary));
    }
    sendTo(port.socket, bytes, options.discoveryAnswerToGroup ? std::string(kGroup) : sender, kAnswerPort);
}

// The name is checked first, so a wrong name with a wrong password gives -507; a right name with a
// wrong password gives -508. An attribute that is absent or cannot be descrambled counts as wrong.
// The value goes into the Result unchanged.
int SdkDevice::checkCredentials(const std::map<std::string, std::string>& user) const
{
    std::string name, password;
    auto nameIt = user.find("UserName");
    auto passwordIt = user.find("Password");
    if (nameIt == user.end() || !toolwire::descramble(nameIt->second, toolwire::kDeviceKey, name) ||
        name != options.userName)
        return -507;
    if (passwordIt == user.end() ||
        !toolwire::descramble(passwordIt->second, toolwire::kDeviceKey, password) ||
        password != options.password)
        return -508;
    return 0;
}

void SdkDevice::answerConfigure(const Port& port, uint16_t sequence, uint32_t requestId,
                                const std::string& body, const std::string& sender, uint16_t senderPort)
{
    ConfigureRequest request;
    request.version = 1;
    request.sequence = sequence;
    request.requestId = requestId;
    request.sender = sender;
    request.senderPort = senderPort;
    TiXmlDocument document;
    document.Parse(body.c_str());
    const TiXmlElement* root = document.RootElement();
    // A body without a root element yields no elements, so its device ID reads as empty in the
    // check below.
    for (const TiXmlElement* e = root ? root->FirstChildElement() : nullptr; e; e = e->NextSiblingElement()) {
        request.elements.push_back(e->Value());
        // Elements with the same name share one map, where later attributes overwrite earlier
        // ones; the elements list still names each occurrence.
        auto& attributes = request.attributes[e->Value()];
        for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
            attributes[a->Name()] = a->Value();
    }
    // A command for another device is not this device's business.
    std::string ownId;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ownId = options.summary.deviceId;
    }
    // The [] lookups add an empty entry for DeviceId or User when the command lacks it, so use the
    // elements list to see what was really sent.
    if (request.attributes["DeviceId"]["Id"] != ownId)
        return;
    const int credentials = checkCredentials(request.attributes["User"]);
    Reply reply;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Commands with wrong credentials are recorded too. Each recorded command uses up one
        // scripted reply; once the script is empty the default, Normal, applies.
        configures.push_back(request);
        if (!script.empty()) {
            reply = script.front();
            script.erase(script.begin());
        }
        // The network is taken only when the answer will report success. Silent, NoResult and
        // ResultCode leave it unchanged even with the right credentials.
        if (credentials == 0 &&
            (reply.kind == ConfigureReply::Normal || reply.kind == ConfigureReply::Held)) {
            network = request.attributes["HostNetwork"];
            // Every later answer, discovery and unicast alike, gives the
            // address the device has taken, as a real device does.
            const std::string& taken = network["LocalIp"];
            if (!taken.empty())
                followAddress(taken);
        }
        // Held in the same step as the request is counted, so that a test
        // that saw the request can release its answer.
        if (reply.kind == ConfigureReply::Held)
            held.push_back(HeldAnswer{port.socket, frame(32505, sequence, requestId, resultBody(credentials)),
                                      sender, senderPort});
    }
    // Waiters may run before the answer below has been sent.
    changed.notify_all();
    // A count of 5 sends kinds 0, 1, 2, 3 and 0 again. They go out even when the reply itself is
    // Silent or Held.
    for (int i = 0; i < reply.foreignBefore; ++i)
        sendForeign(port.socket, i % 4, sequence, requestId, sender, senderPort);
    std::string answer = resultBody(credentials);
    switch (reply.kind) {
    case ConfigureReply::Normal: break;
    case ConfigureReply::Silent:
    case ConfigureReply::Held: return;
    case ConfigureReply::NoResult: answer = toolxml::wrapBody(""); break;
    case ConfigureReply::ResultCode: answer = resultBody(reply.code); break;
    }
    sendTo(port.socket, frame(32505, sequence, requestId, answer), sender, senderPort);
}

void SdkDevice::sendTo(int socket, const std::string& bytes, const std::string& host, uint16_t port)
{
    // Only IPv6 text contains a colon, so the host alone decides the address family.
    if (host.find(':') != std::string::npos) {
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(port);
        inet_pton(AF_INET6, host.c_str(), &to.sin6_addr);
        (void)::sendto(socket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, host.c_str(), &to.sin_addr);
    (void)::sendto(socket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// Each framed kind differs from the true answer in one head field and carries Result 0, so a
// receiver that wrongly accepts it sees a success. The sequence wraps: for request 0 the old one
// is 65535.
void SdkDevice::sendForeign(int socket, int which, uint16_t sequence, uint32_t requestId,
                            const std::string& host, uint16_t port)
{
    switch (which) {
    case 0: sendTo(socket, "HELLO, not a device command", host, port); return;
    case 1: sendTo(socket, frame(10000, sequence, requestId, resultBody(0)), host, port); return;
    case 2: sendTo(socket, frame(32505, sequence, requestId + 1, resultBody(0)), host, port); return;
    default:
        sendTo(socket, frame(32505, uint16_t(sequence - 1), requestId, resultBody(0)), host, port);
        return;
    }
}

void SdkDevice::releaseHeld()
{
    std::vector<HeldAnswer> answers;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Swapped out under the lock, so that each held answer is sent once even if two threads
        // call this.
        answers.swap(held);
    }
    for (const HeldAnswer& a : answers)
        sendTo(a.socket, a.bytes, a.host, a.port);
}

// The new socket is opened here because a socket belongs to the network namespace of the thread
// that makes it. The serving thread does the exchange later, so the old address may still answer
// for a moment after this returns true.
bool SdkDevice::moveUnicast(const std::string& from, const std::string& to, std::string& why)
{
    size_t index = ports.size();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Reads only the identity of each port, which stays fixed while serving; the socket
        // numbers belong to the serving thread.
        for (size_t i = 0; i < ports.size(); ++i)
            if (ports[i].identity != kMulticast && options.unicast[ports[i].identity].address == from)
                index = i;
    }
    if (index == ports.size()) {
        why = "no unicast address " + from;
        return false;
    }
    const int socket = openUdp(to.c_str(), options.searchPort, why);
    if (socket < 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Queued before the wake byte, or the thread could find the list empty and wait on. From
        // here the list owns the socket.
        moves.push_back(Move{index, socket, to});
    }
    const char wake = 2;
    (void)!::write(wakeWrite, &wake, 1);
    return true;
}

void SdkDevice::applyMoves(std::vector<pollfd>& entries)
{
    std::vector<Move> taken;
    {
        std::lock_guard<std::mutex> lock(mutex);
        taken.swap(moves);
        // Records the new address, so that a later moveUnicast() can find this port by it.
        for (const Move& m : taken)
            options.unicast[ports[m.index].identity].address = m.address;
    }
    // Applied in queue order: with two moves for one port, the second closes the socket the first
    // put in. For ports[2] the poll entry is entries[3].
    for (const Move& m : taken) {
        ::close(ports[m.index].socket);
        ports[m.index].socket = m.socket;
        entries[m.index + 1].fd = m.socket;
    }
}

void SdkDevice::setSummary(const Summary& summary)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Its device ID is also the one answerConfigure() compares with, so a new ID changes which
    // commands are accepted.
    options.summary = summary;
    // The unicast answers are the same device's: they follow.
    for (UnicastIdentity& identity : options.unicast)
        if (identity.summary.deviceId == summary.deviceId)
            identity.summary = summary;
}

// Takes no lock itself: the caller already holds the mutex, which is not recursive, so locking
// again would deadlock.
void SdkDevice::followAddress(const std::string& address)
{
    options.summary.deviceIP = address;
    for (UnicastIdentity& identity : options.unicast)
        if (identity.summary.deviceId == options.summary.deviceId)
            identity.summary.deviceIP = address;
}

void SdkDevice::scriptConfigure(const std::vector<Reply>& replies)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Replaces replies not yet used; an empty list brings back Normal.
    script = replies;
}

size_t SdkDevice::unicastRequests()
{
    std::lock_guard<std::mutex> lock(mutex);
    return sequences.size();
}

std::vector<uint16_t> SdkDevice::unicastSequences()
{
    std::lock_guard<std::mutex> lock(mutex);
    return sequences;
}

size_t SdkDevice::discoveryRequests()
{
    std::lock_guard<std::mutex> lock(mutex);
    return discoveryCount;
}

bool SdkDevice::waitForDiscoveryRequests(size_t n, int timeoutMs)
{
    // Reads the counter directly because waitUntil() holds the lock here; calling
    // discoveryRequests() instead would deadlock.
    return waitUntil([&] { return discoveryCount >= n; }, timeoutMs);
}

bool SdkDevice::waitForConfigureRequests(size_t n, int timeoutMs)
{
    return waitUntil([&] { return configures.size() >= n; }, timeoutMs);
}

std::vector<ConfigureRequest> SdkDevice::configureRequests()
{
    std::lock_guard<std::mutex> lock(mutex);
    return configures;
}

std::map<std::string, std::string> SdkDevice::hostNetwork()
{
    std::lock_guard<std::mutex> lock(mutex);
    // Empty until a command with the right credentials has been taken.
    return network;
}

bool SdkDevice::waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex);
    // A condition that already holds returns true at once. Otherwise it is tested again when a
    // request is recorded and at the timeout, where its value then is the result.
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}

}  // namespace sdkdevice
