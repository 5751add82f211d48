#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/commdev/CommUdpDevice.h"
#include "tools/commdev/CommWire.h"

// A simulated device in center mode: it connects to the library's center
// port, registers with command 14 (the open request with its texts
// scrambled with key A, the 268-byte device record, the 152-byte talk
// record of its type and audio selector, and any extra bytes), and answers
// each request on that main connection by opening a further connection
// whose first packet names the command, its ID and a scripted result. A
// record-file connection answers the file open (command 23); a talk
// connection may echo the caller's audio in the framing of the device's
// type. A live stream asked for over UDP goes from the device's datagram
// side (Udp()) to the port the request named, and its further connection
// only confirms it. Every byte goes through its own layouts.
class CenterDevice {
public:
    struct Script {
        uint32_t deviceId = 4711;
        uint32_t deviceType = 25;
        uint32_t audioSelector = 0;  // talk record +136
        uint32_t version = 3;        // head word +12 of the registration
        uint32_t param = 0;          // head word +16
        std::string idText = "center-dev";
        std::string user = "admin";
        std::string password = "12345";
        std::string keyA = commwire::kDefaultKeyA;
        std::vector<uint8_t> extra;      // behind the 532 bytes
        size_t bodyLength = 532;         // fewer: a registration cut short
        std::string from = "127.0.0.1";  // where the main connection comes from
        // Where the further connections come from (empty: from), and the ID
        // they name (0: its own).
        std::string answerFrom;
        uint32_t answerId = 0;
        std::map<uint32_t, uint32_t> results;  // result word per command (default 0)
        std::vector<uint32_t> silent;          // commands it never answers
        bool echoTalk = false;                 // talk audio goes back as it came
    };

    // One further connection the device opened.
    struct Answer {
        uint32_t command = 0;
        uint32_t channelWord = 0;
        int fd = -1;
        bool closedByPeer = false;
        std::vector<commwire::Head> packets;       // what the library sent on it
        std::vector<std::vector<uint8_t>> bodies;  // their bodies, in order
    };

    explicit CenterDevice(Script script);
    ~CenterDevice();
    CenterDevice(const CenterDevice&) = delete;
    CenterDevice& operator=(const CenterDevice&) = delete;

    // Connects to 127.0.0.1:port and sends the registration; false when the
    // connection cannot be made. Answers come on the device's threads.
    bool Connect(uint16_t port);
    // Waits (bounded) until the library answered the registration (true) or
    // closed the main connection first (false).
    bool WaitRegistered(int realTimeoutMs = 5000);
    // Waits until the library closed the main connection.
    bool WaitMainClosed(int realTimeoutMs = 5000);
    bool WaitAnswerClosed(uint32_t command, int realTimeoutMs = 5000);
    // Waits until the last further connection of a command carried count
    // packets from the library.
    bool WaitAnswerPackets(uint32_t command, size_t count, int realTimeoutMs = 5000);
    // Waits until count requests arrived on the main connection.
    bool WaitRequests(size_t count, int realTimeoutMs = 5000);
    std::vector<commwire::Head> Requests();
    std::vector<Answer> Answers();
    // Sends bytes on the last further connection of a command; false when none.
    bool SendOn(uint32_t command, const std::vector<uint8_t>& bytes);
    // Closes the last further connection of a command (the device ends that
    // object); false when none.
    bool CloseAnswer(uint32_t command);
    // Closes the main connection (the device goes away).
    void CloseMain();
    // The datagram side: what it received (keep-alives, byes, resend
    // requests) and the stream it sends to the library's last UDP request.
    CommUdpDevice& Udp() { return udp_; }
    void Stop();

private:
    void ReadMain();
    void Respond(const commwire::Head& request);
    void ReadAnswer(size_t index);
    int Dial(const std::string& from);
    bool WaitFor(int realTimeoutMs, const std::function<bool()>& done);

    Script script_;
    CommUdpDevice udp_;
    uint16_t port_ = 0;
    int mainFd_ = -1;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool registered_ = false;
    bool mainClosed_ = false;
    std::vector<commwire::Head> requests_;
    std::vector<Answer> answers_;
    std::thread mainThread_;
    std::vector<std::thread> threads_;  // the answers' readers (main reader only adds)
};
