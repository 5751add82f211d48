/*
 * A single background thread takes loopback connections one after another, so a held or dripping
 * connection keeps later ones waiting in the listen backlog. For each it collects the request,
 * stores it and copies the current settings under the mutex, then answers without the lock. Two
 * pipes steer the thread from outside: one ends its waits at destruction, the other meters out
 * answer bytes.
 */
#include "tools/ddnspeer/DdnsPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// Checked before each read, so a stored request can exceed this by up to one buffer less a byte.
constexpr size_t kMaxRequest = 8192;
constexpr int kReadWaitMs = 5000;  // a client that stops writing is given up

// The form body ends with "\r\n" after Content-Length bytes.
bool RequestComplete(const std::string& text)
{
    size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    size_t at = text.find("Content-Length: ");
    if (at == std::string::npos || at > end)
        return true;
    // 16 is the length of "Content-Length: ". With the blank line at offset 100 and a length of
    // 20, the request is complete at 100 + 4 + 20 + 2 = 126 bytes.
    size_t length = std::strtoul(text.c_str() + at + 16, nullptr, 10);
    return text.size() >= end + 4 + length + 2;
}

bool Readable(int fd, int stopFd, int ms)
{
    pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    // A pending stop wins over data. Any event on fd counts, hangup included, so the caller's recv
    // is what tells data from the end.
    return poll(p, 2, ms) > 0 && p[1].revents == 0 && p[0].revents != 0;
}

}  // namespace

CDdnsPeer::CDdnsPeer()
{
    if (pipe(stopFds_) != 0 || pipe(dripFds_) != 0)
        return;
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the kernel picks a free one and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, 8) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

CDdnsPeer::~CDdnsPeer()
{
    // Nobody reads this byte, so it stays in the pipe and ends every later poll too. The join must
    // precede the closes, as the thread still uses these descriptors.
    if (stopFds_[1] >= 0 && write(stopFds_[1], "x", 1) < 0) {
    }
    if (thread_.joinable())
        thread_.join();
    for (int fd : {listenFd_, stopFds_[0], stopFds_[1], dripFds_[0], dripFds_[1]})
        if (fd >= 0)
            close(fd);
}

void CDdnsPeer::SetAnswer(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = bytes;
}

void CDdnsPeer::SetSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = silent;
}

void CDdnsPeer::SetDrip(bool drip)
{
    std::lock_guard<std::mutex> lock(mutex_);
    drip_ = drip;
}

void CDdnsPeer::Drip(int bytes)
{
    const std::string tokens(static_cast<size_t>(bytes > 0 ? bytes : 0), 'd');
    // Tokens may be written before a client connects; unused ones stay in the pipe for the next
    // dripped answer.
    if (!tokens.empty() && write(dripFds_[1], tokens.data(), tokens.size()) < 0) {
    }
}

std::vector<std::string> CDdnsPeer::Requests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::string CDdnsPeer::FrameAnswer(const std::string& clear, const char* key)
{
    std::string text = clear;
    size_t keyLength = std::strlen(key);
    for (size_t i = 0; i < text.size(); ++i) {
        char k = key[i % keyLength];
        // A character equal to its key character is left alone, since the XOR would turn it into a
        // zero byte. The key must not be empty.
        if (text[i] != k)
            text[i] = static_cast<char>(text[i] ^ k);
    }
    char length[8];
    std::snprintf(length, sizeof length, "%04u", static_cast<unsigned>(text.size() % 10000));
    return std::string(length, 4) + text;
}

void CDdnsPeer::Serve()
{
    for (;;) {
        if (!Readable(listenFd_, stopFds_[0], -1))
            return;
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ServeOne(fd);
        close(fd);
    }
}

void CDdnsPeer::ServeOne(int fd)
{
    std::string request;
    char buffer[1024];
    while (request.size() < kMaxRequest && !RequestComplete(request)) {
        if (!Readable(fd, stopFds_[0], kReadWaitMs))
            break;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, static_cast<size_t>(n));
    }
    std::string answer;
    bool silent, drip;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stored before any answer byte goes out, even if incomplete, so a client holding its
        // answer finds its request listed.
        requests_.push_back(request);
        answer = answer_;
        silent = silent_;
        drip = drip_;
    }
    // Drip takes precedence when silent is set too.
    if (drip) {
        DripAnswer(fd, answer);
        return;
    }
    if (silent) {
        // Hold the connection until the client closes it or the server stops.
        while (Readable(fd, stopFds_[0], -1) && recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        return;
    }
    size_t sent = 0;
    while (sent < answer.size()) {
        ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

void CDdnsPeer::DripAnswer(int fd, const std::string& answer)
{
    for (char byte : answer) {
        // Waits for the test's go, the server's stop, or the client leaving
        // (it sends nothing after its request, so readable means gone).
        pollfd p[3] = {{dripFds_[0], POLLIN, 0}, {stopFds_[0], POLLIN, 0}, {fd, POLLIN, 0}};
        if (poll(p, 3, -1) <= 0 || p[1].revents != 0 || p[2].revents != 0)
            return;
        char token;
        if (read(dripFds_[0], &token, 1) != 1 || send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
            return;
    }
}
