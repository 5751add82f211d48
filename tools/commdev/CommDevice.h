#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netclient/OpenRequest.h"

// A simulated device of the COMM_HEAD protocol on 127.0.0.1 with an
// ephemeral port. For every connection it reads the 112-byte open request,
// unscrambles the texts with scrambler B and, when the credentials do not
// match that way, with A, and answers a command-0 head (result word) with the
// 268-byte device information record on success. Scriptable: the results of
// the successive opens, closing or keeping the connection after a refusal,
// never answering, or closing without an answer.
class CommDevice {
public:
    struct Script {
        // Results of the first opens in order; after them the credentials decide (0 or 10).
        std::vector<uint32_t> results;
        bool closeAfterRefusal = true;
        bool silent = false;
        bool closeWithoutAnswer = false;
        std::string user = "admin";
        std::string password = "12345";
        uint32_t deviceId = 4711;
        uint32_t deviceType = 25;
        std::string name = "commdev";
    };
    // One open request as the device read it.
    struct Seen {
        OpenRequestTexts texts;
        Scrambler scrambler;
        std::chrono::steady_clock::time_point at;
    };

    explicit CommDevice(Script script);
    ~CommDevice();
    CommDevice(const CommDevice&) = delete;
    CommDevice& operator=(const CommDevice&) = delete;

    // Binds and listens; false when that fails.
    bool Start();
    uint16_t Port() const { return port_; }
    void Stop();
    std::vector<Seen> Requests();
    // Sends one COMM_HEAD packet (magic 0x4567, the given words, the body)
    // on every connection whose open succeeded and that is still open, cut
    // into pieces of at most pieceBytes bytes (0: in one piece). The number
    // of connections it went to.
    int Push(uint32_t command, const std::vector<unsigned char>& body, uint32_t sequence = 0,
             uint32_t version = 0, uint32_t param = 0, size_t pieceBytes = 0);

    // Sends bytes as they are (no head added) on every open connection; the
    // number of connections.
    int PushBytes(const std::vector<unsigned char>& bytes);

private:
    void AcceptLoop();
    void Serve(int fd);
    uint32_t ResultFor(const Seen& seen, size_t index);

    Script script_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> handlers_;
    std::vector<Seen> seen_;
    std::vector<int> open_;  // connections that were opened successfully
};
