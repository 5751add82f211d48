#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/InetAddr.h"
#include "base/QKMutex.h"

struct ssl_st;
struct ssl_ctx_st;
struct ssl_session_st;
class NetSocket;
class NetSocketTlsLayer;

// Where the TLS contexts take their keys from. The server context needs a
// PEM certificate (chain) and the matching PEM private key; a client verifies
// the server's certificate chain against caFile when caFile is not empty, and
// accepts any certificate otherwise. passPhrase unlocks an encrypted key; it
// is never logged.
struct TlsSettings {
    std::string certificateFile = "/mnt/mtd/code/config_file/certs/servercert.pem";
    std::string keyFile = "/mnt/mtd/code/config_file/certs/serverkey.pem";
    std::string caFile;
    std::string passPhrase;
    // Longest wait of a handshake for its peer, in milliseconds.
    int handshakeTimeoutMs = 5000;
};

// The process-wide TLS contexts: one server and one client context, both TLS
// 1.2 or later with OpenSSL's default ciphers, and a cache of the last client
// session negotiated with each peer address, offered again on the next
// connect to that peer. Made on first use, destroyed at process exit; every
// operation may be called from any thread.
class SSLCtxManager {
public:
    // The instance, built with the settings last given to setDefaultSettings
    // (or the fixed defaults). Changes no process-wide state: sockets start
    // TLS through socketLayer, handed to them by their transfer.
    static SSLCtxManager* getInstance();

    // The TLS layer that runs a socket's TLS on these contexts. It lives for
    // the whole process, so a socket may outlive the manager.
    static NetSocketTlsLayer& socketLayer();

    // Settings for the instance that getInstance will build; an instance
    // that already exists is rebuilt with them (see reconfigure).
    static void setDefaultSettings(const TlsSettings& settings);

    ~SSLCtxManager();
    SSLCtxManager(const SSLCtxManager&) = delete;
    SSLCtxManager& operator=(const SSLCtxManager&) = delete;

    // Replaces both contexts by new ones made from settings. Connections that
    // are up keep their old context. Returns whether the server context could
    // be made (the client context is made either way).
    bool reconfigure(const TlsSettings& settings);

    // Gives ssl the session cached for peer, if any. Nothing for a null ssl.
    void setCachedSession(const InetAddr& peer, ssl_st* ssl);
    // Records session as the one to resume with peer: an entry for the peer
    // that holds the same session stays as it is; another session of that
    // entry is freed and replaced; a new peer gets a new entry. Takes one
    // reference of session (the caller's). Nothing for a null session.
    void storeSession(const InetAddr& peer, ssl_session_st* session);
    // Records the current session of ssl the same way (one more reference).
    void storeSession(const InetAddr& peer, ssl_st* ssl);

    // Handshakes on a connected stream socket as client (server). On
    // success the socket's TLS is on, in non-blocking mode, and true is
    // returned; on failure the socket is left as it was (blocking mode).
    bool startClient(NetSocket& socket);
    bool startServer(NetSocket& socket, int timeoutMs);

    bool hasServerContext();
    bool hasClientContext();
    size_t cachedSessionCount();

private:
    SSLCtxManager();
    struct CacheEntry {
        InetAddr peer;
        ssl_session_st* session;
    };
    void freeContexts();
    void freeSessions();
    ssl_ctx_st* makeServerContext(const TlsSettings& settings);
    ssl_ctx_st* makeClientContext(const TlsSettings& settings);
    bool handshake(NetSocket& socket, ssl_st* ssl, bool client, int timeoutMs);

    QKMutex mutex;
    ssl_ctx_st* serverContext = nullptr;
    ssl_ctx_st* clientContext = nullptr;
    std::vector<CacheEntry> sessionCache;
    TlsSettings settings;
};

// TLS I/O of a socket whose TLS is on. tlsRead: bytes read (at most size),
// -1 on failure or a closed connection, 0 when timeoutMs passed without data
// (a time-out of 0 or less waits 3000 ms). tlsWrite: bytes written, -1, or 0
// on time-out. tlsWriteAll: writes all bytes: length, -1, or -2 when the
// time-out passed first. A size or length of 0 or less, or a null buffer,
// gives -1.
int tlsRead(NetSocket& socket, uint8_t* buffer, int size, int timeoutMs);
int tlsWrite(NetSocket& socket, const uint8_t* data, int length, int timeoutMs);
int tlsWriteAll(NetSocket& socket, const uint8_t* data, int length, int timeoutMs);
