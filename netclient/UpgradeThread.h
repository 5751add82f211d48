#pragma once

#include "netclient/base/ThreadBase.h"

class CLogin;

// The upgrade worker of a login session: one pass of the session's upgrade
// sender per start; its result ends the thread.
class UpgradeThread : public CThreadBase {
public:
    explicit UpgradeThread(CLogin& session) : session_(session) {}
    // The body uses the session: it has returned before the object goes.
    ~UpgradeThread() override { WaitFinished(); }
    int Run() override;

private:
    CLogin& session_;
};
