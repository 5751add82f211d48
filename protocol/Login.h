#pragma once

#include "base/SafePointer.h"
#include "model/device/DeviceIdentity.h"
#include "model/device/UserPrivilege.h"
#include "protocol/CommandIds.h"
#include "protocol/SDKSession.h"
#include "protocol/Transfer.h"

// Opening and closing device sessions. A login connects a TCP transfer to the
// device (3000 ms), sends command 11001 with the scrambled user name and
// password, keeps the session id of the answer's EtSessionId and registers the
// session with the session manager under a new handle: a positive int from a
// process-wide counter, first 1, never reused, drawn only by a successful
// login.

constexpr int kLoginConnectTimeoutMs = 3000;

// Logs into the device of info; the session's receives wait timeoutMs. On
// success *handle receives the new handle and the result is 0. Otherwise:
// -217 no TCP transfer factory, -2 no transfer made, the transfer's code when
// the socket cannot be opened or connected, -663 scrambling failed, the
// device's own code when it refused the login (-502: wrong user name or
// password), -501 the answer had no session id, or a request error of
// SDKSession, or -4 for a null handle pointer. A failed login leaves nothing
// behind and uses no handle.
int loginDevice(const DeviceInfoEx& info, int timeoutMs, int* handle);
// Logs out (whatever the device answers), closes the session's transfer and
// forgets the handle: 0, or -3 for a handle that is not registered.
int logoutDevice(int handle);

// A new transfer of kind for info's IP version, with an open socket connected
// to info's connect address within timeoutMs: 0 or an error code (-217, -2,
// the transfer's code); out is set only on success.
int connectTransfer(const DeviceInfoEx& info, int kind, SafePointer<ITransfer>& out, int timeoutMs);
// The next session handle.
int nextSessionHandle();
// Sends the login of session's device description and stores the session id.
int loginSession(SafePointer<SDKSession>& session);
// Sends the logout; on success the session id becomes 0.
int logoutSession(SafePointer<SDKSession>& session);
// Scrambles UserName, then Password, in place. False when one fails (the
// password is left alone when the user name fails).
bool scrambleUserParam(UserParam& param);
