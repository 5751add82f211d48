#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A peer of the reliable-datagram session protocol that speaks raw
// datagrams on 127.0.0.1: tests craft what it sends (fragments out of order,
// duplicates, start datagrams with newer time stamps, farewells, an
// acknowledgement first) and read what it gets, and a fixed schedule drops
// some of what arrives. Everything runs on the caller's thread.
class SessionPeer {
public:
    struct Datagram {
        uint8_t type = 2;
        uint32_t msgId = 0;
        uint32_t ackMsgId = 0;
        uint16_t fragIndex = 0;
        uint16_t ackFragIndex = 0;
        uint32_t timestamp = 0;
        uint8_t last = 1;
        uint16_t magic = 0x4844;
        std::string payload;
    };

    SessionPeer() = default;
    ~SessionPeer();
    SessionPeer(const SessionPeer&) = delete;
    SessionPeer& operator=(const SessionPeer&) = delete;

    // Binds 127.0.0.1 on a port of the system's choice; false on failure.
    bool Open();
    uint16_t Port() const { return port_; }
    // Where Send goes: 127.0.0.1 and this port.
    void Aim(uint16_t port) { target_ = port; }

    static std::vector<uint8_t> Encode(const Datagram& d);
    // False unless the datagram needs at least 28 bytes and has them.
    static bool Decode(const uint8_t* bytes, size_t n, Datagram& out);

    bool Send(const Datagram& d);
    bool SendBytes(const std::vector<uint8_t>& bytes);
    bool SendFragment(uint8_t type, uint32_t msgId, uint16_t fragIndex, bool last, uint32_t timestamp,
                      const std::string& payload);
    bool SendControl(uint8_t type, uint32_t timestamp, uint32_t ackMsgId = 0, uint16_t ackFragIndex = 0);

    // The next datagram kept by the drop schedule, waiting at most waitMs of
    // real time (0: only what is there); false when none came.
    bool Receive(Datagram& out, int waitMs);
    // Every datagram there now (loopback delivers a send at once).
    std::vector<Datagram> Drain();
    // Applied in turn to every datagram that arrives: true drops it.
    void DropSchedule(std::vector<bool> pattern) { schedule_ = std::move(pattern); }
    int Dropped() const { return dropped_; }

private:
    bool Keep();

    int fd_ = -1;
    uint16_t port_ = 0;
    uint16_t target_ = 0;
    std::vector<bool> schedule_;
    size_t arrived_ = 0;
    int dropped_ = 0;
};
