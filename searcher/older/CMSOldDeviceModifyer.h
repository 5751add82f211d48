#pragma once

// Gives a device of the older generation new network settings with the
// older protocol's host network configure command (401, configure type 12),
// multicast to 234.5.6.7 (IPv4) or ff12::1 (IPv6), port 31001, from local
// port 31002, and waits for the device's answer there. No user name or
// password travels: the command has no field for them. Part of Lanscout's
// exported class interface.
//
// The object holds no state; each call opens, uses and closes its own socket
// and blocks the calling thread until the answer, a failure or a time-out
// (3000 ms for the send, 5000 ms for each wait for an answer, on the process
// clock). A failure answer starts a new wait; all waits end 15000 ms after the
// first began.
//
// Results: 0 when a device answered the command 401 with result 0 (or with
// result -1 and error -210), else a negative code:
//   -1 IP version of localAddr neither 1 nor 2
//   -2 no transfer could be made; the command could not be encoded
//   -202 no socket   -203 bind failed (or, for IPv6, resolving or joining)
//   -214 the named card has no IPv4 address (or, for IPv6, does not exist)
//   -6 joining the group on the named card, or choosing it for sending, failed
//   -210/-211 send error or time-out   -212/-213 receive error or no answer
//   -401/-402/-404 the answer is no valid response command
//   -501 the answer is for another command code
// Datagrams on the port that are not a response command (another protocol,
// a broken packet) are skipped; the wait goes on until its time-out.

#include "base/Export.h"
#include "searcher/older/DeviceNetwork.h"

class InetAddr;
class ITransfer;

class LANSCOUT_EXPORT CMSOldDeviceModifyer {
public:
    // Makes sure the UDP and TCP transfer factories are registered.
    CMSOldDeviceModifyer();
    ~CMSOldDeviceModifyer();

    // One network change; localAddr gives the IP version and the local
    // address whose card sends and listens ("0.0.0.0": the system's choice).
    int setHostNetwork(InetAddr& localAddr, DeviceNetwork& network);
    // The same on the named card (as getNetworkCardNameList gives it), for
    // IPv4 and IPv6 alike; a null or empty name works as the form above.
    int setHostNetwork(InetAddr& localAddr, DeviceNetwork& network, const char* networkCardName);

private:
    int openMultiTranfser(const InetAddr& localAddr, ITransfer*& transfer);
    int openMultiTranfser(const InetAddr& localAddr, ITransfer*& transfer, const char* networkCardName);
    int openIPv4Tranfser(const InetAddr& localAddr, ITransfer*& transfer);
    int openIPv4Tranfser(const InetAddr& localAddr, ITransfer*& transfer, const char* networkCardName);
    int openIPv6Tranfser(const InetAddr& localAddr, ITransfer*& transfer);
    bool initIPv6Socket(char* group, unsigned short port, const InetAddr& localAddr, unsigned int& socket);
    int sendHostNetworkCommand(ITransfer* transfer, DeviceNetwork& network);
    int recvResponeCommand(ITransfer* transfer);
    void dropMulticast(ITransfer* transfer);
    void closeTransfer(ITransfer*& transfer);
    void closeMultiTransfer(ITransfer*& transfer);
};
