/*
 * Opens a device session by connecting a transfer, sending a login over it and registering the
 * session under a number the caller keeps, and undoes this on logout. Login and logout share one
 * path: both scramble the credentials held in the session and send them through
 * SDKSession::request. The session id a login brings back is stored in the session and marks its
 * later requests. A session enters the manager only after the device has accepted the login.
 */
#include "protocol/Login.h"

#include <memory>

#include "base/ErrorCodes.h"
#include "base/HoldNew.h"
#include "base/QKMutex.h"
#include "base/Scramble.h"
#include "protocol/CommandHeadParser.h"
#include "protocol/DeviceSessionManager.h"
#include "protocol/TransferFactoryMap.h"
#include "protocol/bodies_xml/EtSessionBodies.h"

namespace {

// The credentials of the session's device description, scrambled.
bool makeUserParam(const SDKSession& session, UserParam& param)
{
    param.setUserName(session.getDeviceInfo().getUserID());
    param.setPassword(session.getDeviceInfo().getPassword());
    return scrambleUserParam(param);
}

// Sends command with the session's user as its body: the request's code, or
// -663 when its credentials cannot be scrambled.
int requestWithUser(SDKSession& session, int command, CommandBodyList& answer)
{
    // Only this local copy is scrambled. The session keeps its description unchanged, so the
    // logout can start again from the same credentials.
    UserParam user;
    if (!makeUserParam(session, user))
        return kSdkScrambleFailed;
    CommandBodyList body;
    addBodyObject(body, user);
    return session.request(command, body, answer);
}

}  // namespace

bool scrambleUserParam(UserParam& param)
{
    std::string scrambled;
    if (!scrambleText(param.getUserName(), scrambled))
        return false;
    param.setUserName(scrambled);
    scrambled.clear();
    if (!scrambleText(param.getPassword(), scrambled))
        return false;
    param.setPassword(scrambled);
    return true;
}

int nextSessionHandle()
{
    static QKMutex lock;
    static int counter = 0;
    // Logins on different threads take turns here, so two at once get different numbers, such as 1
    // and 2.
    QKMutexGuard guard(&lock, __FILE__, __LINE__);
    return ++counter;
}

int connectTransfer(const DeviceInfoEx& info, int kind, SafePointer<ITransfer>& out, int timeoutMs)
{
    SafePointer<ITransfer> transfer;
    int result = createTransfer(kind, info.getDeviceAddr().getIPProtoVer(), transfer);
    if (result != 0)
        return result;
    result = transfer->createSocket();
    if (result != 0)
        return result;
    result = transfer->connect(info.getConnectAddr(), timeoutMs);
    if (result != 0)
        return result;
    out = transfer;
    return 0;
}

int loginSession(SafePointer<SDKSession>& session)
{
    CommandBodyList answer;
    int result = requestWithUser(*session, kLoginCommand, answer);
    if (result != 0)
        return result;
    EtSessionId id;
    if (!getBodyObject(answer, id))
        return kSdkUnexpectedAnswer;
    // A new session's id is 0, so the login itself is sent and matched with request id 0; requests
    // after this line use the device's id.
    session->setSessionId(id.getSessionId());
    return 0;
}

int logoutSession(SafePointer<SDKSession>& session)
{
    CommandBodyList answer;
    int result = requestWithUser(*session, kLogoutCommand, answer);
    if (result != 0)
        return result;
    session->setSessionId(0);
    return 0;
}

int loginDevice(const DeviceInfoEx& info, int timeoutMs, int* handle)
{
    // Without a place for the handle a session could never be logged out.
    if (handle == nullptr)
        return -4;
    registerUDPTransferFactory();
    registerTCPTransferFactory();
    SafePointer<ITransfer> transfer;
    // The connect has its own limit; timeoutMs applies only to receiving answers.
    int result = connectTransfer(info, kTcpTransferKind, transfer, kLoginConnectTimeoutMs);
    if (result != 0)
        return result;
    ICommandHeadParser* headParser = createCommandHeadParser(1);
    if (headParser != nullptr)
        transfer->setHeadParser(holdNew<ICommandHeadParser>(std::unique_ptr<ICommandHeadParser>(headParser)));

    // The description and transfer must be in place before loginSession: request needs the
    // transfer and the address resolved by setDeviceInfo.
    SafePointer<SDKSession> session = holdNew<SDKSession>(std::make_unique<SDKSession>());
    session->setDeviceInfo(info);
    session->setTransfer(transfer);
    session->setTimeout(timeoutMs);
    result = loginSession(session);
    if (result != 0)
        return result;

    int newHandle = nextSessionHandle();
    // Registered before the handle is handed out, so the caller never holds a number the manager
    // has not been given.
    DeviceSessionManager::instance().addSession(newHandle, session);
    *handle = newHandle;
    return 0;
}

int logoutDevice(int handle)
{
    SafePointer<SDKSession> session;
    if (!DeviceSessionManager::instance().findSession(handle, session))
        return -3;
    // The logout needs the open socket, so it comes before close. Its result is dropped so that an
    // unreachable device cannot keep the handle registered.
    logoutSession(session);
    session->close();
    DeviceSessionManager::instance().removeSession(handle);
    return 0;
}
