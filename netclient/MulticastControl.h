#pragma once

#include <cstdint>
#include <mutex>

#include "netclient/OpenRequest.h"

// The control datagrams of a multicast live stream: open (command 9), stop
// (10) and keep-alive (1), sent to the device group 234.200.200.200 port
// 59125. They go through the device search (DevSearch.h), which builds them,
// owns the request socket and matches the device's answer.

namespace devlink {

constexpr uint32_t kDeviceGroup = 0xEAC8C8C8u;  // 234.200.200.200, host order
constexpr uint16_t kDeviceRequestPort = 59125;
constexpr uint16_t kDeviceReplyPort = 59124;
constexpr uint32_t kCmdStreamOpen = 9;
constexpr uint32_t kCmdStreamStop = 10;
constexpr uint32_t kCmdStreamKeepAlive = 1;
constexpr size_t kStreamOpenBlockSize = 116;

// What the device answered to an open.
struct StreamOpenAnswer {
    int result = 1;  // 1: no answer within the reply wait
    unsigned char record[kDeviceInfoSize] = {};
    uint32_t a = 0, b = 0, c = 0;  // answer words +8, +12, +16
};

// Reads one datagram as the answer to an open from deviceAddress (host
// order): false unless it came from there, is a command-9 head with magic
// 0x4567 whose body (as long as its length word says and within the
// datagram) holds the 268-byte record.
bool DecodeStreamOpenAnswer(const unsigned char* data, uint32_t length, uint32_t source,
                            uint32_t deviceAddress, StreamOpenAnswer& out);

// The sender the multicast preview uses. One open at a time (its lock).
class MulticastStreamControl {
public:
    static MulticastStreamControl& Instance();

    // Sends the open scrambled with B, and once more with A after 100 ms when
    // the device answered 10; waits the library's reply wait for each
    // answer. 100 for texts that do not fit, 1 without an answer or on a
    // socket failure, else the device's result (answer filled).
    int OpenMulticastStream(uint32_t deviceAddress, uint16_t port, const char* idText, const char* user,
                            const char* password, uint32_t selector, StreamOpenAnswer& answer);
    // 1 when the stop went out, 0 when it could not be sent.
    int StopMulticastStream(uint32_t deviceAddress, uint32_t channel);
    // 0 when the keep-alive went out, else the send error.
    int SendKeepAlive(uint32_t deviceAddress, uint32_t channel);

private:
    std::mutex lock_;
};

}  // namespace devlink
