#pragma once

// A simulated device of the older generation. It announces itself in the
// older discovery protocol (commands 16, 20 and 23 to group 234.5.6.7, port
// 30003) and answers the host network configure command (401, configure
// type 12, sent to the group at port 31001) with a response command (5).
//
// The device builds and reads its bytes itself, apart from the SDK's codec,
// so that it checks what the SDK puts on the wire instead of sharing its
// mistakes. It uses plain BSD sockets; all addresses are IPv4 texts of the
// card it works on. Thread-safe.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace olddevice {

constexpr uint16_t kAnnouncePort = 30003;
constexpr uint16_t kConfigurePort = 31001;
constexpr const char* kGroup = "234.5.6.7";

struct Identity {
    std::string deviceId = "OLD-0001";
    std::string manufacturerId = "MF01";
    std::string manufacturerName = "Maker";
    int deviceType = 1;
    std::string productModel = "IPC-OLD";
    std::string hardwareVer = "H1.0";
    std::string softwareVer = "V1.2";
    std::string ip = "10.231.0.2";
    uint16_t controlPort = 30001;
};

// One answer to a configure command.
struct Answer {
    int answeredCode = 401;
    int result = 0;
    int error = 0;
    bool silent = false;     // no answer at all
    bool junkFirst = false;  // a datagram of another protocol goes first
};

// The fields of a received host network configure command.
struct ReceivedConfigure {
    size_t datagramSize = 0;
    uint32_t bodyLength = 0;
    std::string recordDeviceId;  // of the configure record
    int recordIPProtoVer = 0;
    int operatorType = 0;
    int configType = 0;
    std::string deviceId;  // of the host network record
    bool autoGetIp = false;
    std::string localIp;
    std::string subnetMask;
    std::string gateway;
    bool autoGetDNS = false;
    std::string primaryDns;
    std::string spareDns;
    int ipProtoVer = 0;
    int adapterType = 0;
};

typedef std::vector<uint8_t> Bytes;

// The whole announcement datagram of command 16, 20 or 23.
Bytes announcementDatagram(const Identity& identity, int code);
// The whole response datagram (112 bytes).
Bytes responseDatagram(const Answer& answer);
// Reads a host network configure datagram; false when it is none.
bool parseConfigure(const Bytes& datagram, ReceivedConfigure& out);

class OldDevice {
public:
    explicit OldDevice(const Identity& identity);
    ~OldDevice();
    OldDevice(const OldDevice&) = delete;
    OldDevice& operator=(const OldDevice&) = delete;

    // Opens the sender of announcements on the card with this address.
    bool openAnnouncer(const std::string& cardAddress);
    // Sends one announcement (code 16, 20 or 23) to the group.
    bool announce(int code);
    // Sends any bytes to the group's announcement port.
    bool sendRaw(const Bytes& bytes);

    // Listens for configure commands on the card with this address (joined
    // to the group, and any unicast datagram at the port) and answers them.
    bool startConfigListener(const std::string& cardAddress, uint16_t port = kConfigurePort);
    // The same over IPv6: group ff12::1 joined on the named card (call it
    // where the card is visible), any unicast datagram at the port.
    bool startConfigListenerV6(const std::string& cardName, uint16_t port = kConfigurePort);
    // Each configure command takes the next answer; without one the device
    // answers code 401, result 0, error 0.
    void scriptAnswers(const std::vector<Answer>& answers);
    // Waits (real time, bounded) until count configure commands came.
    bool waitForConfigures(size_t count, int realTimeoutMs = 5000);
    std::vector<ReceivedConfigure> configures();
    // Datagrams on the configure port that were no configure command.
    size_t foreignDatagrams();

    Identity identity;

private:
    void serve();

    int announceSocket = -1;
    int configSocket = -1;
    int stopPipe[2] = {-1, -1};
    std::thread server;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Answer> script;
    std::vector<ReceivedConfigure> received;
    size_t foreign = 0;
};

}  // namespace olddevice
