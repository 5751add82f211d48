/*
 * Runs a scripted TCP server: one thread accepts connections and each connection gets a thread
 * that reads a request, records it, picks a reply and writes the answer frame. The answer is first
 * built as a normal one and then bent the way the scripted reply asks. mutex_ guards the state
 * shared by the connections, such as scripts, counts, session ids and network cards, while each
 * connection has its own mutex for its descriptor and held frames. Waiting tests are woken through
 * arrived_. Stopping ends the accept thread first, so that the lists of connections and threads
 * are final before they are shut down and joined.
 */
#include "tools/simdevice/SimDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "tools/common/Descramble.h"
#include "tools/common/SocketIo.h"
#include "tools/common/WireHead.h"
#include "tools/common/XmlAttr.h"
#include "tools/common/XmlBody.h"

namespace simdevice {

namespace {

using toolwire::kHeadLength;
using toolwire::makeFrame;
using toolwire::readExact;
using toolwire::WireHead;
using toolwire::writeAll;
using toolxml::attr;
using toolxml::makeXmlBody;

// Limit for a request's payload, 1048576 bytes; a longer announcement ends the connection.
constexpr uint32_t kMaxPayload = 1u << 20;

// Reads a byte stream in large pieces, so that a whole frame usually takes
// one system call.
class StreamReader {
public:
    explicit StreamReader(int fd) : fd_(fd), buffer_(64 * 1024) {}

    // Serves bytes from buffer_[begin_, end_) and calls recv only when that range is empty. If a
    // 24-byte head and a 300-byte body arrive together, the head's read receives all 324 bytes and
    // the body's read needs no system call. On false, into may be partly filled.
    bool read(uint8_t* into, size_t n)
    {
        size_t done = 0;
        while (done < n) {
            if (begin_ == end_) {
                // The buffer is empty here, so reading straight into the destination keeps the
                // byte order and saves a copy.
                if (n - done >= buffer_.size())
                    return readExact(fd_, into + done, n - done);
                ssize_t got = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
                if (got < 0 && errno == EINTR)
                    continue;
                // Zero means the peer closed its side, which is a failure here because n bytes are
                // still owed.
                if (got <= 0)
                    return false;
                begin_ = 0;
                end_ = static_cast<size_t>(got);
            }
            size_t take = std::min(n - done, end_ - begin_);
            std::memcpy(into + done, buffer_.data() + begin_, take);
            begin_ += take;
            done += take;
        }
        return true;
    }

private:
    int fd_;
    std::vector<uint8_t> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
};

std::string resultElement(int code)
{
    return "<Result" + attr("Code", code) + " />";
}

// The Result elements of an answer whose own result is code, as reply shapes
// them.
std::vector<std::string> resultElements(const Reply& reply, int code)
{
    // NoResult ignores every code, and TwoResults takes its second code from the reply rather than
    // from the parameter.
    if (reply.kind == ReplyKind::NoResult)
        return {};
    if (reply.kind == ReplyKind::TwoResults)
        return {resultElement(0), resultElement(reply.code)};
    return {resultElement(code)};
}

std::string hostNetworkList(const std::vector<HostNetworkEntry>& networks)
{
    if (networks.empty())
        return "<HostNetworkList />";
    std::string text = "<HostNetworkList>\n";
    for (const HostNetworkEntry& n : networks) {
        text += "\t<HostNetwork" + attr("NetId", n.netId) + attr("WorkingType", n.workingType) +
                attr("DHCP", n.dhcp ? "true" : "false") + attr("LocalIp", n.localIp) +
                attr("LocalSubnetMask", n.localSubnetMask) + attr("Gateway", n.gateway) +
                attr("PrimaryDNSIp", n.primaryDns) + attr("SpareDNSIp", n.spareDns) +
                attr("IPProtoVer", n.ipProtoVer) + " />\n";
    }
    return text + "</HostNetworkList>";
}

std::string attribute(const TiXmlElement* element, const char* name)
{
    // TinyXML gives null for a missing attribute, and a std::string must not be built from null.
    const char* value = element->Attribute(name);
    return value ? value : "";
}

int intAttribute(const TiXmlElement* element, const char* name)
{
    // Stays 0 when the attribute is missing or not a number.
    int value = 0;
    element->QueryIntAttribute(name, &value);
    return value;
}

void parseBody(ReceivedRequest& request)
{
    TiXmlDocument document;
    document.Parse(request.body.c_str());
    const TiXmlElement* root = document.RootElement();
    // A body that yields no root leaves elements empty, which loginBody then treats as unknown
    // credentials.
    if (root == nullptr)
        return;
    for (const TiXmlElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement()) {
        request.elements.push_back(child->Value());
        // Every child's name is kept, but attributes are taken from the first child only.
        if (request.elements.size() != 1)
            continue;
        for (const TiXmlAttribute* a = child->FirstAttribute(); a; a = a->Next())
            request.firstAttributes[a->Name()] = a->Value();
    }
}

uint32_t defaultAnswerCommand(uint32_t request)
{
    // The host network write, 32506, has no case of its own and is answered with 10000.
    switch (request) {
    case 11001: return 11002;
    case 32504: return 32505;
    case 14006: return 14006;
    default: return 10000;
    }
}

}  // namespace

// One accepted socket, shared by its serving thread and the device's list. The mutex covers
// closing fd and the held frames; fd is -1 once the serving thread has closed it. held keeps the
// frames of Late replies until the next request on the same connection.
struct SimDevice::Connection {
    std::mutex mutex;
    int fd = -1;
    std::vector<std::string> held;
};

SimDevice::SimDevice(const Options& options) : options_(options), nextSessionId_(options.firstSessionId)
{
    // Gives a host network read one card to report before any test or client has set others.
    HostNetworkEntry card;
    card.netId = 1;
    card.localIp = "192.168.1.64";
    card.localSubnetMask = "255.255.255.0";
    card.gateway = "192.168.1.1";
    card.primaryDns = "8.8.8.8";
    card.spareDns = "8.8.4.4";
    networks_.push_back(card);
}

SimDevice::~SimDevice()
{
    stop();
}

bool SimDevice::start()
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(options_.port);
    // Accepts numeric IPv4 addresses only, and fails before there is a socket to clean up.
    if (inet_pton(AF_INET, options_.host.c_str(), &address.sin_addr) != 1)
        return false;
    listenHandle_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenHandle_ < 0)
        return false;
    int on = 1;
    // Lets a fixed port be bound again while old connections on it are still in TIME_WAIT.
    setsockopt(listenHandle_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    socklen_t length = sizeof address;
    if (::bind(listenHandle_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listenHandle_, 16) != 0 ||
        getsockname(listenHandle_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listenHandle_);
        listenHandle_ = -1;
        return false;
    }
    port_ = ntohs(address.sin_port);
    // Started last, because the accept thread uses the listening socket at once.
    acceptThread_ = std::thread(&SimDevice::acceptLoop, this);
    return true;
}

void SimDevice::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Makes a second call, such as the destructor's after an explicit stop, and a call without
        // a successful start do nothing.
        if (stopping_ || listenHandle_ < 0)
            return;
        stopping_ = true;
    }
    ::shutdown(listenHandle_, SHUT_RDWR);
    // The shutdown above wakes the blocked accept. Joining before the close keeps the thread from
    // calling accept on a closed or reused descriptor, and afterwards no connection or thread can
    // be added.
    if (acceptThread_.joinable())
        acceptThread_.join();
    ::close(listenHandle_);
    listenHandle_ = -1;
    dropConnections();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken out under the lock but joined without it: the serving threads lock mutex_
        // themselves, so joining while holding it could deadlock.
        threads.swap(threads_);
    }
    for (std::thread& t : threads)
        t.join();
}

void SimDevice::acceptLoop()
{
    for (;;) {
        int fd = ::accept4(listenHandle_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard<std::mutex> lock(mutex_);
        if (fd < 0) {
            // An interrupted call or a connection aborted before it was accepted is passing; other
            // errors end the loop.
            if (stopping_ || (errno != EINTR && errno != ECONNABORTED))
                return;
            continue;
        }
        if (stopping_) {
            ::close(fd);
            return;
        }
        int on = 1;
        // Sends small writes without Nagle's delay, so split and trickled answers leave in the
        // pieces they were written in.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        // The list entry and the thread are added under one lock, and the list keeps the
        // Connection object alive after its thread has ended.
        connections_.push_back(connection);
        threads_.emplace_back(&SimDevice::serve, this, connection);
        arrived_.notify_all();
    }
}

void SimDevice::dropConnections()
{
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied so that mutex_ is released before a connection's mutex is taken; the two are not
        // held together anywhere here.
        connections = connections_;
    }
    for (auto& connection : connections) {
        std::lock_guard<std::mutex> lock(connection->mutex);
        // Only shuts the socket down. The serving thread's read then fails, and that thread does
        // the close.
        if (connection->fd >= 0)
            ::shutdown(connection->fd, SHUT_RDWR);
    }
}

void SimDevice::serve(std::shared_ptr<Connection> connection)
{
    // Lives as long as the connection, because it may already hold the start of the next request.
    StreamReader reader(connection->fd);
    for (;;) {
        uint8_t headBytes[kHeadLength];
        WireHead head;
        if (!reader.read(headBytes, kHeadLength) || !toolwire::unpackHead(headBytes, head))
            break;
        // Checked before the resize below, so the announced length cannot force a huge allocation.
        if (head.payloadLength > kMaxPayload)
            break;
        ReceivedRequest request;
        request.version = head.version;
        request.sequence = head.sequence;
        request.commandId = head.commandId;
        request.requestId = head.requestId;
        request.body.resize(head.payloadLength);
        if (head.payloadLength > 0 &&
            !reader.read(reinterpret_cast<uint8_t*>(&request.body[0]), head.payloadLength))
            break;
        // The login is checked from the parsed body; other bodies are parsed
        // only to be kept for the test.
        if (options_.recordRequests || request.commandId == 11001)
            parseBody(request);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted before the reply is chosen, so waitForRequests can return before the answer
            // has been written.
            ++requestCounts_[request.commandId];
            if (options_.recordRequests && options_.keptRequests > 0) {
                // With the limit at 1024, request 1025 pushes out the first one.
                if (requests_.size() >= options_.keptRequests)
                    requests_.pop_front();
                requests_.push_back(request);
            }
            arrived_.notify_all();
        }
        if (!handleRequest(*connection, request))
            break;
    }
    // Closing and setting -1 under one lock means dropConnections sees either an open descriptor
    // or -1, not a number the system has given to another socket.
    std::lock_guard<std::mutex> lock(connection->mutex);
    ::close(connection->fd);
    connection->fd = -1;
}

// Returns false when the connection should end, whether because a write failed or because the
// reply asks for it; serve then closes the socket.
bool SimDevice::handleRequest(Connection& connection, const ReceivedRequest& request)
{
    // Read without the lock, since after the thread starts only serve changes fd, and it does so
    // on this same thread.
    int fd = connection.fd;
    std::vector<std::string> held;
    {
        std::lock_guard<std::mutex> lock(connection.mutex);
        // Held frames go out before this request's reply is even chosen, so they are sent even if
        // that reply is Silent or Close. With two Late replies in a row, the second request
        // releases the first answer and its own answer is held.
        held.swap(connection.held);
    }
    for (const std::string& frame : held) {
        if (!writeAll(fd, frame.data(), frame.size()))
            return false;
    }
    Reply reply = nextReply(request.commandId);
    if (reply.kind == ReplyKind::Silent)
        return true;
    if (reply.kind == ReplyKind::Close)
        return false;

    WireHead head;
    head.sequence = request.sequence;
    head.requestId = request.requestId;
    // Fills in head.commandId through the reference, so it has to run before WrongCommand adds to
    // it.
    std::string body = answerBody(request, reply, head.commandId);
    // The cast wraps 65535 to 0.
    if (reply.kind == ReplyKind::WrongSequence)
        head.sequence = static_cast<uint16_t>(head.sequence + 1);
    if (reply.kind == ReplyKind::ForeignRequestId)
        head.requestId += 1000;
    if (reply.kind == ReplyKind::WrongCommand)
        head.commandId += 1;
    if (reply.kind == ReplyKind::BadBody)
        body = "this is not XML";
    std::string frame = makeFrame(head, body);

    switch (reply.kind) {
    case ReplyKind::Late: {
        std::lock_guard<std::mutex> lock(connection.mutex);
        connection.held.push_back(frame);
        return true;
    }
    case ReplyKind::ForeignFirst: {
        WireHead foreign = head;
        // For sequence 7 and count 2, two frames with sequence 8 are written and then the real one
        // with 7.
        foreign.sequence = static_cast<uint16_t>(head.sequence + 1);
        std::string foreignFrame = makeFrame(foreign, body);
        for (int i = 0; i < reply.count; ++i) {
            if (!writeAll(fd, foreignFrame.data(), foreignFrame.size()))
                return false;
        }
        return writeAll(fd, frame.data(), frame.size());
    }
    case ReplyKind::SplitHead:
        if (!writeAll(fd, frame.data(), 10))
            return false;
        // The pause makes it likely that the client sees the first 10 bytes alone; the rest of the
        // head then goes out together with the body.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return writeAll(fd, frame.data() + 10, frame.size() - 10);
    // A body of 100 bytes sends 24 + 50 bytes. The result is false even when the write succeeds,
    // because the close is the point.
    case ReplyKind::CloseMidPayload: writeAll(fd, frame.data(), kHeadLength + body.size() / 2); return false;
    case ReplyKind::TrickleHead: return trickle(fd, frame.data(), frame.size(), reply.count);
    case ReplyKind::TricklePayload:
        return writeAll(fd, frame.data(), kHeadLength) &&
               trickle(fd, frame.data() + kHeadLength, frame.size() - kHeadLength, reply.count);
    case ReplyKind::Announce: {
        // A head that promises much and a payload that never comes in full.
        head.payloadLength = static_cast<uint32_t>(reply.code);
        std::string lie = makeFrame(head, std::string(static_cast<size_t>(reply.count), 'x'));
        // Packs the head again over the finished frame, so that it announces code bytes instead of
        // the filler's length. With code 500 and count 20, 44 bytes go out and the connection
        // stays open.
        toolwire::packHead(head, reinterpret_cast<uint8_t*>(&lie[0]));
        return writeAll(fd, lie.data(), kHeadLength + static_cast<size_t>(reply.count));
    }
    default: return writeAll(fd, frame.data(), frame.size());
    }
}

bool SimDevice::trickle(int fd, const char* bytes, size_t n, int pauseMs)
{
    // The pause follows each byte, the last one too, so 100 bytes at 20 ms take about 2 seconds.
    // mutex_ is not held during the write.
    for (size_t i = 0; i < n; ++i) {
        if (!writeAll(fd, bytes + i, 1))
            return false;
        std::unique_lock<std::mutex> lock(mutex_);
        // The pause ends early when the device stops.
        if (arrived_.wait_for(lock, std::chrono::milliseconds(pauseMs), [&] { return stopping_; }))
            return false;
    }
    return true;
}

std::string SimDevice::answerBody(const ReceivedRequest& request, const Reply& reply, uint32_t& answerCommand)
{
    // Set before any return, so the login answer gets its command id too.
    answerCommand = defaultAnswerCommand(request.commandId);
    if (request.commandId == 11001)
        return loginBody(request, reply);
    // The cards are stored whatever result the script reports. Only Silent and Close skip this,
    // since handleRequest returns before building a body for them.
    if (request.commandId == 32506)
        storeHostNetworks(request.body);

    // The common answer is the same each time, so it is built once; C++ makes the initialization
    // of a local static thread-safe.
    if (reply.kind == ReplyKind::Normal && request.commandId != 32504) {
        static const std::string plainAnswer = makeXmlBody({resultElement(0)});
        return plainAnswer;
    }
    // Kinds that only alter the frame, such as WrongSequence, keep result 0 here.
    std::vector<std::string> elements =
        resultElements(reply, reply.kind == ReplyKind::ResultCode ? reply.code : 0);
    // The list is added even when the scripted result is an error. For other commands OtherList
    // amounts to a plain result 0.
    if (request.commandId == 32504 && reply.kind == ReplyKind::OtherList)
        elements.push_back("<UserParamList>\n\t<UserParam" + attr("UserName", "x") + " />\n</UserParamList>");
    else if (request.commandId == 32504)
        elements.push_back(hostNetworkList(hostNetworks()));
    return makeXmlBody(elements);
}

std::string SimDevice::loginBody(const ReceivedRequest& request, const Reply& reply)
{
    // A credential is known when it descrambles to the configured text; a
    // missing one counts as empty.
    auto matches = [&](const char* name, const std::string& expected) {
        auto found = request.firstAttributes.find(name);
        std::string clear;
        return toolwire::descramble(found == request.firstAttributes.end() ? std::string() : found->second,
                                    toolwire::kDeviceKey, clear) &&
               clear == expected;
    };
    // The body must hold exactly one child, UserParam, whose attributes parseBody has collected;
    // an extra element makes the login unknown.
    bool known = request.elements.size() == 1 && request.elements[0] == "UserParam" &&
                 matches("UserName", options_.user) && matches("Password", options_.password);
    // A scripted ResultCode replaces the outcome of the credential check in both directions.
    int code = reply.kind == ReplyKind::ResultCode ? reply.code : (known ? 0 : -502);
    std::vector<std::string> elements = resultElements(reply, code);
    // Only a login with code 0 uses up an id: with the default options the first success gets 7001
    // and the next 7002, however many failures lie between. NoResult and TwoResults still carry a
    // session id when the credentials are known.
    if (code == 0 && reply.kind != ReplyKind::NoSessionId) {
        std::lock_guard<std::mutex> lock(mutex_);
        elements.push_back("<SessionId" + attr("SessionId", nextSessionId_++) + " />");
    }
    return makeXmlBody(elements);
}

Reply SimDevice::nextReply(uint32_t commandId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = scripts_.find(commandId);
    // A default Reply is Normal, so a command goes back to its usual answer once its script is
    // used up.
    if (found == scripts_.end() || found->second.empty())
        return Reply();
    Reply reply = found->second.front();
    found->second.pop_front();
    return reply;
}

void SimDevice::storeHostNetworks(const std::string& body)
{
    TiXmlDocument document;
    document.Parse(body.c_str());
    const TiXmlElement* root = document.RootElement();
    const TiXmlElement* list = root ? root->FirstChildElement("HostNetworkList") : nullptr;
    // Without a list directly under the root the old cards stay, whereas an empty list replaces
    // them with none.
    if (list == nullptr)
        return;
    std::vector<HostNetworkEntry> networks;
    // Each child counts as a card whatever its element name. A missing attribute becomes empty or
    // 0, which also overrides the default ipProtoVer of 1.
    for (const TiXmlElement* item = list->FirstChildElement(); item; item = item->NextSiblingElement()) {
        HostNetworkEntry n;
        n.netId = intAttribute(item, "NetId");
        n.workingType = intAttribute(item, "WorkingType");
        // Only the exact lower-case text counts as true.
        n.dhcp = attribute(item, "DHCP") == "true";
        n.localIp = attribute(item, "LocalIp");
        n.localSubnetMask = attribute(item, "LocalSubnetMask");
        n.gateway = attribute(item, "Gateway");
        n.primaryDns = attribute(item, "PrimaryDNSIp");
        n.spareDns = attribute(item, "SpareDNSIp");
        n.ipProtoVer = intAttribute(item, "IPProtoVer");
        networks.push_back(n);
    }
    // Locks mutex_ itself, so the caller must not hold it. Building the list first keeps the
    // parsing outside the lock.
    setHostNetworks(networks);
}

void SimDevice::script(uint32_t commandId, const Reply& reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Creates the queue on first use; replies are taken from its other end, so they come out in
    // the order given.
    scripts_[commandId].push_back(reply);
}

void SimDevice::script(uint32_t commandId, ReplyKind kind, int code, int count)
{
    Reply reply;
    reply.kind = kind;
    reply.code = code;
    reply.count = count;
    // Takes no lock here, because the other overload does and std::mutex must not be locked twice
    // by one thread.
    script(commandId, reply);
}

void SimDevice::setHostNetworks(const std::vector<HostNetworkEntry>& networks)
{
    std::lock_guard<std::mutex> lock(mutex_);
    networks_ = networks;
}

std::vector<HostNetworkEntry> SimDevice::hostNetworks()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is made before the lock is released, so the caller's list is unaffected by later
    // writes.
    return networks_;
}

std::vector<ReceivedRequest> SimDevice::requests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return std::vector<ReceivedRequest>(requests_.begin(), requests_.end());
}

size_t SimDevice::countRequests(uint32_t commandId) const
{
    // Looks up with find so that asking about an unseen command adds no entry to the map.
    auto found = requestCounts_.find(commandId);
    return found == requestCounts_.end() ? 0 : found->second;
}

size_t SimDevice::requestCount(uint32_t commandId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return countRequests(commandId);
}

bool SimDevice::waitForRequests(uint32_t commandId, size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before waiting, so a count already reached returns at once. Counts
    // run from the device's creation: to wait for one more request, pass the current requestCount
    // plus one.
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return countRequests(commandId) >= count; });
}

bool SimDevice::waitForConnections(size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Dropped connections still count, so after one connection was dropped, waiting for the
    // client's reconnect needs a count of 2.
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return connections_.size() >= count; });
}

}  // namespace simdevice
