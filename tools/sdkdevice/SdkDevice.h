#pragma once

#include <poll.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A simulated device of the device command protocol as the searches meet it,
// over UDP:
// - unicast search: on each of its addresses it answers the search request
//   30541 at the search port with 30542 and its summary, to the sender;
// - SDK discovery: on one card it joins 234.5.6.7 at port 31001 and answers
//   the discovery request 30539 with its summary, sent to the group at port
//   31002 (or to the sender's address at port 31002);
// - multicast configuration: it answers the configuration command 32506 that
//   names its device ID with 32505 and a Result, to the sender, after
//   checking the scrambled user name and password, and takes the new host
//   network.
//
// The device frames and reads its bytes itself (the head with the simulated
// devices' codec, the body with TinyXML), apart from the SDK's codec, so that
// tests check what the SDK puts on the wire. Sockets and the serving thread are made by start(), in
// the network namespace of the calling thread. Thread-safe.
namespace sdkdevice {

// The attributes of the "DeviceSummaryInfo" element the device sends.
struct Summary {
    std::string deviceId = "SIM-0001";
    int deviceType = 1;
    std::string deviceName = "simulated camera";
    std::string deviceIP;
    uint16_t devicePort = 30001;
    std::string macAddr = "00:11:22:33:44:55";
    std::string manufacturerName = "Sim";
    std::string manufacturerId = "1";
    std::string productModel = "SIM-IPC";
    std::string sn = "SN0001";
    std::string softWareInfo = "V3.1.0";
    std::string hardWareInfo = "HW1";
};

// How the device treats one configuration command.
enum class ConfigureReply {
    Normal,      // 32505 with Result 0 (or the credential error)
    Silent,      // no answer
    NoResult,    // 32505 without a Result element
    ResultCode,  // 32505 with Result carrying code
    Held,        // the usual answer, sent only when releaseHeld is called
};
struct Reply {
    ConfigureReply kind = ConfigureReply::Normal;
    int code = 0;
    // Datagrams that are not the answer, sent before it: in turn one of
    // another protocol, one with command 10000, one with another request id
    // and one with an old sequence.
    int foreignBefore = 0;
};

struct UnicastIdentity {
    std::string address;  // dotted IPv4 address to answer on
    Summary summary;
};

struct Options {
    // Unicast search: one socket per address at searchPort.
    std::vector<UnicastIdentity> unicast;
    uint16_t searchPort = 30001;
    // Answers sent per unicast request (2 shows that the search reads one).
    int answersPerRequest = 1;
    // Command id of the unicast answer; a summary is sent only when set.
    uint32_t unicastAnswerCommand = 30542;
    bool unicastAnswerHasSummary = true;

    // Multicast part: the card to join 234.5.6.7 on (empty: none).
    std::string card;
    Summary summary;
    bool discoveryAnswerToGroup = true;
    // Also take the configuration command on ff12::1 port 31001 (needs card).
    bool ipv6 = false;
    // Clear credentials the configuration must carry (scrambled).
    std::string userName = "admin";
    std::string password = "123456";
};

// One configuration command as the device received it.
struct ConfigureRequest {
    uint16_t version = 0;
    uint16_t sequence = 0;
    uint32_t requestId = 0;
    std::string sender;
    uint16_t senderPort = 0;
    // Names of the body's child elements, in order.
    std::vector<std::string> elements;
    // Attributes of each child element, by element name.
    std::map<std::string, std::map<std::string, std::string>> attributes;
};

class SdkDevice {
public:
    SdkDevice() = default;
    ~SdkDevice();
    SdkDevice(const SdkDevice&) = delete;
    SdkDevice& operator=(const SdkDevice&) = delete;

    // Opens the sockets and starts serving; false with the reason in why.
    bool start(const Options& options, std::string& why);
    void stop();

    // The next configuration commands take these replies, in order.
    void scriptConfigure(const std::vector<Reply>& replies);
    // Sends the answer held back by a Held reply (nothing when none is held).
    void releaseHeld();
    // Replaces the summary of the discovery answers, and of the unicast
    // answers that speak for the same device ID.
    void setSummary(const Summary& summary);
    // Moves the unicast answers of the address `from` to the address `to`,
    // as a device that took a new address answers from there: a socket bound
    // to `to` (an address of this host, in the calling thread's namespace)
    // takes the search requests from then on, and the one at `from` is
    // closed. False with the reason in why when `to` cannot be bound or no
    // unicast address is `from`.
    bool moveUnicast(const std::string& from, const std::string& to, std::string& why);

    size_t unicastRequests();
    // Sequence of each unicast request received, in order of arrival.
    std::vector<uint16_t> unicastSequences();
    size_t discoveryRequests();
    // Waits (real time, at most timeoutMs) until n discovery requests came.
    bool waitForDiscoveryRequests(size_t n, int timeoutMs = 5000);
    // Waits (real time, at most timeoutMs) until n configuration commands
    // for this device came.
    bool waitForConfigureRequests(size_t n, int timeoutMs = 5000);
    std::vector<ConfigureRequest> configureRequests();
    // Attributes of the last host network taken.
    std::map<std::string, std::string> hostNetwork();
    // Waits (real time, at most timeoutMs) until pred holds; pred runs
    // under the device's lock and must not call the device.
    bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

private:
    // Gives every answer of this device the address it has taken; the
    // caller holds the lock.
    void followAddress(const std::string& address);

    struct Port {
        int socket = -1;
        size_t identity = 0;  // index into options.unicast; npos for multicast
    };

    bool openIPv6Configure(std::string& why);
    void serve();
    void handleDatagram(const Port& port, const std::string& data, const std::string& sender,
                        uint16_t senderPort);
    void answerUnicast(const Port& port, uint16_t sequence, const std::string& sender, uint16_t senderPort);
    void answerDiscovery(const Port& port, const std::string& sender);
    void answerConfigure(const Port& port, uint16_t sequence, uint32_t requestId, const std::string& body,
                         const std::string& sender, uint16_t senderPort);
    int checkCredentials(const std::map<std::string, std::string>& user) const;
    void sendTo(int socket, const std::string& bytes, const std::string& host, uint16_t port);
    void sendForeign(int socket, int which, uint16_t sequence, uint32_t requestId, const std::string& host,
                     uint16_t port);

    // A unicast socket that replaces the one of ports[index], handed to the
    // serving thread, which alone touches the port list while it runs.
    struct Move {
        size_t index = 0;
        int socket = -1;
        std::string address;
    };
    void applyMoves(std::vector<pollfd>& entries);

    Options options;
    std::vector<Port> ports;
    std::vector<Move> moves;  // under mutex
    bool stopping = false;    // under mutex
    int cardIndex = 0;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::thread worker;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Reply> script;
    std::vector<uint16_t> sequences;
    size_t discoveryCount = 0;
    std::vector<ConfigureRequest> configures;
    std::map<std::string, std::string> network;
    struct HeldAnswer {
        int socket = -1;
        std::string bytes;
        std::string host;
        uint16_t port = 0;
    };
    std::vector<HeldAnswer> held;
};

// The 24-byte head and the XML text of one frame, framed the device's way.
std::string frame(uint32_t commandId, uint16_t sequence, uint32_t requestId, const std::string& body);
// Reads a frame: false unless the head is valid and the payload complete.
bool unframe(const std::string& data, uint32_t& commandId, uint16_t& sequence, uint32_t& requestId,
             uint16_t& version, std::string& body);
// The XML text of a "DeviceSummaryInfo" element inside the usual root.
std::string summaryBody(const Summary& summary);

}  // namespace sdkdevice
