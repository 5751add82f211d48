#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "netclient/base/NetEndpoint.h"
#include "netclient/base/ThreadBase.h"

class CTcpListener;
class CTcpConnection;
class CTcpClient;

// The worker thread objects an owner has made and not yet destroyed. Their
// end hooks call back into the owner, so the owner waits here before it goes
// away. Owner and threads share it: an owner deleted from its own thread's
// hook leaves it behind for that thread.
class CLiveThreads {
public:
    void Enter(CThreadBase* thread);
    void Leave(CThreadBase* thread);
    // Waits until every registered thread object is gone, except one that
    // runs the caller.
    void WaitIdle();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<CThreadBase*> live_;
};

// Accepts connections on a listener's socket and hands each to OnAccept.
class CTcpAcceptThread : public CThreadBase {
public:
    explicit CTcpAcceptThread(CTcpListener* owner) : owner_(owner) {}
    ~CTcpAcceptThread() override;
    int Run() override;
    void OnThreadStart(uint32_t threadId) override;
    void OnThreadEnd(uint32_t threadId, int result) override;

private:
    CTcpListener* owner_;
};

// The receive thread of one accepted connection.
class CTcpConnectionThread : public CThreadBase {
public:
    explicit CTcpConnectionThread(CTcpConnection* connection);
    ~CTcpConnectionThread() override;
    int Run() override;
    void OnThreadStart(uint32_t threadId) override;
    void OnThreadEnd(uint32_t threadId, int result) override;

private:
    CTcpListener* listener_;
    CTcpConnection* connection_;
    CNetEndpoint peer_;
    std::shared_ptr<CLiveThreads> live_;
};

// The receive thread of an outgoing client.
class CTcpClientThread : public CThreadBase {
public:
    explicit CTcpClientThread(CTcpClient* owner);
    ~CTcpClientThread() override;
    int Run() override;
    void OnThreadStart(uint32_t threadId) override;
    void OnThreadEnd(uint32_t threadId, int result) override;

private:
    CTcpClient* owner_;
    std::shared_ptr<CLiveThreads> live_;
    int socket_;  // the connection this thread receives on
};
