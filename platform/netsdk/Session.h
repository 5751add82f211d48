#pragma once

// One login of netsdk: its connection, its reader thread and the one request
// in flight. Private to the library.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/netsdk/NetSdk.h"
#include "platform/netsdk/NetSdkWire.h"

namespace netsdk {

class Session {
public:
    // Called once when the connection ends by itself (not by close()).
    typedef void (*LostHook)(Session& session);

    Session(int fd, std::string address, int32_t port);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Starts the reader thread; hook runs on it when the connection is lost.
    bool start(LostHook hook);
    // Stops the reader thread (joins it unless called on it) and closes the
    // connection. No hook runs afterwards.
    void close();

    // Sends a request of kind with body and waits at most waitMs for its
    // answer. NETSDK_OK with the answer in out, or NETSDK_TIMEOUT,
    // NETSDK_CONNECTION_LOST or NETSDK_PROTOCOL_ERROR (an answer of another
    // kind).
    int request(uint16_t kind, const std::vector<uint8_t>& body, uint32_t waitMs, Frame& out);

    int32_t login = 0;
    const std::string address;
    const int32_t port;

private:
    void readLoop();
    bool sendAll(const std::vector<uint8_t>& bytes, int64_t deadlineMs);
    void deliver(Frame&& frame);
    void markLost();

    int fd;
    int wakeFd = -1;    // the reader's stop signal
    int answerFd = -1;  // signalled when the awaited answer or the loss arrives
    std::thread reader;
    LostHook lostHook = nullptr;
    std::atomic<bool> closing{false};

    std::mutex requestMutex;  // one request at a time
    std::mutex stateMutex;    // the fields below
    uint32_t nextSequence = 0;
    uint32_t awaited = 0;  // 0: no request waiting
    bool answered = false;
    Frame answer;
    bool lost = false;
};

// Milliseconds of the monotonic clock.
int64_t monotonicMs();

}  // namespace netsdk
