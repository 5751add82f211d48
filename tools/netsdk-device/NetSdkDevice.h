#pragma once

// A simulated device of netsdk's wire protocol: answers logins, reads and
// writes of configuration command 3 (the 340-byte encoding record of a
// channel) over TCP, with faults that a test can script. It runs one thread
// that serves every connection.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/netsdk/NetSdkWire.h"

class NetSdkDevice {
public:
    static constexpr uint32_t kEncodingCommand = 3;
    static constexpr size_t kRecordSize = 340;

    struct Options {
        std::string user = "admin";
        std::string password = "9735";
        int channels = 2;
    };

    NetSdkDevice();
    explicit NetSdkDevice(Options options);
    ~NetSdkDevice();
    NetSdkDevice(const NetSdkDevice&) = delete;
    NetSdkDevice& operator=(const NetSdkDevice&) = delete;

    // Listens on host (numeric) and port (0: any free one) and starts
    // serving. False when the socket cannot be set up.
    bool start(const std::string& host = "127.0.0.1", int port = 0);
    void stop();
    int port() const { return boundPort; }

    // Faults. Logins are refused (as a wrong password); answers to reads and
    // writes are kept back until releaseHeld; reads or writes are refused;
    // the next request closes its connection unanswered; reads answer only
    // the first shortLength bytes (0: the whole record).
    void setRefuseLogin(bool on);
    void setHoldAnswers(bool on);
    void releaseHeld();
    void setFailGet(bool on);
    void setFailSet(bool on);
    void setDropOnRequest(bool on);
    void setShortRecord(size_t shortLength);
    // Answers the next read or write with bytes that are no frame.
    void setGarbageAnswer(bool on);
    // Closes every connection now.
    void dropConnections();

    std::vector<uint8_t> record(int channel) const;
    void setRecord(int channel, const std::vector<uint8_t>& bytes);

    struct Counts {
        int logins = 0;  // accepted ones
        int refusedLogins = 0;
        int gets = 0;
        int sets = 0;
        int held = 0;         // answers kept back now
        int connections = 0;  // open now
    };
    Counts counts() const;
    // The user name bytes of the last login request.
    std::string lastUserBytes() const;
    // Waits up to timeoutMs until done(counts) holds.
    bool waitFor(const std::function<bool(const Counts&)>& done, int timeoutMs) const;

    // The record every channel starts with: a deterministic byte pattern
    // with stream type 0 at 1080P, 25 frames per second, 4096 kbit/s; type 1
    // at 15 frames per second, 2048 kbit/s; type 2 at 10 frames per second
    // and 3000 kbit/s (no value of the bit-rate list).
    static std::vector<uint8_t> fixtureRecord(int channel);
    // The user name as it must arrive: the device's own copy of the login's
    // transform. Empty for a name that the transform refuses.
    static std::string expectedUser(const std::string& user);

private:
    struct Connection;
    void serve();
    // The answer to frame, or false when the connection is to close.
    bool handle(Connection& connection, const netsdk::Frame& frame);
    void send(Connection& connection, const netsdk::Frame& answer, bool holdable);
    void changed();

    Options options;
    int listenFd = -1;
    int wakeFd = -1;
    int boundPort = 0;
    std::thread worker;

    mutable std::mutex mutex;
    mutable std::condition_variable stateChanged;
    bool stopping = false;
    bool dropAll = false;
    bool flushHeld = false;
    bool refuseLogin = false;
    bool holdAnswers = false;
    bool failGet = false;
    bool failSet = false;
    bool dropOnRequest = false;
    size_t shortLength = 0;
    bool garbageAnswer = false;
    std::map<int, std::vector<uint8_t>> records;
    Counts stats;
    std::string lastUser;
};
