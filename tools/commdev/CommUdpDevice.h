#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/commdev/CommSearch.h"
#include "tools/commdev/CommWire.h"

// The datagram side of the simulated device: the UDP live stream on one
// port (140-byte open, keep-alives, bye, resend requests), and the group
// control of the multicast stream (command 9 open, 1 keep-alive, 10 stop on
// 234.200.200.200:59125), which the device's one responder on the group
// port answers (CommSearchResponder, which also answers searches). It
// answers and records; what it streams is given by the test as whole media
// packets, in the order and with the losses of the test's schedule. Every
// byte goes through its own layouts (CommWire.h).
class CommUdpDevice {
public:
    struct Script {
        std::string user = "admin";
        std::string password = "12345";
        std::string keyA = commwire::kDefaultKeyA;
        std::string keyB = commwire::kDefaultKeyB;
        uint32_t deviceId = 4711;
        uint32_t deviceType = 25;
        std::string name = "commdev";
        // The multicast stream: group (host order) and base port of the
        // device information record; the answer words a, b, c of command 9.
        uint32_t streamGroup = 0xEF0A0A0Au;  // 239.10.10.10
        uint16_t streamBasePort = 40100;
        uint32_t answerA = 0, answerB = 0, answerC = 0;
        // Resend requests (99) are answered with the packet asked for when
        // the device was offered it.
        bool answerResends = true;
        // Opens (stream and multicast) are not answered at all.
        bool silent = false;
        // Datagrams sent to the client of a stream open before its answer
        // (also when the open is not answered), and how long the answer
        // then waits (real time): media the network delivers ahead of the
        // answer.
        std::vector<std::vector<uint8_t>> beforeAnswer;
        int answerDelayMs = 0;
        // false: credentials scrambled with key B are refused (10), as a
        // device that knows only key A does.
        bool acceptKeyB = true;
    };

    // One datagram the device read.
    struct Seen {
        uint32_t command = 0;
        uint32_t word8 = 0, word12 = 0, word16 = 0;
        uint32_t source = 0;  // host order
        uint16_t sourcePort = 0;
        std::vector<uint8_t> bytes;
    };

    explicit CommUdpDevice(Script script);
    ~CommUdpDevice();
    CommUdpDevice(const CommUdpDevice&) = delete;
    CommUdpDevice& operator=(const CommUdpDevice&) = delete;

    // Binds address:port (host order; port 0: an ephemeral one) for the UDP
    // stream; with group set its responder also serves the group control
    // on 59125 and searches on 59123 (both bound to the any-address, the
    // group joined on the interface of address).
    bool Start(uint32_t address, uint16_t port = 0, bool group = false);
    void Stop();
    uint16_t Port() const { return port_; }

    std::vector<Seen> Received();
    // Waits at most realTimeoutMs until count datagrams of the command came.
    bool WaitFor(uint32_t command, size_t count, int realTimeoutMs = 5000);
    size_t CountOf(uint32_t command);

    // Sends one datagram to the client of the last open (unicast stream).
    bool SendToClient(const std::vector<uint8_t>& bytes);
    // Sends the same datagram count times to that client, back to back, as
    // fast as the socket takes them; how many went out.
    size_t FloodClient(const std::vector<uint8_t>& bytes, size_t count);
    // The bytes of the last open answer sent (empty before any).
    std::vector<uint8_t> LastAnswer();
    // Where SendToClient sends (host order) when no open names the client:
    // a stream a center-mode server asked for by its port.
    void SetClient(uint32_t address, uint16_t port);
    // Sends one datagram to the stream group at the base port plus offset.
    bool SendToGroup(const std::vector<uint8_t>& bytes, uint16_t portOffset);
    // Keeps a media packet for resend requests (the schedule lost it).
    void Offer(const std::vector<uint8_t>& packet);

private:
    void Run();
    void OnDatagram(int fd, const uint8_t* data, size_t length, uint32_t source, uint16_t sourcePort);
    void Record(const uint8_t* data, size_t length, uint32_t source, uint16_t sourcePort);
    void AnswerOpen(int fd, const uint8_t* data, size_t length, uint32_t source, uint16_t sourcePort);
    bool StartGroup(uint32_t address);
    void AnswerResend(int fd, uint32_t frame, uint32_t index, uint32_t source, uint16_t sourcePort);
    commwire::DeviceRecord DeviceRecord() const;
    bool Matches(const std::string& user, const std::string& password) const;

    Script script_;
    int stream_ = -1;
    std::unique_ptr<CommSearchResponder> group_;
    int stopPipe_[2] = {-1, -1};
    uint16_t port_ = 0;
    uint32_t address_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
    uint32_t client_ = 0;
    uint16_t clientPort_ = 0;
    std::vector<uint8_t> lastAnswer_;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> offered_;
};
