#include "tools/commdev/CommDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "netclient/CommHead.h"

namespace {

constexpr int kSliceMs = 20;

// Waits for readability in short slices until stop; false on stop or error.
bool WaitReadable(int fd, const std::atomic<bool>& stopping)
{
    while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        int rc = poll(&p, 1, kSliceMs);
        if (rc > 0)
            return true;
        if (rc < 0)
            return false;
    }
    return false;
}

bool ReadAll(int fd, unsigned char* into, size_t length, const std::atomic<bool>& stopping)
{
    size_t done = 0;
    while (done < length) {
        if (!WaitReadable(fd, stopping))
            return false;
        ssize_t n = recv(fd, into + done, length - done, 0);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

CommDevice::CommDevice(Script script) : script_(std::move(script)) {}

CommDevice::~CommDevice()
{
    Stop();
}

bool CommDevice::Start()
{
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        listen(listenFd_, 16) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return false;
    port_ = ntohs(local.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void CommDevice::Stop()
{
    stopping_ = true;
    if (acceptor_.joinable())
        acceptor_.join();
    std::vector<std::thread> handlers;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        handlers.swap(handlers_);
    }
    for (auto& handler : handlers)
        handler.join();
    if (listenFd_ >= 0)
        close(listenFd_);
    listenFd_ = -1;
}

std::vector<CommDevice::Seen> CommDevice::Requests()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return seen_;
}

int CommDevice::Push(uint32_t command, const std::vector<unsigned char>& body, uint32_t sequence,
                     uint32_t version, uint32_t param, size_t pieceBytes)
{
    std::vector<unsigned char> packet(kCommHeadSize);
    EncodeCommHead(COMM_HEAD{kCommMagic, command, sequence, version, param, 0, uint32_t(body.size())},
                   packet.data());
    packet.insert(packet.end(), body.begin(), body.end());
    const size_t step = pieceBytes == 0 ? packet.size() : pieceBytes;
    std::lock_guard<std::mutex> guard(mutex_);
    for (int fd : open_) {
        for (size_t at = 0; at < packet.size(); at += step)
            send(fd, packet.data() + at, std::min(step, packet.size() - at), MSG_NOSIGNAL);
    }
    return int(open_.size());
}

int CommDevice::PushBytes(const std::vector<unsigned char>& bytes)
{
    std::lock_guard<std::mutex> guard(mutex_);
    for (int fd : open_)
        send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return int(open_.size());
}

void CommDevice::AcceptLoop()
{
    while (WaitReadable(listenFd_, stopping_)) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> guard(mutex_);
        handlers_.emplace_back([this, fd] { Serve(fd); });
    }
}

uint32_t CommDevice::ResultFor(const Seen& seen, size_t index)
{
    if (index < script_.results.size())
        return script_.results[index];
    return seen.texts.user == script_.user && seen.texts.password == script_.password ? 0 : 10;
}

void CommDevice::Serve(int fd)
{
    unsigned char request[kOpenRequestSize];
    if (!ReadAll(fd, request, sizeof request, stopping_)) {
        close(fd);
        return;
    }
    Seen seen{DecodeOpenRequest(request, Scrambler::B), Scrambler::B, std::chrono::steady_clock::now()};
    if (seen.texts.user != script_.user || seen.texts.password != script_.password) {
        OpenRequestTexts withA = DecodeOpenRequest(request, Scrambler::A);
        if (withA.user == script_.user && withA.password == script_.password) {
            seen.texts = withA;
            seen.scrambler = Scrambler::A;
        }
    }
    size_t index;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        index = seen_.size();
        seen_.push_back(seen);
    }
    const uint32_t result = ResultFor(seen, index);
    bool keepOpen = !script_.closeWithoutAnswer;
    if (!script_.silent && !script_.closeWithoutAnswer) {
        unsigned char reply[kCommHeadSize + kDeviceInfoSize] = {};
        const uint32_t bodyLength = result == 0 ? kDeviceInfoSize : 0;
        EncodeCommHead(COMM_HEAD{kCommMagic, 0, 0, 3, 0, result, bodyLength}, reply);
        unsigned char* record = reply + kCommHeadSize;
        std::memcpy(record + 4, script_.name.c_str(), std::min<size_t>(script_.name.size(), 31));
        PutWord(record, 132, script_.deviceId);
        PutWord(record, 140, script_.deviceType);
        send(fd, reply, kCommHeadSize + bodyLength, MSG_NOSIGNAL);
        keepOpen = result == 0 || !script_.closeAfterRefusal;
    }
    if (result == 0 && !script_.silent && !script_.closeWithoutAnswer) {
        std::lock_guard<std::mutex> guard(mutex_);
        open_.push_back(fd);
    }
    // Kept open: read and drop until the peer closes or the device stops.
    unsigned char sink[4096];
    while (keepOpen && WaitReadable(fd, stopping_)) {
        if (recv(fd, sink, sizeof sink, 0) <= 0)
            break;
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
        close(fd);
    }
}
