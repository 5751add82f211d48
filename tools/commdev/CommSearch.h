#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/commdev/CommWire.h"

// The device's side of the search datagrams: it hears search, configuration
// and multicast-stream requests on the broadcast port (59123) and on the
// group 234.200.200.200 port 59125, and answers a search and a configuration
// twice, by unicast to the request's source and to the group's reply port
// 59124 behind a 20-byte prefix that names the searching host; an open-stream
// request is answered by unicast. It writes and reads every byte with its own
// layouts. Its sockets belong to the network namespace of the thread that
// calls Start.
class CommSearchResponder {
public:
    static constexpr uint16_t kBroadcastPort = 59123;
    static constexpr uint16_t kReplyPort = 59124;
    static constexpr uint16_t kGroupPort = 59125;
    static constexpr uint32_t kGroup = 0xEAC8C8C8;  // 234.200.200.200
    static constexpr size_t kBlockSize = 144;

    enum class Key { none, A, B };

    struct Script {
        std::array<uint8_t, 6> mac{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
        uint32_t deviceWord = 0x11223344;
        uint32_t deviceValue = 0x55667788;
        std::string idText = "commdev";
        uint16_t firstPort = 8200, secondPort = 8201, thirdPort = 8202;
        uint32_t second = 0x0A0A0A01, third = 0x0A0A0A02, fourth = 0x0A0A0A03,
                 fifth = 0x0A0A0A04;  // host order
        std::string user = "admin";
        std::string password = "12345";
        std::string keyA = commwire::kDefaultKeyA;
        std::string keyB = commwire::kDefaultKeyB;
        // Results of the first configuration and open-stream requests, in
        // order; after them the credentials decide (0, or 10 when they match
        // neither key).
        std::vector<uint32_t> configResults;
        std::vector<uint32_t> streamResults;
        uint32_t streamWords[3] = {0x0101, 0x0202, 0x0303};  // head words 8, 12, 16 of the answer
        commwire::DeviceRecord streamRecord;
        bool answerUnicast = true;
        bool answerGroup = true;
        // false: credentials scrambled with key B never match, as on a
        // device that knows only key A.
        bool acceptKeyB = true;
    };

    // One request as the device read it.
    struct Seen {
        commwire::Head head;
        std::vector<uint8_t> bytes;  // the whole datagram
        uint32_t source = 0;         // host order
        uint16_t sourcePort = 0;
        bool viaGroup = false;  // heard on the group port
        bool copy = false;      // the same bytes from the same source came just before
        Key key = Key::none;    // the scrambler whose texts matched (configuration, stream)
        std::string user, password, idText;
    };

    explicit CommSearchResponder(Script script) : script_(std::move(script)) {}
    ~CommSearchResponder() { Stop(); }
    CommSearchResponder(const CommSearchResponder&) = delete;
    CommSearchResponder& operator=(const CommSearchResponder&) = delete;

    // Opens both ports and joins the group on the interface of `address`
    // (host order), which the device also reports as its own. False when
    // that fails.
    bool Start(uint32_t address);
    void Stop();

    // Called on the responder's thread with every request as it is read,
    // before its answer goes out. Set before Start.
    void SetObserver(std::function<void(const Seen&)> observer) { observer_ = std::move(observer); }

    std::vector<Seen> Requests();
    // Waits at most realTimeoutMs until count requests of `command` (copies
    // not counted) were read and answered; whether they were.
    bool WaitForRequests(uint32_t command, size_t count, int realTimeoutMs = 5000);

private:
    void Loop();
    void Handle(const uint8_t* data, size_t length, uint32_t source, uint16_t port, bool viaGroup);
    void Answer(const commwire::Head& head, const std::vector<uint8_t>& body, uint32_t source, uint16_t port,
                bool group);
    std::vector<uint8_t> Block() const;
    Key ReadCredentials(const uint8_t* userField, size_t width, const uint8_t* passwordField,
                        Seen& seen) const;
    size_t CountOf(uint32_t command) const;

    Script script_;
    uint32_t address_ = 0;
    int broadcastFd_ = -1, groupFd_ = -1, stopFd_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
    std::function<void(const Seen&)> observer_;
};
