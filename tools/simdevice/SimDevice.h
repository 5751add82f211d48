#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A simulated device that speaks the device command protocol over TCP: the
// 24-byte command head and XML bodies. It answers the login (11001, checking
// the scrambled user name and password), the logout (11003), the keep-alive
// (11007) and the host network read (32504) and write (32506); any other
// request gets the generic answer 10000 with result 0.
//
// Tests script it per command id: each request of that id takes the next
// scripted reply; without one the device answers normally. The device is
// written apart from the SDK's codec on purpose, so that it checks the bytes
// the SDK puts on the wire rather than agreeing with the SDK's own
// mistakes.
//
// It listens on a loopback address with an ephemeral port and serves every
// connection on a thread of its own. All operations are thread-safe.
namespace simdevice {

// One network card of the device, as the host network commands carry it.
struct HostNetworkEntry {
    int netId = 0;
    int workingType = 0;
    bool dhcp = false;
    std::string localIp;
    std::string localSubnetMask;
    std::string gateway;
    std::string primaryDns;
    std::string spareDns;
    int ipProtoVer = 1;
};

// How the device treats one request.
enum class ReplyKind {
    Normal,            // the usual answer
    Late,              // the answer is held and sent just before the next request's answer
    Silent,            // no answer at all
    WrongSequence,     // the answer carries another sequence number
    ForeignRequestId,  // the answer carries another request id
    WrongCommand,      // the answer carries another command id
    NoResult,          // the answer has no Result element
    TwoResults,        // the answer has a Result 0 and then a Result with code
    ResultCode,        // the answer's Result carries code (login: no session id)
    NoSessionId,       // login only: Result 0 without a SessionId
    SplitHead,         // the answer's head is written in two pieces, 10 and 14 bytes
    CloseMidPayload,   // head and half the payload are written, then the connection closes
    BadBody,           // a valid head with a payload that is not XML
    ForeignFirst,      // count frames with a foreign sequence number come before the answer
    Close,             // the connection is closed without an answer
    OtherList,         // host network read: Result 0 and a list of user entries instead of cards
    TrickleHead,       // the answer goes out one byte every count ms from its first head byte
    TricklePayload,    // the head goes out whole, then the payload one byte every count ms
    Announce,          // a valid head announcing code payload bytes, then only count of them
};

struct Reply {
    ReplyKind kind = ReplyKind::Normal;
    int code = 0;
    int count = 0;
};

// One request as the device received it.
struct ReceivedRequest {
    uint16_t version = 0;
    uint16_t sequence = 0;
    uint32_t commandId = 0;
    uint32_t requestId = 0;
    std::string body;
    // Names of the body's child elements, in order.
    std::vector<std::string> elements;
    // Attributes of the first element, by name.
    std::map<std::string, std::string> firstAttributes;
};

struct Options {
    std::string host = "127.0.0.1";
    // 0: the system picks a free port.
    uint16_t port = 0;
    std::string user = "admin";
    std::string password = "123456";
    // The id of the first session the device gives; later logins count up.
    int firstSessionId = 7001;
    // Keep requests for requests() (a long benchmark turns it off).
    bool recordRequests = true;
    // The most recent requests kept for requests(); older ones are
    // forgotten, so a long run holds bounded memory. The per-command counts
    // stay exact.
    size_t keptRequests = 1024;
};

class SimDevice {
public:
    explicit SimDevice(const Options& options = Options());
    // Stops the device.
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    // Binds, listens and starts serving. False when the socket cannot be set
    // up.
    bool start();
    // Closes every connection and the listening socket and ends all threads.
    void stop();
    // The port the device listens on (after start).
    uint16_t port() const { return port_; }
    const std::string& host() const { return options_.host; }

    // The next request of commandId takes reply (in the order given).
    void script(uint32_t commandId, const Reply& reply);
    void script(uint32_t commandId, ReplyKind kind, int code = 0, int count = 0);
    // Closes the connections accepted so far (see waitForConnections); the
    // device keeps listening.
    void dropConnections();

    void setHostNetworks(const std::vector<HostNetworkEntry>& networks);
    std::vector<HostNetworkEntry> hostNetworks();

    // The most recent requests received (at most Options::keptRequests), in
    // order of arrival.
    std::vector<ReceivedRequest> requests();
    size_t requestCount(uint32_t commandId);
    // Waits (real time, at most timeoutMs) until count requests of commandId
    // have arrived. Returns whether they have.
    bool waitForRequests(uint32_t commandId, size_t count, int timeoutMs = 5000);
    // Waits (real time, at most timeoutMs) until count connections have been
    // accepted. Returns whether they have.
    bool waitForConnections(size_t count, int timeoutMs = 5000);

private:
    struct Connection;

    void acceptLoop();
    void serve(std::shared_ptr<Connection> connection);
    bool handleRequest(Connection& connection, const ReceivedRequest& request);
    std::string answerBody(const ReceivedRequest& request, const Reply& reply, uint32_t& answerCommand);
    std::string loginBody(const ReceivedRequest& request, const Reply& reply);
    Reply nextReply(uint32_t commandId);
    // Requests of commandId received so far; the caller holds mutex_.
    size_t countRequests(uint32_t commandId) const;
    // Writes bytes one at a time, pauseMs apart, until done or the
    // connection or device stops.
    bool trickle(int fd, const char* bytes, size_t n, int pauseMs);
    void storeHostNetworks(const std::string& body);

    Options options_;
    int listenHandle_ = -1;
    uint16_t port_ = 0;
    std::thread acceptThread_;

    std::mutex mutex_;
    std::condition_variable arrived_;
    bool stopping_ = false;
    // Every connection accepted, closed ones too (waitForConnections counts
    // them).
    std::vector<std::shared_ptr<Connection>> connections_;
    std::vector<std::thread> threads_;
    std::map<uint32_t, std::deque<Reply>> scripts_;
    std::deque<ReceivedRequest> requests_;
    std::map<uint32_t, size_t> requestCounts_;
    std::vector<HostNetworkEntry> networks_;
    int nextSessionId_;
};

}  // namespace simdevice
