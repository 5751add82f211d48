#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "base/QKMutex.h"
#include "base/QKThread.h"
#include "base/SafePointer.h"
#include "protocol/CommandIds.h"
#include "protocol/SDKSession.h"

// The register of logged-in sessions by handle, and their keep-alive.
//
// The keep-alive thread "SessionHeartBeatThread" runs a pass every sixth
// one-second cycle (process clock). A pass sends command 11007 to every
// session whose last keep-alive attempt lies more than 60 whole seconds back
// (the seconds of the up time now minus those of the attempt), counts
// consecutive failures per session, and closes and drops a session once
// three keep-alives in a row have failed; the drop is logged with the
// session's handle and the last error. The thread starts with the first
// registered session.
//
// Lock order: the manager's lock before a session's lock, never the other
// way. Keep-alive requests are sent without the manager's lock.
class DeviceSessionManager {
public:
    static constexpr uint64_t kIdleLimitMs = 60000;
    static constexpr unsigned kFailureLimit = 3;
    static constexpr int kIdleSeconds = 5;

    // The process-wide manager, made on first use, destroyed at process exit.
    // Its lock is held over every fork (a fork handler), so that a forked
    // child, which destroys it at its exit, never waits for a lock that a
    // thread of the parent held at the fork.
    static DeviceSessionManager& instance();

    // A manager of its own (the process-wide one is instance()).
    DeviceSessionManager();
    // Stops the keep-alive thread and forgets the sessions (no logout).
    ~DeviceSessionManager();
    DeviceSessionManager(const DeviceSessionManager&) = delete;
    DeviceSessionManager& operator=(const DeviceSessionManager&) = delete;

    // Registers session under handle, unless the handle is taken (the first
    // session stays). Starts the keep-alive thread when it is not running.
    void addSession(int handle, const SafePointer<SDKSession>& session);
    // Shares the session of handle into out and answers true; false, with
    // out unchanged, for a handle not registered.
    bool findSession(int handle, SafePointer<SDKSession>& out);
    // Forgets handle (without closing its session); nothing when absent.
    void removeSession(int handle);
    // Closes and drops the sessions with kFailureLimit or more failures, and
    // lists (sharing) those due for a keep-alive at nowMs.
    void collectDueSessions(uint64_t nowMs, std::list<SafePointer<SDKSession> >& due);
    // One keep-alive pass at the process clock's time; always 0.
    int keepAlivePass();
    // One keep-alive pass at nowMs (process clock milliseconds); always 0.
    int keepAlivePassAt(uint64_t nowMs);
    // Sends one keep-alive on session: 0 or the request's error code.
    int sendKeepAlive(SafePointer<SDKSession>& session);

    size_t sessionCount();
    bool isKeepAliveRunning();
    // Stops the keep-alive thread (a later addSession starts it again).
    void stopKeepAlive();

    // Where dropped sessions are logged; default "SessionKeepAlive.log" in
    // the program's folder.
    static void setLogPath(const std::string& path);
    static std::string getLogPath();

private:
    static void lockForFork();
    static void unlockAfterFork();
    static void renewAfterFork();

    QKMutex mutex;
    std::map<int, SafePointer<SDKSession> > sessions;
    SafePointer<GThread> heartbeatThread;
};
