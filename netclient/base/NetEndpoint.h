#pragma once

#include <cstdint>
#include <string>

// An IPv4 address (host byte order: the first dotted number is the most
// significant byte) and port. Its text form "a.b.c.d:port" keys every
// connection and destination map of the library.
class CNetEndpoint {
public:
    CNetEndpoint() = default;
    CNetEndpoint(uint32_t address, uint16_t port) : address_(address), port_(port) {}
    // An unparsable, null or empty text gives address 0.
    CNetEndpoint(const char* dottedText, uint16_t port);
    virtual ~CNetEndpoint() = default;
    CNetEndpoint(const CNetEndpoint&) = default;
    CNetEndpoint& operator=(const CNetEndpoint&) = default;

    // Copies address and port; the mask stays.
    void Assign(const CNetEndpoint& other);
    bool Equals(const CNetEndpoint& other) const
    {
        return address_ == other.address_ && port_ == other.port_;
    }
    bool SameAddress(const CNetEndpoint& other) const { return address_ == other.address_; }
    // 224.0.0.0/4.
    bool IsMulticast() const { return (address_ >> 28) == 0xE; }

    std::string ToString() const;     // "192.168.0.1:8000"
    std::string GetIpString() const;  // "192.168.0.1"

    uint32_t address() const { return address_; }
    uint16_t port() const { return port_; }
    int32_t mask() const { return mask_; }
    void SetAddress(uint32_t address) { address_ = address; }
    void SetPort(uint16_t port) { port_ = port; }
    void SetMask(int32_t mask) { mask_ = mask; }

private:
    uint32_t address_ = 0;
    uint16_t port_ = 0;
    int32_t mask_ = -1;
};

// The dotted text of a host-order address.
std::string Ipv4Text(uint32_t address);
// The host-order address of a dotted text; 0 for null, empty or unparsable.
uint32_t Ipv4FromText(const char* text);

// The options every TCP user fills in: the peer (client) or the bound
// address (listener), socket sizes, keep-alive, locking and time-outs.
class CTcpSocketConfig {
public:
    CTcpSocketConfig() = default;
    CTcpSocketConfig(const char* address, uint16_t port) : address(Ipv4FromText(address)), port(port) {}
    virtual ~CTcpSocketConfig() = default;
    CTcpSocketConfig(const CTcpSocketConfig&) = default;
    CTcpSocketConfig& operator=(const CTcpSocketConfig&) = default;

    // Stores min(value, 1000).
    void SetReceivePoll(uint16_t value) { receivePollMs = value > 1000 ? 1000 : value; }

    uint32_t address = 0;
    uint16_t port = 0;
    int32_t sendBufferBytes = 32768;
    int32_t receiveBufferBytes = 32768;
    bool reuseAddress = false;
    bool keepAlive = true;
    bool threadSafe = true;
    int32_t receivePollMs = 10;
    int32_t sendTimeoutMs = 500;  // -1: no limit
    int32_t threadStopTimeoutMs = 15000;
    int32_t keepAliveTimeMs = 5000;
    int32_t keepAliveIntervalMs = 1000;
    bool ownerLockKind = false;
    bool connectionLockKind = true;
    bool poolLockKind = true;
};
