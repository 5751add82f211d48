/*
 * Runs the TLS of the SDK's sockets over OpenSSL. A socket reaches this code through socketLayer;
 * startClient and startServer take a reference to the shared context under the mutex, build an SSL
 * on the socket's handle and drive the handshake in non-blocking mode without holding the mutex.
 * Reads and writes then repeat the OpenSSL call and poll until bytes move or the deadline passes.
 * Sessions that OpenSSL reports during a client's handshake or later reads are cached by peer
 * address and offered before the next handshake with that peer. The mutex guards the contexts,
 * settings and session cache.
 */
#include "protocol/SSLCtxManager.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "base/Clock.h"
#include "base/Logger.h"
#include "base/NetSocket.h"
#include "base/SocketWait.h"

namespace {

// The socket an SSL object belongs to, so that the new-session callback knows
// the peer.
int socketIndex()
{
    // The initialiser runs once even when threads race here, so the process has a single index and
    // what startClient stores under it is what the callback reads.
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

TlsSettings& pendingSettings()
{
    static TlsSettings settings;
    return settings;
}

// OpenSSL calls this while makeServerContext loads the key; userData is the phrase set there. It
// returns the phrase's length, or 0 when there is none to give.
int passPhraseCallback(char* buffer, int size, int, void* userData)
{
    const std::string* phrase = static_cast<const std::string*>(userData);
    if (phrase == nullptr || buffer == nullptr || size <= 0)
        return 0;
    // The copy below includes the terminating zero, so the phrase must be shorter than the buffer:
    // with size 8, 7 characters fit, while 8 give 0 instead of a truncated phrase.
    if (phrase->size() >= static_cast<size_t>(size))
        return 0;
    std::memcpy(buffer, phrase->c_str(), phrase->size() + 1);
    return static_cast<int>(phrase->size());
}

// A client session became resumable (after the handshake in TLS 1.2, with a
// ticket after it in TLS 1.3): keep it for the next connect to the peer.
int onNewClientSession(SSL* ssl, SSL_SESSION* session)
{
    // Null once release or a failed startClient has cleared the slot; returning 0 then tells
    // OpenSSL that no reference was kept, so it drops its own.
    NetSocket* socket = static_cast<NetSocket*>(SSL_get_ex_data(ssl, socketIndex()));
    if (socket == nullptr)
        return 0;
    SSLCtxManager::getInstance()->storeSession(socket->getPeerInetAddr(), session);
    return 1;  // the cache took the reference
}

// Compares by protocol version and session ID, because OpenSSL may present one session through
// different objects. Two nulls count as the same, one null does not.
bool sameSession(const SSL_SESSION* a, const SSL_SESSION* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr)
        return false;
    unsigned lengthA = 0;
    unsigned lengthB = 0;
    const unsigned char* idA = SSL_SESSION_get_id(a, &lengthA);
    const unsigned char* idB = SSL_SESSION_get_id(b, &lengthB);
    return SSL_SESSION_get_protocol_version(a) == SSL_SESSION_get_protocol_version(b) && lengthA == lengthB &&
           std::memcmp(idA, idB, lengthA) == 0;
}

// Remaining milliseconds to deadline (-1: none) on the process clock.
int remainingMs(int64_t deadline)
{
    // A negative deadline means no limit, and -1 is also poll's value for waiting forever. A
    // deadline already passed gives 0, a check without waiting, and never a negative number that
    // poll would take as endless.
    if (deadline < 0)
        return -1;
    int64_t rest = deadline - static_cast<int64_t>(clockNowMs());
    return rest > 0 ? static_cast<int>(rest) : 0;
}

// Turns a relative time-out into a fixed point on the clock, so that repeated waits share one
// budget: 5000 ms taken at clock 20000 gives 25000, and a second wait starting at 23000 has 2000
// left.
int64_t deadlineAfter(int timeoutMs)
{
    return timeoutMs < 0 ? -1 : static_cast<int64_t>(clockNowMs()) + timeoutMs;
}

// Waits until the socket is ready for what OpenSSL asked: 1 ready, 0 time-out,
// -1 failure or another error.
int waitForTls(int handle, int sslError, int64_t deadline)
{
    // The direction comes from OpenSSL, not from the caller's operation, since a TLS read may need
    // to write and a write may need to read. Any other error leaves events at 0 and ends the
    // operation.
    short events = 0;
    if (sslError == SSL_ERROR_WANT_READ)
        events = POLLIN;
    if (sslError == SSL_ERROR_WANT_WRITE)
        events = POLLOUT;
    if (events == 0)
        return -1;
    pollfd entry{handle, events, 0};
    int ready = pollWithTimeout(&entry, 1, remainingMs(deadline));
    if (ready < 0)
        return -1;
    // Ready means only that the OpenSSL call is worth repeating; a socket error that woke the poll
    // shows up in that repeated call.
    return ready == 0 ? 0 : 1;
}

// For I/O, 0 and negative time-outs both become 3000 ms, unlike the handshake, where a negative
// one waits without limit.
int64_t ioDeadline(int timeoutMs)
{
    return deadlineAfter(timeoutMs > 0 ? timeoutMs : 3000);
}

// Repeats one TLS read or write (transfer) until it moves bytes, waiting for
// whatever the TLS layer asks of the socket until the deadline: the count
// moved, 0 at the time-out, -1 on failure.
template <class Transfer>
int tlsTransfer(NetSocket& socket, int timeoutMs, Transfer transfer)
{
    SSL* ssl = socket.getSslHandle();
    if (ssl == nullptr)
        return -1;
    // Taken once before the loop, so records that carry no application data use up the time-out
    // and do not restart it.
    int64_t deadline = ioDeadline(timeoutMs);
    for (;;) {
        // SSL_get_error also looks at this thread's error queue, so an entry left by an earlier
        // call would make a plain want-read look like a fatal error.
        ERR_clear_error();
        int count = transfer(ssl);
        if (count > 0)
            return count;
        int error = SSL_get_error(ssl, count);
        int ready = waitForTls(socket.getHandle(), error, deadline);
        if (ready == 0)
            return 0;
        // Covers fatal TLS errors, a connection closed by the peer and a failed poll alike. The
        // queue is emptied so that nothing leaks into later OpenSSL calls on this thread.
        if (ready < 0) {
            ERR_clear_error();
            return -1;
        }
    }
}

// Writes to the socket with MSG_NOSIGNAL: a peer that goes away while we
// write gives an error to this connection, and the process keeps whatever
// SIGPIPE handling its program chose. Reads and controls are the stock socket
// BIO's.
int noSignalWrite(BIO* bio, const char* data, int length)
{
    if (data == nullptr || length <= 0)
        return 0;
    int handle = -1;
    BIO_get_fd(bio, &handle);
    // The flags of the previous write must go first: a stale retry flag would make a real failure
    // look like a request to wait.
    BIO_clear_retry_flags(bio);
    for (;;) {
        ssize_t sent = ::send(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL);
        if (sent >= 0)
            return static_cast<int>(sent);
        if (errno == EINTR)
            continue;
        // Tests errno for a temporary condition such as a full send buffer. The retry flag is what
        // makes SSL_get_error report SSL_ERROR_WANT_WRITE, on which waitForTls polls for POLLOUT.
        if (BIO_sock_should_retry(-1))
            BIO_set_retry_write(bio);
        return -1;
    }
}

BIO_METHOD* noSignalSocketMethod()
{
    // Built once and kept for the whole process, because every BIO made from it goes on pointing
    // to it. If the allocation fails, the null is kept too and each later newNoSignalBio returns
    // null.
    static BIO_METHOD* method = [] {
        const BIO_METHOD* stock = BIO_s_socket();
        BIO_METHOD* made = BIO_meth_new(BIO_TYPE_SOCKET, "socket without SIGPIPE");
        if (made == nullptr)
            return made;
        BIO_meth_set_write(made, noSignalWrite);
        BIO_meth_set_read(made, BIO_meth_get_read(stock));
        BIO_meth_set_puts(made, BIO_meth_get_puts(stock));
        BIO_meth_set_ctrl(made, BIO_meth_get_ctrl(stock));
        BIO_meth_set_create(made, BIO_meth_get_create(stock));
        BIO_meth_set_destroy(made, BIO_meth_get_destroy(stock));
        return made;
    }();
    return method;
}

// A socket BIO on handle (not closed with the BIO), or null.
BIO* newNoSignalBio(int handle)
{
    BIO_METHOD* method = noSignalSocketMethod();
    if (method == nullptr)
        return nullptr;
    BIO* bio = BIO_new(method);
    if (bio == nullptr)
        return nullptr;
    // BIO_NOCLOSE leaves the handle to the NetSocket, so freeing the SSL does not close a
    // descriptor that the socket still uses.
    BIO_set_fd(bio, handle, BIO_NOCLOSE);
    return bio;
}

// An SSL object on socket's handle made from ctx, whose reference it takes
// over (freed in every case). Null for a null ctx, a socket that already
// failed, or when OpenSSL makes none.
SSL* newSocketSsl(SSL_CTX* ctx, NetSocket& socket)
{
    if (ctx == nullptr || socket.getLastError() != 0) {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    SSL* ssl = SSL_new(ctx);
    // SSL_new took its own reference, so the caller's can go now; the context lives at least as
    // long as this SSL even if reconfigure replaces it.
    SSL_CTX_free(ctx);
    if (ssl == nullptr)
        return nullptr;
    BIO* bio = newNoSignalBio(socket.getHandle());
    if (bio == nullptr) {
        SSL_free(ssl);
        return nullptr;
    }
    // With the same BIO for both directions SSL_set_bio consumes a single reference, and SSL_free
    // later frees the BIO.
    SSL_set_bio(ssl, bio, bio);
    return ssl;
}

class SslSocketLayer final : public NetSocketTlsLayer {
public:
    bool startClient(NetSocket& socket) override { return SSLCtxManager::getInstance()->startClient(socket); }
    bool startServer(NetSocket& socket, int timeoutMs) override
    {
        return SSLCtxManager::getInstance()->startServer(socket, timeoutMs);
    }
    void release(ssl_st* ssl) override
    {
        if (ssl == nullptr)
            return;
        // Cleared first, so that no session callback can reach the NetSocket from here on.
        SSL_set_ex_data(ssl, socketIndex(), nullptr);
        // Both contexts use quiet shutdown, so this sends no close_notify and cannot block; it
        // only marks the connection as shut down. OpenSSL treats the session of an SSL freed
        // without that mark as bad.
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    int read(NetSocket& socket, uint8_t* buffer, int size, int timeoutMs) override
    {
        return tlsRead(socket, buffer, size, timeoutMs);
    }
    int writeAll(NetSocket& socket, const uint8_t* data, int length, int timeoutMs) override
    {
        return tlsWriteAll(socket, data, length, timeoutMs);
    }
};

}  // namespace

NetSocketTlsLayer& SSLCtxManager::socketLayer()
{
    // Never destroyed: a socket that outlives the manager still releases its
    // TLS through the layer it started with.
    static SslSocketLayer* layer = new SslSocketLayer;
    return *layer;
}

SSLCtxManager* SSLCtxManager::getInstance()
{
    static SSLCtxManager manager;
    return &manager;
}

void SSLCtxManager::setDefaultSettings(const TlsSettings& settings)
{
    // Stored before getInstance, so a manager first built by this call already starts with these
    // settings.
    pendingSettings() = settings;
    getInstance()->reconfigure(settings);
}

SSLCtxManager::SSLCtxManager()
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    // Reserves the index before a context exists from which an SSL could be made.
    socketIndex();
    settings = pendingSettings();
    serverContext = makeServerContext(settings);
    clientContext = makeClientContext(settings);
}

SSLCtxManager::~SSLCtxManager()
{
    freeContexts();
    freeSessions();
}

bool SSLCtxManager::reconfigure(const TlsSettings& newSettings)
{
    // Both contexts are made before the lock is taken, so reading the files does not hold up other
    // threads. A context that cannot be made is installed as null, and starts in that role then
    // fail until another reconfigure succeeds.
    ssl_ctx_st* server = makeServerContext(newSettings);
    ssl_ctx_st* client = makeClientContext(newSettings);
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    freeContexts();
    // A resumed handshake carries no server certificate, so sessions agreed under the old settings
    // are not offered under the new ones, whose CA may differ.
    freeSessions();
    settings = newSettings;
    serverContext = server;
    clientContext = client;
    return server != nullptr;
}

// The caller holds the mutex, except in the destructor. This drops only the manager's references;
// an SSL in use keeps its context alive.
void SSLCtxManager::freeContexts()
{
    SSL_CTX_free(serverContext);
    SSL_CTX_free(clientContext);
    serverContext = nullptr;
    clientContext = nullptr;
}

void SSLCtxManager::freeSessions()
{
    for (CacheEntry& entry : sessionCache)
        SSL_SESSION_free(entry.session);
    sessionCache.clear();
}

ssl_ctx_st* SSLCtxManager::makeServerContext(const TlsSettings& s)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (ctx == nullptr)
        return nullptr;
    static const unsigned char kSessionContext[] = "sdk-session";
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_default_passwd_cb(ctx, passPhraseCallback);
    // The context keeps only the address of s.passPhrase, which is why the pointer is reset once
    // the key has loaded: s may not outlive this call.
    SSL_CTX_set_default_passwd_cb_userdata(ctx, const_cast<std::string*>(&s.passPhrase));
    bool ok = SSL_CTX_use_certificate_chain_file(ctx, s.certificateFile.c_str()) == 1 &&
              SSL_CTX_use_PrivateKey_file(ctx, s.keyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
              SSL_CTX_check_private_key(ctx) == 1;
    // The pass phrase is needed only while the key loads.
    SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr);
    ERR_clear_error();
    if (!ok) {
        debugPrint(1, "SSLCtxManager: server certificate or key could not be loaded\n");
        SSL_CTX_free(ctx);
        return nullptr;
    }
    // Server sessions are tied to this ID. The length leaves out the terminating zero and is 11
    // here, within OpenSSL's limit of 32.
    SSL_CTX_set_session_id_context(ctx, kSessionContext, sizeof kSessionContext - 1);
    SSL_CTX_set_quiet_shutdown(ctx, 1);
    // Partial writes let SSL_write return after one record, which is why tlsWriteAll loops. The
    // other mode lets a write be retried from a different address, provided the bytes are the
    // same.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return ctx;
}

ssl_ctx_st* SSLCtxManager::makeClientContext(const TlsSettings& s)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (ctx == nullptr)
        return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    if (!s.caFile.empty()) {
        // A configured CA that cannot be read must not fall back to trusting
        // every peer.
        if (SSL_CTX_load_verify_locations(ctx, s.caFile.c_str(), nullptr) != 1) {
            ERR_clear_error();
            debugPrint(1, "SSLCtxManager: CA file could not be loaded\n");
            SSL_CTX_free(ctx);
            return nullptr;
        }
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    }
    SSL_CTX_set_quiet_shutdown(ctx, 1);
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // The client flag makes OpenSSL report new sessions to the callback; the second flag keeps
    // them out of its own cache, so sessionCache is the one store.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(ctx, onNewClientSession);
    return ctx;
}

// Must run before the handshake, where the session is offered. SSL_set_session takes its own
// reference, so the entry may be replaced afterwards; the lock keeps it from being freed during
// the call.
void SSLCtxManager::setCachedSession(const InetAddr& peer, ssl_st* ssl)
{
    if (ssl == nullptr)
        return;
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    for (const CacheEntry& entry : sessionCache) {
        if (entry.peer == peer && entry.session != nullptr) {
            SSL_set_session(ssl, entry.session);
            return;
        }
    }
}

void SSLCtxManager::storeSession(const InetAddr& peer, ssl_session_st* session)
{
    if (session == nullptr)
        return;
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    for (CacheEntry& entry : sessionCache) {
        if (!(entry.peer == peer))
            continue;
        if (sameSession(entry.session, session)) {
            // The entry already holds this session, so the reference passed in is surplus. Even
            // when both pointers are equal, the entry's own reference remains.
            SSL_SESSION_free(session);
            return;
        }
        SSL_SESSION_free(entry.session);
        entry.session = session;
        return;
    }
    // Reached only when no entry matches the peer, which keeps the cache at one entry per address.
    sessionCache.push_back(CacheEntry{peer, session});
}

void SSLCtxManager::storeSession(const InetAddr& peer, ssl_st* ssl)
{
    if (ssl == nullptr)
        return;
    // SSL_get1_session adds the reference that the other overload takes over; a null result is
    // ignored there.
    storeSession(peer, SSL_get1_session(ssl));
}

bool SSLCtxManager::hasServerContext()
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    return serverContext != nullptr;
}

bool SSLCtxManager::hasClientContext()
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    return clientContext != nullptr;
}

size_t SSLCtxManager::cachedSessionCount()
{
    QKMutexGuard guard(&mutex, __FILE__, __LINE__);
    return sessionCache.size();
}

bool SSLCtxManager::handshake(NetSocket& socket, ssl_st* ssl, bool client, int timeoutMs)
{
    // One deadline covers all round trips of the handshake, not each wait.
    int64_t deadline = deadlineAfter(timeoutMs);
    for (;;) {
        ERR_clear_error();
        int result = client ? SSL_connect(ssl) : SSL_accept(ssl);
        if (result == 1)
            return true;
        int error = SSL_get_error(ssl, result);
        if (waitForTls(socket.getHandle(), error, deadline) != 1) {
            ERR_clear_error();
            return false;
        }
    }
}

bool SSLCtxManager::startClient(NetSocket& socket)
{
    SSL_CTX* ctx = nullptr;
    int timeoutMs = 0;
    {
        // The reference is taken under the lock, since a reconfigure between reading the pointer
        // and raising its count could free the context. The handshake itself runs unlocked,
        // because the session callback takes this mutex.
        QKMutexGuard guard(&mutex, __FILE__, __LINE__);
        ctx = clientContext;
        if (ctx != nullptr)
            SSL_CTX_up_ref(ctx);
        timeoutMs = settings.handshakeTimeoutMs;
    }
    SSL* ssl = newSocketSsl(ctx, socket);
    if (ssl == nullptr)
        return false;
    // Set before the handshake because a TLS 1.2 session is reported while SSL_connect is still
    // running.
    SSL_set_ex_data(ssl, socketIndex(), &socket);
    setCachedSession(socket.getPeerInetAddr(), ssl);
    if (socket.setNonBlocking(true) && handshake(socket, ssl, true, timeoutMs)) {
        // The socket gets the SSL only after a complete handshake; until then this function owns
        // it and frees it on failure.
        socket.setSslHandle(ssl);
        socket.setTlsOn(1);
        return true;
    }
    SSL_set_ex_data(ssl, socketIndex(), nullptr);
    SSL_free(ssl);
    socket.setNonBlocking(false);
    return false;
}

bool SSLCtxManager::startServer(NetSocket& socket, int timeoutMs)
{
    SSL_CTX* ctx = nullptr;
    {
        QKMutexGuard guard(&mutex, __FILE__, __LINE__);
        ctx = serverContext;
        if (ctx != nullptr)
            SSL_CTX_up_ref(ctx);
    }
    SSL* ssl = newSocketSsl(ctx, socket);
    if (ssl == nullptr)
        return false;
    // No ex data or cached session is set here: the server context has no new-session callback,
    // and the client is the side that offers a session to resume.
    if (socket.setNonBlocking(true) && handshake(socket, ssl, false, timeoutMs)) {
        socket.setSslHandle(ssl);
        socket.setTlsOn(1);
        return true;
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
    socket.setNonBlocking(false);
    return false;
}

int tlsRead(NetSocket& socket, uint8_t* buffer, int size, int timeoutMs)
{
    if (size <= 0 || buffer == nullptr)
        return -1;
    return tlsTransfer(socket, timeoutMs, [&](SSL* ssl) { return SSL_read(ssl, buffer, size); });
}

int tlsWrite(NetSocket& socket, const uint8_t* data, int length, int timeoutMs)
{
    if (length <= 0 || data == nullptr)
        return -1;
    return tlsTransfer(socket, timeoutMs, [&](SSL* ssl) { return SSL_write(ssl, data, length); });
}

int tlsWriteAll(NetSocket& socket, const uint8_t* data, int length, int timeoutMs)
{
    if (length <= 0 || data == nullptr)
        return -1;
    int total = 0;
    while (total < length) {
        // Each pass gets the full timeoutMs, so the limit applies to each wait for progress and
        // not to the whole buffer. For 40000 bytes in records of at most 16384, total goes 16384,
        // 32768, 40000.
        int count = tlsWrite(socket, data + total, length - total, timeoutMs);
        if (count < 0)
            return -1;
        // Some bytes may already be sent at this point; -2 does not tell how many, so the caller
        // cannot resume the buffer from it.
        if (count == 0)
            return -2;
        total += count;
    }
    return total;
}
