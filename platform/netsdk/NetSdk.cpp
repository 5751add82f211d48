// The five entry points of the stand-in SDK and its table of logins.

#define NETSDK_BUILDING 1
#include "platform/netsdk/NetSdk.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/netsdk/NetSdkWire.h"
#include "platform/netsdk/Session.h"

namespace {

using netsdk::Session;

// How long a login may take: the connect and the login answer together.
constexpr int kLoginWaitMs = 3000;

// The mutex guards all the other fields, and no device I/O runs while it is held, so one slow
// device does not hold up calls for other logins.
struct Library {
    std::mutex mutex;
    bool initialised = false;
    NetSdkDisconnectCallback callback = nullptr;
    uint32_t user = 0;
    // Last handle given out; 0 until the first login succeeds.
    int32_t lastLogin = 0;
    std::map<int32_t, std::shared_ptr<Session>> logins;
};

Library& library()
{
    static Library instance;
    return instance;
}

// Runs on the session's reader thread. The callback and its user value are copied under the lock
// but called after it is released: the mutex is not recursive, so a callback that calls back into
// this library would otherwise deadlock.
void onLost(Session& session)
{
    NetSdkDisconnectCallback callback = nullptr;
    uint32_t user = 0;
    {
        std::lock_guard<std::mutex> lock(library().mutex);
        callback = library().callback;
        user = library().user;
    }
    if (callback != nullptr)
        callback(session.login, session.address.c_str(), session.port, user);
}

// Hands out a shared_ptr copy, so the Session outlives the lock and a request in progress keeps
// its object even when NetSdk_Cleanup empties the table meanwhile.
std::shared_ptr<Session> findLogin(int32_t login)
{
    std::lock_guard<std::mutex> lock(library().mutex);
    auto it = library().logins.find(login);
    return it == library().logins.end() ? nullptr : it->second;
}

// A socket connected to address:port within waitMs, or -1 with *error set.
int connectTo(const char* address, int32_t port, int waitMs, int32_t* error)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    // Only numeric addresses parse here; a host name fails both attempts and ends as
    // NETSDK_BAD_ARGUMENT without any lookup. Both pointers view the same zeroed storage, and the
    // family set in the matching branch later picks the socket type.
    if (inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, address, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v6;
    } else {
        *error = NETSDK_BAD_ARGUMENT;
        return -1;
    }
    // Non-blocking, so that connect() returns at once and poll() can bound the wait by waitMs. The
    // descriptor is still non-blocking when the caller gets it.
    int fd = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = NETSDK_CONNECT_FAILED;
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        pollfd writable{fd, POLLOUT, 0};
        int failure = 0;
        socklen_t size = sizeof failure;
        // EINPROGRESS is the normal result of a non-blocking connect. A refused connection also
        // makes the socket writable, so poll() alone proves nothing; SO_ERROR tells whether the
        // connect really succeeded.
        if (errno != EINPROGRESS || poll(&writable, 1, waitMs) <= 0 ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0 || failure != 0) {
            close(fd);
            *error = NETSDK_CONNECT_FAILED;
            return -1;
        }
    }
    return fd;
}

int32_t loginError(uint16_t status)
{
    switch (status) {
    case netsdk::StatusUserRefused: return NETSDK_USER_REFUSED;
    case netsdk::StatusPasswordRefused: return NETSDK_PASSWORD_REFUSED;
    default: return NETSDK_DEVICE_REFUSED;
    }
}

// Returns the positive handle, or the NetSdkError code negated: a refused password comes back as
// -6. NetSdk_Login splits this into its return value and *error.
int32_t login(const char* address, int32_t port, const char* user, const char* password,
              NetSdkDeviceInfo* info)
{
    if (address == nullptr || user == nullptr || password == nullptr || port <= 0 || port > 65535)
        return -NETSDK_BAD_ARGUMENT;
    std::string name = user;
    if (name.size() > netsdk::kMaxCredential || std::strlen(password) > netsdk::kMaxCredential)
        return -NETSDK_BAD_ARGUMENT;
    {
        std::lock_guard<std::mutex> lock(library().mutex);
        if (!library().initialised)
            return -NETSDK_NOT_INITIALISED;
    }
    // One deadline covers every step. If connecting takes 1200 ms, the hello request may wait 1800
    // ms; if that takes 300 ms, the login request gets 1500 ms.
    int64_t deadline = netsdk::monotonicMs() + kLoginWaitMs;
    int32_t error = NETSDK_OK;
    int fd = connectTo(address, port, kLoginWaitMs, &error);
    if (fd < 0)
        return -error;
    auto session = std::make_shared<Session>(fd, address, port);
    if (!session->start(onLost))
        return -NETSDK_CONNECT_FAILED;
    // The device's nonce first; the password goes only into the proof.
    auto left = [deadline] {
        int64_t ms = deadline - netsdk::monotonicMs();
        return static_cast<uint32_t>(ms < 0 ? 0 : ms);
    };
    netsdk::Frame answer;
    int result = session->request(netsdk::KindHello, {}, left(), answer);
    if (result != NETSDK_OK)
        return -result;
    // The size must match exactly, because loginProof() reads kNonceSize bytes from the bare
    // pointer without a length.
    if (answer.status != netsdk::StatusOk || answer.body.size() != netsdk::kNonceSize)
        return -NETSDK_PROTOCOL_ERROR;
    std::vector<uint8_t> body;
    // The result can be ignored: the only failure is a user name over kMaxCredential, and that was
    // refused above.
    netsdk::encodeLoginBody(name, netsdk::loginProof(password, answer.body.data(), name), body);
    result = session->request(netsdk::KindLogin, body, left(), answer);
    if (result != NETSDK_OK)
        return -result;
    if (answer.status != netsdk::StatusOk)
        return -loginError(answer.status);
    if (answer.body.size() != netsdk::kDeviceInfoSize)
        return -NETSDK_PROTOCOL_ERROR;
    std::lock_guard<std::mutex> lock(library().mutex);
    // Checked a second time because the lock was free during the network exchange and
    // NetSdk_Cleanup may have run. Without this, a login could enter the table after the clean-up
    // had emptied it.
    if (!library().initialised)
        return -NETSDK_NOT_INITIALISED;
    if (info != nullptr) {
        std::memcpy(info, answer.body.data(), sizeof *info);
        info->serialNumber[sizeof info->serialNumber - 1] = '\0';
    }
    Library& lib = library();
    // After INT32_MAX the count goes back to 1, so a handle is never 0 or negative, the values
    // that mean failure.
    lib.lastLogin = lib.lastLogin == INT32_MAX ? 1 : lib.lastLogin + 1;
    session->login = lib.lastLogin;
    lib.logins[session->login] = session;
    return session->login;
}

}  // namespace

// login() copies the answer body straight over the struct, so padding or a changed field would
// shift what callers read.
static_assert(sizeof(NetSdkDeviceInfo) == netsdk::kDeviceInfoSize,
              "the device information is 64 bytes on the wire");

extern "C" {

int32_t NetSdk_Init(NetSdkDisconnectCallback callback, uint32_t user)
{
    std::lock_guard<std::mutex> lock(library().mutex);
    library().initialised = true;
    library().callback = callback;
    library().user = user;
    return 1;
}

int32_t NetSdk_Cleanup(void)
{
    std::map<int32_t, std::shared_ptr<Session>> closing;
    {
        std::lock_guard<std::mutex> lock(library().mutex);
        // Taking the table out under the lock makes the old handles unknown to findLogin() at
        // once, while the sessions stay alive in the local map.
        closing.swap(library().logins);
        library().initialised = false;
        library().callback = nullptr;
    }
    // Closed without the lock: closing waits for the reader threads, and one of them may be in
    // onLost() waiting for the same mutex. The callback was cleared first, so onLost() finds
    // nothing to call from then on.
    for (auto& entry : closing)
        entry.second->close();
    return 1;
}

int32_t NetSdk_Login(const char* address, int32_t port, const char* user, const char* password,
                     NetSdkDeviceInfo* info, int32_t* error)
{
    int32_t result = login(address, port, user, password, info);
    if (error != nullptr)
        *error = result > 0 ? NETSDK_OK : -result;
    return result > 0 ? result : 0;
}

int32_t NetSdk_GetConfig(int32_t login, uint32_t command, int32_t channel, void* buffer, uint32_t size,
                         uint32_t* returned, uint32_t waitMs)
{
    // Zeroed before any check, so that each failure path below leaves it at 0.
    if (returned != nullptr)
        *returned = 0;
    if (buffer == nullptr || returned == nullptr || size == 0)
        return 0;
    std::shared_ptr<Session> session = findLogin(login);
    if (!session)
        return 0;
    netsdk::Frame answer;
    // An answer longer than size is refused, not cut short, and the buffer is written only after
    // all checks pass. An empty answer with a good status still returns 1, with *returned 0.
    if (session->request(netsdk::KindGetConfig, netsdk::encodeConfigBody(command, channel), waitMs, answer) !=
            NETSDK_OK ||
        answer.status != netsdk::StatusOk || answer.body.size() > size)
        return 0;
    std::memcpy(buffer, answer.body.data(), answer.body.size());
    *returned = static_cast<uint32_t>(answer.body.size());
    return 1;
}

int32_t NetSdk_SetConfig(int32_t login, uint32_t command, int32_t channel, const void* buffer, uint32_t size,
                         uint32_t waitMs)
{
    // The command and channel take the first 8 bytes of the body, so the data may fill only the
    // rest of kMaxBody.
    if (buffer == nullptr || size == 0 || size > netsdk::kMaxBody - 8)
        return 0;
    std::shared_ptr<Session> session = findLogin(login);
    if (!session)
        return 0;
    netsdk::Frame answer;
    auto body = netsdk::encodeConfigBody(command, channel, static_cast<const uint8_t*>(buffer), size);
    return session->request(netsdk::KindSetConfig, body, waitMs, answer) == NETSDK_OK &&
                   answer.status == netsdk::StatusOk
               ? 1
               : 0;
}

}  // extern "C"
