#include "protocol/DeviceSessionManager.h"

#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "base/FileUtil.h"
#include "base/HoldNew.h"
#include "base/Logger.h"
#include "protocol/bodies_xml/EtSessionBodies.h"

namespace {

int doNothing()
{
    return 0;
}

std::mutex& logPathLock()
{
    static std::mutex lock;
    return lock;
}

std::string& logPath()
{
    static std::string path;
    return path;
}

struct DroppedSession {
    int handle;
    unsigned failures;
    int lastError;
};

void logDrop(const DroppedSession& drop)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "session handle %d closed and dropped: %u keep-alives in a row failed, last error %d",
                  drop.handle, drop.failures, drop.lastError);
    debugPrint(1, "DeviceSessionManager: %s\n", text);
    logToFile(DeviceSessionManager::getLogPath().c_str(), "KeepAlive", text, 1024 * 1024, 1);
}

// The process-wide manager while it lives, for the fork handlers.
std::atomic<DeviceSessionManager*> g_processManager{nullptr};

}  // namespace

DeviceSessionManager& DeviceSessionManager::instance()
{
    static DeviceSessionManager manager;
    static const int heldOverForks = [] {
        g_processManager = &manager;
        return pthread_atfork(&DeviceSessionManager::lockForFork, &DeviceSessionManager::unlockAfterFork,
                              &DeviceSessionManager::renewAfterFork);
    }();
    (void)heldOverForks;
    return manager;
}

// The process-wide manager's lock is held over a fork: a forked child ends
// with that manager's destruction, which takes the lock, and no thread of
// the parent that held it at the fork could let it go there. It is never
// held across a wait, so a fork waits at most for a look-up or one pass's
// collection of due sessions.
void DeviceSessionManager::lockForFork()
{
    if (DeviceSessionManager* manager = g_processManager.load())
        manager->mutex.lock(__FILE__, __LINE__);
}

void DeviceSessionManager::unlockAfterFork()
{
    if (DeviceSessionManager* manager = g_processManager.load())
        manager->mutex.unlock(__FILE__, __LINE__);
}

void DeviceSessionManager::renewAfterFork()
{
    if (DeviceSessionManager* manager = g_processManager.load())
        manager->mutex.renewInForkedChild();
}

DeviceSessionManager::DeviceSessionManager()
{
    function<int> body(&DeviceSessionManager::keepAlivePass, this);
    function<int> step(doNothing);
    heartbeatThread = holdNew<GThread>(std::make_unique<GThread>(body, "SessionHeartBeatThread", step, step));
    heartbeatThread->setIdleSeconds(kIdleSeconds);
}

DeviceSessionManager::~DeviceSessionManager()
{
    DeviceSessionManager* self = this;
    g_processManager.compare_exchange_strong(self, nullptr);
    // The pass works on this manager: it must end before the map goes.
    stopKeepAlive();
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    sessions.clear();
}

void DeviceSessionManager::setLogPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(logPathLock());
    logPath() = path;
}

std::string DeviceSessionManager::getLogPath()
{
    std::lock_guard<std::mutex> lock(logPathLock());
    if (logPath().empty())
        return programDirectory() + "SessionKeepAlive.log";
    return logPath();
}

void DeviceSessionManager::addSession(int handle, const SafePointer<SDKSession>& session)
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    if (!heartbeatThread->isRunning())
        heartbeatThread->start();
    sessions.insert(std::make_pair(handle, session));
}

bool DeviceSessionManager::findSession(int handle, SafePointer<SDKSession>& out)
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    auto found = sessions.find(handle);
    if (found == sessions.end())
        return false;
    out = found->second;
    return true;
}

void DeviceSessionManager::removeSession(int handle)
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    sessions.erase(handle);
}

void DeviceSessionManager::collectDueSessions(uint64_t nowMs, std::list<SafePointer<SDKSession> >& due)
{
    std::vector<DroppedSession> dropped;
    std::vector<SafePointer<SDKSession> > toClose;
    {
        QKMutexGuard guard(&mutex, __FILE__, __LINE__);
        for (auto entry = sessions.begin(); entry != sessions.end();) {
            SDKSession& session = *entry->second;
            if (session.getFailedKeepAlives() >= kFailureLimit) {
                dropped.push_back(
                    {entry->first, session.getFailedKeepAlives(), session.getLastKeepAliveResult()});
                toClose.push_back(entry->second);
                entry = sessions.erase(entry);
                continue;
            }
            // Whole seconds of the up time on both sides, as the sessions'
            // devices count them.
            const uint64_t nowSeconds = nowMs / 1000;
            const uint64_t lastSeconds = session.getLastKeepAliveTime() / 1000;
            if (nowSeconds > lastSeconds && nowSeconds - lastSeconds > kIdleLimitMs / 1000)
                due.push_back(entry->second);
            ++entry;
        }
    }
    // Closing waits for the session's lock, which a request in flight holds
    // for as long as its receive time-outs; the register stays usable
    // meanwhile.
    for (SafePointer<SDKSession>& session : toClose)
        session->close();
    for (const DroppedSession& drop : dropped)
        logDrop(drop);
}

int DeviceSessionManager::keepAlivePass()
{
    return keepAlivePassAt(clockNowMs());
}

int DeviceSessionManager::keepAlivePassAt(uint64_t nowMs)
{
    std::list<SafePointer<SDKSession> > due;
    collectDueSessions(nowMs, due);
    for (SafePointer<SDKSession>& session : due) {
        int result = sendKeepAlive(session);
        session->setLastKeepAliveResult(result);
        session->setFailedKeepAlives(result == 0 ? 0 : session->getFailedKeepAlives() + 1);
        session->setLastKeepAliveTime(nowMs);
    }
    return 0;
}

int DeviceSessionManager::sendKeepAlive(SafePointer<SDKSession>& session)
{
    EtSessionId id;
    id.setSessionId(session->getSessionId());
    CommandBodyList body;
    addBodyObject(body, id);
    CommandBodyList answer;
    return session->request(kKeepAliveCommand, body, answer);
}

size_t DeviceSessionManager::sessionCount()
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    return sessions.size();
}

bool DeviceSessionManager::isKeepAliveRunning()
{
    return heartbeatThread->isRunning();
}

void DeviceSessionManager::stopKeepAlive()
{
    heartbeatThread->stop();
}
