/*
 * Exercises TLS on TCPTransfer with real handshakes over loopback. The suite makes two self-signed
 * certificates in a temporary folder, one for the server and one that does not match it, and every
 * fixture test begins by setting the process-wide SSLCtxManager defaults. Usually a server task
 * accepts one connection and answers one frame while the test's own thread acts as the client:
 * create the socket, connect, start TLS, set the head parser, then exchange commands. Other tests
 * cover session reuse, CA checks, missing certificates, timeouts and writes to a closed peer.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "base/NetSocket.h"
#include "protocol/SSLCtxManager.h"
#include "protocol/TransferTcp.h"
#include "tests/protocol/TransferFixtures.h"

namespace {

// Writes a new EC key and a self-signed certificate for it as PEM files.
bool makeCertificate(const std::string& certPath, const std::string& keyPath, const char* commonName)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (key == nullptr)
        return false;
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from a minute ago until an hour from now, so a handshake right after creation already
    // falls inside the period.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    // This pointer belongs to the certificate and must not be freed. Setting the same name as
    // issuer below is what makes the certificate self-issued.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    // Signing comes last because the signature covers the fields set above. X509_sign returns the
    // signature's size, or 0 on failure.
    bool ok = X509_sign(cert, key, EVP_sha256()) > 0;
    FILE* certFile = std::fopen(certPath.c_str(), "wb");
    FILE* keyFile = std::fopen(keyPath.c_str(), "wb");
    // The file checks stand before the writes, so a file that did not open is never written to.
    // Without a cipher the key is stored unencrypted and loading it needs no passphrase.
    ok = ok && certFile && keyFile && PEM_write_X509(certFile, cert) == 1 &&
         PEM_write_PrivateKey(keyFile, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (certFile)
        std::fclose(certFile);
    if (keyFile)
        std::fclose(keyFile);
    X509_free(cert);
    // The certificate holds its own reference to the key since X509_set_pubkey, so both have to be
    // freed.
    EVP_PKEY_free(key);
    return ok;
}

class TlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tls-test-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern has to be writable and afterwards
        // holds the real folder name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        ASSERT_TRUE(makeCertificate(folder + "/cert.pem", folder + "/key.pem", "device"));
        ASSERT_TRUE(makeCertificate(folder + "/other.pem", folder + "/otherkey.pem", "stranger"));
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        // This overload reports through the error code instead of throwing, so a failed cleanup
        // does not fail the suite.
        std::filesystem::remove_all(folder, ignored);
    }

    // The settings are process-wide and some tests change them, so each test sets its own starting
    // point.
    void SetUp() override { configure(""); }

    static TlsSettings settingsWithCa(const std::string& caFile)
    {
        TlsSettings settings;
        settings.certificateFile = folder + "/cert.pem";
        settings.keyFile = folder + "/key.pem";
        settings.caFile = caFile;
        settings.handshakeTimeoutMs = 2000;
        return settings;
    }
    static void configure(const std::string& caFile)
    {
        SSLCtxManager::setDefaultSettings(settingsWithCa(caFile));
    }

    // A listening transfer on loopback; its port.
    static uint16_t listen(TCPTransfer& listener)
    {
        EXPECT_EQ(listener.createSocket(), 0);
        EXPECT_EQ(listener.bind("127.0.0.1"), 0);
        EXPECT_EQ(listener.listen(4), 0);
        InetAddr local;
        EXPECT_TRUE(listener.getLocalAddr(local));
        // bind was given no port, so the one the listener ended up with is read back for the
        // clients.
        return local.getPORT();
    }

    // A plain TCP connection over loopback: client connected to a new
    // listener, peer the listener's accepted end.
    static void connectPlain(TCPTransfer& listener, TCPTransfer& client, TCPTransfer& peer)
    {
        uint16_t port = listen(listener);
        ASSERT_EQ(client.createSocket(), 0);
        // Works on one thread: the system completes the connection from the listen backlog before
        // accept is called. A failed ASSERT here leaves only this helper, which is why callers
        // wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(client.connect(loopback(port), 2000), 0);
        ASSERT_EQ(listener.accept(&peer, 2000), 0);
    }

    // Serves one connection: TLS handshake, then echoes one frame with
    // another command id. Answers whether the handshake succeeded.
    static std::future<bool> serveOne(TCPTransfer& listener)
    {
        // The task borrows the listener, so the listener must outlive it. The tests declare the
        // listener before the future, and the future's destructor waits for the task, which keeps
        // that true even when an ASSERT leaves a test early.
        return std::async(std::launch::async, [&listener] {
            TCPTransfer peer(1);
            if (listener.accept(&peer, 3000) != 0)
                return false;
            if (!peer.startTlsServer(3000))
                return false;
            peer.setHeadParser(sdkHeadParser());
            ByteBuffer request;
            InetAddr sender;
            // Still true: the result speaks only of the handshake, and a missing request shows up
            // on the client's side.
            if (peer.recvCommand(request, 3000, sender) != 0)
                return true;
            ByteBuffer answer;
            // Cuts off the request's head and puts a prefix before its payload, so hello comes
            // back as answer:hello under command 10000.
            std::string frame = frameBytes(10000, "answer:" + unread(request).substr(kCommandHeadLength));
            answer.reserve(static_cast<int>(frame.size()));
            answer.append(frame.data(), static_cast<unsigned>(frame.size()));
            peer.sendCommand(answer, sender, 3000);
            // Wait for the client to close, so the answer is not cut off.
            ByteBuffer rest;
            peer.recvCommand(rest, 3000, sender);
            return true;
        });
    }

    // Connects, starts TLS and runs one request; the client stays open.
    static bool clientRoundTrip(TCPTransfer& client, uint16_t port, std::string& answer)
    {
        if (client.createSocket() != 0 || client.connect(loopback(port), 2000) != 0)
            return false;
        if (!client.startTlsClient())
            return false;
        client.setHeadParser(sdkHeadParser());
        std::string frame = frameBytes(11001, "hello");
        ByteBuffer request;
        request.reserve(static_cast<int>(frame.size()));
        request.append(frame.data(), static_cast<unsigned>(frame.size()));
        if (client.sendCommand(request, InetAddr(), 2000) != 0)
            return false;
        ByteBuffer received;
        InetAddr sender;
        if (client.recvCommand(received, 2000, sender) != 0)
            return false;
        answer = unread(received).substr(kCommandHeadLength);
        return true;
    }

    static bool resumed(TCPTransfer& client)
    {
        // Needs a finished TLS start, because the question goes to the socket's SSL handle.
        return SSL_session_reused(client.getSocket()->getSslHandle()) == 1;
    }

    static std::string folder;
};
std::string TlsTest::folder;

TEST_F(TlsTest, HandshakeAndRequestOverLoopback)
{
    ASSERT_TRUE(SSLCtxManager::getInstance()->hasServerContext());
    TCPTransfer listener(1);
    uint16_t port = listen(listener);
    std::future<bool> server = serveOne(listener);
    TCPTransfer client(1);
    ASSERT_EQ(client.createSocket(), 0);
    ASSERT_EQ(client.connect(loopback(port), 2000), 0);
    ASSERT_TRUE(client.startTlsClient());
    client.setHeadParser(sdkHeadParser());
    ByteBuffer nothing;
    InetAddr sender;
    // Nothing has been sent yet, so the 20 ms wait runs out with -213. The exchange after it shows
    // that a timed-out receive leaves the TLS connection usable.
    EXPECT_EQ(client.recvCommand(nothing, 20, sender), -213);  // the server waits for a request
    std::string frame = frameBytes(11001, "hello");
    ByteBuffer request;
    request.reserve(static_cast<int>(frame.size()));
    request.append(frame.data(), static_cast<unsigned>(frame.size()));
    ASSERT_EQ(client.sendCommand(request, InetAddr(), 2000), 0);
    ByteBuffer received;
    ASSERT_EQ(client.recvCommand(received, 2000, sender), 0);
    EXPECT_EQ(unread(received).substr(kCommandHeadLength), "answer:hello");
    EXPECT_EQ(client.getSocket()->getTlsOn(), 1);
    EXPECT_TRUE(client.startTlsClient());  // already on: no second handshake
    // Closing ends the server's last receive; otherwise get() would wait until that receive times
    // out.
    client.closeSocket();
    EXPECT_TRUE(server.get());
}

TEST_F(TlsTest, SecondConnectToTheSamePeerResumesTheSession)
{
    TCPTransfer listener(1);
    uint16_t port = listen(listener);
    std::string answer;
    {
        std::future<bool> server = serveOne(listener);
        TCPTransfer first(1);
        // The answer has to be read, not just the handshake done: under TLS 1.3 the session ticket
        // arrives after the handshake and is processed during a read.
        ASSERT_TRUE(clientRoundTrip(first, port, answer));
        EXPECT_FALSE(resumed(first));
        first.closeSocket();
        ASSERT_TRUE(server.get());
    }
    size_t cached = SSLCtxManager::getInstance()->cachedSessionCount();
    // At least one rather than exactly one, as other tests in the process may have left sessions
    // behind.
    EXPECT_GE(cached, 1u);
    std::future<bool> server = serveOne(listener);
    TCPTransfer second(1);
    ASSERT_TRUE(clientRoundTrip(second, port, answer));
    EXPECT_TRUE(resumed(second));
    // The count stays the same, so resuming adds no second entry for the same peer.
    EXPECT_EQ(SSLCtxManager::getInstance()->cachedSessionCount(), cached);
    second.closeSocket();
    EXPECT_TRUE(server.get());
}

TEST_F(TlsTest, PeerOnAnotherPortGetsNoCachedSession)
{
    TCPTransfer listenerA(1);
    TCPTransfer listenerB(1);
    uint16_t portA = listen(listenerA);
    // Both listeners are open at the same time, so their ports must differ while address and
    // certificate are the same.
    uint16_t portB = listen(listenerB);
    std::string answer;
    {
        std::future<bool> server = serveOne(listenerA);
        TCPTransfer client(1);
        ASSERT_TRUE(clientRoundTrip(client, portA, answer));
        client.closeSocket();
        ASSERT_TRUE(server.get());
    }
    std::future<bool> server = serveOne(listenerB);
    TCPTransfer client(1);
    ASSERT_TRUE(clientRoundTrip(client, portB, answer));
    EXPECT_FALSE(resumed(client));
    client.closeSocket();
    EXPECT_TRUE(server.get());
}

TEST_F(TlsTest, ClientVerifiesThePeerAgainstTheConfiguredCa)
{
    struct Case {
        const char* caFile;
        bool handshakes;
    } cases[] = {{"/cert.pem", true}, {"/other.pem", false}};
    for (const Case& c : cases) {
        configure(folder + c.caFile);
        TCPTransfer listener(1);
        uint16_t port = listen(listener);
        std::future<bool> server = serveOne(listener);
        TCPTransfer client(1);
        ASSERT_EQ(client.createSocket(), 0);
        ASSERT_EQ(client.connect(loopback(port), 2000), 0);
        EXPECT_EQ(client.startTlsClient(), c.handshakes) << c.caFile;
        EXPECT_EQ(client.getSocket()->getTlsOn(), c.handshakes ? 1 : 0);
        client.closeSocket();
        // Only waits for the task to end; what the server reports when the client refuses it is
        // not checked.
        server.get();
    }
}

TEST_F(TlsTest, ServerWithoutCertificateFilesRefusesAtOnce)
{
    TlsSettings settings;
    settings.certificateFile = folder + "/missing.pem";
    settings.keyFile = folder + "/missing-key.pem";
    // Missing files cost only the server context. The client context is still there, although
    // reconfigure answers false.
    EXPECT_FALSE(SSLCtxManager::getInstance()->reconfigure(settings));
    EXPECT_FALSE(SSLCtxManager::getInstance()->hasServerContext());
    EXPECT_TRUE(SSLCtxManager::getInstance()->hasClientContext());
    TCPTransfer listener(1), client(1), peer(1);
    ASSERT_NO_FATAL_FAILURE(connectPlain(listener, client, peer));
    EXPECT_FALSE(peer.startTlsServer(3000));
}

TEST_F(TlsTest, ServerHandshakeTimesOutWithoutClient)
{
    TCPTransfer listener(1), client(1), peer(1);
    ASSERT_NO_FATAL_FAILURE(connectPlain(listener, client, peer));
    // The client never starts TLS and the timeout is 0, so the handshake cannot finish. Afterwards
    // the socket must look as if TLS was never tried, without a handle.
    EXPECT_FALSE(peer.startTlsServer(0));
    EXPECT_EQ(peer.getSocket()->getTlsOn(), 0);
    EXPECT_EQ(peer.getSocket()->getSslHandle(), nullptr);
}

TEST_F(TlsTest, TransferWithoutSocketStartsNoTls)
{
    TCPTransfer transfer(1);
    // createSocket was never called. initTls and stopTls return nothing to check, so for them the
    // test is that they get through without a socket.
    transfer.initTls();
    EXPECT_FALSE(transfer.startTlsClient());
    EXPECT_FALSE(transfer.startTlsServer(0));
    transfer.stopTls();
}

// The library leaves the process's SIGPIPE handling alone, and a TLS write to
// a peer that went away fails on its connection instead of ending the
// process (the test program keeps the default action, which would end it).
TEST_F(TlsTest, WriteToAGonePeerFailsWithoutTouchingSignals)
{
    struct sigaction previous {};
    struct sigaction stock {};
    stock.sa_handler = SIG_DFL;
    ASSERT_EQ(sigaction(SIGPIPE, &stock, &previous), 0);
    // Set again now that the default action is in place, so a change to SIGPIPE made from here on
    // shows in the check at the end.
    SSLCtxManager::setDefaultSettings(settingsWithCa(""));
    TCPTransfer listener(1), client(1), peer(1);
    ASSERT_NO_FATAL_FAILURE(connectPlain(listener, client, peer));
    // Both ends must take part in the handshake at once, so the server side runs on a second
    // thread.
    std::future<bool> server = std::async(std::launch::async, [&peer] { return peer.startTlsServer(3000); });
    ASSERT_TRUE(client.startTlsClient());
    ASSERT_TRUE(server.get());
    peer.closeSocket();
    std::string frame = frameBytes(11001, std::string(4096, 'x'));
    ByteBuffer request;
    request.reserve(static_cast<int>(frame.size()));
    request.append(frame.data(), static_cast<unsigned>(frame.size()));
    int result = 0;
    // The first writes may still reach the closed end's buffer; the reset
    // that answers them makes a later one fail.
    for (int tries = 0; tries < 50 && result == 0; ++tries)
        result = client.sendCommand(request, InetAddr(), 500);
    // -210 is the failed write, unlike the -213 of a receive that timed out; 0 would mean that all
    // 50 writes went through.
    EXPECT_EQ(result, -210);
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    // Puts back the action found at the start, so later tests in the process run under it again.
    sigaction(SIGPIPE, &previous, nullptr);
}

TEST(TlsIo, ArgumentsAreChecked)
{
    // A bare socket without the fixture, as these calls must give -1 before certificates or a
    // connection matter.
    NetSocket socket(1, 1);
    uint8_t byte = 0;
    EXPECT_EQ(tlsRead(socket, &byte, 1, 10), -1);  // no TLS on the socket
    EXPECT_EQ(tlsRead(socket, nullptr, 1, 10), -1);
    EXPECT_EQ(tlsWrite(socket, &byte, 0, 10), -1);
    EXPECT_EQ(tlsWriteAll(socket, nullptr, 1, 10), -1);
}

}  // namespace
