#pragma once

#include <atomic>
#include <cstdint>

#include "base/InetAddr.h"
#include "base/QKMutex.h"
#include "base/SafePointer.h"
#include "model/device/DeviceIdentity.h"
#include "protocol/CommandParam.h"
#include "protocol/CommandProtocolParser.h"
#include "protocol/Transfer.h"

// How a received frame relates to the request a session waits for.
enum class AnswerMatch {
    Foreign,       // another request id or sequence number: not this request's
    WrongCommand,  // this request's, but not the command the table pairs with it
    Match,         // this request's answer
};

// Pure matching rule of a session: the frame belongs to the request when its
// request id is the session id and its sequence the request's; it is the
// answer when its command id is also expectedAnswer.
AnswerMatch matchAnswer(const SDKCommandHeadInfo& head, int sessionId, uint16_t sequence, int expectedAnswer);

// The result of an answer's body: the Code of its last EtResult, or -501
// when it carries none.
int answerResultCode(const CommandBodyList& body);

// One conversation with one device over one transfer. A request sends one
// command and waits for the one answer that belongs to it (same session id,
// same sequence number, the answer command of the command table); its
// EtResult code is the request's result. Held by SafePointer<SDKSession>.
//
// The session's lock makes it serve one request at a time; request, close
// and setTransfer take it. The other setters and getters take no lock; the
// values they touch are atomic, since the keep-alive thread reads and writes
// them beside the thread that owns the session.
class SDKSession {
public:
    static constexpr int kDefaultTimeoutMs = 5000;
    static constexpr int kSendTimeoutMs = 3000;
    static constexpr int kMaxUnmatchedAnswers = 3;

    SDKSession();
    ~SDKSession();
    SDKSession(const SDKSession&) = delete;
    SDKSession& operator=(const SDKSession&) = delete;

    // Copies the device description (address and credentials).
    void setDeviceInfo(const DeviceInfoEx& info);
    const DeviceInfoEx& getDeviceInfo() const { return deviceInfo; }
    // Shares transfer (an empty one is an owning-pointer misuse).
    void setTransfer(const SafePointer<ITransfer>& transfer);
    // How long each single receive waits, in milliseconds.
    void setTimeout(int ms) { timeoutMs = ms; }
    int getTimeout() const { return timeoutMs; }
    void setSessionId(int id) { sessionId = id; }
    int getSessionId() const { return sessionId; }
    void setFailedKeepAlives(unsigned count) { failedKeepAlives = count; }
    unsigned getFailedKeepAlives() const { return failedKeepAlives; }
    // Process clock milliseconds of the last keep-alive attempt (0: none).
    void setLastKeepAliveTime(uint64_t ms) { lastKeepAliveTime = ms; }
    uint64_t getLastKeepAliveTime() const { return lastKeepAliveTime; }
    // Result of the last keep-alive attempt (0 before any).
    void setLastKeepAliveResult(int result) { lastKeepAliveResult = result; }
    int getLastKeepAliveResult() const { return lastKeepAliveResult; }

    // Sends command commandId with body and waits for its answer, whose
    // objects are appended to answer (which is never cleared). Returns 0 or
    // the device's own EtResult code, or:
    //   -4 no transfer; -234 the request cannot be framed; -233 a received
    //   frame cannot be parsed; -506 commandId is not in the command table
    //   (known once a frame arrived); -501 the answer carries another
    //   command (nothing appended) or no EtResult (objects appended), or
    //   more than three foreign frames came first; the transfer's code when
    //   sending or receiving fails or times out.
    // Nothing is retried; the session stays usable after any failure.
    int request(int commandId, const CommandBodyList& body, CommandBodyList& answer);
    // Closes the transfer's socket; the transfer object stays held, so later
    // requests fail with its code for a missing socket (-4).
    void close();

private:
    int sendRequest(int commandId, int requestId, uint16_t sequence, const CommandBodyList& body);
    int receiveAnswer(int commandId, int requestId, uint16_t sequence, CommandBodyList& answer);

    SafePointer<ITransfer> transfer;
    // Frames requests and reads answers; it holds no state, so one serves
    // every request of the session.
    SafePointer<ICommandProtocolParser> parser;
    DeviceInfoEx deviceInfo;
    InetAddr connectAddr;
    std::atomic<int> timeoutMs{kDefaultTimeoutMs};
    std::atomic<int> sessionId{0};
    QKMutex mutex;
    std::atomic<unsigned> failedKeepAlives{0};
    std::atomic<uint64_t> lastKeepAliveTime{0};
    std::atomic<int> lastKeepAliveResult{0};
};
SAFE_POINTER_TYPE_NAME(SDKSession);
