#pragma once

#include "netclient/base/ThreadBase.h"

class CLogin;

// The upgrade worker of a login session: one pass of the session's upgrade
// sender, whose result ends the thread; made per upgrade, it deletes itself
// when it ends, so that no finished worker waits to be joined.
class UpgradeThread : public CThreadBase {
public:
    // Nobody waits for the worker but the library's unload.
    explicit UpgradeThread(CLogin& session) : session_(session) { Disown(); }
    // The body uses the session: it has returned before the object goes.
    ~UpgradeThread() override { WaitFinished(); }
    int Run() override;
    void OnThreadEnd(uint32_t, int) override { CThreadBase::Dispose(this); }

private:
    CLogin& session_;
};
